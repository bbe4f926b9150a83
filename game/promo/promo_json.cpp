/*
 * Parses untrusted JSON without exceptions, using a parser callback to enforce the depth limit and
 * turning both kinds of failure into a null `out` and an error phrase.
 */
#include "game/promo/detail/promo_json.h"

#include <nlohmann/json.hpp>

namespace Hoopy::Promo {

bool parseOutsideJson(std::string_view text, nlohmann::json& out, std::string& error,
                      int maxDepth) {
    bool tooDeep = false;
    // The callback sees every value as it opens: anything deeper is dropped unbuilt.
    auto limit = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (depth > maxDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                 event == nlohmann::json::parse_event_t::array_start)) {
            tooDeep = true;
            return false;
        }
        // Once the limit is hit, everything that follows is dropped too.
        return !tooDeep;
    };
    // The final false turns exceptions off; a syntax error yields a discarded value instead.
    out = nlohmann::json::parse(text.begin(), text.end(), limit, false);
    // Tested first, so that excess depth gets its own message whatever the parser returned.
    if (tooDeep) {
        out = nullptr;
        error = "nested deeper than " + std::to_string(maxDepth) + " levels";
        return false;
    }
    if (out.is_discarded()) {
        out = nullptr;
        error = "not valid JSON";
        return false;
    }
    return true;
}

}  // namespace Hoopy::Promo
