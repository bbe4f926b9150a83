#pragma once

#include "engine/core/tracked.h"
#include "game/challenges/base_challenge_behaviour.h"
#include "game/challenges/challenge.h"

namespace engine::ui {
class Text;
}

namespace Hoopy {
class TapCapture;
}

namespace Hoopy::Challenges {

class HangingBall;

/// A progress display with one text "{0}/{1}\r\n<what>": a session counter against the target.
template <class T>
class CounterScreen : public BaseChallengeBehaviour<T> {
  public:
    engine::Weak<engine::ui::Text> _progressText;

  protected:
    void onStart() override;
    /// The count is shown as it stands after each frame, once every rule has heard the score;
    /// once the session is lost it stays as the loss left it.
    void update() override;
    virtual int current() const = 0;
    virtual int target() const = 0;
    virtual const char* format() const = 0;
    /// Some displays switch their text on when they start.
    virtual bool showsTextAtStart() const { return false; }
    void show(int count);
    int _shown = -1;
};

class BrokenBasketScreen : public CounterScreen<Virtuals::BrokenBasketChallenge> {
  protected:
    int current() const override;
    int target() const override;
    const char* format() const override;
};

class FromBehindScreen : public CounterScreen<Virtuals::FromBehindChallenge> {
  protected:
    int current() const override;
    int target() const override;
    const char* format() const override;
};

class TimedScoreScreen : public CounterScreen<Virtuals::TimedScoreChallenge> {
  protected:
    int current() const override;
    int target() const override;
    const char* format() const override;
};

class HidingBasketsScreen : public CounterScreen<Virtuals::HidingBasketChallenge> {
  protected:
    int current() const override;
    int target() const override;
    const char* format() const override;
};

class MovingBasketsScreen : public CounterScreen<Virtuals::MovingBasketsChallenge> {
  protected:
    int current() const override;
    int target() const override;
    const char* format() const override;
    bool showsTextAtStart() const override { return true; }
};

class PerfectShotsScreen : public CounterScreen<Virtuals::PerfectShotsChallenge> {
  protected:
    int current() const override;
    int target() const override;
    const char* format() const override;
    bool showsTextAtStart() const override { return true; }
};

class TimedPerfectsScreen : public CounterScreen<Virtuals::TimedPerfectsChallenge> {
  protected:
    int current() const override;
    int target() const override;
    const char* format() const override;
};

/// Baskets scored and the target, in two texts.
class SpikesScreen : public BaseChallengeBehaviour<Virtuals::SpikesChallenge> {
  public:
    engine::Weak<engine::ui::Text> _currentValueText;
    engine::Weak<engine::ui::Text> _targetValueText;

  protected:
    void onStart() override;
    void onScore(const ScoreInfo&) override;
};

/// Hands every tap to the hanging ball, and counts its baskets against the target.
class HangingBallScreen : public BaseChallengeBehaviour<Virtuals::HangingBallChallenge> {
  public:
    /// The taps it forwards; when unset, the session's play-area tap capture.
    engine::Weak<TapCapture> _tapInput;
    engine::Weak<engine::ui::Text> _progressText;
    HangingBall* hangingBall() const { return _hangingBall.get(); }

  protected:
    void onStart() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;
    void update() override;

  private:
    void onTap();
    int _shown = -1;
    void unsubscribeTaps();
    engine::Weak<HangingBall> _hangingBall;
    bool _subscribed = false;
};

}  // namespace Hoopy::Challenges
