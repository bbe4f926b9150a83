/*
 * Turns a map of typed save values into JSON text and reads such text back. The text is one object
 * holding a "format" number and a "values" object, whose entries look like "gold": {"int": 5}, so
 * the type travels with the value. serializeValues builds it with the append helpers; readValues
 * hands a Reader to nlohmann's SAX parser, whose callbacks keep a stack of open brackets and store
 * an entry when its object closes. Both directions take their type tags from saveTypeName. A bad
 * entry is dropped with a warning and reading goes on, but a fault in the outer structure stops
 * the parse.
 */
#include "platform/save/detail/save_format.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/io/json_limits.h"

namespace platform::detail {
namespace {

// Tries the enum values from 0 up to Dict, so the enum has to stay gapless with Dict last; a type
// added after Dict would not be recognised here. The match is exact: "long" is found, "Long" gives
// nullopt.
std::optional<SaveType> parseTypeName(std::string_view name) {
    for (int t = 0; t <= int(SaveType::Dict); ++t) {
        if (name == saveTypeName(SaveType(t))) return SaveType(t);
    }
    return std::nullopt;
}

// ---- writing ----

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8Length(std::string_view s, size_t i) {
    // Past the end this reads as 0, which is below the lower bounds used here, so a sequence cut
    // off by the end of the string comes out as invalid.
    auto at = [&](size_t k) -> unsigned char { return i + k < s.size() ? s[i + k] : 0; };
    unsigned char c = at(0);
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
    // characters.
    if (c >= 0xC2 && c <= 0xDF) return isContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // Two leads narrow the range of the second byte: after 0xE0 anything below 0xA0 would be
        // overlong, and after 0xED anything above 0x9F would be a UTF-16 surrogate. E2 82 AC, the
        // euro sign, passes with the plain range 0x80 to 0xBF and gives 3.
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return at(1) >= lo && at(1) <= hi && isContinuation(at(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // Again two special leads: 0xF0 needs 0x90 or more to avoid overlong forms, and 0xF4 stops
        // at 0x8F because the last code point is U+10FFFF.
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
        // Finds the longest stretch that needs no escaping, to copy it in one append. For a"b the
        // first pass copies a, the switch below writes the escaped quote, and the next pass copies
        // b.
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
                // Set but not cleared in this function, so one flag can run through several calls,
                // as it does in serializeValues for a key and its value.
                replaced = true;
                // Moves on by a single byte, so decoding picks up again at the next one: a string
                // ending in the cut-off pair E2 82 yields two replacement characters.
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
    // The longest 64-bit value, -9223372036854775808, takes 20 characters. to_chars writes no
    // terminator, so the end has to come from r.ptr.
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
    // to_chars ignores the locale, so the decimal separator is a point, as JSON requires.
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
    // Both arguments are held by reference and must outlive the reader.
    Reader(const std::string& path, std::map<std::string, Value, std::less<>>& out)
        : _path(path), _out(out) {}

    std::string fault;                  // why the file as a whole is unusable
    std::vector<std::string> warnings;  // dropped entries, reported only if the file is usable
    // Stays empty when the file has no "format" field, which tells a missing number from 0.
    std::optional<int64_t> format;
    // Set as soon as the "values" object opens, so an empty one counts as seen too.
    bool sawValues = false;

    // The value callbacks wrap what they got in a Scalar and leave it to scalar() to decide, by
    // the innermost open bracket, what it means. Returning false from a callback ends the parse.
    bool null() override { return scalar(Scalar{Scalar::Null}); }
    bool boolean(bool v) override { return scalar(Scalar{Scalar::Bool, v}); }
    // nlohmann reports integers with a minus sign here and the others through number_unsigned,
    // which is why takeValue checks both kinds.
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
    // The double is ignored and the source text kept for takeValue. An integer too large for 64
    // bits also arrives here, so the int and long types refuse it as a Float.
    bool number_float(number_float_t, const string_t& text) override {
        Scalar s{Scalar::Float};
        s.text = &text;
        return scalar(s);
    }
    bool string(string_t& v) override {
        Scalar s{Scalar::String};
        // Points at the parser's own string, which may be moved from but must not be kept once the
        // callback returns.
        s.str = &v;
        return scalar(s);
    }
    bool binary(binary_t&) override { return scalar(Scalar{Scalar::Null}); }
    bool start_object(std::size_t) override { return start(true); }
    bool start_array(std::size_t) override { return start(false); }
    bool end_object() override { return end(); }
    bool end_array() override { return end(); }

    // Files the key under the level it belongs to. The stack cannot be empty here, since a key
    // comes after start_object has pushed a frame.
    bool key(string_t& k) override {
        switch (_stack.back()) {
            case Frame::Top:
                _topKey = std::move(k);
                break;
            case Frame::Values:
                _entryKey = std::move(k);
                break;
            case Frame::Entry:
                // The first problem wins. In {"int": 1, "long": 2} the second key finds _entryType
                // set and records a problem, the 2 is then ignored, and end() drops the entry
                // although the 1 was valid.
                if (_entryType || !_entryProblem.empty()) {
                    if (_entryProblem.empty()) _entryProblem = "more than one type tag";
                } else if (auto t = parseTypeName(k)) {
                    _entryType = t;
                } else {
                    // _entryType stays empty, so the value that follows is passed over and this
                    // message is what end() reports.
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
    // What an open bracket stands for: the root, the "values" object, one entry, the items of a
    // dictionary, or something whose content is ignored.
    enum class Frame { Top, Values, Entry, Dict, Skip };
    // One JSON value of whatever kind. Beyond `kind`, just the member that matches it has meaning,
    // and the two pointers borrow from the parser for the length of one callback.
    struct Scalar {
        enum Kind { Null, Bool, Int, Unsigned, Float, String } kind;
        bool b = false;
        int64_t i = 0;
        uint64_t u = 0;
        const std::string* text = nullptr;  // Float: the number as written
        std::string* str = nullptr;         // String
    };

    // Returns false so that a callback can pass the result straight on and stop the parser.
    bool failFile(std::string why) {
        fault = std::move(why);
        return false;
    }

    // Records the loss without stopping the parse. It names the entry by _entryKey, so it has to
    // run before that key is moved away.
    void dropEntry(std::string_view why) {
        warnings.push_back("save: dropping entry '" + _entryKey + "' of '" + _path +
                           "': " + std::string(why));
    }

    bool scalar(const Scalar& s) {
        // No bracket is open, so the whole text is a bare value such as 5.
        if (_stack.empty()) return failFile("the top level is not a JSON object");
        switch (_stack.back()) {
            case Frame::Top:
                if (_topKey == "format") {
                    if (s.kind == Scalar::Int) {
                        format = s.i;
                    } else if (s.kind == Scalar::Unsigned) {
                        // Clamped because a plain cast would turn a huge number negative:
                        // 18446744073709551615 is stored as 9223372036854775807.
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
                // A value counts if its tag was understood and no value came before it; otherwise
                // it is passed over and end() gives the reason.
                if (_entryType && _entryProblem.empty() && !_entryValue) takeValue(s);
                return true;
            case Frame::Dict:
                if (s.kind == Scalar::String) {
                    // A repeated item key keeps its last value. Moving _dictKey out is fine
                    // because key() sets it afresh before the next item.
                    _dict.insert_or_assign(std::move(_dictKey), std::move(*s.str));
                } else {
                    // Costs just this item; the rest of the dictionary is kept.
                    warnings.push_back("save: dropping item '" + _dictKey + "' of dictionary '" +
                                       _entryKey + "' in '" + _path + "': not a string");
                }
                return true;
            case Frame::Skip:
                return true;
        }
        return true;
    }

    // Checks the value against the tag and sets either _entryValue or _entryProblem. _entryType
    // must be set, as scalar() makes sure.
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
                // Range checks come before the cast, so nothing wraps: 3000000000 arrives as
                // Unsigned, exceeds 2147483647 and is refused. A number written 5.0 is a Float and
                // is refused as well.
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
                // Whole numbers are accepted for a float, so 3 reads as 3.0.
                if (s.kind == Scalar::Int) {
                    _entryValue = Value(float(s.i));
                } else if (s.kind == Scalar::Unsigned) {
                    _entryValue = Value(float(s.u));
                } else if (s.kind == Scalar::Float) {
                    float f = 0;
                    const std::string& t = *s.text;
                    auto r = std::from_chars(t.data(), t.data() + t.size(), f);
                    // The text has to be consumed to its end and fit a float; 1e999 gives an error
                    // code and the entry is dropped.
                    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
                        _entryValue = Value(f);
                    } else {
                        wrong("\"" + t + "\" is out of range");
                    }
                } else if (s.kind == Scalar::String && *s.str == "nan") {
                    // The counterpart of the strings from appendFloat. NaNs of whatever payload
                    // come back as this one quiet NaN.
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
                // A dictionary arrives as an object through start(), so a plain value under this
                // tag is a mismatch.
                wrong("not an object of strings");
                break;
        }
    }

    // Pushes one frame for the bracket unless it fails the file, which is what lets end() pop one
    // without checking.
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
                    // Clears what the previous entry left behind; otherwise its tag would make the
                    // new one look like it had two.
                    _entryType.reset();
                    _entryValue.reset();
                    _entryProblem.clear();
                    _stack.push_back(Frame::Entry);
                } else {
                    // Reported now and then skipped, since end() does nothing for a Skip frame and
                    // so gives no second warning.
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
                    // For {"int": [1]} this records the mismatch; an earlier problem or value is
                    // left as it is.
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
                // Nested brackets in ignored content get their own frames, so closings match
                // openings without a counter.
                _stack.push_back(Frame::Skip);
                return true;
        }
        return true;
    }

    // Values move outwards as brackets close: a dictionary becomes the value of its entry, and an
    // entry with a tag, a value and no problem goes into the map.
    bool end() {
        Frame done = _stack.back();
        _stack.pop_back();
        if (done == Frame::Dict) {
            _entryValue = Value(std::move(_dict));
            // Puts the moved-from dictionary back into a known empty state.
            _dict = StringDict();
        } else if (done == Frame::Entry) {
            // The recorded problem is tested first because it says more: an unknown tag also
            // leaves _entryType empty and would otherwise be reported as "no type tag".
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
    // Open brackets, innermost last; empty before the root opens and after it closes.
    std::vector<Frame> _stack;
    // The latest key at each level, kept apart so that a warning about a dictionary item can name
    // its entry too.
    std::string _topKey, _entryKey, _dictKey;
    std::optional<SaveType> _entryType;
    std::optional<Value> _entryValue;
    std::string _entryProblem;
    StringDict _dict;
};

}  // namespace

// Entries go into `out` while parsing runs, so after a failure it still holds those that closed
// before the fault; look at `parsed` before relying on it. Keys already in `out` are overwritten
// by entries of the same name.
ReadResult readValues(const std::string& path, const std::string& text, ValueMap& out) {
    Reader reader(path, out);
    ReadResult r;
    r.parsed = nlohmann::json::sax_parse(text, &reader);
    r.fault = std::move(reader.fault);
    r.warnings = std::move(reader.warnings);
    r.format = reader.format;
    r.sawValues = reader.sawValues;
    return r;
}

// Writes one entry per line in the order of the map. `lossyKeys` may be null; otherwise it
// receives the original keys of entries that lost bytes.
std::string serializeValues(const std::map<std::string, Value, std::less<>>& map,
                            std::vector<std::string>* lossyKeys) {
    std::string out;
    out.reserve(64 + map.size() * 64);
    out.append("{\n  \"format\": ");
    appendInt(out, kFormat);
    out.append(",\n  \"values\": {");
    bool first = true;
    for (const auto& [key, value] : map) {
        // Fresh for each entry and shared by its key, its value and its dictionary items, so a key
        // is listed once however many bytes were replaced.
        bool replaced = false;
        // The comma goes before an entry rather than after it, because JSON allows none behind the
        // last.
        out.append(first ? "\n    " : ",\n    ");
        first = false;
        appendString(out, key, replaced);
        out.append(": {\"");
        // The variant index is used as the SaveType, so the alternatives of Value must stay in the
        // order of the enum. If they drift apart, std::get below throws.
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
    // With no entries the braces close on the same line, giving "values": {}.
    out.append(first ? "}\n}\n" : "\n  }\n}\n");
    return out;
}

}  // namespace platform::detail

namespace platform {

// These names are the tags stored in save files. Changing one makes entries saved under the old
// name load as an unknown type tag and be dropped.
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
    // Reached for a number outside the enum; callers still get a printable string, not null.
    return "?";
}

}  // namespace platform
