#pragma once

#include <curl/curl.h>

#include <string>

namespace platform {

// The libcurl functions the program calls, by their names without the "curl_" prefix.
// The formatter does not settle on a list of X-macro entries: it is laid out by hand.
// clang-format off
#define HOOPLAND_CURL_FUNCTIONS(X)                                                                 \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror) \
    X(easy_header) X(getdate) X(multi_init) X(multi_cleanup) X(multi_add_handle)                \
    X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_wakeup) X(multi_info_read)   \
    X(slist_append) X(slist_free_all)
// clang-format on

/// libcurl's functions, taken from the library when a web request is first made: most runs make
/// none, and the library brings two dozen others of its own that would slow every start.
struct CurlApi {
#define HOOPLAND_CURL_SLOT(name) decltype(&::curl_##name) name = nullptr;
    HOOPLAND_CURL_FUNCTIONS(HOOPLAND_CURL_SLOT)
#undef HOOPLAND_CURL_SLOT
};

/// The library under its system name, opened and initialised on the first call (from any
/// thread). nullptr when it cannot be had: `why` then names the library and says what is off,
/// and a warning has been logged once.
const CurlApi* curlApi(std::string* why = nullptr);

/// Tests: the next curlApi() opens `soname` in place of libcurl (empty: libcurl again), so that
/// a missing or wrong library can be forced.
void reopenCurlForTesting(const std::string& soname);

}  // namespace platform
