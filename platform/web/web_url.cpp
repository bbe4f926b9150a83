#include "engine/core/text_rules.h"
#include "platform/web/web_requests.h"

namespace platform {

// Kept apart from the transfers, so the desktop and the browser builds share one rule.
bool isWebUrl(const std::string& url) {
    size_t hostStart;
    if (engine::startsWithIgnoreCase(url, "http://")) {
        hostStart = 7;
    } else if (engine::startsWithIgnoreCase(url, "https://")) {
        hostStart = 8;
    } else {
        return false;
    }
    if (hostStart >= url.size() || url[hostStart] == '/') return false;
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

}  // namespace platform
