/*
 * Turns a map of typed save values into JSON text that gives the same text for the same map.
 * serializeValues writes the format number, then walks the map in key order, wrapping a value in
 * an object whose single member is named by its type, as in "coins": {"int": 5}. The append
 * helpers add to one shared string, so the text is built front to back in a single pass. Bytes
 * that are not UTF-8 raise a flag on the way, which serializeValues turns into a list of affected
 * keys.
 */
#include "platform/save/detail/save_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform::detail {
namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8Length(std::string_view s, size_t i) {
    // Past the end this yields 0, which is neither a lead nor a continuation byte, so a sequence
    // cut off by the end of the string fails the tests below without a separate length check.
    auto at = [&](size_t k) -> unsigned char { return i + k < s.size() ? s[i + k] : 0; };
    unsigned char c = at(0);
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return isContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The second byte has a narrower range after two leads: E0 needs at least A0, or the form
        // is overlong, and ED stops at 9F, which keeps out the surrogates U+D800 to U+DFFF.
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return at(1) >= lo && at(1) <= hi && isContinuation(at(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 needs at least 90 to rule out overlong forms, and F4 stops at 8F because code points
        // end at U+10FFFF.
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
        // Plain characters are copied as one run up to the next byte that needs a decision.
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
                // Step over one byte only, so that a good character after a broken sequence
                // survives: E2 82 41 gives two replacements and then "A".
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
    // The longest 64-bit value, with its sign, takes 20 characters, so to_chars cannot run out of
    // room and its error code is not looked at.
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

}  // namespace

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
        // The cast relies on SaveType listing its members in the order of the alternatives of
        // Value. If the two drift apart, the std::get calls below throw.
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
        // A key is reported once however many bytes were replaced, whether in the key itself or in
        // its value, and in its original bytes. The list is added to, not cleared first.
        if (replaced && lossyKeys) lossyKeys->push_back(key);
    }
    // An empty map closes its brace on the same line, as {}.
    out.append(first ? "}\n}\n" : "\n  }\n}\n");
    return out;
}

}  // namespace platform::detail

namespace platform {

// These names become part of the saved text through serializeValues, so changing one changes what
// is written.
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

}  // namespace platform
