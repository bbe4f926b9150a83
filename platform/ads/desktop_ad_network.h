#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/tracked.h"
#include "platform/ads/ad_network.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace platform {

/// How the desktop's stand-in video behaves (settings, section "ads").
struct DesktopAdOptions {
    /// Whether a video is ready once the network is initialised.
    bool videoAvailable = true;
    /// Length of the "video", in real seconds.
    float videoSeconds = 5;
    /// Closing before the end gives no reward.
    bool closeEarlyForfeitsReward = true;
};

/// The desktop ad network: showing a video opens a full-screen overlay that plays a "video" for
/// a few seconds with a countdown and a close button. It opens and closes with the network's
/// events and rewards the placement it was shown for when it runs to the end (or, unless
/// closing early forfeits it, when closed before). Without an app key it has no video.
class DesktopAdNetwork final : public AdNetwork {
  public:
    DesktopAdNetwork(engine::World& world, DesktopAdOptions options);
    ~DesktopAdNetwork() override;

    void init(const std::string& appKey) override;
    bool initialized() const override { return _initialized; }
    void setAdaptersDebug(bool enabled) override { _debug = enabled; }
    void validateIntegration() override;
    bool isRewardedVideoAvailable() const override;
    void showRewardedVideo(const std::string& placement) override;
    void onApplicationPause(bool paused) override { _paused = paused; }

    const DesktopAdOptions& options() const { return _options; }
    /// The overlay of the video being shown; null when none.
    engine::GameObject* overlay() const { return _overlay.get(); }
    bool paused() const { return _paused; }

    /// Ends the video being shown as the overlay's close button does.
    void closeVideo();

    bool playsGameClips() const override { return true; }
    /// Without a clip the overlay shows a moving square.
    void setClipSource(std::function<std::string()> source) override {
        _clipSource = std::move(source);
    }

  private:
    friend class DesktopAdVideo;
    void finish(bool reachedEnd);

    engine::World& _world;
    DesktopAdOptions _options;
    bool _initialized = false;
    bool _debug = false;
    bool _paused = false;
    std::string _placement;
    std::function<std::string()> _clipSource;
    engine::Weak<engine::GameObject> _overlay;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform
