#pragma once

#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/prefab.h"
#include "engine/render/sprite.h"
#include "framework/core/act.h"
#include "framework/core/object.h"
#include "game/play/score_info.h"

namespace engine {
class ParticleSystem;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine
namespace Brindle::Services {
class Sound;
}
namespace Hoopy::Virtuals {
class Ball;
}

namespace Hoopy {

class HoopySession;

/// The three jump parameters of a ball, tuned in the scene.
struct BallMechanics {
    float _xForce = 1.0f;  // horizontal jump speed, times the heading
    float _yForce = 1.0f;  // vertical jump speed
    float _torque = 1.0f;  // spin given at each jump (degrees per second), times the heading
    float xForce() const { return _xForce; }
    float yForce() const { return _yForce; }
    float torque() const { return _torque; }
};

/// The ball's clips.
struct BallSounds {
    engine::AudioClipPtr Jump;
    std::vector<engine::AudioClipPtr> Bounce;  // one picked at random per bounce
    engine::AudioClipPtr TouchedRim;
};

/// The ball the player steers. A tap replaces its velocity by a fixed jump towards the basket it
/// heads for; it flies under gravity, wraps at the screen edge it heads to, and every frame
/// looks whether its centre passed downwards through a score collider since the last frame.
class BallBehaviour : public Brindle::Core::Object<HoopySession> {
  public:
    static constexpr const char* ScoreLineTag = "ScoreLine";
    static constexpr const char* StarTag = "Session_Star";
    static constexpr const char* RimTag = "basket_rim";
    static constexpr const char* FrameTag = "basket_frame";
    static constexpr const char* ScoreLayer = "Score_Triggers";
    static constexpr float PlayScale = 0.42f;  // the picture's scale once the ball is in play
    /// How far past the edge it does not head to the ball's centre may go before it is turned
    /// back (its radius: the ball is then just out of view).
    static constexpr float BackReach = 0.5f;
    /// The least speed a turned-back ball comes back into view with.
    static constexpr float ReturnSpeed = 3.0f;
    /// A ball whose centre is this low has gone through the floor; it is put back at RescueY.
    static constexpr float LostBelowY = -8.0f;
    static constexpr float RescueY = -1.49f;

    BallBehaviour();
    ~BallBehaviour() override;

    /// Raised at every registered score, with the record of the shot.
    Brindle::Core::Act<BallScoreInfo> onScore;

    /// The tap response: the first jump of a ball goes straight up.
    void Jump();
    /// Stops the ball in place (kinematic), keeping its motion for unfreeze().
    void freeze();
    /// Restores the motion saved by freeze(); nothing when the ball is not frozen.
    void unfreeze();
    /// Reverses heading and spin.
    void ChangeDirection();
    /// Places the ball at its revive position near the edge it comes from.
    void ResetPosition();
    /// Takes the look and the effects of a catalogue ball.
    void ResetBall(const Virtuals::Ball* ball);
    /// Switches from the menu look (the shop icon, large) to the play look.
    void DoScale();

    const Virtuals::Ball* ballVirtual() const { return _virtual; }
    int bounces() const { return _bounces; }
    float direction() const { return _direction; }
    bool started() const { return _started; }
    bool frozen() const;
    const BallScoreInfo& shot() const { return _ballScoreInfo; }
    engine::Rigidbody2D* body() const { return _rigidbody; }
    engine::SpriteRenderer* renderer() const { return _renderer; }
    /// The world x of the screen edges, as measured at initialisation.
    float leftEdgeX() const { return _leftEdgeX; }
    float rightEdgeX() const { return _rightEdgeX; }
    float highestScorePoint() const { return _highestScorePoint; }
    engine::ParticleSystem* trail() const { return _trail.get(); }
    engine::ParticleSystem* smoke() const { return _smoke.get(); }
    engine::ParticleSystem* fire() const { return _fire.get(); }
    /// How far past the edge it heads to the ball wraps (its width once placed by a revive).
    float wrapMargin() const { return _sizeX; }

    // Set in the scene.
    float _direction = 1.0f;
    BallMechanics _mechanics;
    float _initialXOffset = 1.0f;
    float _xVelocityClamp = 1.0f;
    float _yVelocityClamp = 1.0f;
    engine::SpriteRenderer* _renderer = nullptr;  // on a child object of the ball
    engine::Prefab _defaultTrail, _defaultSmoke, _defaultFire;
    engine::ParticleSystem* _explosion = nullptr;
    BallSounds _ballSounds;
    /// Most contact sounds between two jumps.
    int _bounceDebounceMax = 5;

  protected:
    void preInitialize() override;
    void initialize() override;
    void onActive() override;
    void onDeactive() override;
    void update() override;
    void onCollisionEnter2D(const engine::Collision2D& c) override;
    void onTriggerEnter2D(engine::Collider2D& other) override;
    void onTriggerExit2D(engine::Collider2D& other) override;

  private:
    void Teleport();
    /// The rules that keep a ball in play where no wrap brings it back.
    void keepInPlay();
    void Score();
    void RefreshEffects();
    void onRevive();
    void onLose();
    void onTimeout();
    bool instanceHas(const std::string& key) const;
    bool spikesChallenge() const;
    void showSprite(const engine::SpritePtr& s);
    void clearEffects();

    engine::Rigidbody2D* _rigidbody = nullptr;
    Brindle::Services::Sound* _sound = nullptr;
    const Virtuals::Ball* _virtual = nullptr;
    engine::SpritePtr _ballSprite, _ballFireSprite;
    engine::Weak<engine::ParticleSystem> _trail, _smoke, _fire;
    BallScoreInfo _ballScoreInfo;
    bool _started = false;
    engine::Vec2 _frozenVelocity;
    float _frozenSpin = 0;
    float _leftEdgeX = 0, _rightEdgeX = 0;
    float _sizeX = 0;
    float _highestScorePoint = 0;
    bool _enteredScoreLine = false;
    engine::Vec2 _lastRayPos;
    int _bounces = 0;
    int _bounceDebounceCurr = 0;
    engine::Vec3 _initialScale{1, 1, 1};
    engine::Weak<HoopySession> _subscribedTo;
};

}  // namespace Hoopy
