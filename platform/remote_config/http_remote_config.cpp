/*
 * Fetches named values as JSON over HTTP, answers lookups from memory and keeps the activated
 * values in a file for the next run. A transfer runs on a worker thread through libcurl, or
 * through the browser's own fetch in a browser build, and its result is posted to the main-thread
 * queue. There one method records the outcome, stages the values and calls the waiting
 * completions; staged values are put to use by a separate activation, which also saves them.
 * Posted work reaches the shared state through a weak pointer, so a result that arrives after
 * destruction is dropped.
 */
#include "platform/remote_config/http_remote_config.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/json_limits.h"
#include "platform/web/curl_api.h"
#include "platform/web/web_requests.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser_fetch.h"
#endif

namespace platform {
namespace {

using Clock = std::chrono::system_clock;

// loadStore moves aside a file with any other number, so raising this makes existing installs
// start again from the defaults.
constexpr int kStoreFormat = 1;
// A 429 without a usable Retry-After still means "not now".
constexpr auto kDefaultThrottle = std::chrono::seconds(60);
// Upper limit on the wait a server can ask for, whether given in seconds or as a date: 604800
// seconds.
constexpr auto kMaxThrottle = std::chrono::hours(24 * 7);

// These deleters carry the function table because libcurl is reached through curlApi() and not
// linked by name. The smart pointers skip them for null handles, so a half-finished setup cleans
// up correctly.
struct CurlEasyDeleter {
    const CurlApi* curl;
    void operator()(CURL* h) const { curl->easy_cleanup(h); }
};
struct CurlMultiDeleter {
    const CurlApi* curl;
    void operator()(CURLM* h) const { curl->multi_cleanup(h); }
};
struct CurlListDeleter {
    const CurlApi* curl;
    void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// How the main thread stops a fetch's worker: a flag, and a wake-up of the worker's poll.
struct Cancel {
    // Atomic because the worker reads it in its loop without taking the mutex.
    std::atomic<bool> requested{false};
    // Guards `curl` and `multi`, so the handle cannot be withdrawn between the null test and the
    // wake-up in request().
    std::mutex mutex;
    // Set by the worker while its transfer runs.
    const CurlApi* curl = nullptr;
    CURLM* multi = nullptr;

