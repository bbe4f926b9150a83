#pragma once

#include <vector>

#include "engine/core/routine.h"
#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Image;
class RectTransform;
}  // namespace engine::ui
namespace Hoopy::Virtuals {
class Ball;
}

namespace Hoopy {

class HoopyApp;
class HoopyGame;
class SButton;

/// Decorates a balls button: its mask grows with the share of unlocked balls, and a marker
/// shows from an unlock until the button is pressed.
class BallsButton : public Brindle::Core::Object<HoopyGame> {
  public:
    static constexpr float kInvalidateDelay = 0.2f;

    ~BallsButton() override;

    // Set in the layout.
    float _minMaskSize = 0, _maxMaskSize = 100;
    engine::Weak<engine::ui::RectTransform> _mask;
    engine::Weak<engine::GameObject> _newObj;

    void ShowAlert(Virtuals::Ball* const& ball);
    void hideNew();
    void invalidate();
    int lastUnlockedBallsCount() const { return _lastUnlockedBallsCount; }

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;

  private:
    std::vector<Virtuals::Ball*> _balls;
    engine::Weak<SButton> _button;
    int _lastUnlockedBallsCount = 0;
    engine::Weak<HoopyGame> _game;
};

/// Decorates a button with a picture that cycles through the balls, or keeps showing a newly
/// unlocked one until the button is pressed.
class SwitchingBallsButton : public Brindle::Core::Object<HoopyApp> {
  public:
    static constexpr float kStepSeconds = 1.15f;

    ~SwitchingBallsButton() override;

    // Set in the layout.
    engine::Weak<engine::ui::Image> _ballImage;

    void resumeLoop();
    void lockLoopBall(Virtuals::Ball* const& ball);
    Virtuals::Ball* lockedBall() const { return _lockedBall; }

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;

  private:
    engine::Routine cycle();

    engine::Weak<SButton> _button;
    Virtuals::Ball* _lockedBall = nullptr;
    engine::Weak<HoopyGame> _game;
};

}  // namespace Hoopy
