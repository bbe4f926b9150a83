#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace Hoopy::Promo {

/// Deepest nesting accepted in a promotion's JSON: ours is one flat object.
inline constexpr int kMaxJsonDepth = 8;

/// Parses JSON that came from outside. Nesting past `maxDepth` or any syntax error answers false
/// with `error` set; the parser never recurses into what it drops.
bool parseOutsideJson(std::string_view text, nlohmann::json& out, std::string& error,
                      int maxDepth = kMaxJsonDepth);

}  // namespace Hoopy::Promo
