#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/remote_config/remote_config.h"

namespace engine {
class MainThreadQueue;
}

namespace platform {

/// A scripted fetch result for `FakeRemoteConfig`.
struct FakeFetch {
    FetchOutcome outcome = FetchOutcome::Completed;
    FetchStatus status = FetchStatus::Success;
    FetchFailureReason reason = FetchFailureReason::None;
    std::string reasonText;
    std::chrono::system_clock::time_point throttledUntil{};
    RemoteValues values;  // the fetched values, on success

    static FakeFetch success(RemoteValues values);
    static FakeFetch error(std::string reasonText);
    static FakeFetch throttled(std::chrono::system_clock::time_point until);
    /// Ends with the status still pending (a completion that came too early).
    static FakeFetch stillPending();
    static FakeFetch cancelled();
};

/// A remote-configuration service for tests of the upper layers: fetches end with scripted
/// results, delivered through the main-thread queue like the real service's. A fetch with no
/// result scripted stays pending until `script` gives it one.
class FakeRemoteConfig final : public RemoteConfigService {
  public:
    explicit FakeRemoteConfig(engine::MainThreadQueue& queue);
    ~FakeRemoteConfig() override;

    /// Values kept from an "earlier run": active until the next activation.
    void setInitialValues(RemoteValues values);
    /// Queues the result of the next fetch (ends a pending one at once, through the queue).
    void script(FakeFetch result);

    void setDefaults(const std::map<std::string, RemoteDefault>& defaults) override;
    RemoteValue value(std::string_view name) const override;
    void fetch(int64_t cacheExpirationSeconds, Completion completion) override;
    FetchInfo lastFetch() const override;
    bool activate() override;

    // What the layer under test asked for.
    int fetchCount() const { return _fetchCount; }
    int activateCount() const { return _activateCount; }
    int64_t lastCacheExpiration() const { return _lastCacheExpiration; }
    const std::map<std::string, RemoteDefault>& defaults() const { return _defaults; }

  private:
    struct Alive {};
    void deliverNext();

    engine::MainThreadQueue& _queue;
    RemoteValueStore _store;
    FetchInfo _info;
    std::map<std::string, RemoteDefault> _defaults;
    std::deque<FakeFetch> _scripted;
    std::vector<Completion> _waiting;
    bool _pending = false;
    int _fetchCount = 0;
    int _activateCount = 0;
    int64_t _lastCacheExpiration = -1;
    // Deliveries still in the queue check this, so a destroyed fake is never called back.
    std::shared_ptr<Alive> _alive = std::make_shared<Alive>();
};

}  // namespace platform
