#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/core/act.h"

namespace platform {
class AdNetwork;
struct AdPlacement;
}  // namespace platform

namespace Brindle::Core {
class App;
}

namespace Brindle::Services {

/// The rewarded-video contract the screens use: ask whether a video is ready, show one for a
/// placement, and receive the reward, later, as an event carrying the placement's name. Each
/// listener handles its own placement names only. Subscriptions are made under an owner.
class IRewardedVideoProvider {
  public:
    virtual ~IRewardedVideoProvider() = default;

    virtual void subscribeAvailability(const void* owner, std::function<void(const bool&)> fn) = 0;
    virtual void unsubscribeAvailability(const void* owner) = 0;
    virtual void subscribeReward(const void* owner, std::function<void(const std::string&)> fn) = 0;
    virtual void unsubscribeReward(const void* owner) = 0;
    virtual void subscribeOpen(const void* owner, std::function<void()> fn) = 0;
    virtual void unsubscribeOpen(const void* owner) = 0;
    virtual void subscribeClose(const void* owner, std::function<void()> fn) = 0;
    virtual void unsubscribeClose(const void* owner) = 0;

    /// A rewarded video is ready now.
    virtual bool available() const = 0;
    /// Shows a video without a placement; returns at once.
    virtual void show() = 0;
    /// Shows a video for `placement`; returns at once. Its reward arrives as onReward(placement).
    virtual void show(const std::string& placement) = 0;
};

/// The ad network's rewarded-video events as the network's receiver delivers them (main thread).
struct AdNetworkEvents {
    Core::Act<platform::AdPlacement> rewarded;
    Core::Act<bool> availabilityChanged;
    Core::Act<> opened;
    Core::Act<> closed;
};

/// The rewarded-video provider over the ad network.
class RewardedVideo final : public IRewardedVideoProvider {
  public:
    /// Subscribes to the network's four events.
    RewardedVideo(Core::App* app, AdNetworkEvents& events, platform::AdNetwork* network);
    ~RewardedVideo() override;
    RewardedVideo(const RewardedVideo&) = delete;
    RewardedVideo& operator=(const RewardedVideo&) = delete;

    Core::Act<bool> onAvailability;
    Core::Act<std::string> onReward;
    Core::Act<> onOpen;
    Core::Act<> onClose;

    void subscribeAvailability(const void* owner, std::function<void(const bool&)> fn) override;
    void unsubscribeAvailability(const void* owner) override;
    void subscribeReward(const void* owner, std::function<void(const std::string&)> fn) override;
    void unsubscribeReward(const void* owner) override;
    void subscribeOpen(const void* owner, std::function<void()> fn) override;
    void unsubscribeOpen(const void* owner) override;
    void subscribeClose(const void* owner, std::function<void()> fn) override;
    void unsubscribeClose(const void* owner) override;

    bool available() const override;
    void show() override;
    void show(const std::string& placement) override;

  private:
    void rewarded(const platform::AdPlacement& placement);
    void availabilityChanged(bool available);
    void opened();
    void closed();

    Core::App* _app;
    AdNetworkEvents& _events;
    platform::AdNetwork* _network;
};

}  // namespace Brindle::Services
