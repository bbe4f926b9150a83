// The remote configuration's transfer code is shared with the desktop, where it runs over
// libcurl. The browser build has no libcurl; these stand-ins make every transfer fail as
// unavailable (the configuration keeps its defaults). The page leaves the remote-configuration
// URL empty, so the transfer code is not reached at all.
#include <curl/curl.h>

extern "C" {

CURLcode curl_global_init(long) { return CURLE_FAILED_INIT; }
CURL* curl_easy_init(void) { return nullptr; }
void curl_easy_cleanup(CURL*) {}
CURLcode curl_easy_setopt(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode curl_easy_getinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
const char* curl_easy_strerror(CURLcode) { return "web requests are unavailable in the browser build"; }
CURLHcode curl_easy_header(CURL*, const char*, size_t, unsigned int, int, struct curl_header** hout) {
    if (hout) *hout = nullptr;
    return CURLHE_NOHEADERS;
}
time_t curl_getdate(const char*, const time_t*) { return -1; }
CURLM* curl_multi_init(void) { return nullptr; }
CURLMcode curl_multi_cleanup(CURLM*) { return CURLM_OK; }
CURLMcode curl_multi_add_handle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
CURLMcode curl_multi_remove_handle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
CURLMcode curl_multi_perform(CURLM*, int* running) {
    if (running) *running = 0;
    return CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_poll(CURLM*, struct curl_waitfd*, unsigned int, int, int* numfds) {
    if (numfds) *numfds = 0;
    return CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_wakeup(CURLM*) { return CURLM_OK; }
CURLMsg* curl_multi_info_read(CURLM*, int* left) {
    if (left) *left = 0;
    return nullptr;
}
struct curl_slist* curl_slist_append(struct curl_slist*, const char*) { return nullptr; }
void curl_slist_free_all(struct curl_slist*) {}

}  // extern "C"