    void request() {
        // Set before the wake-up, so a worker roused from its poll finds it. If no handle is
        // published yet, the worker sees the flag on its first pass instead.
        requested = true;
        std::lock_guard lock(mutex);
        if (multi) curl->multi_wakeup(multi);
    }
};

// A copy of the options for one fetch: the worker never reads Core, and a later setUrl or
// setTimeout cannot change a transfer under way.
struct Request {
    std::string url;
    std::chrono::milliseconds timeout;
    size_t maxBodyBytes;
};

struct Result {
    // Such a result is not posted, so finish() never sees it.
    bool cancelled = false;
    // Answered from an earlier success: `values` is empty and finish() must not stage it.
    bool fromCache = false;
    FetchStatus status = FetchStatus::Success;
    FetchFailureReason reason = FetchFailureReason::None;
    std::string reasonText;
    Clock::time_point throttledUntil{};
    RemoteValues values;
    std::vector<std::string> warnings;  // logged on the main thread
};

// `until` matters only with the Throttled reason, where finish() takes it as the end of the wait.
Result failure(FetchFailureReason reason, std::string text, Clock::time_point until = {}) {
    Result r;
    r.status = FetchStatus::Failure;
    r.reason = reason;
    r.reasonText = std::move(text);
    r.throttledUntil = until;
    return r;
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isHttpUrl(std::string_view url) {
    return startsWithIgnoringCase(url, "http://") || startsWithIgnoringCase(url, "https://");
}

struct Body {
    const CurlApi* curl;
    CURL* easy;
    size_t cap;
    std::string data;
    // Lets runFetch tell a body over the cap from other write errors, since libcurl reports both
    // alike.
    bool oversized = false;
    // Counts error pages too, which `data` leaves out, so it can be larger than data.size().
    size_t received = 0;
};

// libcurl calls this for each piece of the body and ends the transfer with an error when fewer
// bytes are reported taken than were given. With a cap of 100 and 90 received, a piece of 10 is
// accepted and a piece of 20 is refused.
size_t onBody(char* ptr, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t len = size * count;
    long code = 0;
    body->curl->easy_getinfo(body->easy, CURLINFO_RESPONSE_CODE, &code);
    // An error page is not kept (only its status matters) but counts against the cap all the
    // same, so an endless one cannot hold the fetch until the time-out.
    if (body->received + len > body->cap) {
        body->oversized = true;
        return 0;  // stops the transfer
    }
    body->received += len;
    // Reported as taken so that the transfer ends normally and runFetch gets to judge the status
    // and read Retry-After.
    if (code >= 400) return len;
    body->data.append(ptr, len);
    return len;
}

// `error` completes the sentence "the answer from ... is", so parseRemoteAnswer words its own
// messages to fit, as in "not a JSON object of values".
Result parseValues(const std::string& body, const std::string& where) {
    Result r;
    std::string error;
    if (!parseRemoteAnswer(body, r.values, r.warnings, error)) {
        return failure(FetchFailureReason::Error, "the answer from " + where + " is " + error);
    }
    return r;
}

// Blocks its worker until the transfer ends, fails or is cancelled, and reports each of these as a
// Result. It touches no Core state, only its own request and the shared Cancel.
Result runFetch(const Request& req, Cancel& cancel) {
    // Messages use this form of the address, never `req.url` itself, as they end up in the log and
    // in lastFetch().
    const std::string where = redactUrl(req.url);
    std::string why;
    const CurlApi* curl = curlApi(&why);  // loaded on this worker, never on the main thread
    if (!curl) return failure(FetchFailureReason::Error, "fetching " + where + " failed: " + why);
    // Declared before the handles that point at them, so they outlive those.
    char errorText[CURL_ERROR_SIZE] = "";
    Body body{curl, nullptr, req.maxBodyBytes, {}};
    CurlList headers(curl->slist_append(nullptr, "Accept: application/json"), {curl});
    CurlEasy easy(curl->easy_init(), {curl});
    CurlMulti multi(curl->multi_init(), {curl});
    if (!easy || !multi || !headers) {
        return failure(FetchFailureReason::Error, "cannot set up an HTTP request to " + where);
    }
    body.easy = easy.get();
    // At least 1 ms, because libcurl reads a time-out of 0 as no limit.
    const long timeoutMs = long(std::max<int64_t>(1, req.timeout.count()));
    CURL* h = easy.get();
    curl->easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for time-outs, which does not suit a process with several
    // threads.
    curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A cancelled fetch must not wait for a stuck name lookup to finish.
    curl->easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl->easy_setopt(h, CURLOPT_USERAGENT, "Hoopland");
    curl->easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // the cap applies to the decoded body
    curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl->easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // A declared length over the cap ends the transfer at the headers, not at the time-out.
    curl->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(req.maxBodyBytes));
    curl->easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

    if (curl->multi_add_handle(multi.get(), h) != CURLM_OK) {
        return failure(FetchFailureReason::Error, "cannot start an HTTP request to " + where);
    }
    // Published for the main thread's wake-up; withdrawn (and the handle removed) before the
    // multi handle goes away.
    struct Running {
        Cancel& cancel;
        const CurlApi* curl;
        CURLM* multi;
        CURL* easy;
        Running(Cancel& c, const CurlApi* api, CURLM* m, CURL* e)
            : cancel(c), curl(api), multi(m), easy(e) {
            // From here request() can wake the poll. The lock makes both pointers appear together.
            std::lock_guard lock(cancel.mutex);
            cancel.curl = curl;
            cancel.multi = multi;
        }
        // `running` is declared last and so destroyed first on every return path, before the smart
        // pointers free the handles. The pointer is cleared under the lock, after which request()
        // can no longer touch the multi handle.
        ~Running() {
            {
                std::lock_guard lock(cancel.mutex);
                cancel.multi = nullptr;
            }
            // Detaches the transfer before either handle is freed, as libcurl requires. It runs
            // outside the lock, so a cancelling main thread does not wait for it.
            curl->multi_remove_handle(multi, easy);
        }
    } running(cancel, curl, multi.get(), h);

    CURLcode outcome = CURLE_OK;
    for (bool done = false; !done;) {
        // Tested on every pass, before any work, so a cancel that came before the handle was
        // published is caught too.
        if (cancel.requested) {
            Result r;
            r.cancelled = true;
            return r;
        }
        int active = 0;
        if (curl->multi_perform(multi.get(), &active) != CURLM_OK) {
            return failure(FetchFailureReason::Error,
                           "the HTTP request to " + where + " broke down");
        }
        int left = 0;
        // Only one transfer was added, so the one finished message carries the outcome of the
        // whole fetch.
        while (CURLMsg* msg = curl->multi_info_read(multi.get(), &left)) {
            if (msg->msg == CURLMSG_DONE) {
                outcome = msg->data.result;
                done = true;
            }
        }
        // Sleeps until there is network activity, a wake-up from Cancel or one second has passed.
        // A wake-up sent just before this call is not lost: libcurl makes the next poll return at
        // once.
        if (!done) curl->multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }

    // This means only that the transfer completed; an HTTP error status arrives here as well and
    // is sorted out below.
    if (outcome == CURLE_OK) {
        long code = 0;
        curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        if (code == 429) {
            Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> until;
            curl_header* header = nullptr;
            // The -1 asks for the last request of a redirect chain, so the header comes from the
            // same answer as the status code.
            if (curl->easy_header(h, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
                until = parseRetryAfter(header->value, now);
            }
            return failure(FetchFailureReason::Throttled, "throttled by " + where + " (HTTP 429)",
                           until.value_or(now + kDefaultThrottle));
        }
        // Redirects are followed before this point, so a 3xx here is one that led nowhere, such as
        // a 304, and has no values to read.
        if (code < 200 || code >= 300) {
            return failure(FetchFailureReason::Error,
                           "HTTP " + std::to_string(code) + " from " + where);
        }
        return parseValues(body.data, where);
    }
    // Two ways to the same report: onBody refused a piece, or libcurl stopped at a declared length
    // over the cap. It is tested before the general case, where the first would read as a plain
    // write error.
    if (body.oversized || outcome == CURLE_FILESIZE_EXCEEDED) {
        return failure(FetchFailureReason::Error, "the answer from " + where + " is larger than " +
                                                      std::to_string(req.maxBodyBytes) + " bytes");
    }
    // The message gives the limit really applied, so a configured time-out of 0 reads as 1 ms.
    if (outcome == CURLE_OPERATION_TIMEDOUT) {
        return failure(FetchFailureReason::Error,
                       "no answer from " + where + " within " + std::to_string(timeoutMs) + " ms");
    }
    if (outcome == CURLE_UNSUPPORTED_PROTOCOL) {
        // Only http and https are ever asked for: this is a redirect elsewhere (file://, ...).
        return failure(FetchFailureReason::Error,
                       where + " redirected to another scheme, which is not followed");
    }
    std::string text = "fetching " + where + " failed: " + curl->easy_strerror(outcome);
    // libcurl fills the buffer only when it has more to say than the general text for the code.
    if (errorText[0]) text += std::string(" (") + errorText + ")";
    return failure(FetchFailureReason::Error, std::move(text));
}

#ifdef __EMSCRIPTEN__
// The page's transfer: the browser's fetch read under the same caps, judged as above.
Result resultOfAnswer(BrowserFetchAnswer a, const Request& req) {
    const std::string where = redactUrl(req.url);
    using O = BrowserFetchAnswer::Outcome;
    // Each outcome without an HTTP answer becomes a failure here; only Answered goes on to the
    // status checks. The texts match those of runFetch, so both builds report alike.
    switch (a.outcome) {
        case O::Oversized:
            return failure(FetchFailureReason::Error,
                           "the answer from " + where + " is larger than " +
                               std::to_string(req.maxBodyBytes) + " bytes");
        case O::TimedOut:
            return failure(FetchFailureReason::Error, "no answer from " + where + " within " +
                                                          std::to_string(req.timeout.count()) +
                                                          " ms");
        case O::OtherScheme:
            return failure(FetchFailureReason::Error,
                           where + " redirected to another scheme, which is not followed");
        case O::Failed:
            // The browser's detail is cut to 200 characters to bound the length of the log line.
            return failure(FetchFailureReason::Error,
                           "fetching " + where + " failed" +
                               (a.detail.empty() ? "" : ": " + a.detail.substr(0, 200)));
        case O::Answered:
            break;
    }
    // Follows the same rules as runFetch, with a wait of 60 seconds when no usable Retry-After
    // came, so a change to one belongs in the other.
    if (a.status == 429) {
        Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> until;
        if (!a.retryAfter.empty()) until = parseRetryAfter(a.retryAfter, now);
        return failure(FetchFailureReason::Throttled, "throttled by " + where + " (HTTP 429)",
                       until.value_or(now + kDefaultThrottle));
    }
    if (a.status < 200 || a.status >= 300)
        return failure(FetchFailureReason::Error,
                       "HTTP " + std::to_string(a.status) + " from " + where);
    return parseValues(a.body, where);
}
#endif

}  // namespace

// The state behind the service, held by a shared pointer so that queued results can keep a weak
// one. It is changed on the main thread only; the worker gets copies and a Cancel.
struct HttpRemoteConfig::Core {
    Core(engine::MainThreadQueue& q, HttpRemoteConfigOptions o) : queue(q), options(std::move(o)) {}

