/*
 * Moves the ball and decides when it has scored. Jump() sets its velocity; each frame update()
 * wraps it round the screen or keeps it in play, looks for a crossed score line and limits its
 * speed. Collisions and triggers meanwhile note in _ballScoreInfo how the shot went, and Score()
 * hands that record to onScore, clears it and turns the ball round. _direction, 1 or -1 by its use
 * here, decides which side wraps and which one turns the ball back. Code that places the ball must
 * also move _lastRayPos, or the next ray would sweep the jump between the two places.
 */
#include "game/play/ball_behaviour.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/physics_system.h"
#include "engine/render/camera.h"
#include "engine/render/render_tweens.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"
#include "framework/core/app.h"
#include "framework/services/sound.h"
#include "framework/utils/help.h"
#include "game/challenges/challenge.h"
#include "game/content/sound_levels.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"

namespace Hoopy {

using Brindle::Utils::Help;
using engine::Vec2;
using engine::Vec3;

namespace {

// The argument only picks a side: anything above 0 means the right edge, the rest the left.
// Without a main camera the answer is 0.
float screenEdgeX(float screenX) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return 0;
    const Vec2 size = cam->screenSize();
    return cam->screenToWorldPoint({screenX > 0 ? size.x : 0.0f, screenX > 0 ? size.y : 0.0f, 0}).x;
}
float leftScreenX() {
    return screenEdgeX(0);
}
float rightScreenX() {
    return screenEdgeX(1);
}

// An effect may be gone or never made; the weak reference then gives null and nothing happens.
void stopEffect(const engine::Weak<engine::ParticleSystem>& ps) {
    if (auto* p = ps.get()) p->stop();
}
// An effect already emitting is left alone, so calling this on every jump does not restart it.
void playEffect(const engine::Weak<engine::ParticleSystem>& ps) {
    if (auto* p = ps.get(); p && !p->isEmitting()) p->play();
}

}  // namespace

BallBehaviour::BallBehaviour() = default;
BallBehaviour::~BallBehaviour() = default;

// Keeps the body's starting motion and scale before anything changes them: unfreeze() can then
// serve a body that starts out kinematic, and DoScale() has a size to return to.
void BallBehaviour::preInitialize() {
    if (Brindle::Core::App* a = app(); a && a->services())
        _sound = a->services()->get<Brindle::Services::Sound>();
    _rigidbody = getComponent<engine::Rigidbody2D>();
    if (_rigidbody) {
        _frozenVelocity = _rigidbody->velocity();
        _frozenSpin = _rigidbody->angularVelocity();
    }
    _ballScoreInfo = BallScoreInfo{};
    _initialScale = transform().localScale();
}

void BallBehaviour::initialize() {
    _leftEdgeX = leftScreenX();
    _rightEdgeX = rightScreenX();
    // Starts the ray at the ball itself, so the first frame does not sweep in from some other
    // point.
    _lastRayPos = transform().position().xy();
}

void BallBehaviour::onActive() {
    if (HoopySession* s = getParent()) {
        s->onRevive.add(this, &BallBehaviour::onRevive);
        s->onLose.add(this, &BallBehaviour::onLose);
        s->onTimeout.add(this, &BallBehaviour::onTimeout);
        // Remembers which session was subscribed to, so that onDeactive() unsubscribes from that
        // one even if getParent() answers differently by then.
        _subscribedTo.reset(s);
    }
    if (_renderer) {
        _renderer->setColor(engine::Color::white().withAlpha(0));
        engine::tween::fade(*_renderer, 1.0f, 0.25f);
    }
}

void BallBehaviour::onDeactive() {
    if (HoopySession* s = _subscribedTo.get()) {
        s->onRevive.remove(this, &BallBehaviour::onRevive);
        s->onLose.remove(this, &BallBehaviour::onLose);
        s->onTimeout.remove(this, &BallBehaviour::onTimeout);
    }
    _subscribedTo.reset();
}

bool BallBehaviour::instanceHas(const std::string& key) const {
    HoopySession* s = getParent();
    return s && s->Instance()->has(key);
}

