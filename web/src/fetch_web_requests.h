#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/web/web_requests.h"

namespace platform {

/// The browser build's web requests, over the page's fetch (the desktop's CurlWebRequests has
/// a worker thread, which a page has not). GETs and POSTs with the same caps, messages and
/// completions through the main thread's queue.
class FetchWebRequests final : public WebRequests {
  public:
    explicit FetchWebRequests(engine::MainThreadQueue& queue);
    /// Aborts every fetch still running; pending completions never run.
    ~FetchWebRequests() override;
    FetchWebRequests(const FetchWebRequests&) = delete;
    FetchWebRequests& operator=(const FetchWebRequests&) = delete;

    WebRequestId get(const std::string& url, const WebLimits& limits, Completion done) override;
    WebRequestId post(const WebPost& request, const WebLimits& limits, Completion done) override;
    void cancel(WebRequestId id) override;
    /// Requests started and not yet completed or cancelled.
    size_t inFlight() const;

  private:
    WebRequestId start(const std::string& url, const WebPost* post, const WebLimits& limits,
                       Completion done);
    struct Core;
    std::shared_ptr<Core> _core;
};

}  // namespace platform
