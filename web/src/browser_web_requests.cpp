// Web requests of the browser build. The desktop's transfers run on a libcurl worker thread,
// which a page does not have; here every download is answered as unavailable, through the main
// thread's queue like a real completion, so the cross-promotion simply shows nothing new.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "platform/remote_config/http_remote_config.h"
#include "platform/web/web_requests.h"

namespace platform {

struct CurlWebRequests::Core {
    explicit Core(engine::MainThreadQueue& q) : queue(q) {}
    engine::MainThreadQueue& queue;
    WebRequestId nextId = 1;
    std::unordered_map<WebRequestId, Completion> completions;
};

CurlWebRequests::CurlWebRequests(engine::MainThreadQueue& queue) : _core(std::make_shared<Core>(queue)) {}

CurlWebRequests::~CurlWebRequests() = default;

WebRequestId CurlWebRequests::get(const std::string& url, const WebLimits&, Completion done) {
    Core& core = *_core;
    const WebRequestId id = core.nextId++;
    core.completions.emplace(id, std::move(done));
    const std::string error = isWebUrl(url)
                                  ? "web requests are unavailable in the browser build: " + redactUrl(url.substr(0, 200))
                                  : "only http and https links can be downloaded, not '" + redactUrl(url.substr(0, 200)) + "'";
    std::weak_ptr<Core> self = _core;
    core.queue.post([self, id, error] {
        auto c = self.lock();
        if (!c) return;
        auto found = c->completions.find(id);
        if (found == c->completions.end()) return;
        Completion fn = std::move(found->second);
        c->completions.erase(found);
        engine::log::warning("web: " + error);
        WebResponse r;
        r.error = error;
        if (fn) fn(std::move(r));
    });
    return id;
}

void CurlWebRequests::cancel(WebRequestId id) { _core->completions.erase(id); }

size_t CurlWebRequests::inFlight() const { return _core->completions.size(); }

}  // namespace platform