// Without a session the answer is false, and so it is without a challenge, since a dynamic_cast of
// null gives null.
bool BallBehaviour::spikesChallenge() const {
    HoopySession* s = getParent();
    if (!s) return false;
    return dynamic_cast<Virtuals::SpikesChallenge*>(
               s->Config()->get<Virtuals::Challenge*>(HoopyConfig::Challenge)) != nullptr;
}

void BallBehaviour::showSprite(const engine::SpritePtr& s) {
    if (_renderer) _renderer->sprite = s;
}

// Each effect is switched off before it is destroyed, so it is out of sight at once. The
// references are then emptied, and later play and stop calls do nothing.
void BallBehaviour::clearEffects() {
    for (auto* w : {&_trail, &_smoke, &_fire}) {
        if (auto* ps = w->get()) {
            ps->gameObject().setActive(false);
            ps->gameObject().destroy();
        }
        w->reset();
    }
}

// A null ball changes nothing. The pointer is kept and read again by DoScale() and onLose(). A
// ball without a fire sprite uses its normal one in its place.
void BallBehaviour::ResetBall(const Virtuals::Ball* ball) {
    if (!ball) return;
    _virtual = ball;
    _ballSprite = ball->sprite();
    _ballFireSprite = ball->fireSprite() ? ball->fireSprite() : _ballSprite;

    // A ball replaced in the same object (another ball chosen, a ball tried) drops the effects of
    // the one before, so that they do not pile up.
    clearEffects();
    // Takes the ball's own prefab if it has a usable one, else the default. With neither it
    // answers null, and that effect is simply absent.
    auto make = [this](const engine::Prefab* own,
                       const engine::Prefab& fallback) -> engine::ParticleSystem* {
        const engine::Prefab& p = own && *own ? *own : fallback;
        if (!p) return nullptr;
        engine::GameObject& o = Help::instantiate(p, gameObject(), false, false);
        // Effects run only when the ball asks for them, also after the ball is switched on again.
        std::vector<engine::ParticleSystem*> systems;
        o.getComponentsInChildren(systems, true);
        // Has to happen before setActive(true), because activation is the moment playOnAwake would
        // start them.
        for (auto* ps : systems) ps->main.playOnAwake = false;
        o.setActive(true);
        // The particle system may sit on the prefab's root or on a child; the root is preferred.
        auto* ps = o.getComponent<engine::ParticleSystem>();
        if (!ps) ps = o.getComponentInChildren<engine::ParticleSystem>();
        if (ps) ps->stop(true);
        return ps;
    };
    _trail.reset(make(ball->trail(), _defaultTrail));
    _smoke.reset(make(ball->smoke(), _defaultSmoke));
    _fire.reset(make(ball->fire(), _defaultFire));

    // The icon is shown only until the first jump; a ball swapped in during play gets its playing
    // sprite straight away.
    showSprite(_started || !ball->icon() ? _ballSprite : ball->icon());
}

// Running tweens are stopped first, since an unfinished one would go on changing the scale that is
// reset here.
void BallBehaviour::DoScale() {
    engine::tween::killAll(gameObject());
    transform().setLocalScale(_initialScale);
    if (_virtual) showSprite(_virtual->sprite());
    if (_renderer) engine::tween::scale(_renderer->gameObject(), PlayScale, 0.5f);
}

// The first jump goes straight up, and later ones also push towards _direction. Velocity is set
// and not added to, so a jump starts at the same speed however fast the ball was falling.
void BallBehaviour::Jump() {
    const bool first = !_started;
    if (first) DoScale();
    _started = true;
    if (_rigidbody) {
        _rigidbody->setVelocity({0, 0});
        const float x = first ? 0.0f : _mechanics.xForce() * _direction;
        _rigidbody->setVelocity({x, _mechanics.yForce()});
        _rigidbody->setAngularVelocity(_mechanics.torque() * _direction);
    }
    _ballScoreInfo.JumpCount += 1;
    playEffect(_trail);
    if (_sound && _ballSounds.Jump) _sound->play(_ballSounds.Jump, Content::levels::Jump);
    // Lets the next bounces be heard again, up to _bounceDebounceMax of them.
    _bounceDebounceCurr = 0;
}

