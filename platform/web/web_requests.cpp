#include "platform/web/web_requests.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/text_rules.h"
#include "engine/core/main_thread_queue.h"
#include "platform/remote_config/http_remote_config.h"

namespace platform {
namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct CurlWebRequests::Core {
    explicit Core(engine::MainThreadQueue& q) : queue(q) {}

    struct Transfer {
        WebRequestId id = 0;
        std::string url;
        std::string where;  // redacted, for messages
        WebLimits limits;
        CURL* easy = nullptr;
        std::string body;
        bool oversized = false;
        char errorText[CURL_ERROR_SIZE] = "";
    };

    engine::MainThreadQueue& queue;

    // Main thread only: the completions of requests in flight, and their links for messages.
    std::unordered_map<WebRequestId, Completion> completions;
    std::unordered_map<WebRequestId, std::string> links;
    WebRequestId nextId = 1;

    // Shared with the worker, under `mutex`.
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<WebRequestId> cancelled;
    bool stopping = false;
    CURLM* multi = nullptr;

    std::thread worker;

    void wake() {
        std::lock_guard lock(mutex);
        if (multi) curl_multi_wakeup(multi);
    }
    void run(std::weak_ptr<Core> self);
    static size_t onBody(char* ptr, size_t size, size_t count, void* user);
    WebResponse finish(Transfer& t, CURLcode outcome);
};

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

WebResponse CurlWebRequests::Core::finish(Transfer& t, CURLcode outcome) {
    WebResponse r;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (t.oversized || outcome == CURLE_FILESIZE_EXCEEDED) {
        r.error = "the answer from " + t.where + " is larger than " +
                  std::to_string(t.limits.maxBodyBytes) + " bytes";
    } else if (outcome == CURLE_OPERATION_TIMEDOUT) {
        r.error = "no full answer from " + t.where + " within " +
                  std::to_string(t.limits.timeout.count()) + " ms";
    } else if (outcome == CURLE_TOO_MANY_REDIRECTS) {
        r.error = t.where + " redirected more than " + std::to_string(t.limits.maxRedirects) +
                  " times";
    } else if (outcome == CURLE_UNSUPPORTED_PROTOCOL) {
        r.error = t.where + " redirected to another scheme, which is not followed";
    } else if (outcome != CURLE_OK) {
        r.error = "GET " + t.where + " failed: " + curl_easy_strerror(outcome);
        if (t.errorText[0]) r.error += std::string(" (") + t.errorText + ")";
    } else if (r.status < 200 || r.status >= 300) {
        r.error = "HTTP " + std::to_string(r.status) + " from " + t.where;
    } else {
        r.ok = true;
        r.body = std::move(t.body);
    }
    return r;
}

void CurlWebRequests::Core::run(std::weak_ptr<Core> self) {
    CURLM* m = curl_multi_init();
    {
        std::lock_guard lock(mutex);
        multi = m;
    }
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
    auto drop = [&](CURL* easy) {
        curl_multi_remove_handle(m, easy);
        curl_easy_cleanup(easy);
        running.erase(easy);
    };
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> added;
        std::vector<WebRequestId> stopped;
        bool stop;
        {
            std::lock_guard lock(mutex);
            added.swap(incoming);
            stopped.swap(cancelled);
            stop = stopping;
        }
        if (stop) break;
        for (auto& t : added) {
            CURL* h = curl_easy_init();
            if (!h) continue;
            t->easy = h;
            const bool https = engine::startsWithIgnoreCase(t->url, "https://");
            curl_easy_setopt(h, CURLOPT_URL, t->url.c_str());
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
            // Redirects keep the scheme of the link they start from.
            curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http");
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, t->limits.maxRedirects > 0 ? 1L : 0L);
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(std::max(0, t->limits.maxRedirects)));
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max<int64_t>(1, t->limits.timeout.count())));
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                             long(std::max<int64_t>(1, t->limits.connectTimeout.count())));
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->limits.maxBodyBytes));
            curl_easy_setopt(h, CURLOPT_USERAGENT, "Hoopland");
            curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // the cap counts decoded bytes
            curl_easy_setopt(h, CURLOPT_FAILONERROR, 0L);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Core::onBody);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errorText);
            curl_easy_setopt(h, CURLOPT_PRIVATE, t.get());
            curl_multi_add_handle(m, h);
            running.emplace(h, std::move(t));
        }
        for (WebRequestId id : stopped) {
            for (auto& [easy, t] : running) {
                if (t->id == id) {
                    drop(easy);
                    break;
                }
            }
        }
        int active = 0;
        curl_multi_perform(m, &active);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            auto it = running.find(easy);
            if (it == running.end()) continue;
            WebResponse r = finish(*it->second, msg->data.result);
            WebRequestId id = it->second->id;
            drop(easy);
            queue.post([self, id, r = std::move(r)]() mutable {
                auto core = self.lock();
                if (!core) return;
                auto found = core->completions.find(id);
                if (found == core->completions.end()) return;  // cancelled meanwhile
                Completion done = std::move(found->second);
                core->completions.erase(found);
                core->links.erase(id);
                if (!r.ok) engine::log::warning("web: " + r.error);
                if (done) done(std::move(r));
            });
        }
        curl_multi_poll(m, nullptr, 0, running.empty() ? 60000 : 100, nullptr);
    }
    {
        std::lock_guard lock(mutex);
        multi = nullptr;
    }
    while (!running.empty()) drop(running.begin()->first);
    curl_multi_cleanup(m);
}

CurlWebRequests::CurlWebRequests(engine::MainThreadQueue& queue)
    : _core(std::make_shared<Core>(queue)) {
    initCurlOnce();
}

CurlWebRequests::~CurlWebRequests() {
    if (!_core->worker.joinable()) return;
    {
        std::lock_guard lock(_core->mutex);
        _core->stopping = true;
        if (_core->multi) curl_multi_wakeup(_core->multi);
    }
    _core->worker.join();
}

WebRequestId CurlWebRequests::get(const std::string& url, const WebLimits& limits,
                                  Completion done) {
    Core& core = *_core;
    WebRequestId id = core.nextId++;
    core.completions.emplace(id, std::move(done));
    if (!isWebUrl(url)) {
        std::weak_ptr<Core> self = _core;
        std::string error = "only http and https links can be downloaded, not '" +
                            redactUrl(url.substr(0, 200)) + "'";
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
    auto t = std::make_unique<Core::Transfer>();
    t->id = id;
    t->url = url;
    t->where = redactUrl(url);
    t->limits = limits;
    core.links.emplace(id, t->where);
    {
        std::lock_guard lock(core.mutex);
        core.incoming.push_back(std::move(t));
        if (core.multi) curl_multi_wakeup(core.multi);
    }
    if (!core.worker.joinable()) {
        std::weak_ptr<Core> self = _core;
        core.worker = std::thread([&core, self] { core.run(self); });
    }
    return id;
}

void CurlWebRequests::cancel(WebRequestId id) {
    Core& core = *_core;
    if (core.completions.erase(id) == 0) return;
    auto link = core.links.find(id);
    engine::log::warning("web: GET " + (link == core.links.end() ? std::string("request") : link->second) +
                         " cancelled");
    if (link != core.links.end()) core.links.erase(link);
    std::lock_guard lock(core.mutex);
    core.cancelled.push_back(id);
    if (core.multi) curl_multi_wakeup(core.multi);
}

size_t CurlWebRequests::inFlight() const {
    return _core->completions.size();
}

}  // namespace platform
