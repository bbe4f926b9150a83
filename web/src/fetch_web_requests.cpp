// Web requests of the browser build, over the browser's fetch (the desktop's libcurl worker
// thread has no place in a page). The same rules as the desktop: http and https only, the body
// and time caps of the request, and every completion handed over through the main thread's
// queue, so it runs in a later frame like a real transfer's. A POST (a leaderboard run) sends
// its body and headers and follows no redirect, as the desktop's does.
#include "web/src/fetch_web_requests.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "platform/web/browser_fetch.h"
#include "platform/web/request_book.h"
#include "platform/web/web_requests.h"

namespace platform {

struct FetchWebRequests::Core : detail::RequestBook {
    explicit Core(engine::MainThreadQueue& q) : queue(q) {}
    engine::MainThreadQueue& queue;
    WebRequestId nextId = 1;
    std::unordered_map<WebRequestId, int> fetches;  // the browser's, while they run

    void deliver(WebRequestId id, WebResponse r) {
        std::optional<Completion> fn = take(id);
        if (!fn) return;  // cancelled meanwhile
        fetches.erase(id);
        if (!r.ok) engine::log::warning("web: " + r.error);
        if (*fn) (*fn)(std::move(r));
    }
};

namespace {

// `post`: the desktop's words for a POST's failures, and a refusal's answer in its error.
WebResponse responseOf(BrowserFetchAnswer a, const std::string& where, const WebLimits& limits,
                       bool post) {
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
            r.error = std::string(post ? "POST " : "GET ") + where + " failed" +
                      (a.detail.empty() ? std::string() : ": " + a.detail.substr(0, 200));
            break;
        case O::Answered:
            if (a.status < 200 || a.status >= 300) {
                r.error = "HTTP " + std::to_string(a.status) + " from " + where;
                if (post && !a.body.empty()) r.error += ": " + a.body.substr(0, 200);
            } else {
                r.ok = true;
                r.body = std::move(a.body);
            }
            break;
    }
    return r;
}

}  // namespace

FetchWebRequests::FetchWebRequests(engine::MainThreadQueue& queue)
    : _core(std::make_shared<Core>(queue)) {}

FetchWebRequests::~FetchWebRequests() {
    for (const auto& [id, token] : _core->fetches) browserFetchAbort(token);
}

WebRequestId FetchWebRequests::get(const std::string& url, const WebLimits& limits,
                                   Completion done) {
    return start(url, nullptr, limits, std::move(done));
}

WebRequestId FetchWebRequests::post(const WebPost& request, const WebLimits& limits,
                                    Completion done) {
    return start(request.url, &request, limits, std::move(done));
}

WebRequestId FetchWebRequests::start(const std::string& url, const WebPost* post,
                                     const WebLimits& limits, Completion done) {
    Core& core = *_core;
    const WebRequestId id = core.nextId++;
    core.completions.emplace(id, std::move(done));
    std::weak_ptr<Core> self = _core;
    if (!isWebUrl(url)) {
        WebResponse r;
        r.error = "only http and https links can be downloaded, not '" +
                  redactUrl(url.substr(0, 200)) + "'";
        core.queue.post([self, id, r = std::move(r)]() mutable {
            if (auto c = self.lock()) c->deliver(id, std::move(r));
        });
        return id;
    }
    const std::string where = redactUrl(url);
    core.links.emplace(id, where);
    BrowserFetchRequest request;
    request.url = url;
    if (post) {
        request.post = true;
        request.body = post->body;
        request.headers.emplace_back("Content-Type", post->contentType);
        request.headers.insert(request.headers.end(), post->headers.begin(), post->headers.end());
    }
    const bool isPost = post != nullptr;
    const int token = browserFetch(request, limits.maxBodyBytes, long(limits.timeout.count()),
                                   [self, id, where, limits, isPost](BrowserFetchAnswer a) {
                                       auto c = self.lock();
                                       if (!c) return;
                                       WebResponse r =
                                           responseOf(std::move(a), where, limits, isPost);
                                       c->queue.post([self, id, r = std::move(r)]() mutable {
                                           if (auto alive = self.lock())
                                               alive->deliver(id, std::move(r));
                                       });
                                   });
    core.fetches.emplace(id, token);
    return id;
}

void FetchWebRequests::cancel(WebRequestId id) {
    Core& core = *_core;
    if (!core.cancel(id)) return;
    if (auto f = core.fetches.find(id); f != core.fetches.end()) {
        browserFetchAbort(f->second);
        core.fetches.erase(f);
    }
}

size_t FetchWebRequests::inFlight() const {
    return _core->completions.size();
}

// The page's requests are the browser's: the one place the build picks them.
std::unique_ptr<WebRequests> makeWebRequests(engine::MainThreadQueue& queue) {
    return std::make_unique<FetchWebRequests>(queue);
}

}  // namespace platform
