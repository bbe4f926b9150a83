#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"
#include "engine/core/prefab.h"
#include "engine/core/routine.h"
#include "engine/core/tracked.h"
#include "framework/core/act.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class CanvasGroup;
class Image;
class RectTransform;
class ScrollSnapPager;
class Slider;
class Text;
}  // namespace engine::ui
namespace Brindle::Services {
class Ads;
class GameMission;
class Haptics;
class Sound;
}  // namespace Brindle::Services
namespace Hoopy::Virtuals {
class Ball;
}

namespace Hoopy {

class HoopyGame;
class HoopyScreen;
class CustomizeUI;

/// One tile of the ball list: the ball's icon (dark while locked), the selection frame and the
/// in-use mark. A tap on it goes to the screen.
class BallItem : public Brindle::Core::AppObject {
  public:
    static constexpr float kLockedShade = 0.25f;
    static constexpr float kSelectedScale = 1.5f;
    static constexpr float kSelectDuration = 0.25f;

    BallItem() = default;
    /// Copies the layout references only (the tile template is copied once per ball).
    BallItem(const BallItem& o);
    ~BallItem() override;
    std::unique_ptr<engine::Component> clone() const override {
        return std::make_unique<BallItem>(*this);
    }
    void remapReferences(const engine::CloneMap& map) override;

    // Set in the layout.
    engine::Weak<engine::ui::Button> _button;
    engine::Weak<engine::ui::Image> _icon;
    engine::Weak<engine::ui::Image> _selectedImage;
    engine::Weak<engine::ui::Image> _usedImage;

    void SetBall(Virtuals::Ball* ball, int index);
    void BallClicked();
    void InvalidateSelected();
    void InvalidateView();
    Virtuals::Ball* ball() const { return _ball; }
    int index() const { return _index; }

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;

  private:
    Virtuals::Ball* _ball = nullptr;
    engine::Weak<CustomizeUI> _customizeUI;
    int _index = 0;
    bool _subscribed = false;
};

/// The ball collection: a page-snapping list of every ball, the selected ball's name and how it
/// is had (use it, buy it with stars, try it after a video, or the mission that unlocks it),
/// a stars video, and a fire sweep across the screen for every unlock.
class CustomizeUI : public Brindle::Core::AppObject {
  public:
    static constexpr const char* kBallsCountFormat = "{0} / {1} Balls";
    static constexpr const char* kUnknownUnlock = "?";
    static constexpr float kColorDuration = 0.25f;
    static constexpr float kOpenDelay = 0.5f;
    static constexpr float kFaderAlpha = 0.15f;
    static constexpr float kFaderDuration = 0.125f;
    static constexpr float kSweepDuration = 0.8f;
    static constexpr float kSweepMargin = 10;

    ~CustomizeUI() override;

    /// Raised whenever the list settles on a page.
    Brindle::Core::Act<> onPageChange;

    // Set in the layout.
    engine::Weak<engine::ui::Button> _homeButton, _challengesButton, _usedBallButton;
    engine::Weak<engine::ui::Image> _ballImage;
    engine::Weak<engine::GameObject> _ballTemplate;
    engine::Weak<engine::ui::RectTransform> _ballList;
    engine::Weak<engine::ui::ScrollSnapPager> _ballSnapper;
    engine::Weak<engine::ui::Text> _ballsCountText;
    engine::Weak<engine::ui::Slider> _ballsCountSlider;
    engine::Weak<engine::ui::Text> _ballNameText;
    engine::Weak<engine::GameObject> _usedBallText;
    engine::Weak<engine::GameObject> _ownedBallGroup;
    engine::Weak<engine::GameObject> _missionBallGroup;
    engine::Weak<engine::ui::Text> _missionUnlockText;
    engine::Weak<engine::ui::Button> _useButton, _useButton2;
    engine::Weak<engine::ui::Button> _tryButton, _tryButton2;
    engine::Weak<engine::GameObject> _starBallGroup;
    engine::Weak<engine::ui::Text> _buyStarsText;
    engine::Weak<engine::ui::Button> _buyButton;
    engine::Weak<engine::ui::Button> _starsRvPlacement;
    engine::AudioClipPtr _navSound, _fireSound;
    /// The sweep of balls that bring no fire of their own.
    const engine::Prefab* _defaultFire = nullptr;

    int selectedIndex() const;
    const std::vector<Virtuals::Ball*>& balls() const { return _balls; }
    Virtuals::Ball* selectedBall() const { return _selectedBall; }
    Virtuals::Ball* lastUnlockedBall() const { return _lastUnlockedBall; }

    /// Store order first; within one order the number after the id's first "_".
    static bool sortsBefore(const Virtuals::Ball& a, const Virtuals::Ball& b);
    static int compareBalls(const Virtuals::Ball& a, const Virtuals::Ball& b);

    void InitBallList();
    void InvalidateView();
    void SelectBall(int index);
    void OnBallClick(int index);
    void GotoBall(const Virtuals::Ball* ball);
    void GotoUsedBall();
    void GotoLastUnlockedBall();
    void UseBall();
    void TryBall();
    void OnTryBall();
    void OnStarsPlacement();
    void OnVideoReward(const std::string& placement);
    void BuyBall();
    void GotoHome();
    void GotoChallenges();
    std::string ballUnlockDesc() const;
    /// The same into `out`, reusing its storage (the view is re-made at every page).
    void ballUnlockDescInto(std::string& out) const;

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;

  private:
    engine::Routine BuyBallCo();
    engine::Routine FireAnimationCo(Virtuals::Ball* ball);
    /// The first steps of both: dims the screen and sends the ball's fire across it.
    engine::GameObject* startFireSweep(Virtuals::Ball* ball);
    HoopyScreen* screen() const;
    Virtuals::Ball* usedBall() const;
    void OnBallUnlocked(Virtuals::Ball* const& ball);

    Brindle::Services::Ads* _ads = nullptr;
    Brindle::Services::Sound* _sound = nullptr;
    Brindle::Services::Haptics* _haptics = nullptr;
    engine::Weak<HoopyGame> _game;
    std::vector<Virtuals::Ball*> _balls;
    Virtuals::Ball* _selectedBall = nullptr;
    std::string _textScratch;  // re-made texts of the view, in storage that stays
    std::vector<Brindle::Services::GameMission*> _missions;
    engine::Color _ballNameTextColor{1, 1, 1, 1};
    Virtuals::Ball* _lastUnlockedBall = nullptr;
    /// The fire effects of sweeps under way (a sweep cut short by leaving the screen is cleared).
    std::vector<engine::Weak<engine::GameObject>> _sweeps;
    bool _subscribed = false;
};

}  // namespace Hoopy
