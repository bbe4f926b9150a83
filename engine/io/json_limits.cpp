#include "engine/io/json_limits.h"

#include <nlohmann/json.hpp>

namespace engine {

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
        error = "not valid JSON: " + jsonErrorText(e);
        out = nullptr;
        return false;
    }
    return true;
}

}  // namespace engine