bool BallBehaviour::frozen() const {
    return _rigidbody && _rigidbody->isKinematic();
}

void BallBehaviour::freeze() {
    if (!_rigidbody) return;
    _rigidbody->setIsKinematic(true);
    // The motion must be saved before the two lines that zero it.
    _frozenVelocity = _rigidbody->velocity();
    _frozenSpin = _rigidbody->angularVelocity();
    _rigidbody->setVelocity({0, 0});
    _rigidbody->setAngularVelocity(0);
}

void BallBehaviour::unfreeze() {
    // Does nothing unless the body is kinematic, so a stray call cannot overwrite the motion of a
    // ball in play.
    if (!_rigidbody || !_rigidbody->isKinematic()) return;
    _rigidbody->setIsKinematic(false);
    _rigidbody->setVelocity(_frozenVelocity);
    _rigidbody->setAngularVelocity(_frozenSpin);
}

// Only the spin turns at once. The sideways velocity stays as it is here, and the next Jump()
// pushes the new way.
void BallBehaviour::ChangeDirection() {
    _direction = -_direction;
    if (_rigidbody) _rigidbody->setAngularVelocity(-_rigidbody->angularVelocity());
}

void BallBehaviour::ResetPosition() {
    if (_renderer) _sizeX = Help::getBounds(_renderer->gameObject(), false).size.x;
    // Multiplying by _direction mirrors the place, which counts on a view centred on x = 0. With
    // the left edge at -5, size 1 and offset 0.5, the ball starts at -3.5 heading right and at 3.5
    // heading left.
    const float x = (leftScreenX() + _sizeX + _initialXOffset) * _direction;
    const Vec2 p{x, -1.49f};
    if (_rigidbody)
        _rigidbody->setPosition(p);
    else
        transform().setPosition({p, transform().position().z});
    _lastRayPos = p;
    _highestScorePoint = 0;
}

void BallBehaviour::update() {
    if (!_rigidbody) return;
    // The edges follow the view: a window resized during play moves them.
    _leftEdgeX = leftScreenX();
    _rightEdgeX = rightScreenX();
    Vec2 p = transform().position().xy();
    const Vec2 v = _rigidbody->velocity();

    // The ball wraps only on the side it heads to, and only once it is a full _sizeX past the
    // edge.
    if ((_direction > 0 && p.x > _rightEdgeX + _sizeX) ||
        (_direction <= 0 && p.x < _leftEdgeX - _sizeX))
        Teleport();
    else
        keepInPlay();

    // Read again, since the step above may have moved the ball.
    p = transform().position().xy();
    // The peak since the last reset; onTriggerExit2D() uses it to recognise a high shot.
    if (p.y > _highestScorePoint) _highestScorePoint = p.y;

    if (_started) {
        // The ray runs from here back to the last frame's place, so a fast ball cannot skip the
        // score line between two frames: at 20 units a second and 60 frames it moves about 0.33
        // each time.
        const Vec2 back = _lastRayPos - p;
        const float dist = back.length();
        // A ball that has not moved gives a ray without a direction.
        if (dist > 1e-6f) {
            auto& physics = world().system<engine::PhysicsSystem>();
            const engine::RaycastHit2D hit = physics.raycast(p, back, dist, ScoreLayer);
            // Only a falling ball scores, judged both by its velocity and by its height against
            // the last frame; after a loss nothing counts.
            if (hit && v.y <= 0 && p.y < _lastRayPos.y && !instanceHas(HoopyInstance::Lost))
                Score();
        }
    }

    // The velocity is read anew because Score() or keepInPlay() may have changed it since the top
    // of the frame.
    const Vec2 cur = _rigidbody->velocity();
    _rigidbody->setVelocity({std::clamp(cur.x, -_xVelocityClamp, _xVelocityClamp),
                             std::clamp(cur.y, -_yVelocityClamp, _yVelocityClamp)});
    _lastRayPos = p;
}

