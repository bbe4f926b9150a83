/*
 * Compares text without regard to ASCII case and decides whether a URL is acceptable. The URL
 * check cuts at the first colon, refuses blanks and control characters, matches the scheme against
 * a fixed list and then requires a well-formed host after it. Everything works on views into the
 * caller's text and keeps no state between calls.
 */
#include "engine/core/text_rules.h"

#include <cctype>

namespace engine {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded, whatever the locale; bytes of non-ASCII letters must match
        // exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    // An empty prefix matches any text.
    return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

namespace {

// "//host", "//host:443", "//user@host", "//[::1]:80" at the start of `rest`, with a host that
// is not empty: "https://?x", "https://@" and "market:-x" name no place to go.
bool hasHost(std::string_view rest) {
    if (rest.substr(0, 2) != "//") return false;
    std::string_view authority = rest.substr(2);
    // Without a delimiter find_first_of gives npos and the whole rest is kept.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last '@' counts, so "//a@b@c" has the host "c".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    // Bracketed addresses come first because their inner colons would otherwise be taken for the
    // start of a port.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : host.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'))
                return false;
        port = host.substr(close + 1);
        if (!port.empty() && port.front() != ':') return false;
        host = host.substr(0, close + 1);
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        // The port keeps its colon, which the final check strips. In "//a:b:1" it is ":b:1" and
        // fails the digit test.
        port = host.substr(colon);
        host = host.substr(0, colon);
        if (host.empty()) return false;
        for (char c : host)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'))
                return false;
    } else {
        if (host.empty()) return false;
        for (char c : host)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'))
                return false;
    }
    if (!port.empty()) {
        port.remove_prefix(1);
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

bool isAllowedUrl(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = url.substr(0, colon), rest = url.substr(colon + 1);
    // Read as unsigned so that bytes from 0x80 up don't turn negative and fall under the 0x20
    // limit.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    // Every allowed scheme names a host ("market://details?id=..." too).
    if (equalsIgnoreCase(scheme, "http") || equalsIgnoreCase(scheme, "https") ||
        equalsIgnoreCase(scheme, "market") || equalsIgnoreCase(scheme, "itms-apps"))
        return hasHost(rest);
    return false;
}

}  // namespace engine
