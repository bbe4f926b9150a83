#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Brindle {

/// One value for a numbered-placeholder text ("{0}", "{1:D2}", "{0:0.}"). Values print the way
/// the game's texts expect: booleans as True/False, floats in their shortest exact form.
class FormatArg {
  public:
    FormatArg(bool v) : _kind(Kind::Bool), _i(v) {}
    FormatArg(int v) : _kind(Kind::Int), _i(v) {}
    FormatArg(long v) : _kind(Kind::Int), _i(v) {}
    FormatArg(long long v) : _kind(Kind::Int), _i(v) {}
    FormatArg(unsigned v) : _kind(Kind::Int), _i(v) {}
    FormatArg(unsigned long v) : _kind(Kind::Int), _i(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long long v) : _kind(Kind::Int), _i(static_cast<int64_t>(v)) {}
    FormatArg(float v) : _kind(Kind::Float), _d(v) {}
    FormatArg(double v) : _kind(Kind::Double), _d(v) {}
    FormatArg(const char* v) : _kind(Kind::Text), _s(v ? v : "") {}
    FormatArg(std::string_view v) : _kind(Kind::Text), _s(v) {}
    FormatArg(const std::string& v) : _kind(Kind::Text), _s(v) {}

    /// The value with an optional format pattern: "D2" (at least two digits), "F1"/"N1" (fixed
    /// decimals), "0." / "0" (rounded whole number), "0.0" / "0.00" (fixed decimals); empty:
    /// default.
    std::string toString(std::string_view pattern = {}) const;
    /// The same, appended to `out`.
    void appendTo(std::string& out, std::string_view pattern = {}) const;

  private:
    enum class Kind { Bool, Int, Float, Double, Text };
    Kind _kind;
    int64_t _i = 0;
    double _d = 0;
    std::string_view _s;
};

/// Fills "{n}" and "{n:pattern}" placeholders; "{{" and "}}" stand for braces. A placeholder whose
/// number has no value is left as written.
std::string format(std::string_view fmt, std::initializer_list<FormatArg> args);

template <class... A>
std::string formatv(std::string_view fmt, const A&... a) {
    return format(fmt, {FormatArg(a)...});
}
/// The same into `out` (replacing what it held): a text re-made often reuses its storage.
void formatInto(std::string& out, std::string_view fmt, std::initializer_list<FormatArg> args);
template <class... A>
void formatvInto(std::string& out, std::string_view fmt, const A&... a) {
    formatInto(out, fmt, {FormatArg(a)...});
}

/// Text form of a float as the game prints it: shortest form that reads back exactly.
std::string floatText(float v);
std::string doubleText(double v);

}  // namespace Brindle
