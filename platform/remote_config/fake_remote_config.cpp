/*
 * Plays back scripted fetch results in the order they were queued. A fetch marks itself pending
 * and, if a result is scripted, posts one delivery to the main-thread queue; otherwise the next
 * script call posts it. The delivery updates the fetch info, hands successful values to the store
 * and then runs the waiting completions. Fetched values go through the same store as the initial
 * ones and wait there for activate.
 */
#include "platform/remote_config/fake_remote_config.h"

#include "engine/core/main_thread_queue.h"

namespace platform {

FakeFetch FakeFetch::success(RemoteValues values) {
    FakeFetch f;
    f.values = std::move(values);
    return f;
}

FakeFetch FakeFetch::error(std::string reasonText) {
    FakeFetch f;
    f.outcome = FetchOutcome::Faulted;
    f.status = FetchStatus::Failure;
    f.reason = FetchFailureReason::Error;
    f.reasonText = std::move(reasonText);
    return f;
}

FakeFetch FakeFetch::throttled(std::chrono::system_clock::time_point until) {
    FakeFetch f;
    f.outcome = FetchOutcome::Faulted;
    f.status = FetchStatus::Failure;
    f.reason = FetchFailureReason::Throttled;
    f.reasonText = "throttled";
    f.throttledUntil = until;
    return f;
}

// The outcome keeps its default of Completed while the status says Pending, so the two disagree on
// purpose of the scripted case.
FakeFetch FakeFetch::stillPending() {
    FakeFetch f;
    f.status = FetchStatus::Pending;
    return f;
}

FakeFetch FakeFetch::cancelled() {
    FakeFetch f;
    f.outcome = FetchOutcome::Cancelled;
    f.status = FetchStatus::Failure;
    f.reason = FetchFailureReason::Other;
    f.reasonText = "cancelled";
    return f;
}

FakeRemoteConfig::FakeRemoteConfig(engine::MainThreadQueue& queue) : _queue(queue) {}
FakeRemoteConfig::~FakeRemoteConfig() = default;

void FakeRemoteConfig::setInitialValues(RemoteValues values) {
    _store.setActive(std::move(values));
}

void FakeRemoteConfig::script(FakeFetch result) {
    _scripted.push_back(std::move(result));
    // A size of 1 means this result is the first for the pending fetch. With more in the list a
    // delivery is already posted, and a second one would use up a result meant for a later fetch.
    if (_pending && _scripted.size() == 1) deliverNext();
}

void FakeRemoteConfig::setDefaults(const std::map<std::string, RemoteDefault>& defaults) {
    _defaults = defaults;
    _store.setDefaults(defaults);
}

RemoteValue FakeRemoteConfig::value(std::string_view name) const {
    return _store.value(name);
}

void FakeRemoteConfig::fetch(int64_t cacheExpirationSeconds, Completion completion) {
    ++_fetchCount;
    _lastCacheExpiration = cacheExpirationSeconds;
    if (completion) _waiting.push_back(std::move(completion));
    if (_pending) return;  // joins the fetch in flight
    _pending = true;
    _info.status = FetchStatus::Pending;
    _info.failureReason = FetchFailureReason::None;
    _info.reasonText.clear();
    if (!_scripted.empty()) deliverNext();
}

void FakeRemoteConfig::deliverNext() {
    std::weak_ptr<Alive> alive = _alive;
    _queue.post([this, alive] {
        if (alive.expired() || _scripted.empty()) return;
        FakeFetch result = std::move(_scripted.front());
        _scripted.pop_front();
        // Cleared before the completions run, so that one of them can start a new fetch instead of
        // joining this finished one.
        _pending = false;
        _info.status = result.status;
        _info.failureReason = result.reason;
        _info.reasonText = result.reasonText;
        _info.throttledUntil = result.throttledUntil;
        _info.fetchTime = std::chrono::system_clock::now();
        // A failed or still pending result leaves the values fetched earlier in place.
        if (result.status == FetchStatus::Success) _store.setFetched(std::move(result.values));
        // Moved out first, since a completion that calls fetch adds to the waiting list during the
        // loop.
        std::vector<Completion> callbacks = std::move(_waiting);
        _waiting.clear();
        for (auto& callback : callbacks) callback(result.outcome);
    });
}

FetchInfo FakeRemoteConfig::lastFetch() const {
    return _info;
}

bool FakeRemoteConfig::activate() {
    ++_activateCount;
    return _store.activate();
}

}  // namespace platform
