// The remote configuration's transfer code is shared with the desktop, where it runs over
// libcurl opened at run time. The browser build has no libcurl: every transfer fails as
// unavailable (the configuration keeps its defaults). The page leaves the remote-configuration
// URL empty, so the transfer code is not reached at all.
#include "platform/web/curl_api.h"

namespace platform {

const CurlApi* curlApi(std::string* why) {
    if (why) *why = "web requests are unavailable in the browser build";
    return nullptr;
}

void reopenCurlForTesting(const std::string&) {}

}  // namespace platform
