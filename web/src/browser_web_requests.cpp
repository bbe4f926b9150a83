// Web requests of the browser build, over the browser's fetch (the desktop's libcurl worker
// thread has no place in a page). The same rules as the desktop: http and https only, the body
// and time caps of the request, and every completion handed over through the main thread's
// queue, so it runs in a later frame like a real transfer's.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "platform/remote_config/http_remote_config.h"
#include "platform/web/browser_fetch.h"
#include "platform/web/request_book.h"
#include "platform/web/web_requests.h"

namespace platform {

// The state sits behind a shared_ptr so that callbacks can hold a weak_ptr to it: an answer or
// queued delivery that outlives the owner finds nothing to lock and does nothing. The completions
// and links used below come from RequestBook.
struct CurlWebRequests::Core : detail::RequestBook {
    explicit Core(engine::MainThreadQueue& q) : queue(q) {}
    engine::MainThreadQueue& queue;
    WebRequestId nextId = 1;
    // An entry lasts until deliver() or cancel() removes it. Rejected addresses and POSTs never
    // get one, so a missing id is normal.
    std::unordered_map<WebRequestId, int> fetches;  // the browser's, while they run

    // The single end of every request that was not cancelled, reached only through the queue.
    // Bookkeeping is finished before the completion runs, and the caller's locked pointer keeps
    // this Core alive even if the completion destroys the CurlWebRequests.
    void deliver(WebRequestId id, WebResponse r) {
        std::optional<Completion> fn = take(id);
        if (!fn) return;  // cancelled meanwhile
        fetches.erase(id);
        if (!r.ok) engine::log::warning("web: " + r.error);
        // The earlier test asks whether the request still exists; this one asks whether its
        // completion can be called, since an empty one may have been passed.
        if (*fn) (*fn)(std::move(r));
    }
};

namespace {

// Turns the fetch's outcome into ok with a body, or an error text with ok left unset. The status
// is copied in every case, so a caller can still tell a 404 from a 500.
WebResponse responseOf(BrowserFetchAnswer a, const std::string& where, const WebLimits& limits) {
    WebResponse r;
    r.status = a.status;
    using O = BrowserFetchAnswer::Outcome;
    switch (a.outcome) {
        case O::Oversized:
            r.error = "the answer from " + where + " is larger than " +
                      std::to_string(limits.maxBodyBytes) + " bytes";
            break;
        case O::TimedOut:
            r.error = "no full answer from " + where + " within " +
                      std::to_string(limits.timeout.count()) + " ms";
            break;
        case O::OtherScheme:
            r.error = where + " redirected to another scheme, which is not followed";
            break;
        case O::Failed:
            r.error = "GET " + where + " failed" +
                      (a.detail.empty() ? std::string() : ": " + a.detail.substr(0, 200));
            break;
        case O::Answered:
            // Only 200 to 299 counts as success: a 204 gives ok with whatever body came, while a
            // 304 or 404 becomes an error and its body is dropped.
            if (a.status < 200 || a.status >= 300) {
                r.error = "HTTP " + std::to_string(a.status) + " from " + where;
            } else {
                r.ok = true;
                r.body = std::move(a.body);
            }
            break;
    }
    return r;
}

}  // namespace

CurlWebRequests::CurlWebRequests(engine::MainThreadQueue& queue)
    : _core(std::make_shared<Core>(queue)) {}

// Queued deliveries need no cleanup here, because their weak pointers expire along with the Core.
CurlWebRequests::~CurlWebRequests() {
    for (const auto& [id, token] : _core->fetches) browserFetchAbort(token);
}

// The completion is registered before anything can fail or answer, and every path ends in a queue
// post, so the caller has the id before its completion runs.
WebRequestId CurlWebRequests::get(const std::string& url, const WebLimits& limits,
                                  Completion done) {
    Core& core = *_core;
    const WebRequestId id = core.nextId++;
    core.completions.emplace(id, std::move(done));
    std::weak_ptr<Core> self = _core;
    if (!isWebUrl(url)) {
        WebResponse r;
        r.error = "only http and https links can be downloaded, not '" +
                  redactUrl(url.substr(0, 200)) + "'";
        // The lambda is mutable because it moves the response out of its own capture; a const
        // capture would be copied instead.
        core.queue.post([self, id, r = std::move(r)]() mutable {
            if (auto c = self.lock()) c->deliver(id, std::move(r));
        });
        return id;
    }
    const std::string where = redactUrl(url);
    core.links.emplace(id, where);
    // The callback captures its own copies of where and limits, since the caller's references may
    // be gone by the time the answer arrives.
    const int token = browserFetch(url, limits.maxBodyBytes, long(limits.timeout.count()), nullptr,
                                   [self, id, where, limits](BrowserFetchAnswer a) {
                                       auto c = self.lock();
                                       if (!c) return;
                                       WebResponse r = responseOf(std::move(a), where, limits);
                                       // Delivery takes this second hop even though the answer is
                                       // ready. If the fetch answered before browserFetch
                                       // returned, delivering at once would erase the token before
                                       // it was stored below, leaving a stale entry behind.
                                       c->queue.post([self, id, r = std::move(r)]() mutable {
                                           if (auto alive = self.lock())
                                               alive->deliver(id, std::move(r));
                                       });
                                   });
    core.fetches.emplace(id, token);
    return id;
}

// Until its queued failure is delivered, the request is an ordinary pending one: inFlight() counts
// it and cancel() can drop it.
WebRequestId CurlWebRequests::post(const WebPost& request, const WebLimits&, Completion done) {
    // The page's fetch takes GETs only so far: a POST fails in a later frame, and the caller's
    // queue keeps what it wanted to send.
    Core& core = *_core;
    const WebRequestId id = core.nextId++;
    core.completions.emplace(id, std::move(done));
    WebResponse r;
    r.error =
        "POST " + redactUrl(request.url.substr(0, 200)) + " failed: not in the browser build yet";
    std::weak_ptr<Core> self = _core;
    core.queue.post([self, id, r = std::move(r)]() mutable {
        if (auto c = self.lock()) c->deliver(id, std::move(r));
    });
    return id;
}

WebRequestId CurlWebRequests::start(const std::string& url, const WebPost*, const WebLimits& limits,
                                    Completion done) {
    return get(url, limits, std::move(done));
}

void CurlWebRequests::cancel(WebRequestId id) {
    Core& core = *_core;
    if (!core.cancel(id)) return;
    // The token may belong to a fetch that has already answered, because the entry stays until the
    // queued delivery runs. That delivery then finds no completion and stops.
    if (auto f = core.fetches.find(id); f != core.fetches.end()) {
        browserFetchAbort(f->second);
        core.fetches.erase(f);
    }
}

// Counts completions rather than fetches, so requests whose failure is still queued are included.
size_t CurlWebRequests::inFlight() const {
    return _core->completions.size();
}

}  // namespace platform
