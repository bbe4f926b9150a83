/*
 * Fills a table of libcurl function pointers from the shared library at run time and starts
 * libcurl once they are in place. One lazy holder owns the table, and callers reach it through a
 * single accessor. The test hook resets that holder after swapping the library name.
 */
#include "platform/web/curl_api.h"

#include "engine/core/shared_library.h"

namespace platform {
namespace {

using engine::LazyLibrary;
using engine::SharedLibrary;

// The ABI of libcurl has kept this name since 2006.
constexpr const char* kCurlSoname = "libcurl.so.4";

std::string gSoname = kCurlSoname;  // under the library's own lock while it opens

bool openCurl(CurlApi& api, std::string& error) {
    SharedLibrary lib;
    if (!lib.open(gSoname, error)) return false;
#define HOOPLAND_CURL_TAKE(name) \
    if (!lib.take(api.name, "curl_" #name, error)) return false;
    // Each entry returns on failure, so global_init and easy_strerror below are called only once
    // every slot is filled.
    HOOPLAND_CURL_FUNCTIONS(HOOPLAND_CURL_TAKE)
#undef HOOPLAND_CURL_TAKE
    if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        error = gSoname + " failed to start (" + api.easy_strerror(rc) + ")";
        return false;
    }
    return true;
}

LazyLibrary<CurlApi>& library() {
    // Built on the first call; the language makes that safe from several threads.
    static LazyLibrary<CurlApi> lib("web requests, downloads and the remote configuration are off",
                                    openCurl);
    return lib;
}

}  // namespace

const CurlApi* curlApi(std::string* why) {
    return library().get(why);
}

void reopenCurlForTesting(const std::string& soname) {
    library().reset([&] { gSoname = soname.empty() ? kCurlSoname : soname; });
}

}  // namespace platform
