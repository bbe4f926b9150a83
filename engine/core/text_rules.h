#pragma once

#include <string_view>

namespace engine {

/// Ordinal comparison that ignores the letter case of A-Z (placement names, ids, URL schemes).
bool equalsIgnoreCase(std::string_view a, std::string_view b);
/// Whether `s` begins with `prefix`, ignoring the letter case of A-Z.
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);

/// True for the links the game may open: http, https and the two app-store schemes (market,
/// itms-apps), any letter case, each with "//" and a host, with no spaces or control characters.
bool isAllowedUrl(std::string_view url);

}  // namespace engine
