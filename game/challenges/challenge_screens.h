#pragma once

#include "engine/core/tracked.h"
#include "game/challenges/base_challenge_behaviour.h"
#include "game/challenges/challenge.h"

namespace engine::ui {
// Forward declarations are enough here, because the classes below hold these types in engine::Weak
// or return them as plain pointers.
class Text;
}

namespace Hoopy {
class TapCapture;
}

namespace Hoopy::Challenges {

class HangingBall;

/// A progress display with one text "{0}/{1}\r\n<what>": the session counter of the kind against
/// its goal.
template <class T>
class CounterScreen : public BaseChallengeBehaviour<T> {
  public:
    engine::Weak<engine::ui::Text> _progressText;
    /// Some displays switch their text on when they start (and keep it off until then).
    static bool showsTextAtStart() { return T::Kind.textAtStart; }

  protected:
    void onStart() override;
    /// The count is shown as it stands after each frame, once every rule has heard the score;
    /// once the session is lost it stays as the loss left it.
    void update() override;
    void show(int count);
    int _shown = -1;
};

using BrokenBasketScreen = CounterScreen<Virtuals::BrokenBasketChallenge>;
using FromBehindScreen = CounterScreen<Virtuals::FromBehindChallenge>;
using TimedScoreScreen = CounterScreen<Virtuals::TimedScoreChallenge>;
using HidingBasketsScreen = CounterScreen<Virtuals::HidingBasketChallenge>;
using MovingBasketsScreen = CounterScreen<Virtuals::MovingBasketsChallenge>;
using PerfectShotsScreen = CounterScreen<Virtuals::PerfectShotsChallenge>;
using TimedPerfectsScreen = CounterScreen<Virtuals::TimedPerfectsChallenge>;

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
