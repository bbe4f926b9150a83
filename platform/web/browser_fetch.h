#pragma once

// The browser's fetch, for the browser build only (web/src/browser_fetch.cpp): the one transfer
// under both the downloads and the remote configuration, with their caps.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

/// What to send: a GET of `url`, or a POST of `body` with `headers` ("Name", "value"), which
/// follows no redirect (a 3xx is its answer, as the desktop's POST).
struct BrowserFetchRequest {
    std::string url;
    bool post = false;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct BrowserFetchAnswer {
    enum class Outcome { Answered, Oversized, TimedOut, OtherScheme, Failed };
    Outcome outcome = Outcome::Failed;
    long status = 0;         // HTTP status, 0 when none arrived
    std::string body;        // the whole body (error pages too) when Answered
    std::string retryAfter;  // the Retry-After header, when there is one
    std::string detail;      // the browser's reason for a failure
};

using BrowserFetchDone = std::function<void(BrowserFetchAnswer)>;

/// Starts a GET of an http or https `url` (checked by the caller). The body is read only up to
/// `maxBodyBytes`: a Content-Length above it fails before reading, and a longer body is aborted.
/// `done` runs once from the page's event loop (never inside this call) unless aborted first.
int browserFetch(const std::string& url, size_t maxBodyBytes, long timeoutMs, const char* accept,
                 BrowserFetchDone done);
/// The same for a GET or a POST. A redirect a POST did not follow is Failed, with a `detail`
/// saying so (the page cannot see its status).
int browserFetch(const BrowserFetchRequest& request, size_t maxBodyBytes, long timeoutMs,
                 BrowserFetchDone done);
/// Stops a fetch; its `done` never runs. Unknown or finished tokens are ignored.
void browserFetchAbort(int token);

}  // namespace platform
