#pragma once

#include <functional>
#include <string>

namespace platform {

/// The network's record of the placement a reward was earned for.
struct AdPlacement {
    std::string name;
    std::string rewardName = "Reward";
    int rewardAmount = 1;
};

/// Where an ad network delivers its rewarded-video events. Networks call it on the main thread.
class AdNetworkListener {
  public:
    virtual ~AdNetworkListener() = default;
    virtual void rewardedVideoRewarded(const AdPlacement& placement) = 0;
    virtual void rewardedVideoAvailabilityChanged(bool available) = 0;
    virtual void rewardedVideoOpened() = 0;
    virtual void rewardedVideoClosed() = 0;
};

/// A rewarded-video ad network. Nothing works before `init` with a valid app key: an
/// uninitialised network has no video and shows nothing.
class AdNetwork {
  public:
    /// The placement a video shown without one is rewarded for.
    static constexpr const char* kDefaultPlacement = "DefaultRewardedVideo";

    virtual ~AdNetwork() = default;

    virtual void init(const std::string& appKey) = 0;
    virtual bool initialized() const = 0;
    /// Verbose output of the network's adapters.
    virtual void setAdaptersDebug(bool enabled) = 0;
    /// Checks the integration and reports what it found in the log.
    virtual void validateIntegration() = 0;
    /// A rewarded video is ready to be shown now.
    virtual bool isRewardedVideoAvailable() const = 0;
    /// Shows a rewarded video for `placement` (empty: the default placement). Returns at once;
    /// the events follow. Nothing happens when no video is ready.
    virtual void showRewardedVideo(const std::string& placement) = 0;
    /// The application went to the background (true) or came back (false).
    virtual void onApplicationPause(bool paused) = 0;
    /// True for a stand-in network that shows the game's own clips as its videos (the
    /// desktop's); a real network plays its own ads.
    virtual bool playsGameClips() const { return false; }
    /// Where such a network takes its clips from: answers the file of a clip to play, or empty
    /// for none. Called each time a video is shown; ignored by a network that plays its own.
    virtual void setClipSource(std::function<std::string()>) {}

    /// The receiver of the events; null stops their delivery.
    void setListener(AdNetworkListener* listener) { _listener = listener; }
    AdNetworkListener* listener() const { return _listener; }

  protected:
    void emitRewarded(const AdPlacement& p) const {
        if (_listener) _listener->rewardedVideoRewarded(p);
    }
    void emitAvailability(bool available) const {
        if (_listener) _listener->rewardedVideoAvailabilityChanged(available);
    }
    void emitOpened() const {
        if (_listener) _listener->rewardedVideoOpened();
    }
    void emitClosed() const {
        if (_listener) _listener->rewardedVideoClosed();
    }

  private:
    AdNetworkListener* _listener = nullptr;
};

}  // namespace platform
