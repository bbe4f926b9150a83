/*
 * Progress displays for running challenges, tied to their challenge types through
 * BaseChallengeBehaviour. The counter displays share one flow: a score reaches onScore, which
 * reads current() and hands it to show(), while the subclasses supply the numbers and the format.
 * The spikes display works with two texts of its own, and the hanging-ball display listens for
 * taps instead of counting, so it also overrides the activation and destruction hooks.
 */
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

/// A progress display with one text "{0}/{1}\r\n<what>": a session counter against the target.
template <class T>
class CounterScreen : public BaseChallengeBehaviour<T> {
public:
    engine::Weak<engine::ui::Text> _progressText;

protected:
    void onStart() override;
    // Rereads the count on every score instead of adding one here, so the text can't drift from
    // the counter behind current(). The score details are ignored.
    void onScore(const ScoreInfo&) override { show(current()); }
    virtual int current() const = 0;
    virtual int target() const = 0;
    // The first placeholder takes the count and the second the target, so 3 of 10 begins as
    // "3/10".
    virtual const char* format() const = 0;
    /// Some displays switch their text on when they start.
    virtual bool showsTextAtStart() const { return false; }
    void show(int count);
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

/// No text: it hands every tap to the hanging ball.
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

private:
    void onTap();
    void unsubscribeTaps();
    // Held weakly, since the screen doesn't own the ball: hangingBall() can return null and
    // callers have to check.
    engine::Weak<HangingBall> _hangingBall;
    bool _subscribed = false;
};

}  // namespace Hoopy::Challenges
