#include "platform/save/save_file.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

#include "engine/core/log.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/json_limits.h"
#include "engine/io/storage_health.h"

namespace platform {
namespace {

constexpr int64_t kFormat = 1;
constexpr std::string_view kExtension = ".json";

using Value = std::variant<bool, int32_t, int64_t, float, std::string, StringDict>;
static_assert(std::variant_size_v<Value> == size_t(SaveType::Dict) + 1);

std::optional<SaveType> parseTypeName(std::string_view name) {
    for (int t = 0; t <= int(SaveType::Dict); ++t) {
        if (name == saveTypeName(SaveType(t))) return SaveType(t);
    }
    return std::nullopt;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// ---- writing ----

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8Length(std::string_view s, size_t i) {
    auto at = [&](size_t k) -> unsigned char { return i + k < s.size() ? s[i + k] : 0; };
    unsigned char c = at(0);
    if (c >= 0xC2 && c <= 0xDF) return isContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return at(1) >= lo && at(1) <= hi && isContinuation(at(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return at(1) >= lo && at(1) <= hi && isContinuation(at(2)) && isContinuation(at(3)) ? 4 : 0;
    }
    return 0;
}

// Appends `s` as a JSON string. JSON cannot carry bytes that are not UTF-8: each such byte
// becomes U+FFFD and `replaced` is set, so the caller can say which key lost what.
void appendString(std::string& out, std::string_view s, bool& replaced) {
    static const char* const kHex = "0123456789abcdef";
    out.push_back('"');
    size_t i = 0;
    while (i < s.size()) {
        size_t run = i;
        while (run < s.size()) {
            unsigned char c = s[run];
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++run;
        }
        out.append(s.data() + i, run - i);
        i = run;
        if (i == s.size()) break;
        unsigned char c = s[i];
        if (c >= 0x80) {
            size_t n = utf8Length(s, i);
            if (n == 0) {
                out.append("\\ufffd");
                replaced = true;
                ++i;
            } else {
                out.append(s.data() + i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default:
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
        }
        ++i;
    }
    out.push_back('"');
}

template <class Int>
void appendInt(std::string& out, Int v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The shortest text that reads back as exactly this float. JSON has no NaN or infinity, so
// those are written as strings.
void appendFloat(std::string& out, float f) {
    if (std::isnan(f)) {
        out.append("\"nan\"");
        return;
    }
    if (std::isinf(f)) {
        out.append(f > 0 ? "\"inf\"" : "\"-inf\"");
        return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    std::string_view text(buf, size_t(r.ptr - buf));
    out.append(text);
    // "12" or "-0" would read back as an integer token (and -0 would lose its sign).
    if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

// ---- reading ----

// Streams the file straight into the value map: no document tree, and floats are read from
// their own text (not through a double) so they come back bit for bit.
class Reader final : public nlohmann::json_sax<nlohmann::json> {
  public:
    Reader(const std::string& path, std::map<std::string, Value, std::less<>>& out)
        : _path(path), _out(out) {}

    std::string fault;                  // why the file as a whole is unusable
    std::vector<std::string> warnings;  // dropped entries, reported only if the file is usable
    std::optional<int64_t> format;
    bool sawValues = false;

    bool null() override { return scalar(Scalar{Scalar::Null}); }
    bool boolean(bool v) override { return scalar(Scalar{Scalar::Bool, v}); }
    bool number_integer(number_integer_t v) override {
        Scalar s{Scalar::Int};
        s.i = v;
        return scalar(s);
    }
    bool number_unsigned(number_unsigned_t v) override {
        Scalar s{Scalar::Unsigned};
        s.u = v;
        return scalar(s);
    }
    bool number_float(number_float_t, const string_t& text) override {
        Scalar s{Scalar::Float};
        s.text = &text;
        return scalar(s);
    }
    bool string(string_t& v) override {
        Scalar s{Scalar::String};
        s.str = &v;
        return scalar(s);
    }
    bool binary(binary_t&) override { return scalar(Scalar{Scalar::Null}); }
    bool start_object(std::size_t) override { return start(true); }
    bool start_array(std::size_t) override { return start(false); }
    bool end_object() override { return end(); }
    bool end_array() override { return end(); }

    bool key(string_t& k) override {
        switch (_stack.back()) {
            case Frame::Top:
                _topKey = std::move(k);
                break;
            case Frame::Values:
                _entryKey = std::move(k);
                break;
            case Frame::Entry:
                if (_entryType || !_entryProblem.empty()) {
                    if (_entryProblem.empty()) _entryProblem = "more than one type tag";
                } else if (auto t = parseTypeName(k)) {
                    _entryType = t;
                } else {
                    _entryProblem = "unknown type tag \"" + k + "\"";
                }
                break;
            case Frame::Dict:
                _dictKey = std::move(k);
                break;
            case Frame::Skip:
                break;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        // Keep the useful part of "[json.exception.parse_error.101] parse error at ...".
        if (size_t p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        fault = "not valid JSON (byte " + std::to_string(position) + "): " + what;
        return false;
    }

  private:
    enum class Frame { Top, Values, Entry, Dict, Skip };
    struct Scalar {
        enum Kind { Null, Bool, Int, Unsigned, Float, String } kind;
        bool b = false;
        int64_t i = 0;
        uint64_t u = 0;
        const std::string* text = nullptr;  // Float: the number as written
        std::string* str = nullptr;         // String
    };

    bool failFile(std::string why) {
        fault = std::move(why);
        return false;
    }

    void dropEntry(std::string_view why) {
        warnings.push_back("save: dropping entry '" + _entryKey + "' of '" + _path +
                           "': " + std::string(why));
    }

    bool scalar(const Scalar& s) {
        if (_stack.empty()) return failFile("the top level is not a JSON object");
        switch (_stack.back()) {
            case Frame::Top:
                if (_topKey == "format") {
                    if (s.kind == Scalar::Int) {
                        format = s.i;
                    } else if (s.kind == Scalar::Unsigned) {
                        format = int64_t(std::min<uint64_t>(s.u, INT64_MAX));
                    } else {
                        return failFile("\"format\" is not a number");
                    }
                } else if (_topKey == "values") {
                    return failFile("\"values\" is not an object");
                }
                return true;
            case Frame::Values:
                dropEntry("not an object of the form {\"<type>\": <value>}");
                return true;
            case Frame::Entry:
                if (_entryType && _entryProblem.empty() && !_entryValue) takeValue(s);
                return true;
            case Frame::Dict:
                if (s.kind == Scalar::String) {
                    _dict.insert_or_assign(std::move(_dictKey), std::move(*s.str));
                } else {
                    warnings.push_back("save: dropping item '" + _dictKey + "' of dictionary '" +
                                       _entryKey + "' in '" + _path + "': not a string");
                }
                return true;
            case Frame::Skip:
                return true;
        }
        return true;
    }

    void takeValue(const Scalar& s) {
        auto wrong = [&](std::string_view what) {
            _entryProblem = std::string(what) + " for type \"" + saveTypeName(*_entryType) + "\"";
        };
        switch (*_entryType) {
            case SaveType::Bool:
                if (s.kind == Scalar::Bool) {
                    _entryValue = Value(s.b);
                } else {
                    wrong("not true or false");
                }
                break;
            case SaveType::Int:
                if (s.kind == Scalar::Int && s.i >= INT32_MIN && s.i <= INT32_MAX) {
                    _entryValue = Value(int32_t(s.i));
                } else if (s.kind == Scalar::Unsigned && s.u <= uint64_t(INT32_MAX)) {
                    _entryValue = Value(int32_t(s.u));
                } else {
                    wrong("not a 32-bit integer");
                }
                break;
            case SaveType::Long:
                if (s.kind == Scalar::Int) {
                    _entryValue = Value(int64_t(s.i));
                } else if (s.kind == Scalar::Unsigned && s.u <= uint64_t(INT64_MAX)) {
                    _entryValue = Value(int64_t(s.u));
                } else {
                    wrong("not a 64-bit integer");
                }
                break;
            case SaveType::Float: {
                if (s.kind == Scalar::Int) {
                    _entryValue = Value(float(s.i));
                } else if (s.kind == Scalar::Unsigned) {
                    _entryValue = Value(float(s.u));
                } else if (s.kind == Scalar::Float) {
                    float f = 0;
                    const std::string& t = *s.text;
                    auto r = std::from_chars(t.data(), t.data() + t.size(), f);
                    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
                        _entryValue = Value(f);
                    } else {
                        wrong("\"" + t + "\" is out of range");
                    }
                } else if (s.kind == Scalar::String && *s.str == "nan") {
                    _entryValue = Value(std::numeric_limits<float>::quiet_NaN());
                } else if (s.kind == Scalar::String && (*s.str == "inf" || *s.str == "-inf")) {
                    float inf = std::numeric_limits<float>::infinity();
                    _entryValue = Value((*s.str)[0] == '-' ? -inf : inf);
                } else {
                    wrong("not a number");
                }
                break;
            }
            case SaveType::String:
                if (s.kind == Scalar::String) {
                    _entryValue = Value(std::move(*s.str));
                } else {
                    wrong("not a string");
                }
                break;
            case SaveType::Dict:
                wrong("not an object of strings");
                break;
        }
    }

    bool start(bool isObject) {
        // The stack is our own, but the game keeps one depth limit for every JSON it reads.
        if (_stack.size() >= engine::kMaxJsonDepth)
            return failFile("nested deeper than " + std::to_string(engine::kMaxJsonDepth) +
                            " levels");
        if (_stack.empty()) {
            if (!isObject) return failFile("the top level is not a JSON object");
            _stack.push_back(Frame::Top);
            return true;
        }
        switch (_stack.back()) {
            case Frame::Top:
                if (_topKey == "values") {
                    if (!isObject) return failFile("\"values\" is not an object");
                    sawValues = true;
                    _stack.push_back(Frame::Values);
                } else if (_topKey == "format") {
                    return failFile("\"format\" is not a number");
                } else {
                    _stack.push_back(Frame::Skip);  // a field of a later version: ignored
                }
                return true;
            case Frame::Values:
                if (isObject) {
                    _entryType.reset();
                    _entryValue.reset();
                    _entryProblem.clear();
                    _stack.push_back(Frame::Entry);
                } else {
                    dropEntry("not an object of the form {\"<type>\": <value>}");
                    _stack.push_back(Frame::Skip);
                }
                return true;
            case Frame::Entry:
                if (isObject && _entryType == SaveType::Dict && _entryProblem.empty() &&
                    !_entryValue) {
                    _dict.clear();
                    _stack.push_back(Frame::Dict);
                } else {
                    if (_entryType && _entryProblem.empty() && !_entryValue) {
                        _entryProblem = std::string("not a plain value for type \"") +
                                        saveTypeName(*_entryType) + "\"";
                    }
                    _stack.push_back(Frame::Skip);
                }
                return true;
            case Frame::Dict:
                warnings.push_back("save: dropping item '" + _dictKey + "' of dictionary '" +
                                   _entryKey + "' in '" + _path + "': not a string");
                _stack.push_back(Frame::Skip);
                return true;
            case Frame::Skip:
                _stack.push_back(Frame::Skip);
                return true;
        }
        return true;
    }

    bool end() {
        Frame done = _stack.back();
        _stack.pop_back();
        if (done == Frame::Dict) {
            _entryValue = Value(std::move(_dict));
            _dict = StringDict();
        } else if (done == Frame::Entry) {
            if (!_entryProblem.empty()) {
                dropEntry(_entryProblem);
            } else if (!_entryType) {
                dropEntry("no type tag");
            } else if (!_entryValue) {
                dropEntry("no value");
            } else {
                // The file is written in key order, so the hint makes loading linear.
                _out.insert_or_assign(_out.end(), std::move(_entryKey), std::move(*_entryValue));
            }
        }
        return true;
    }

    const std::string& _path;
    std::map<std::string, Value, std::less<>>& _out;
    std::vector<Frame> _stack;
    std::string _topKey, _entryKey, _dictKey;
    std::optional<SaveType> _entryType;
    std::optional<Value> _entryValue;
    std::string _entryProblem;
    StringDict _dict;
};

}  // namespace

struct SaveFile::Values {
    std::map<std::string, Value, std::less<>> map;
};

const char* saveTypeName(SaveType type) {
    switch (type) {
        case SaveType::Bool:
            return "bool";
        case SaveType::Int:
            return "int";
        case SaveType::Long:
            return "long";
        case SaveType::Float:
            return "float";
        case SaveType::String:
            return "string";
        case SaveType::Dict:
            return "dict";
    }
    return "?";
}

SaveFile::SaveFile(std::string_view folder, std::string_view name, bool readOnly)
    : _name(name), _values(std::make_unique<Values>()), _readOnly(readOnly) {
    if (!isPlainFileName(name)) {
        engine::log::error("save: '" + _name +
                           "' is not a plain file name (letters, digits, '_', '-', '.'); it is "
                           "kept in memory only");
        return;
    }
    if (folder.empty()) return;  // the library has already said why there is no folder
    _path = engine::joinPath(folder, _name + std::string(kExtension));
    load();
}

SaveFile::~SaveFile() = default;

void SaveFile::load() {
    // Temporaries found by a copy that may not write are the writing copy's, in flight.
    if (!_readOnly) engine::removeStaleTemporaries(_path);
    std::string text, error;
    engine::ReadStatus status = engine::readWholeFile(_path, text, &error, engine::kMaxJsonBytes);
    if (status == engine::ReadStatus::Missing) return;

    std::string reason;
    if (status == engine::ReadStatus::Failed) {
        reason = error;
    } else {
        Reader reader(_path, _values->map);
        bool parsed = nlohmann::json::sax_parse(text, &reader);
        if (!reader.fault.empty()) {
            reason = reader.fault;
        } else if (!parsed) {
            reason = "not valid JSON";
        } else if (!reader.format) {
            reason = "no \"format\" number";
        } else if (*reader.format != kFormat) {
            reason = "unsupported format " + std::to_string(*reader.format) + " (expected " +
                     std::to_string(kFormat) + ")";
        } else if (!reader.sawValues) {
            reason = "no \"values\" object";
        }
        if (reason.empty()) {
            for (const auto& w : reader.warnings) engine::log::warning(w);
            // The next sync writes only what could be read: keep the whole original first, so a
            // dropped entry can still be recovered by hand.
            if (!reader.warnings.empty()) {
                keepCopy(text);
            } else {
                _asRead = text;
                _onDisk = std::move(text);
            }
            return;
        }
        reason = "cannot read '" + _path + "': " + reason;
    }

    _values->map.clear();
    if (_readOnly) {
        _writeBlocked = true;
        engine::log::error("save: " + reason +
                           "; this copy runs without saving, so it is left as it is and the game "
                           "starts from defaults");
        return;
    }
    std::string movedTo = engine::moveAside(_path, "corrupt", &error);
    if (movedTo.empty()) {
        _writeBlocked = true;
        engine::log::error("save: " + reason + "; " + error +
                           "; starting from defaults and not saving this file this run");
    } else {
        engine::log::error("save: " + reason + "; moved it to '" + movedTo +
                           "' and starting from defaults");
    }
}

void SaveFile::keepCopy(std::string_view text) {
    if (_copyKept) return;
    _copyKept = true;
    _asRead.reset();
    if (_readOnly) return;  // nothing is written over the file either
    std::string error;
    std::string copy = engine::asideName(_path, "damaged", &error);
    auto state = std::make_shared<int>(0);
    auto answer = [state, path = _path, copy](bool ok, const std::string& error) {
        *state = ok ? 1 : 2;
        if (ok) {
            engine::log::warning("save: kept a copy of '" + path + "' as '" + copy + "'");
        } else {
            // Without a copy, writing would destroy the entries that could not be read.
            engine::log::error("save: cannot keep a copy of '" + path + "': " + error +
                               "; not saving this file this run");
        }
    };
    _copyState = state;
    if (copy.empty()) {
        answer(false, error);
        return;
    }
    // Through the writer, so its fsyncs leave the frame like the saves'; the first sync of this
    // file learns whether the copy was kept before it writes anything.
    engine::fileWriter().write(copy, std::string(text), std::move(answer));
}

size_t SaveFile::expect(std::string_view prefix, SaveType type, bool count) {
    auto& map = _values->map;
    size_t dropped = 0;
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.starts_with(prefix);) {
        const SaveType has = SaveType(it->second.index());
        const bool number = has == SaveType::Int || has == SaveType::Long || has == SaveType::Float;
        const bool wantNumber =
            type == SaveType::Int || type == SaveType::Long || type == SaveType::Float;
        std::string why;
        if (has != type && !(number && wantNumber)) {
            why = std::string("holds a ") + saveTypeName(has) + " where a " + saveTypeName(type) +
                  " is kept";
        } else if (number) {
            double v = 0;
            std::visit(
                [&](const auto& x) {
                    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(x)>>) v = double(x);
                },
                it->second);
            if (!std::isfinite(v))
                why = "holds a number that is not finite";
            else if (count && v < 0)
                why = "holds a negative count";
        }
        if (why.empty()) {
            ++it;
            continue;
        }
        // Dropped, not read as a default: the next sync would write that default over it.
        engine::log::warning("save: dropping entry '" + it->first + "' of '" +
                             (_path.empty() ? _name : _path) + "': it " + why);
        it = map.erase(it);
        ++dropped;
    }
    if (dropped && _asRead) {
        _onDisk.reset();
        const std::string text = std::move(*_asRead);
        keepCopy(text);
    }
    return dropped;
}

bool SaveFile::hasKey(std::string_view key) const {
    return _values->map.find(key) != _values->map.end();
}

std::optional<SaveType> SaveFile::typeOf(std::string_view key) const {
    auto it = _values->map.find(key);
    if (it == _values->map.end()) return std::nullopt;
    return SaveType(it->second.index());
}

std::vector<std::string> SaveFile::keys() const {
    std::vector<std::string> out;
    out.reserve(_values->map.size());
    for (const auto& entry : _values->map) out.push_back(entry.first);
    return out;
}

size_t SaveFile::size() const {
    return _values->map.size();
}

template <SaveValue T>
T SaveFile::get(std::string_view key, T def) const {
    auto it = _values->map.find(key);
    if (it == _values->map.end()) return def;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    // A number reads across int and float storage (an older writer, or a hand edit, may have
    // used the other one) when its value survives the change; otherwise the default.
    if constexpr (std::is_same_v<T, float>) {
        if (auto i = std::get_if<int32_t>(&it->second)) return float(*i);
        if (auto l = std::get_if<int64_t>(&it->second)) return float(*l);
    } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
        double d;
        if (auto f = std::get_if<float>(&it->second))
            d = *f;
        else if (auto i = std::get_if<int32_t>(&it->second))
            d = *i;
        else if (auto l = std::get_if<int64_t>(&it->second))
            return *l >= std::numeric_limits<T>::min() && *l <= std::numeric_limits<T>::max()
                       ? T(*l)
                       : def;
        else
            return def;
        if (std::trunc(d) == d && d >= double(std::numeric_limits<T>::min()) &&
            d < -double(std::numeric_limits<T>::min()))
            return T(d);
    }
    return def;
}

template bool SaveFile::get<bool>(std::string_view, bool) const;
template int32_t SaveFile::get<int32_t>(std::string_view, int32_t) const;
template int64_t SaveFile::get<int64_t>(std::string_view, int64_t) const;
template float SaveFile::get<float>(std::string_view, float) const;
template std::string SaveFile::get<std::string>(std::string_view, std::string) const;
template StringDict SaveFile::get<StringDict>(std::string_view, StringDict) const;

std::string SaveFile::get(std::string_view key, const char* def) const {
    return get<std::string>(key, def ? std::string(def) : std::string());
}

namespace {
template <class T>
void store(std::map<std::string, Value, std::less<>>& map, std::string_view key, T&& value) {
    auto it = map.find(key);
    if (it != map.end()) {
        it->second = std::forward<T>(value);
    } else {
        map.emplace(std::string(key), std::forward<T>(value));
    }
}
}  // namespace

void SaveFile::set(std::string_view key, bool value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, int32_t value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, int64_t value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, float value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, std::string value) {
    store(_values->map, key, std::move(value));
}
void SaveFile::set(std::string_view key, StringDict value) {
    store(_values->map, key, std::move(value));
}

bool SaveFile::deleteKey(std::string_view key) {
    auto it = _values->map.find(key);
    if (it == _values->map.end()) return false;
    _values->map.erase(it);
    return true;
}

namespace {
std::string serializeValues(const std::map<std::string, Value, std::less<>>& map,
                            std::vector<std::string>* lossyKeys) {
    std::string out;
    out.reserve(64 + map.size() * 64);
    out.append("{\n  \"format\": ");
    appendInt(out, kFormat);
    out.append(",\n  \"values\": {");
    bool first = true;
    for (const auto& [key, value] : map) {
        bool replaced = false;
        out.append(first ? "\n    " : ",\n    ");
        first = false;
        appendString(out, key, replaced);
        out.append(": {\"");
        out.append(saveTypeName(SaveType(value.index())));
        out.append("\": ");
        switch (SaveType(value.index())) {
            case SaveType::Bool:
                out.append(std::get<bool>(value) ? "true" : "false");
                break;
            case SaveType::Int:
                appendInt(out, std::get<int32_t>(value));
                break;
            case SaveType::Long:
                appendInt(out, std::get<int64_t>(value));
                break;
            case SaveType::Float:
                appendFloat(out, std::get<float>(value));
                break;
            case SaveType::String:
                appendString(out, std::get<std::string>(value), replaced);
                break;
            case SaveType::Dict: {
                out.push_back('{');
                bool firstItem = true;
                for (const auto& [k, v] : std::get<StringDict>(value)) {
                    if (!firstItem) out.append(", ");
                    firstItem = false;
                    appendString(out, k, replaced);
                    out.append(": ");
                    appendString(out, v, replaced);
                }
                out.push_back('}');
                break;
            }
        }
        out.push_back('}');
        if (replaced && lossyKeys) lossyKeys->push_back(key);
    }
    out.append(first ? "}\n}\n" : "\n  }\n}\n");
    return out;
}
}  // namespace

std::string SaveFile::serialize() const {
    return serializeValues(_values->map, nullptr);
}

bool SaveFile::sync() {
    if (_path.empty()) {
        // Said once: the game syncs after every session, and the cause was logged at the start.
        if (!_toldNoFile) {
            engine::log::error("save: '" + _name +
                               "' has no file (no usable save folder or name); " +
                               "its values are kept in memory only");
            _toldNoFile = true;
        }
        return false;
    }
    if (_readOnly) {
        if (!_toldNoFile) {
            engine::log::error("save: not writing '" + _path +
                               "': this copy runs without saving (it could not lock "
                               "the folder); this run's progress is kept in memory only");
            _toldNoFile = true;
        }
        return false;
    }
    if (_copyState) {
        if (*_copyState == 0) engine::fileWriter().drain();  // the copy's answer comes first
        if (*_copyState == 2) _writeBlocked = true;
        if (*_copyState != 0) _copyState.reset();
    }
    if (_writeBlocked || _copyState) {
        engine::log::error("save: not writing '" + _path +
                           "': it could not be read or moved aside, and writing would destroy it");
        engine::reportStorageTrouble("the save file could not be read or moved aside");
        return false;
    }
    std::vector<std::string> lossy;
    std::string text = serializeValues(_values->map, &lossy);
    for (const auto& key : lossy) {
        engine::log::warning("save: key '" + key + "' of '" + _path +
                             "' holds bytes that are not UTF-8; they are written as U+FFFD");
    }
    // Most starts sync what they have just read: the file already holds it, and rewriting it
    // would only hold the program's exit on the writer's fsyncs.
    if (_onDisk && text == *_onDisk) return true;
    _onDisk.reset();  // the write may yet fail
    _asRead.reset();
    // The bytes are final here; the fsyncs happen on the writer's thread, in order.
    return engine::fileWriter().write(
        _path, std::move(text), [](bool ok, const std::string& error) {
            if (!ok) {
                // A folder removed under the running game holds no previous content to keep.
                const bool gone = error.find("' does not exist") != std::string::npos;
                engine::log::error("save: " + error +
                                   (gone ? "; this run's progress is kept in memory only, not saved"
                                         : "; the file keeps its previous content"));
                engine::reportStorageTrouble(engine::shortCause(error));
                return;
            }
            engine::clearStorageTrouble();
        });
}

}  // namespace platform
