#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class MainThreadQueue;
}

namespace platform {

/// Caps of one request. Downloads from outside are bounded in size and in time.
struct WebLimits {
    size_t maxBodyBytes = size_t(16) << 20;
    std::chrono::milliseconds timeout{30000};         // the whole request
    std::chrono::milliseconds connectTimeout{10000};  // reaching the server
    int maxRedirects = 3;                             // never to another scheme
};

/// Body cap of a downloaded picture.
inline constexpr size_t kImageBodyCap = size_t(16) << 20;

struct WebResponse {
    bool ok = false;    // a 2xx answer received in full within the caps
    long status = 0;    // HTTP status, 0 when none arrived
    std::string body;   // empty unless ok
    std::string error;  // why it failed, naming the (redacted) URL
};

using WebRequestId = uint64_t;

/// An HTTP POST: its body and extra headers ("Name", "value"). Redirects are not followed.
struct WebPost {
    std::string url;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;
};

/// HTTP GET requests run off the main thread; each completion is handed to the main thread
/// through its queue, so no frame waits on the network. Only http and https.
class WebRequests {
  public:
    using Completion = std::function<void(WebResponse)>;
    virtual ~WebRequests() = default;
    /// Starts a GET. The completion runs later on the main thread (never inside this call), once,
    /// unless the request is cancelled first.
    virtual WebRequestId get(const std::string& url, const WebLimits& limits, Completion done) = 0;
    /// Starts a POST, completed as a GET is. A refusal's answer (4xx, 5xx) is named in `error`.
    virtual WebRequestId post(const WebPost& request, const WebLimits& limits, Completion done) = 0;
    /// Stops a request; its completion never runs. Unknown or finished ids are ignored.
    virtual void cancel(WebRequestId id) = 0;
};

/// The desktop implementation over libcurl: one worker thread drives every transfer.
class CurlWebRequests final : public WebRequests {
  public:
    explicit CurlWebRequests(engine::MainThreadQueue& queue);
    /// Stops every transfer and waits for the worker; pending completions never run.
    ~CurlWebRequests() override;
    CurlWebRequests(const CurlWebRequests&) = delete;
    CurlWebRequests& operator=(const CurlWebRequests&) = delete;

    WebRequestId get(const std::string& url, const WebLimits& limits, Completion done) override;
    WebRequestId post(const WebPost& request, const WebLimits& limits, Completion done) override;
    void cancel(WebRequestId id) override;
    /// Requests started and not yet completed or cancelled (main thread's view).
    size_t inFlight() const;

  private:
    WebRequestId start(const std::string& url, const WebPost* post, const WebLimits& limits,
                       Completion done);
    struct Core;
    std::shared_ptr<Core> _core;
};

/// Requests for tests: recorded, and answered from a table by URL (404 for others) through
/// the queue, like the real thing.
class FakeWebRequests final : public WebRequests {
  public:
    explicit FakeWebRequests(engine::MainThreadQueue& queue);
    ~FakeWebRequests() override;
    WebRequestId get(const std::string& url, const WebLimits& limits, Completion done) override;
    /// Answered from `answers` by URL like a GET; the request is kept in `posted`.
    WebRequestId post(const WebPost& request, const WebLimits& limits, Completion done) override;
    void cancel(WebRequestId id) override;

    std::map<std::string, WebResponse> answers;
    std::vector<std::string> requested;
    std::vector<WebPost> posted;

  private:
    struct Core;
    std::shared_ptr<Core> _core;
    engine::MainThreadQueue& _queue;
};

/// The build's own requests, for the services to use: CurlWebRequests in the desktop program,
/// the page's fetch (FetchWebRequests, web/src) in the browser build. Each build links one.
std::unique_ptr<WebRequests> makeWebRequests(engine::MainThreadQueue& queue);

/// The scheme-checked form of a download link: true for http:// and https:// with a host.
bool isWebUrl(const std::string& url);

/// `url` fit for a log line: credentials and the query (which often carries a key) masked.
std::string redactUrl(std::string_view url);

}  // namespace platform
