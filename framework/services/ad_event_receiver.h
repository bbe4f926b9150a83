#pragma once

#include "framework/core/object.h"
#include "platform/ads/ad_network.h"

namespace Brindle::Services {

class Ads;

/// The ad network's event receiver: a child object of the ad service through which the network
/// delivers its callbacks. It registers with the network when created and leaves it when
/// destroyed; without it no event reaches the game.
class AdEventReceiver : public Core::Object<Ads>, public platform::AdNetworkListener {
  public:
    ~AdEventReceiver() override;

    void rewardedVideoRewarded(const platform::AdPlacement& placement) override;
    void rewardedVideoAvailabilityChanged(bool available) override;
    void rewardedVideoOpened() override;
    void rewardedVideoClosed() override;

  protected:
    void preInitialize() override;
    void onDestroy() override;

  private:
    void detach();
    platform::AdNetwork* _network = nullptr;
};

}  // namespace Brindle::Services
