/*
 * Turns JSON text into a document only after cheap checks: parseJsonLimited compares the byte
 * count, has checkJsonDepth scan the brackets, and then lets nlohmann parse. The order matters,
 * since the size bounds the scan and the depth bounds what the parser builds. When the parse
 * throws, the text is read a second time through WhereReader, which builds no document and only
 * tracks the position, so well-formed input pays nothing for it. The message joins that position
 * with the exception's text, shortened by jsonErrorText.
 */
#include "engine/io/json_limits.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

// Follows the keys and list positions of a document as it is read, so that a failure can name
// where it happened ("ads.videoSeconds", "remoteConfigVars[2].name").
class WhereReader final : public nlohmann::json_sax<nlohmann::json> {
  public:
    // Stays empty when parsing fails outside any container or before the first key of the
    // outermost object; the error message then names no place.
    std::string where;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        if (!_levels.empty()) _levels.back().key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Goes from the outermost level inwards. For {"a":[1,2,x the levels are an object at key a
        // and a list whose index is 1, which gives a[2].
        for (const Level& l : _levels) {
            if (l.object) {
                // An innermost object with no key read yet adds nothing, so {"a":{x is reported at
                // a.
                if (l.key.empty() && &l == &_levels.back()) break;
                if (!where.empty()) where.push_back('.');
                where.append(l.key);
            } else {
                // In the innermost list the failure is the element after the last one read.
                const long at = &l == &_levels.back() ? l.index + 1 : l.index;
                where.push_back('[');
                where.append(std::to_string(at));
                where.push_back(']');
            }
        }
        return false;
    }

  private:
    struct Level {
        bool object;
        std::string key;
        // -1 until the first element begins; value() then makes it 0.
        long index = -1;
    };
    bool value() {
        if (!_levels.empty() && !_levels.back().object) ++_levels.back().index;
        return true;
    }
    bool open(bool object) {
        // A container is itself an element of the list around it, so it is counted there before
        // its own level is pushed; afterwards the count would go to the new list.
        value();
        _levels.push_back({object, {}, -1});
        return true;
    }
    bool close() {
        _levels.pop_back();
        return true;
    }
    std::vector<Level> _levels;
};

}  // namespace

std::string checkJsonDepth(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // With maxDepth 2, the text [[[ is refused at byte 2, where depth becomes 3.
                if (++depth > maxDepth) {
                    return "nested deeper than " + std::to_string(maxDepth) + " levels at byte " +
                           std::to_string(i);
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;  // unbalanced text is the parser's to report
                break;
            default:
                break;
        }
    }
    return {};
}

std::string jsonErrorText(const std::exception& e) {
    std::string what = e.what();
    if (what.rfind("[json.exception.", 0) == 0) {
        if (size_t p = what.find("] "); p != std::string::npos) what.erase(0, p + 2);
    }
    return what;
}

bool parseJsonLimited(std::string_view text, nlohmann::json& out, std::string& error,
                      size_t maxBytes, size_t maxDepth) {
    // A refusal by size or depth leaves `out` as it was; a failed parse sets it to JSON null.
    if (text.size() > maxBytes) {
        error = "larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (std::string depth = checkJsonDepth(text, maxDepth); !depth.empty()) {
        error = std::move(depth);
        return false;
    }
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Read once more, only to name the key where it failed (the depth is known to be safe).
        WhereReader where;
        nlohmann::json::sax_parse(text, &where);
        error = "not valid JSON" +
                (where.where.empty() ? std::string() : " at \"" + where.where + "\"") + ": " +
                jsonErrorText(e);
        out = nullptr;
        return false;
    }
    return true;
}

}  // namespace engine