// Relies on update() having checked the body. A frozen ball is left where it is.
void BallBehaviour::keepInPlay() {
    if (_rigidbody->isKinematic()) return;
    const Vec2 p = transform().position().xy();
    Vec2 v = _rigidbody->velocity();
    // Nothing wraps the side the ball does not head to: once wholly past it, the ball is turned
    // back the way it came, so that it comes into view where it left (a wall just out of view).
    const float back = _direction > 0 ? _leftEdgeX - BackReach : _rightEdgeX + BackReach;
    const float inward = _direction > 0 ? 1.0f : -1.0f;
    // The factor `inward` lets one test serve both sides. Heading right with `back` at -6, a ball
    // at -6.5 gives -0.5 and is out; one at -5.5 gives 0.5 and is not.
    if ((p.x - back) * inward < 0) {
        if (v.x * inward <= 0) {
            // Comes back at half its speed, but no slower than ReturnSpeed: -8 becomes 4, or
            // ReturnSpeed if that is greater.
            v.x = inward * std::max(std::abs(v.x) * 0.5f, ReturnSpeed);
            _rigidbody->setPosition({back, p.y});
            _rigidbody->setVelocity(v);
            _lastRayPos = {back, p.y};
            return;
        }
        // Out of view and creeping in along the floor (a slow roll the wrap left there): it
        // comes back at the least speed, not after seconds out of sight.
        if (std::abs(v.y) < 1.0f && v.x * inward < ReturnSpeed) {
            v.x = inward * ReturnSpeed;
            _rigidbody->setVelocity(v);
        }
    }
    // Below the floor (pushed through it): back to where a revived ball waits.
    if (p.y < LostBelowY) {
        const float x = _direction > 0 ? _leftEdgeX + 1.5f : _rightEdgeX - 1.5f;
        _rigidbody->setPosition({x, RescueY});
        _rigidbody->setVelocity({0, 0});
        _lastRayPos = {x, RescueY};
        _highestScorePoint = 0;
    }
}

// Height and velocity are kept, so the flight goes on from the other side. Heading right with the
// left edge at -5 and a width of 1, the ball appears at -5 - 1 + 0.25 = -5.75.
void BallBehaviour::Teleport() {
    const float w = _renderer ? Help::getBounds(_renderer->gameObject(), true).size.x : 0.0f;
    const float x = _direction > 0 ? leftScreenX() - w + 0.25f : rightScreenX() + w - 0.25f;
    const Vec2 to{x, transform().position().y};
    _rigidbody->setPosition(to);
    _ballScoreInfo.Teleports += 1;
    // Touches made before the wrap no longer belong to the shot, while the counts of jumps and
    // wraps run on until a score.
    _ballScoreInfo.TouchedFrame = false;
    _ballScoreInfo.TouchedSides = false;
    _highestScorePoint = 0;
    // The ray of this frame must not sweep across the screen.
    _lastRayPos = to;
}

void BallBehaviour::Score() {
    const Vec2 v = _rigidbody->velocity();
    // The basket slows the ball: (5, -10) becomes (2, -7).
    _rigidbody->setVelocity({0.4f * v.x, 0.7f * v.y});
    _ballScoreInfo.setPosition(transform().position().xy());
    // Listeners get a copy of the finished record, so clearing the member afterwards does not
    // touch what they were given.
    const BallScoreInfo shot = _ballScoreInfo;
    onScore.invoke(shot);
    _ballScoreInfo = BallScoreInfo{};
    _highestScorePoint = 0;
    ChangeDirection();
    // Comes after onScore, so a combo changed by a listener already shows in the effects.
    RefreshEffects();
}

void BallBehaviour::RefreshEffects() {
    HoopySession* s = getParent();
    if (!s) return;
    const int combo = s->Instance()->get<int>(HoopyInstance::Combo, 0);
    // A negative combo leaves the effects and the sprite as they are.
    if (combo < 0) return;
    if (combo == 0) {
        stopEffect(_smoke);
        stopEffect(_fire);
        showSprite(_ballSprite);
    } else if (combo == 1) {
        // A combo of 1 means smoke without fire; the sprite is not changed here. From 2 on, fire
        // and the fire sprite take over.
        stopEffect(_fire);
        playEffect(_smoke);
    } else {
        stopEffect(_smoke);
        playEffect(_fire);
        showSprite(_ballFireSprite);
    }
}

