#pragma once

#include <string>

#include "engine/core/tracked.h"
#include "framework/core/act.h"
#include "framework/core/object.h"

namespace engine {
class Animator;
}
namespace engine::ui {
class Button;
class Image;
}  // namespace engine::ui
namespace Brindle::Services {
class Ads;
class Analytics;
class Haptics;
}  // namespace Brindle::Services

namespace Hoopy {

class HoopyScreen;
class HoopySession;

/// The revive screen, on the revive group: each time the group is shown it offers one revive
/// for a rewarded video (when the session is lost, has used no revive and a video is ready, or
/// in a debug build), or it ends at once. `OnEnd` tells the HUD to go on to the result screen.
class ReviveUI : public Brindle::Core::Object<HoopyScreen> {
  public:
    static constexpr const char* kReviveTrigger = "revive";
    static constexpr const char* kReviveEvent = "revive_rv";
    static constexpr const char* kVideoButtonKey = "video_button";

    ~ReviveUI() override;

    /// Raised when the screen is done without a revive (skipped, or nothing to offer).
    Brindle::Core::Act<> OnEnd;

    // Set in the layout.
    engine::Weak<engine::ui::Image> _ballIcon;
    engine::Weak<engine::ui::Button> _videoButton1, _videoButton3, _videoButton4;
    engine::Weak<engine::ui::Button> _skipButton;

    void OnReviving();
    void showVideo(int video);
    void OnVideoReward(const std::string& placement);
    void SkipRevive();
    void taptic();

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;

  private:
    Brindle::Services::Ads* _ads = nullptr;
    Brindle::Services::Analytics* _analytics = nullptr;
    Brindle::Services::Haptics* _haptics = nullptr;
    engine::Weak<engine::Animator> _animator;
    engine::Weak<HoopySession> _session;
    bool _rewardSubscribed = false;
};

}  // namespace Hoopy
