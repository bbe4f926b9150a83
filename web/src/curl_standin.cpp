// The browser build has no libcurl: its transfers go through the browser's fetch
// (browser_fetch.cpp). What still asks for libcurl here, reading a date in a Retry-After header,
// is told it is unavailable, and the throttle falls back to its default length.
#include "platform/web/curl_api.h"

namespace platform {

const CurlApi* curlApi(std::string* why) {
    if (why) *why = "web requests are unavailable in the browser build";
    return nullptr;
}

void reopenCurlForTesting(const std::string&) {}

}  // namespace platform
