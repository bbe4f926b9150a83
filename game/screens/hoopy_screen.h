#pragma once

#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/tracked.h"
#include "framework/core/map.h"
#include "framework/core/object.h"

namespace engine::ui {
class CanvasGroup;
class Image;
class RectTransform;
}  // namespace engine::ui
namespace Brindle::Services {
class Ads;
class Sound;
}  // namespace Brindle::Services

namespace Hoopy {

class HoopyGame;
class HoopySession;
class TapCapture;

/// The one screen controller: the main menu's groups (home, balls, challenges, shop) and the
/// session layer, the timed moves between them, the logo and star counter sliding between
/// their home and sub-screen places, the navigation sound, and the fixed star reward of the
/// four 10-star video placements.
class HoopyScreen : public Brindle::Core::Object<HoopyGame> {
  public:
    /// Placements worth 10 stars here, compared exactly.
    static constexpr const char* kStarPlacements[] = {"video_challenges_stars", "video_shop_stars",
                                                      "video_shop_starballs_stars",
                                                      "video_shopping_stars"};
    static constexpr int kPlacementStars = 10;
    /// Fades of the session swap.
    static constexpr float kSessionFadeDuration = 0.25f;

    ~HoopyScreen() override;

    // Set in the layout.
    engine::Weak<engine::ui::Image> _fader;
    engine::Weak<engine::ui::RectTransform> _logo;
    engine::Weak<engine::ui::RectTransform> _stars;
    engine::Vec3 _logoPosition{0, 0, 0}, _logoScale{1, 1, 1};
    engine::Vec3 _starsPosition{0, 0, 0}, _starsScale{1, 1, 1};
    float _subAnimationDuration = 0.3f;
    engine::Vec3 _logoSubPosition{0, 0, 0}, _logoSubScale{1, 1, 1};
    engine::Vec3 _starsSubPosition{0, 0, 0}, _starsSubScale{1, 1, 1};
    engine::Weak<engine::ui::CanvasGroup> _UIGroup;
    engine::Weak<engine::ui::CanvasGroup> _homeUIGroup;
    engine::Weak<engine::ui::CanvasGroup> _sessionUIGroup;
    engine::Weak<engine::ui::CanvasGroup> _challengesUIGroup;
    engine::Weak<engine::ui::CanvasGroup> _customizeUIGroup;
    engine::Weak<engine::ui::CanvasGroup> _shoppingUIGroup;
    engine::Weak<TapCapture> _input;
    engine::AudioClipPtr _navigationSound;

    void GotoHome();
    void GotoCustomize();
    void GotoChallenges();
    void GotoShopping();
    /// Fades the full-screen fader to `alpha`, replacing a fade under way.
    void DOFader(float alpha, float duration);
    TapCapture* Input() const { return _input.get(); }
    HoopySession* session() const { return _session.get(); }

    void OnSessionStart(const Brindle::Core::MapRef& instance);
    void OnSessionFinish(const Brindle::Core::MapRef& instance);
    void onVideoReward(const std::string& placement);
    /// The rating prompt that comes by itself opens only on the home or a result screen.
    bool ratingPromptAllowed() const;

  protected:
    void preInitialize() override;
    void initialize() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;

  private:
    engine::Routine DoHomeTransition();
    engine::Routine SubTransition(engine::Weak<engine::ui::CanvasGroup> group);
    engine::Routine SessionStartCo();
    engine::Routine SessionFinishCo();
    void goToSub(const engine::Weak<engine::ui::CanvasGroup>& group);
    void playNavigation();
    void setSessionObjectsActive(bool active);
    void fadeMenuGroups(float alpha, float duration);
    void hideMenuGroups();

    Brindle::Services::Ads* _ads = nullptr;
    Brindle::Services::Sound* _sound = nullptr;
    engine::Weak<HoopySession> _session;
    bool _rewardSubscribed = false;
};

}  // namespace Hoopy
