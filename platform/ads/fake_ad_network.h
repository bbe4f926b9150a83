#pragma once

#include <string>
#include <vector>

#include "platform/ads/ad_network.h"

namespace platform {

/// An ad network for tests. Availability is scripted; `show` of an available video opens it at
/// once and remembers its placement until `finishVideo` rewards and closes it. Every event can
/// also be sent on its own, in any order.
class FakeAdNetwork final : public AdNetwork {
  public:
    void init(const std::string& appKey) override;
    bool initialized() const override { return _initialized; }
    void setAdaptersDebug(bool enabled) override { adaptersDebug = enabled; }
    void validateIntegration() override { ++validateCount; }
    bool isRewardedVideoAvailable() const override { return _initialized && _available; }
    void showRewardedVideo(const std::string& placement) override;
    void onApplicationPause(bool paused) override { pauses.push_back(paused); }

    /// Scripts availability and reports the change as the network would.
    void setAvailable(bool available);
    /// Ends the video being shown: the reward for its placement (unless `rewarded` is false),
    /// then the close. False when no video is being shown.
    bool finishVideo(bool rewarded = true);
    bool showing() const { return _showing; }

    void sendRewarded(const std::string& placement) { emitRewarded(AdPlacement{placement}); }
    void sendAvailability(bool available) { emitAvailability(available); }
    void sendOpened() { emitOpened(); }
    void sendClosed() { emitClosed(); }

    // What the layer under test asked for.
    std::string appKey;
    bool adaptersDebug = false;
    int validateCount = 0;
    std::vector<std::string> shows;  // placements of the shows that opened a video
    int refusedShows = 0;            // shows while no video was ready
    std::vector<bool> pauses;

  private:
    bool _initialized = false;
    bool _available = true;
    bool _showing = false;
    std::string _placement;
};

}  // namespace platform
