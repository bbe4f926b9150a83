// The scripted web requests of tests and benchmarks, kept out of the libcurl ones' file (which
// the browser build swaps for its own) so that every build can boot with fakes.
#include <unordered_map>

#include "engine/core/main_thread_queue.h"
#include "platform/web/web_requests.h"

namespace platform {

// An id present in the map means its answer is still owed. The core is shared so that queued
// answers can tell, through a weak pointer, whether the requests object still exists.
struct FakeWebRequests::Core {
    std::unordered_map<WebRequestId, Completion> completions;
    WebRequestId nextId = 1;
};

FakeWebRequests::FakeWebRequests(engine::MainThreadQueue& queue)
    : _core(std::make_shared<Core>()), _queue(queue) {}

FakeWebRequests::~FakeWebRequests() = default;

WebRequestId FakeWebRequests::get(const std::string& url, const WebLimits& limits,
                                  Completion done) {
    requested.push_back(url);
    WebRequestId id = _core->nextId++;
    _core->completions.emplace(id, std::move(done));
    WebResponse r;
    if (auto it = answers.find(url); it != answers.end()) {
        r = it->second;
    } else {
        r.status = 404;
        r.error = "HTTP 404 from " + url;
    }
    // A body of exactly maxBodyBytes passes; one byte more replaces the whole scripted answer,
    // status included.
    if (r.ok && r.body.size() > limits.maxBodyBytes) {
        r = WebResponse{};
        r.error = "the answer from " + url + " is larger than " +
                  std::to_string(limits.maxBodyBytes) + " bytes";
    }
    std::weak_ptr<Core> self = _core;
    // The answer goes through the queue, so the completion is not called from within get() itself
    // and the caller has the id first.
    _queue.post([self, id, r = std::move(r)]() mutable {
        auto core = self.lock();
        if (!core) return;
        auto found = core->completions.find(id);
        if (found == core->completions.end()) return;
        // Moved out and erased before the call, so the completion may start or cancel requests
        // without disturbing an entry still in use.
        Completion fn = std::move(found->second);
        core->completions.erase(found);
        if (fn) fn(std::move(r));
    });
    return id;
}

WebRequestId FakeWebRequests::post(const WebPost& request, const WebLimits& limits,
                                   Completion done) {
    // A post is recorded here and, through get(), in requested too; its answer is looked up by URL
    // alone.
    posted.push_back(request);
    return get(request.url, limits, std::move(done));
}

void FakeWebRequests::cancel(WebRequestId id) {
    _core->completions.erase(id);
}

}  // namespace platform
