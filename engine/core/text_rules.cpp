#include "engine/core/text_rules.h"

namespace engine {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isAllowedUrl(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = url.substr(0, colon), rest = url.substr(colon + 1);
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    if (equalsIgnoreCase(scheme, "http") || equalsIgnoreCase(scheme, "https")) {
        // A web link needs a host: "https://" and at least one character of it.
        return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
    }
    if (equalsIgnoreCase(scheme, "market") || equalsIgnoreCase(scheme, "itms-apps")) return !rest.empty();
    return false;
}

}  // namespace engine
