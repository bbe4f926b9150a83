/*
 * Parses the JSON text of a save file into a map of typed values without building a document.
 * readValues runs nlohmann's SAX parser over a Reader, whose callbacks meet in scalar(), start()
 * and end(); these act on a stack that says what the innermost open bracket means. For "hp":
 * {"float": 1.5}, key() stores the name and then the tag, scalar() converts the number, and end()
 * moves the finished entry into the map. Damage inside an entry costs that entry or dictionary
 * item and leaves a warning, while damage to the outer structure sets `fault` and stops the parse.
 */
#include "platform/save/detail/save_format.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/io/json_limits.h"

namespace platform::detail {
namespace {

// Inverts saveTypeName by trying its results in turn, which spares a second table of names. It
// relies on the enum running from 0 to Dict without gaps.
std::optional<SaveType> parseTypeName(std::string_view name) {
    for (int t = 0; t <= int(SaveType::Dict); ++t) {
        if (name == saveTypeName(SaveType(t))) return SaveType(t);
    }
    return std::nullopt;
}

// Streams the file straight into the value map: no document tree, and floats are read from
// their own text (not through a double) so they come back bit for bit.
class Reader final : public nlohmann::json_sax<nlohmann::json> {
  public:
    // Keeps references, so the path and the map have to live as long as the reader; readValues
    // guarantees this by using it as a local.
    Reader(const std::string& path, std::map<std::string, Value, std::less<>>& out)
        : _path(path), _out(out) {}

    std::string fault;                  // why the file as a whole is unusable
    std::vector<std::string> warnings;  // dropped entries, reported only if the file is usable
    // Empty means that no "format" value was met, which differs from a format of 0.
    std::optional<int64_t> format;
    bool sawValues = false;

    // Null is no valid value for a save type, but it still goes through scalar() so that the entry
    // is reported and not silently lost.
    bool null() override { return scalar(Scalar{Scalar::Null}); }
    bool boolean(bool v) override { return scalar(Scalar{Scalar::Bool, v}); }
    bool number_integer(number_integer_t v) override {
        Scalar s{Scalar::Int};
        s.i = v;
        return scalar(s);
    }
    // Non-negative integers come this way, so an ordinary 5 is Unsigned and -5 is Int.
    bool number_unsigned(number_unsigned_t v) override {
        Scalar s{Scalar::Unsigned};
        s.u = v;
        return scalar(s);
    }
    bool number_float(number_float_t, const string_t& text) override {
        Scalar s{Scalar::Float};
        // Borrowed from the parser and read before the callback returns; storing the pointer for
        // later would leave it dangling.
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
                // Checked before the tag is parsed, so a second key cannot replace the first type.
                // A problem already noted is kept, as it is the cause of the rest.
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

    // Called by the parser for malformed text. Returning false makes sax_parse return false as
    // well.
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
    // Carries a value from its callback to takeValue. The pointed-to strings belong to the parser,
    // and `str` is non-const so that the text can be moved instead of copied.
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

    // A warning and not a fault: the caller gets the remaining entries.
    void dropEntry(std::string_view why) {
        warnings.push_back("save: dropping entry '" + _entryKey + "' of '" + _path +
                           "': " + std::string(why));
    }

    // Returns false just for faults that make the whole file unusable; a misplaced value further
    // in yields a warning and true.
    bool scalar(const Scalar& s) {
        if (_stack.empty()) return failFile("the top level is not a JSON object");
        switch (_stack.back()) {
            case Frame::Top:
                if (_topKey == "format") {
                    if (s.kind == Scalar::Int) {
                        format = s.i;
                    } else if (s.kind == Scalar::Unsigned) {
                        // Limits the value before the cast, so a number above INT64_MAX stays
                        // large and positive.
                        format = int64_t(std::min<uint64_t>(s.u, INT64_MAX));
                    } else {
                        return failFile("\"format\" is not a number");
                    }
                } else if (_topKey == "values") {
                    return failFile("\"values\" is not an object");
                }
                return true;
            case Frame::Values:
                // Catches an entry without a type tag, such as "gold": 5.
                dropEntry("not an object of the form {\"<type>\": <value>}");
                return true;
            case Frame::Entry:
                if (_entryType && _entryProblem.empty() && !_entryValue) takeValue(s);
                return true;
            case Frame::Dict:
                if (s.kind == Scalar::String) {
                    // If an item key appears twice, the later string replaces the earlier one.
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

    // Converts strictly by tag: a string "5" is not taken for an int, nor a 1 for a bool. On a
    // mismatch _entryValue stays empty and the reason waits in _entryProblem until end() reports
    // it.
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
                // Needs no range check, since the parser already delivers a signed 64-bit value.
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
                    // Both tests matter: the error code catches numbers a float cannot hold, such
                    // as 1e999, and the pointer makes sure no text is left over.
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

    // Decides what the new bracket means from the one around it. Ignored content gets a frame too,
    // because its closing bracket will pop one.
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
                    // The entry state is shared by all entries in turn and has to be empty before
                    // the first tag is read.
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
                // The items are read one by one only for an object that is the first value under a
                // "dict" tag. An array there, as in {"dict": []}, falls to the other branch and is
                // recorded as a problem.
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
                // An object or array as an item is dropped here, before its content is skipped,
                // while _dictKey still holds its name.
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

    // Relies on start() having pushed a frame for the bracket now closing. Top, Values and Skip
    // frames need nothing beyond the pop.
    bool end() {
        Frame done = _stack.back();
        _stack.pop_back();
        if (done == Frame::Dict) {
            // _entryValue is filled at the closing bracket, so the dictionary is complete before
            // the entry can be stored.
            _entryValue = Value(std::move(_dict));
            _dict = StringDict();
        } else if (done == Frame::Entry) {
            // Goes from the most specific reason to the least. An empty entry {} has no problem
            // recorded and ends up as "no type tag".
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
    // The last element tells the callbacks where they are; its size is also the depth checked in
    // start().
    std::vector<Frame> _stack;
    std::string _topKey, _entryKey, _dictKey;
    std::optional<SaveType> _entryType;
    std::optional<Value> _entryValue;
    std::string _entryProblem;
    StringDict _dict;
};

}  // namespace

// `parsed` is false both for malformed text and for a structure the reader refused, with the cause
// in `fault`. Warnings are handed over in either case, and `out` may then be partly filled, so the
// caller has to decide what to keep.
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

}  // namespace platform::detail