    engine::MainThreadQueue& queue;
    HttpRemoteConfigOptions options;
    // Empty when nothing is kept on disk: no folder was given, or the folder or an unreadable file
    // could not be dealt with. saveStore then does nothing.
    std::string storePath;
    RemoteValueStore store;
    FetchInfo info;
    // Completions of every fetch() call since the last finish(); one result answers them all.
    std::vector<Completion> waiting;
    // True from fetch() to finish(), also for answers that need no transfer, as those pass through
    // the queue too.
    bool inFlight = false;
    // Not saved to disk, so the first fetch of a run is never answered from the cache.
    std::optional<Clock::time_point> lastSuccess;
    // Starts at the clock's epoch, which lies in the past and so means no throttling.
    Clock::time_point throttleEnd{};
    std::thread worker;
    // Made anew for each worker and shared with it; the destructor uses it to stop the transfer.
    std::shared_ptr<Cancel> cancel;
    // Zero when no browser transfer needs aborting.
    int browserToken = 0;  // the page's fetch in flight (browser build)

    void joinWorker() {
        // A thread cannot join itself, and a std::thread must be joined before it is replaced or
        // destroyed or the program terminates.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }

    void loadStore();
    void saveStore();
    void finish(Result r);
};

// Brings back the values saved by an earlier run. A missing file is normal and leaves the
// defaults; an unusable one is moved aside, so that the next save does not overwrite it.
void HttpRemoteConfig::Core::loadStore() {
    if (options.folder.empty()) return;
    storePath = engine::joinPath(options.folder, options.fileName);
    std::string error;
    if (!engine::ensureFolder(options.folder, &error)) {
        engine::log::error("remote config: " + error + "; fetched values will not be kept");
        // Clearing the path is what turns saving off for the rest of the run.
        storePath.clear();
        return;
    }
    engine::removeStaleTemporaries(storePath);
    std::string text;
    engine::ReadStatus status = engine::readWholeFile(storePath, text, &error, size_t(4) << 20);
    if (status == engine::ReadStatus::Missing) return;

    std::string reason;
    RemoteValues values;
    if (status == engine::ReadStatus::Failed) {
        reason = error;
    } else {
        nlohmann::json doc;
        std::string parseError;
        const bool parsed = engine::parseJsonLimited(text, doc, parseError);
        auto format = doc.is_object() ? doc.find("format") : doc.end();
        auto stored = doc.is_object() ? doc.find("values") : doc.end();
        // The tests go from the whole to the parts, so the first true cause is reported and
        // neither iterator is read before it is known to point at an entry.
        if (!parsed) {
            reason = parseError;
        } else if (!doc.is_object()) {
            reason = "not a JSON object";
        } else if (format == doc.end() || *format != kStoreFormat) {
            reason = "no \"format\": 1";
        } else if (stored == doc.end() || !stored->is_object()) {
            reason = "no \"values\" object";
        }
        if (reason.empty()) {
            for (auto& [name, value] : stored->items()) {
                // saveStore writes strings only, so another type came from elsewhere; it costs
                // that one entry and not the whole file.
                if (value.is_string()) {
                    values.emplace(name, value.get<std::string>());
                } else {
                    engine::log::warning("remote config: dropping '" + name + "' of '" + storePath +
                                         "': not a string");
                }
            }
            // Set as active and not as fetched, so the kept values count from the start without a
            // call of activate().
            store.setActive(std::move(values));
            return;
        }
        reason = "cannot read '" + storePath + "': " + reason;
    }
    std::string movedTo = engine::moveAside(storePath, "corrupt", &error);
    if (movedTo.empty()) {
        engine::log::error("remote config: " + reason + "; " + error +
                           "; fetched values will not be kept this run");
        // The bad file is still in place, and a later save would replace it; without a path it
        // stays as it is.
        storePath.clear();
    } else {
        engine::log::error("remote config: " + reason + "; moved it to '" + movedTo +
                           "' and starting from defaults");
    }
}

// Writes the active values, not those fetched and awaiting activation. The write is handed to the
// file writer, and its callback captures nothing, so it may run after this object is gone.
void HttpRemoteConfig::Core::saveStore() {
    if (storePath.empty()) return;
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [name, text] : store.active()) values[name] = text;
    nlohmann::json doc = {{"format", kStoreFormat}, {"values", std::move(values)}};
    // The replace handler substitutes invalid UTF-8 in a value; the default one would throw out of
    // activate().
    engine::fileWriter().write(
        storePath, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
        [](bool ok, const std::string& error) {
            if (ok) return;
            engine::log::error("remote config: " + error +
                               "; activated values are kept for this run only");
        });
}

// Every fetch that is not cancelled ends here, run from the main-thread queue. The state is
// complete before the completions run, so they can call lastFetch(), activate() or fetch(). The
// posted caller holds a strong reference, so Core survives a completion that destroys the service.
void HttpRemoteConfig::Core::finish(Result r) {
    // Cleared before the completions, or a fetch() made from one would only join the list and
    // start nothing.
    inFlight = false;
    browserToken = 0;
    joinWorker();  // it has posted this result as its last act
    for (const auto& w : r.warnings) engine::log::warning(w);

    // Set for failures and cached answers as well; the cache rule goes by `lastSuccess`, which
    // only a real transfer moves.
    info.fetchTime = Clock::now();
    info.status = r.status;
    info.failureReason = r.reason;
    info.reasonText = r.reasonText;
    info.throttledUntil = r.throttledUntil;
    // Other failures leave an earlier limit standing. A fetch refused during the wait carries the
    // same end time, so asking again does not lengthen it.
    if (r.reason == FetchFailureReason::Throttled) throttleEnd = r.throttledUntil;
    // A cached answer has no values of its own, and staging it would put an empty set in place of
    // the fetched one.
    if (r.status == FetchStatus::Success && !r.fromCache) {
        engine::log::info("remote config: fetched " + std::to_string(r.values.size()) +
                          " values from " + redactUrl(options.url));
        store.setFetched(std::move(r.values));
        lastSuccess = info.fetchTime;
    } else if (r.status == FetchStatus::Failure && options.url.empty()) {
        engine::log::info(
            "remote config: none configured (no \"remoteConfigUrl\" in the settings, "
            "no --remote-config URL); the remote values keep their defaults");
    } else if (r.status == FetchStatus::Failure) {
        engine::log::warning("remote config: fetch failed (" +
                             std::string(fetchFailureReasonName(r.reason)) + "): " + r.reasonText);
    }
    FetchOutcome outcome =
        r.status == FetchStatus::Success ? FetchOutcome::Completed : FetchOutcome::Faulted;
    // A completion may start the next fetch: hand over the list first.
    std::vector<Completion> callbacks = std::move(waiting);
    waiting.clear();
    // Runs over the local list, so completions added meanwhile wait for the next result and do not
    // disturb the loop.
    for (auto& callback : callbacks) callback(outcome);
}

HttpRemoteConfig::HttpRemoteConfig(engine::MainThreadQueue& queue, HttpRemoteConfigOptions options)
    : _core(std::make_shared<Core>(queue, std::move(options))) {
    // Read here and not on a worker, so kept values can be looked up as soon as the service
    // exists.
    _core->loadStore();
}

// Stops a running transfer and waits for its worker, which still uses the queue by reference.
// Completions still waiting are not called: a result already posted finds its weak pointer
// expired.
HttpRemoteConfig::~HttpRemoteConfig() {
#ifdef __EMSCRIPTEN__
    if (_core->browserToken) browserFetchAbort(_core->browserToken);
#endif
    // Must come before the join, which would otherwise last until the transfer ended or timed out.
    if (_core->cancel) _core->cancel->request();
    _core->joinWorker();
}

// Counts from the next transfer on; one under way keeps its own copy.
void HttpRemoteConfig::setTimeout(std::chrono::milliseconds timeout) {
    _core->options.timeout = timeout;
}
void HttpRemoteConfig::setUrl(std::string url) {
    _core->options.url = std::move(url);
}

void HttpRemoteConfig::setDefaults(const std::map<std::string, RemoteDefault>& defaults) {
    _core->store.setDefaults(defaults);
}

RemoteValue HttpRemoteConfig::value(std::string_view name) const {
    return _core->store.value(name);
}

FetchInfo HttpRemoteConfig::lastFetch() const {
    return _core->info;
}

// Saves only when something changed, so calling it again without new values writes no file.
bool HttpRemoteConfig::activate() {
    bool changed = _core->store.activate();
    if (changed) _core->saveStore();
    return changed;
}

const std::string& HttpRemoteConfig::storePath() const {
    return _core->storePath;
}

// Tries the answers in order: a fetch already under way, a recent success, a throttle still
// running, a URL that is missing or not HTTP, and last a real transfer. All of them report through
// the queue, so a completion never runs inside this call.
void HttpRemoteConfig::fetch(int64_t cacheExpirationSeconds, Completion completion) {
    Core& core = *_core;
    // Added before the in-flight test, so a call made during a fetch shares its result, whatever
    // cache time it asked for.
    if (completion) core.waiting.push_back(std::move(completion));
    if (core.inFlight) return;
    core.inFlight = true;
    core.info.status = FetchStatus::Pending;
    core.info.failureReason = FetchFailureReason::None;
    core.info.reasonText.clear();

    std::weak_ptr<Core> weak = _core;
    // The reference to `core` is used only during this call; what is posted holds just the weak
    // pointer.
    auto deliverLater = [&core, weak](Result r) {
        core.queue.post([weak, r = std::move(r)]() mutable {
            if (auto alive = weak.lock()) alive->finish(std::move(r));
        });
    };
    const Clock::time_point now = Clock::now();
    const std::string& url = core.options.url;
    // With an expiration of 3600 and a success 600 seconds ago, no transfer is made; zero or less
    // always passes this test by.
    if (cacheExpirationSeconds > 0 && core.lastSuccess &&
        now - *core.lastSuccess < std::chrono::seconds(cacheExpirationSeconds)) {
        Result cached;
        cached.fromCache = true;
        deliverLater(std::move(cached));
        return;
    }
    if (core.throttleEnd > now) {
        // Whole seconds, rounded down: 59.9 seconds left reads as 59 s in the message.
        auto wait = std::chrono::duration_cast<std::chrono::seconds>(core.throttleEnd - now);
        deliverLater(failure(
            FetchFailureReason::Throttled,
            "still throttled by " + redactUrl(url) + " for " + std::to_string(wait.count()) + " s",
            core.throttleEnd));
        return;
    }
    if (url.empty()) {
        // Not a fault: a run without a remote configuration keeps the defaults and kept values.
        deliverLater(
            failure(FetchFailureReason::Other, "no remote-configuration URL is configured"));
        return;
    }
    if (!isHttpUrl(url)) {
        deliverLater(failure(FetchFailureReason::Error,
                             "only http and https URLs can be fetched, not " + redactUrl(url)));
        return;
    }

    Request request{url, core.options.timeout, core.options.maxBodyBytes};
#ifdef __EMSCRIPTEN__
    // A page has no threads: the browser runs the transfer and hands its outcome to the queue.
    core.browserToken = browserFetch(
        request.url, request.maxBodyBytes, long(request.timeout.count()), "application/json",
        [request, weak, &queue = core.queue](BrowserFetchAnswer a) {
            // Saves parsing an answer nobody waits for; the lock in the posted work still decides,
            // as the service may go in between.
            if (weak.expired()) return;
            queue.post([weak, r = resultOfAnswer(std::move(a), request)]() mutable {
                if (auto alive = weak.lock()) alive->finish(std::move(r));
            });
        });
    return;
#endif
    // finish() has normally joined the last worker already; assigning over a thread that is still
    // joinable would terminate the program.
    core.joinWorker();
    // A new object each time, so no flag or handle from an earlier transfer carries over.
    core.cancel = std::make_shared<Cancel>();
    core.worker = std::thread(
        [request = std::move(request), cancel = core.cancel, weak, &queue = core.queue] {
            Result r = runFetch(request, *cancel);
            // Only the destructor cancels, so there is no one left to deliver to.
            if (r.cancelled) return;
            queue.post([weak, r = std::move(r)]() mutable {
                if (auto alive = weak.lock()) alive->finish(std::move(r));
            });
        });
}

// Turns each top-level member into text: {"a": 1.5, "b": true, "c": null, "d": [1, 2]} gives a
// "1.5", b "true" and d "[1,2]", with a warning for c. An empty object is a success without
// values; anything but an object fails with `error` set.
bool parseRemoteAnswer(const std::string& body, RemoteValues& values,
                       std::vector<std::string>& warnings, std::string& error) {
    nlohmann::json doc;
    // The size was capped while receiving; the depth limit keeps dump() below off a deep stack.
    if (!engine::parseJsonLimited(body, doc, error, body.size())) return false;
    if (!doc.is_object()) {
        error = "not a JSON object of values";
        return false;
    }
    for (auto& [name, value] : doc.items()) {
        if (value.is_string()) {
            values.emplace(name, value.get<std::string>());
        } else if (value.is_boolean()) {
            values.emplace(name, value.get<bool>() ? "true" : "false");
        } else if (value.is_null()) {
            warnings.push_back("remote config: '" + name + "' is null; ignored");
        } else {
            // Numbers keep their JSON form; a nested object or array is passed on as JSON text.
            values.emplace(name,
                           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }
    return true;
}

// Reads either form of the header, a number of seconds or a date. The result lies between `now`
// and `now` plus seven days; nothing is returned for text it cannot use, and the callers then wait
// 60 seconds.
std::optional<Clock::time_point> parseRetryAfter(std::string_view header, Clock::time_point now) {
    while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
        header.remove_prefix(1);
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
        header.remove_suffix(1);
    if (header.empty()) return std::nullopt;
    if (header.find_first_not_of("0123456789") == std::string_view::npos) {
        uint64_t seconds = 0;
        auto r = std::from_chars(header.data(), header.data() + header.size(), seconds);
        auto maxSeconds =
            uint64_t(std::chrono::duration_cast<std::chrono::seconds>(kMaxThrottle).count());
        // A number too big for 64 bits leaves `seconds` at 0 with an error set, so the error must
        // count as the maximum or the longest waits would become none. "120" stays 120, while
        // "999999999" becomes 604800.
        if (r.ec != std::errc() || seconds > maxSeconds) seconds = maxSeconds;
        return now + std::chrono::seconds(seconds);
    }
    // Dates are read by libcurl; without it only the delay form is understood.
    const CurlApi* curl = curlApi();
    if (!curl) return std::nullopt;
    // getdate needs a terminated string, which a view does not promise.
    std::string text(header);
    time_t when = curl->getdate(text.c_str(), nullptr);
    if (when == time_t(-1)) return std::nullopt;
    Clock::time_point end = Clock::from_time_t(when);
    // A date already past means no wait: fetch() blocks only while the end lies after the current
    // time.
    if (end < now) return now;
    return std::min(end, now + kMaxThrottle);
}

}  // namespace platform
