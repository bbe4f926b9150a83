/*
 * Checks download links and masks them for messages, working on the text alone. A link that passes
 * isWebUrl is not otherwise parsed here.
 */
#include <algorithm>
#include <string>
#include <string_view>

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
    // Read as unsigned, so UTF-8 bytes above 0x7f are not negative and do not count as control
    // characters.
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

std::string redactUrl(std::string_view url) {
    size_t scheme = url.find("://");
    size_t authStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    size_t authEnd = std::min(url.find_first_of("/?#", authStart), url.size());
    std::string_view authority = url.substr(authStart, authEnd - authStart);
    std::string out(url.substr(0, authStart));
    // The last '@' ends the credentials, so a password that holds an '@' is masked whole.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        out += "***@";
        authority.remove_prefix(at + 1);
    }
    out += authority;
    size_t pathEnd = std::min(url.find_first_of("?#", authEnd), url.size());
    out += url.substr(authEnd, pathEnd - authEnd);
    if (pathEnd < url.size() && url[pathEnd] == '?') out += "?***";
    return out;
}

}  // namespace platform
