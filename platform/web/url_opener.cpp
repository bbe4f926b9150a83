/*
 * Opens web and store links for the player, but only once the engine's shared link rule has passed
 * them. The real opener and the recording one both check first and log a refusal the same way.
 */
#include "platform/web/url_opener.h"

#include <SDL2/SDL.h>

#include "engine/core/log.h"
#include "engine/core/text_rules.h"

namespace platform {
namespace {

void warnRefused(std::string_view url) {
    engine::log::warning("platform: refusing to open link '" + std::string(url) +
                         "': only http, https, market and itms-apps links are opened");
}

}  // namespace

bool isAllowedUrl(std::string_view url) {
    return engine::isAllowedUrl(url);
}

DesktopUrlOpener::DesktopUrlOpener(std::function<int(const char*)> systemOpen)
    : _systemOpen(std::move(systemOpen)) {}

bool DesktopUrlOpener::open(std::string_view url) {
    if (!isAllowedUrl(url)) {
        warnRefused(url);
        return false;
    }
    // A string_view need not end in a zero byte, and both openers take a C string, so the link is
    // copied first.
    const std::string u(url);
    const int rc = _systemOpen ? _systemOpen(u.c_str()) : SDL_OpenURL(u.c_str());
    if (rc != 0) {
        // SDL_GetError() has nothing to say about a failure of the injected opener, so that case
        // gets its own words.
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
