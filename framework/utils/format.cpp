/*
 * Builds display text from a template with numbered placeholders and a list of typed values. One
 * pass over the template copies plain characters and hands each valid placeholder to its argument,
 * which chooses a text form from its own kind and the pattern after the colon. Fixed-decimal
 * patterns round first and print second; without a pattern a number takes its plain or shortest
 * form.
 */
#include "framework/utils/format.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace Brindle {
namespace {

/// Rounds half away from zero, as the game's whole-number texts do.
double roundAway(double v) {
    // Flipping the sign first makes -2.5 become -floor(3.0) = -3; floor(-2.5 + 0.5) would give -2.
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Rounds on the scaled value so that printing has no tie left to decide: 0.125 with 2 decimals
// becomes 12.5, then 13, and prints "0.13".
std::string fixed(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double r = roundAway(v * scale) / scale;
    // For example, -0.2 with no decimals rounds to negative zero, which compares equal to 0 and is
    // replaced here.
    if (r == 0) r = 0;  // no "-0"
    return fmt::format("{:.{}f}", r, decimals);
}

std::string shortest(double v, bool single) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Arguments hold floats as doubles, so a float is narrowed back first; 0.1f would otherwise
    // print as 0.10000000149011612.
    std::string s = single ? fmt::format("{}", static_cast<float>(v)) : fmt::format("{}", v);
    // Exponent forms read "1E+15" in the game's texts.
    if (auto e = s.find('e'); e != std::string::npos) {
        std::string mant = s.substr(0, e);
        // Splits off the sign and trims leading zeros down to two exponent digits, so "1e-07"
        // becomes "1E-07".
        std::string ex = s.substr(e + 1);
        char sign = '+';
        if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) {
            sign = ex[0];
            ex = ex.substr(1);
        }
        while (ex.size() > 2 && ex[0] == '0') ex.erase(0, 1);
        s = mant + "E" + sign + ex;
    }
    return s;
}

}  // namespace

std::string floatText(float v) {
    return shortest(v, true);
}
std::string doubleText(double v) {
    return shortest(v, false);
}

std::string FormatArg::toString(std::string_view pattern) const {
    // Text and booleans return before the pattern is looked at, so a pattern has no effect on
    // them.
    if (_kind == Kind::Text) return std::string(_s);
    if (_kind == Kind::Bool) return _i ? "True" : "False";
    const bool integral = _kind == Kind::Int;
    const double value = integral ? static_cast<double>(_i) : _d;
    if (pattern.empty()) {
        if (integral) return std::to_string(_i);
        return shortest(_d, _kind == Kind::Float);
    }
    const char c = pattern[0];
    // -1 marks a pattern with no digits after its first character, such as a bare "F".
    const int digits = pattern.size() > 1 ? std::atoi(std::string(pattern.substr(1)).c_str()) : -1;
    if (c == 'D' || c == 'd') {
        int64_t n = integral ? _i : static_cast<int64_t>(value);
        // The sign is set aside so that padding goes between it and the digits and the width
        // counts digits alone: -5 with "D2" gives "-05".
        std::string body = std::to_string(n < 0 ? -n : n);
        if (digits > 0 && static_cast<int>(body.size()) < digits)
            body.insert(0, digits - body.size(), '0');
        return n < 0 ? "-" + body : body;
    }
    if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return fixed(value, digits < 0 ? 2 : digits);
    if (c == '0' || c == '#') {
        // Custom numeric pattern: count the decimals after the point.
        size_t dot = pattern.find('.');
        // Both '0' and '#' count as a decimal that is printed, so "0.0#" turns 1.5 into "1.50".
        int decimals = 0;
        if (dot != std::string_view::npos)
            for (size_t i = dot + 1; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#');
                 ++i)
                ++decimals;
        return fixed(value, decimals);
    }
    return integral ? std::to_string(_i) : shortest(_d, _kind == Kind::Float);
}

void FormatArg::appendTo(std::string& out, std::string_view pattern) const {
    if (_kind == Kind::Text && pattern.empty())
        out.append(_s);  // no copy of the text on the way
    else
        out += toString(pattern);
}

std::string format(std::string_view fmt, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    formatInto(out, fmt, args);
    return out;
}

void formatInto(std::string& out, std::string_view fmt, std::initializer_list<FormatArg> args) {
    // `out` is emptied before the template is read, so neither `fmt` nor a text argument may point
    // into it.
    out.clear();
    for (size_t i = 0; i < fmt.size(); ++i) {
        char ch = fmt[i];
        if (ch == '{') {
            if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
                out.push_back('{');
                ++i;
                continue;
            }
            size_t close = fmt.find('}', i);
            if (close == std::string_view::npos) {
                // A brace that is never closed ends the parsing: the rest of the template is
                // copied as it stands.
                out.append(fmt.substr(i));
                break;
            }
            std::string_view inner = fmt.substr(i + 1, close - i - 1);
            std::string_view pattern;
            if (auto colon = inner.find(':'); colon != std::string_view::npos) {
                pattern = inner.substr(colon + 1);
                inner = inner.substr(0, colon);
            }
            // An empty or non-digit index, as in "{}" or "{name}", is not numeric, and the
            // placeholder is copied unchanged.
            bool numeric = !inner.empty();
            size_t index = 0;
            for (char d : inner) {
                if (d < '0' || d > '9')
                    numeric = false;
                else
                    index = index * 10 + static_cast<size_t>(d - '0');
            }
            if (numeric && index < args.size())
                (args.begin() + index)->appendTo(out, pattern);
            else
                out.append(fmt.substr(i, close - i + 1));
            // The loop's own increment then steps past the closing brace.
            i = close;
        } else if (ch == '}' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
            out.push_back('}');
            ++i;
        } else {
            out.push_back(ch);
        }
    }
}

}  // namespace Brindle
