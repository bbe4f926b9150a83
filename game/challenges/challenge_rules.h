#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "game/challenges/base_challenge_behaviour.h"
#include "game/challenges/challenge.h"

namespace engine {
class GameObject;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace Hoopy::Virtuals {
class Ball;
}

namespace Hoopy::Challenges {

/// Session-instance keys of the perfect-shots kind.
struct PerfectShotsInstance {
    static inline const std::string ConsecutivePerfectShots =
        "perfectshots_consecutive_perfect_shots";
};

/// The session counter a kind's goal counts.
const std::string& counterKey(Virtuals::ChallengeKind::Counter counter);

/// Won once the session's counter of the kind reaches its goal; a countdown, where the kind has
/// one, loses it.
template <class T>
class CountingRule : public BaseChallengeBehaviour<T> {
  protected:
    void onScore(const ScoreInfo&) override {
        if (this->instanceInt(counterKey(T::Kind.counter)) >= this->challenge()->target())
            this->Success();
    }
};

using BrokenBasket = CountingRule<Virtuals::BrokenBasketChallenge>;
using FromBehind = CountingRule<Virtuals::FromBehindChallenge>;
using HidingBaskets = CountingRule<Virtuals::HidingBasketChallenge>;
using MovingBaskets = CountingRule<Virtuals::MovingBasketsChallenge>;
using TimedPerfects = CountingRule<Virtuals::TimedPerfectsChallenge>;
using TimedScore = CountingRule<Virtuals::TimedScoreChallenge>;

/// A streak of perfect baskets; an imperfect one after a perfect one loses.
class PerfectShots : public BaseChallengeBehaviour<Virtuals::PerfectShotsChallenge> {
  protected:
    void onScore(const ScoreInfo& info) override;
};

/// The spikes: tinted in the session ball's colour; the ball touching them loses.
class Spikes : public CountingRule<Virtuals::SpikesChallenge> {
  protected:
    void onStart() override;
    void onCollisionEnter2D(const engine::Collision2D& c) override;
};

class HangingBall;

/// The ball that hangs from the swinging point: kinematic while it hangs, a physics body once
/// released.
class HangingBallBall : public Brindle::Core::Object<HangingBall> {
  public:
    void SetBall();
    void Reset();
    /// Takes the present world position as the one Reset() returns to.
    void recordInitialPosition();
    engine::Rigidbody2D* body() const { return _body; }
    engine::SpriteRenderer* picture() const { return _picture; }
    const Virtuals::Ball* ball() const { return _ball; }

    // Set in the template.
    engine::SpriteRenderer* _picture = nullptr;
    engine::Rigidbody2D* _body = nullptr;

  protected:
    void preInitialize() override;
    void onTriggerEnter2D(engine::Collider2D& other) override;
    void onCollisionEnter2D(const engine::Collision2D& c) override;

  private:
    engine::Vec3 _initialPosition;
    const Virtuals::Ball* _ball = nullptr;
};

/// The hanging ball: no session ball, a ball swinging under the top of the screen; a tap lets
/// it go (and pushes it again while it flies); its baskets count on their own.
class HangingBall : public BaseChallengeBehaviour<Virtuals::HangingBallChallenge> {
  public:
    static inline const std::string HangingBallScore = "hanging_ball_score";
    static constexpr const char* FloorTag = "Floor";
    /// The push of a tap, applied as a force for one physics step.
    static constexpr float PushForce = 100.0f;
    /// Pushes a released ball takes in the air before it lands or scores.
    static constexpr int PushesPerFlight = 1;

    void OnInput();
    void NotifyScore();
    void NotifyLose();
    bool isHanging() const { return _isHanging; }
    float targetZ() const { return _targetZ; }
    engine::GameObject* hang() const { return _hang.get(); }
    HangingBallBall* ball() const { return _ball.get(); }

    // Set in the template.
    engine::Weak<engine::GameObject> _hang;
    engine::Weak<HangingBallBall> _ball;

  protected:
    void onStart() override;
    void update() override;

  private:
    void keepInPlay();
    engine::Vec3 _initialHangAngle;
    bool _isHanging = true;
    int _pushesLeft = 0;
    float _targetZ = 20.0f;
};

}  // namespace Hoopy::Challenges