void BallBehaviour::onCollisionEnter2D(const engine::Collision2D& c) {
    if (instanceHas(HoopyInstance::TimedOut)) return;
    _bounces += 1;
    Vec2 v = _rigidbody ? _rigidbody->velocity() : Vec2{};
    // Takes out small vertical speeds so the ball settles: after a hit at -4 it becomes 0, while
    // -8 is kept.
    if (_rigidbody && std::abs(v.y) < 6.0f) {
        v.y = 0;
        _rigidbody->setVelocity(v);
    }
    // Counts silent bounces too. Only the first _bounceDebounceMax hits since the last jump make a
    // sound, so a rolling ball does not rattle.
    _bounceDebounceCurr += 1;
    if (_bounceDebounceCurr <= _bounceDebounceMax && _sound && !_ballSounds.Bounce.empty()) {
        const int i = world().random().rangeInt(0, static_cast<int>(_ballSounds.Bounce.size()));
        _sound->play(_ballSounds.Bounce[static_cast<size_t>(i)], Content::levels::Bounce);
    }
    if (!c.gameObject || !_rigidbody) return;
    if (c.gameObject->compareTag(RimTag)) {
        _ballScoreInfo.TouchedSides = true;
        // Read again, as the vertical part may have been zeroed above. The rim takes half of the
        // sideways speed and leaves the rest.
        v = _rigidbody->velocity();
        _rigidbody->setVelocity({v.x * 0.5f, v.y});
        if (_sound && _ballSounds.TouchedRim)
            _sound->play(_ballSounds.TouchedRim, Content::levels::Rim);
    } else if (c.gameObject->compareTag(FrameTag)) {
        _ballScoreInfo.TouchedFrame = true;
        v = _rigidbody->velocity();
        _rigidbody->setVelocity({v.x * 0.5f, v.y});
    }
}

void BallBehaviour::onTriggerEnter2D(engine::Collider2D& other) {
    const float vy = _rigidbody ? _rigidbody->velocity().y : 0.0f;
    if (other.gameObject().compareTag(ScoreLineTag)) {
        // Entering the line while rising does not count; the exit below needs this mark.
        if (vy < 0) _enteredScoreLine = true;
    } else if (other.gameObject().compareTag(StarTag)) {
        if (!other.enabled()) return;
        // Switched off before the session is told, so the same star cannot be counted twice.
        other.setEnabled(false);
        if (HoopySession* s = getParent()) s->NotifyStarCollected();
    }
}

void BallBehaviour::onTriggerExit2D(engine::Collider2D& other) {
    if (!other.gameObject().compareTag(ScoreLineTag)) return;
    const float vy = _rigidbody ? _rigidbody->velocity().y : 0.0f;
    if (!_enteredScoreLine || vy >= 0) return;
    _enteredScoreLine = false;
    // The peak must stand more than 5 units above the line: with the line at 2, a peak of 7.5 is a
    // high shot and one of 6.5 is not.
    if (_highestScorePoint - other.transform().position().y > 5.0f) _ballScoreInfo.Highshot = true;
}

void BallBehaviour::onRevive() {
    ResetPosition();
    // Undoes the fade of onLose(), which hides the ball only in this challenge.
    if (spikesChallenge() && _renderer) engine::tween::fade(*_renderer, 1.0f, 0.5f);
}

void BallBehaviour::onTimeout() {
    stopEffect(_smoke);
    stopEffect(_fire);
}

// Other challenges keep the ball in view, so only the spikes one fades and bursts it. The burst's
// colour is set before play() so that its first particles already have it.
void BallBehaviour::onLose() {
    if (!spikesChallenge()) return;
    if (_renderer) engine::tween::fade(*_renderer, 0.0f, 0.7f);
    if (_explosion) {
        if (_virtual) _explosion->setStartColor(_virtual->fireColor());
        _explosion->play();
    }
    stopEffect(_smoke);
    stopEffect(_fire);
}

}  // namespace Hoopy
