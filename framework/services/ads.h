#pragma once

#include <memory>

#include "framework/core/services.h"
#include "framework/services/rewarded_video.h"

namespace Brindle::Services {

/// Connects the game to the ad network: it initialises the network with the app key from the
/// configuration and owns the rewarded-video provider. Without a valid key (or without a network
/// installed) the provider still exists and answers that no video is available.
class Ads : public Core::Service {
  public:
    struct Settings {
        /// The configuration variable holding the ad network's app key: the empty name.
        static constexpr const char* AppKey = "";
    };

    Ads();
    ~Ads() override;

    /// The rewarded-video provider; created in initialize.
    IRewardedVideoProvider* video() const { return _video.get(); }
    /// The network's events, as its receiver delivers them.
    AdNetworkEvents& networkEvents() { return _events; }
    bool debug() const { return _debug; }

  protected:
    void initialize() override;
    void onApplicationPause(bool paused) override;

  private:
    const bool _debug = true;
    AdNetworkEvents _events;
    std::unique_ptr<RewardedVideo> _video;
};

}  // namespace Brindle::Services
