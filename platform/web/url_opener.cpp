#include "platform/web/url_opener.h"

#include <SDL2/SDL.h>

#include "engine/core/log.h"

namespace platform {
namespace {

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

void warnRefused(std::string_view url) {
    engine::log::warning("platform: refusing to open link '" + std::string(url) +
                         "': only http, https, market and itms-apps links are opened");
}

}  // namespace

bool isAllowedUrl(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = url.substr(0, colon), rest = url.substr(colon + 1);
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    if (equalsIgnoreCase(scheme, "http") || equalsIgnoreCase(scheme, "https"))
        return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
    if (equalsIgnoreCase(scheme, "market") || equalsIgnoreCase(scheme, "itms-apps"))
        return !rest.empty();
    return false;
}

DesktopUrlOpener::DesktopUrlOpener(std::function<int(const char*)> systemOpen)
    : _systemOpen(std::move(systemOpen)) {}

bool DesktopUrlOpener::open(std::string_view url) {
    if (!isAllowedUrl(url)) {
        warnRefused(url);
        return false;
    }
    const std::string u(url);
    const int rc = _systemOpen ? _systemOpen(u.c_str()) : SDL_OpenURL(u.c_str());
    if (rc != 0) {
        engine::log::warning(
            "platform: cannot open link '" + u +
            "': " + (_systemOpen ? std::string("the opener failed") : std::string(SDL_GetError())));
        return false;
    }
    return true;
}

bool FakeUrlOpener::open(std::string_view url) {
    if (!isAllowedUrl(url)) {
        warnRefused(url);
        refused.emplace_back(url);
        return false;
    }
    opened.emplace_back(url);
    return true;
}

}  // namespace platform
