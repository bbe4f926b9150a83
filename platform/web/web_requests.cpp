/*
 * Runs HTTP requests on one worker thread over libcurl's multi interface and hands the answers to
 * the main thread's queue. start() books the completion, puts a Transfer into `incoming` and wakes
 * the worker; run() gives it an easy handle, drives it and posts the WebResponse. The posted task
 * takes the completion out of the book, and does nothing when a cancel has removed it first. The
 * book belongs to the main thread, while the lists and the multi handle pass between the threads
 * under `mutex`. The first accepted request starts the worker and the destructor joins it.
 */
#include "platform/web/web_requests.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/text_rules.h"
#include "platform/web/curl_api.h"
#include "platform/web/request_book.h"

namespace platform {

// ---------------------------------------------------------------------------------------------

// The book (main thread only): the completions of requests in flight, and their links.
struct CurlWebRequests::Core : detail::RequestBook {
    explicit Core(engine::MainThreadQueue& q) : queue(q) {}

    // One request, owned by `incoming` and then by the worker's `running` map. libcurl keeps raw
    // pointers into it (errorText, postBody, the write target), so it must stay at one heap
    // address until its easy handle is cleaned up.
    struct Transfer {
        WebRequestId id = 0;
        std::string url;
        std::string where;  // redacted, for messages
        WebLimits limits;
        CURL* easy = nullptr;
        std::string body;
        bool post = false;
        std::string postBody;
        curl_slist* headers = nullptr;
        std::vector<std::string> pendingHeaders;
        // Set when onBody stops the transfer at the cap; libcurl reports that only as a general
        // write error, so finish() needs the flag to name the cause.
        bool oversized = false;
        char errorText[CURL_ERROR_SIZE] = "";
    };

    engine::MainThreadQueue& queue;

    WebRequestId nextId = 1;

    // Shared with the worker, under `mutex`.
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    // May hold ids whose transfers have already ended; the worker finds no match for them and
    // moves on.
    std::vector<WebRequestId> cancelled;
    bool stopping = false;
    // Set by the worker: libcurl once it is loaded, and the multi handle while it runs.
    const CurlApi* curl = nullptr;
    CURLM* multi = nullptr;
    // Why no request can be made, once the worker has found libcurl missing.
    std::string unavailable;

    std::thread worker;

    // Called with the mutex held.
    void wakeLocked() {
        // A null `multi` means the worker has not reached its loop or has left it. No wake is lost
        // at the start, since the loop empties the lists before its first poll.
        if (multi) curl->multi_wakeup(multi);
    }
    void run(std::weak_ptr<Core> self);
    // Hands a failed request's answer to the main thread.
    void failLater(std::weak_ptr<Core> self, WebRequestId id, std::string error);
    static size_t onBody(char* ptr, size_t size, size_t count, void* user);
    WebResponse finish(Transfer& t, CURLcode outcome);
};

// Called by libcurl on the worker, inside multi_perform. With a cap of 100 and 90 bytes held, a
// chunk of 10 is kept and one of 11 ends the transfer.
size_t CurlWebRequests::Core::onBody(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * count;
    if (t->body.size() + len > t->limits.maxBodyBytes) {
        t->oversized = true;
        return 0;  // stops the transfer
    }
    t->body.append(ptr, len);
    return len;
}

// Must run before the easy handle is dropped, as it reads the status from it. The size check comes
// first because a transfer stopped by onBody also carries a failing outcome, which would otherwise
// be reported as a plain failure.
WebResponse CurlWebRequests::Core::finish(Transfer& t, CURLcode outcome) {
    WebResponse r;
    curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (t.oversized || outcome == CURLE_FILESIZE_EXCEEDED) {
        r.error = "the answer from " + t.where + " is larger than " +
                  std::to_string(t.limits.maxBodyBytes) + " bytes";
    } else if (outcome == CURLE_OPERATION_TIMEDOUT) {
        r.error = "no full answer from " + t.where + " within " +
                  std::to_string(t.limits.timeout.count()) + " ms";
    } else if (outcome == CURLE_TOO_MANY_REDIRECTS) {
        r.error =
            t.where + " redirected more than " + std::to_string(t.limits.maxRedirects) + " times";
    } else if (outcome == CURLE_UNSUPPORTED_PROTOCOL) {
        r.error = t.where + " redirected to another scheme, which is not followed";
    } else if (outcome != CURLE_OK) {
        r.error = std::string(t.post ? "POST " : "GET ") + t.where +
                  " failed: " + curl->easy_strerror(outcome);
        if (t.errorText[0]) r.error += std::string(" (") + t.errorText + ")";
    } else if (r.status < 200 || r.status >= 300) {
        r.error = "HTTP " + std::to_string(r.status) + " from " + t.where;
        // A service's refusal says why; the reason goes into the message, cut short.
        if (t.post && !t.body.empty()) r.error += ": " + t.body.substr(0, 200);
    } else {
        r.ok = true;
        r.body = std::move(t.body);
    }
    return r;
}

// Used from the worker and from start(), so it only posts; the book is touched later, when the
// queue runs the task. The weak pointer turns the task into a no-op once the owner is gone.
void CurlWebRequests::Core::failLater(std::weak_ptr<Core> self, WebRequestId id,
                                      std::string error) {
    queue.post([self, id, error = std::move(error)] {
        auto c = self.lock();
        if (!c) return;
        std::optional<Completion> fn = c->take(id);
        if (!fn) return;  // cancelled meanwhile
        engine::log::warning("web: " + error);
        WebResponse r;
        r.error = error;
        if (*fn) (*fn)(std::move(r));
    });
}

void CurlWebRequests::Core::run(std::weak_ptr<Core> self) {
    // Loaded here, off the main thread, so the first request costs no frame.
    std::string why;
    const CurlApi* api = curlApi(&why);
    CURLM* m = api ? api->multi_init() : nullptr;
    if (!m) {
        std::vector<std::unique_ptr<Transfer>> dropped;
        {
            // Setting `unavailable` and emptying `incoming` under one lock leaves no gap: a
            // request is either in `dropped` or start() sees the reason and fails it there.
            std::lock_guard lock(mutex);
            unavailable = api ? "libcurl cannot set up a transfer" : why;
            dropped.swap(incoming);
        }
        for (auto& t : dropped)
            failLater(self, t->id, "GET " + t->where + " failed: " + unavailable);
        return;
    }
    {
        std::lock_guard lock(mutex);
        curl = api;
        multi = m;
    }
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
    // The handle leaves the multi before its cleanup, and the header list and the Transfer go
    // last, because the handle points into both. The handle is passed by value, as callers pass a
    // key of the entry erased here.
    auto drop = [&](CURL* easy) {
        api->multi_remove_handle(m, easy);
        api->easy_cleanup(easy);
        if (auto it = running.find(easy); it != running.end() && it->second->headers)
            api->slist_free_all(it->second->headers);
        running.erase(easy);
    };
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> added;
        std::vector<WebRequestId> stopped;
        bool stop;
        {
            // Both lists are taken under one lock. A request cancelled before the worker saw it is
            // in both, so additions are handled first and the cancel then finds it in `running`.
            std::lock_guard lock(mutex);
            added.swap(incoming);
            stopped.swap(cancelled);
            stop = stopping;
        }
        if (stop) break;
        for (auto& t : added) {
            CURL* h = api->easy_init();
            if (!h) {
                failLater(self, t->id,
                          "GET " + t->where + " failed: libcurl cannot set up a transfer");
                continue;
            }
            t->easy = h;
            for (const std::string& line : t->pendingHeaders)
                t->headers = api->slist_append(t->headers, line.c_str());
            const bool https = engine::startsWithIgnoreCase(t->url, "https://");
            api->easy_setopt(h, CURLOPT_URL, t->url.c_str());
            api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
            // Redirects keep the scheme of the link they start from.
            api->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http");
            api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, t->limits.maxRedirects > 0 ? 1L : 0L);
            // A negative limit counts as 0, since libcurl reads -1 as no limit at all.
            api->easy_setopt(h, CURLOPT_MAXREDIRS, long(std::max(0, t->limits.maxRedirects)));
            // Keeps libcurl from using signals for its timeouts, which does not suit a program
            // with several threads.
            api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            api->easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
            // libcurl takes 0 as no time limit, so a zero or negative timeout becomes 1 ms
            // instead.
            api->easy_setopt(h, CURLOPT_TIMEOUT_MS,
                             long(std::max<int64_t>(1, t->limits.timeout.count())));
            api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                             long(std::max<int64_t>(1, t->limits.connectTimeout.count())));
            // Refuses at once when the server announces too large a body; onBody catches the ones
            // that arrive without a length or grow when decoded.
            api->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->limits.maxBodyBytes));
            api->easy_setopt(h, CURLOPT_USERAGENT, "Hoopland");
            api->easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // the cap counts decoded bytes
            // Error answers are received like others, so finish() can quote the body of a refused
            // POST.
            api->easy_setopt(h, CURLOPT_FAILONERROR, 0L);
            api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &Core::onBody);
            api->easy_setopt(h, CURLOPT_WRITEDATA, t.get());
            api->easy_setopt(h, CURLOPT_ERRORBUFFER, t->errorText);
            api->easy_setopt(h, CURLOPT_PRIVATE, t.get());
            if (t->post) {
                // Overrides the redirect setting above: a 302 to a POST ends the transfer and is
                // reported as HTTP 302.
                api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
                api->easy_setopt(h, CURLOPT_POST, 1L);
                // The explicit size lets the body hold zero bytes. libcurl does not copy the data,
                // so postBody must stay unchanged until the handle is dropped.
                api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->postBody.size()));
                api->easy_setopt(h, CURLOPT_POSTFIELDS, t->postBody.data());
                api->easy_setopt(h, CURLOPT_HTTPHEADER, t->headers);
            }
            api->multi_add_handle(m, h);
            running.emplace(h, std::move(t));
        }
        for (WebRequestId id : stopped) {
            for (auto& [easy, t] : running) {
                if (t->id == id) {
                    // The erase invalidates the loop's iterator, so the loop must end here.
                    drop(easy);
                    break;
                }
            }
        }
        int active = 0;
        api->multi_perform(m, &active);
        int left = 0;
        while (CURLMsg* msg = api->multi_info_read(m, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Removing the handle invalidates `msg`, so its handle and result are read, and the
            // response built, before drop().
            CURL* easy = msg->easy_handle;
            auto it = running.find(easy);
            if (it == running.end()) continue;
            WebResponse r = finish(*it->second, msg->data.result);
            WebRequestId id = it->second->id;
            drop(easy);
            queue.post([self, id, r = std::move(r)]() mutable {
                auto core = self.lock();
                if (!core) return;
                std::optional<Completion> done = core->take(id);
                if (!done) return;  // cancelled meanwhile
                if (!r.ok) engine::log::warning("web: " + r.error);
                if (*done) (*done)(std::move(r));
            });
        }
        // Returns early on network activity or a wakeup, so the long wait while idle does not
        // delay a new request or the shutdown.
        api->multi_poll(m, nullptr, 0, running.empty() ? 60000 : 100, nullptr);
    }
    {
        // Cleared under the mutex before multi_cleanup, so wakeLocked() cannot reach a freed
        // handle.
        std::lock_guard lock(mutex);
        multi = nullptr;
    }
    while (!running.empty()) drop(running.begin()->first);
    api->multi_cleanup(m);
}

CurlWebRequests::CurlWebRequests(engine::MainThreadQueue& queue)
    : _core(std::make_shared<Core>(queue)) {}

CurlWebRequests::~CurlWebRequests() {
    // There is no worker when no request got past the link check.
    if (!_core->worker.joinable()) return;
    {
        std::lock_guard lock(_core->mutex);
        _core->stopping = true;
        _core->wakeLocked();
    }
    // The worker uses Core by plain reference, so it must end before `_core` is released. Tasks
    // still in the queue then find their weak pointer expired.
    _core->worker.join();
}

WebRequestId CurlWebRequests::get(const std::string& url, const WebLimits& limits,
                                  Completion done) {
    return start(url, nullptr, limits, std::move(done));
}

WebRequestId CurlWebRequests::post(const WebPost& request, const WebLimits& limits,
                                   Completion done) {
    return start(request.url, &request, limits, std::move(done));
}

WebRequestId CurlWebRequests::start(const std::string& url, const WebPost* post,
                                    const WebLimits& limits, Completion done) {
    Core& core = *_core;
    WebRequestId id = core.nextId++;
    // Booked before any check, so that a request refused below still gets its completion through
    // failLater().
    core.completions.emplace(id, std::move(done));
    if (!isWebUrl(url)) {
        core.failLater(_core, id,
                       "only http and https links can be downloaded, not '" +
                           redactUrl(url.substr(0, 200)) + "'");
        return id;
    }
    auto t = std::make_unique<Core::Transfer>();
    t->id = id;
    t->url = url;
    t->where = redactUrl(url);
    t->limits = limits;
    if (post) {
        t->post = true;
        t->postBody = post->body;
        // The header list is built on the worker, where libcurl is loaded.
        t->pendingHeaders.push_back("Content-Type: " + post->contentType);
        for (const auto& [name, value] : post->headers)
            t->pendingHeaders.push_back(name + ": " + value);
    }
    core.links.emplace(id, t->where);
    {
        std::lock_guard lock(core.mutex);
        if (!core.unavailable.empty()) {
            core.failLater(_core, id, "GET " + t->where + " failed: " + core.unavailable);
            return id;
        }
        core.incoming.push_back(std::move(t));
        core.wakeLocked();
    }
    // Started after the request is queued, so the worker finds it on its first pass. The thread
    // stays joinable after run() returns, so a worker that found no libcurl is not started again.
    if (!core.worker.joinable()) {
        std::weak_ptr<Core> self = _core;
        core.worker = std::thread([&core, self] { core.run(self); });
    }
    return id;
}

void CurlWebRequests::cancel(WebRequestId id) {
    Core& core = *_core;
    // Only a request still in the book is passed on to the worker.
    if (!core.cancel(id)) return;
    std::lock_guard lock(core.mutex);
    core.cancelled.push_back(id);
    core.wakeLocked();
}

size_t CurlWebRequests::inFlight() const {
    // An answer waiting in the queue still counts, as its completion leaves the book only when the
    // task runs.
    return _core->completions.size();
}

std::unique_ptr<WebRequests> makeWebRequests(engine::MainThreadQueue& queue) {
    return std::make_unique<CurlWebRequests>(queue);
}

}  // namespace platform
