/*
 * Decides when a running challenge is won or lost. Counters live in the session's instance map:
 * the counting rules compare one with the goal at each score, while the perfect-shots and
 * hanging-ball rules also write their own. The hanging ball is split in two: the ball object
 * reports score-line and floor contacts to its parent, and the parent owns the swing, the taps and
 * the restart after a basket. Its _isHanging flag chooses between swinging the point and watching
 * the ball in flight, and has to change together with the body type.
 */
#include "game/challenges/challenge_rules.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/collision_2d.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"

namespace Hoopy::Challenges {

// ---- The counting kinds -----------------------------------------------------------------------

const std::string& counterKey(Virtuals::ChallengeKind::Counter counter) {
    using Counter = Virtuals::ChallengeKind::Counter;
    // The result is a reference, so each branch returns a string with static lifetime. Baskets
    // leaves the switch and takes the return at the end.
    switch (counter) {
        case Counter::PerfectBaskets:
            return HoopyInstance::PerfectBaskets;
        case Counter::PerfectStreak:
            return PerfectShotsInstance::ConsecutivePerfectShots;
        case Counter::HangingBaskets:
            return HangingBall::HangingBallScore;
        case Counter::Baskets:
            break;
    }
    return HoopyInstance::BasketScored;
}

// A perfect basket has a combo above 0. With a goal of 3, a stored streak of 2 and a combo of 1,
// the streak becomes 3 and wins. An imperfect basket at streak 0 neither counts nor loses, so the
// player may miss perfection until the first perfect one.
void PerfectShots::onScore(const ScoreInfo& info) {
    int streak = instanceInt(PerfectShotsInstance::ConsecutivePerfectShots);
    if (info.combo <= 0 && streak > 0) {
        Lose("That basket touched the board");
        return;
    }
    if (info.combo > 0) ++streak;
    if (streak >= challenge()->target()) Success();
    if (HoopySession* s = session())
        s->Instance()->put(PerfectShotsInstance::ConsecutivePerfectShots, streak);
}

// ---- Spikes -----------------------------------------------------------------------------------

void Spikes::onStart() {
    HoopySession* s = session();
    BallBehaviour* ball =
        s ? s->Instance()->get<BallBehaviour*>(HoopyInstance::Ball, nullptr) : nullptr;
    // Without a session ball or its catalogue item, the spikes keep the colours of their template.
    if (!ball || !ball->ballVirtual()) return;
    const engine::Color tint = ball->ballVirtual()->baseColor();
    engine::GameObject& root = gameObject();
    // Two levels are walked: the children of this object are rows, and the children of a row carry
    // the sprites. Anything nested deeper is not tinted.
    for (size_t i = 0; i < root.childCount(); ++i) {
        engine::GameObject* row = root.child(i);
        for (size_t j = 0; j < row->childCount(); ++j)
            if (auto* sr = row->child(j)->getComponent<engine::SpriteRenderer>())
                sr->setColor(tint);
    }
}

void Spikes::onCollisionEnter2D(const engine::Collision2D& c) {
    if (c.gameObject && c.gameObject->compareTag(Basket::BallTag))
        Lose("The ball touched the spikes");
}

// ---- The hanging ball ---------------------------------------------------------------------------

void HangingBallBall::preInitialize() {
    recordInitialPosition();
    SetBall();
}

void HangingBallBall::recordInitialPosition() {
    _initialPosition = transform().position();
}

// Looks for the ball in three steps: the id in the player's slot, "ball_1" when that is unset or
// empty, and the first ball of the pool when the lookup throws or finds nothing. With an empty
// pool, _ball is null and the picture keeps its sprite.
void HangingBallBall::SetBall() {
    Brindle::Core::App* a = app();
    if (!a) return;
    const std::string id = a->slots().get(Constants::Slots::Ball, std::string("ball_1"));
    try {
        _ball = a->pool().get<Virtuals::Ball>(id.empty() ? std::string("ball_1") : id);
    } catch (const std::exception&) {
        _ball = nullptr;
    }
    if (!_ball) {
        auto balls = a->pool().get<Virtuals::Ball>();
        if (!balls.empty()) _ball = balls.front();
    }
    if (_ball && _picture) _picture->sprite = _ball->sprite();
}

// Speed and spin are cleared along with the move, so nothing of the last flight carries into the
// next one. Kinematic is also what stops keepInPlay from acting on the ball.
void HangingBallBall::Reset() {
    transform().setPosition(_initialPosition);
    if (_body) {
        _body->setVelocity({0, 0});
        _body->setAngularVelocity(0);
        _body->setBodyType(engine::RigidbodyType2D::Kinematic);
    }
}

void HangingBallBall::onTriggerEnter2D(engine::Collider2D& other) {
    if (other.gameObject().compareTag(BallBehaviour::ScoreLineTag))
        if (HangingBall* h = getParent()) h->NotifyScore();
}

void HangingBallBall::onCollisionEnter2D(const engine::Collision2D& c) {
    if (c.gameObject && c.gameObject->compareTag(HangingBall::FloorTag))
        if (HangingBall* h = getParent()) h->NotifyLose();
}

void HangingBall::onStart() {
    engine::GameObject* hang = _hang.get();
    if (!hang) return;
    // Puts the point at the middle of the top edge: a screen of 1080 by 1920 gives the screen
    // point (540, 1920). The depth is kept from the template, as the conversion yields one of its
    // own.
    if (engine::Camera* cam = engine::Camera::main()) {
        const engine::Vec2 size = cam->screenSize();
        engine::Vec3 top = cam->screenToWorldPoint({size.x * 0.5f, size.y, 0});
        top.z = hang->transform().position().z;
        hang->transform().setPosition(top);
    }
    // Kept so that every round after a basket starts from the same angle.
    _initialHangAngle = hang->transform().localEulerAngles();
    // The ball was placed below the point before the point moved: it hangs from its new place.
    if (HangingBallBall* b = _ball.get()) b->recordInitialPosition();
}

void HangingBall::keepInPlay() {
    HangingBallBall* b = _ball.get();
    engine::Rigidbody2D* body = b ? b->body() : nullptr;
    engine::Camera* cam = engine::Camera::main();
    if (!body || !cam || body->bodyType() != engine::RigidbodyType2D::Dynamic) return;
    // Nothing wraps this ball: pushed out past a side by its width, it is turned back into view,
    // as the session's ball is on the side it does not head to.
    const engine::Rect view = cam->worldViewRect();
    const engine::Vec2 p = b->transform().position().xy();
    engine::Vec2 v = body->velocity();
    // A ball at rest (after a revive it lies where it fell) takes its pushes again.
    if (v.length() < 0.3f) _pushesLeft = PushesPerFlight;
    const float reach = BallBehaviour::BackReach;
    // One pass per side: inward is 1 at the left and -1 at the right, so the same signs mean
    // "outside" and "not heading back" for both. Example: with the left line at -4, a ball at -4.5
    // moving at -6 is put on the line and sent back at 3, or at ReturnSpeed if that is greater.
    // Its vertical speed is untouched.
    for (const float inward : {1.0f, -1.0f}) {
        const float line = inward > 0 ? view.x - reach : view.x + view.w + reach;
        if ((p.x - line) * inward < 0 && v.x * inward <= 0) {
            v.x = inward * std::max(std::abs(v.x) * 0.5f, BallBehaviour::ReturnSpeed);
            body->setPosition({line, p.y});
            body->setVelocity(v);
            return;
        }
    }
    // Gone below the floor: that is the floor.
    if (p.y < BallBehaviour::LostBelowY) NotifyLose();
}

void HangingBall::update() {
    if (!_isHanging) keepInPlay();
    engine::GameObject* hang = _hang.get();
    if (!_isHanging || !hang) return;
    // Brings the angle into 0 to 360, so that -10 is handled as 350.
    float z = std::fmod(hang->transform().localEulerAngles().z, 360.0f);
    if (z < 0) z += 360.0f;
    // The sign of _targetZ is the direction of the swing, so negating it is what turns the point
    // round. Scaling by deltaTime keeps the pace independent of the frame rate.
    const float step = (_targetZ > 0 ? 1.0f : -1.0f) *
                       static_cast<float>(world().time().deltaTime) * challenge()->RotateSpeed();
    hang->transform().rotate({0, 0, step});
    // fmod(360, 0) gives no number, so the test for turning is skipped at exactly zero; the step
    // has already been applied.
    if (z == 0) return;
    const float m = std::fmod(360.0f, z);
    if (m >= _targetZ &&
        ((_targetZ > 0 && z > _targetZ) || (_targetZ <= 0 && z - 360.0f > _targetZ)))
        _targetZ = -_targetZ;
}

void HangingBall::OnInput() {
    HoopySession* s = session();
    // The presence of the key is what blocks a tap, whatever value it holds.
    if (s && (s->Instance()->has(HoopyInstance::Lost) || s->Instance()->has(HoopyInstance::Paused)))
        return;
    HangingBallBall* b = _ball.get();
    if (!b || !b->body()) return;
    // With PushesPerFlight at 1, the first tap releases the ball, the second pushes it once more,
    // and a third changes nothing.
    if (_isHanging) {
        _isHanging = false;
        _pushesLeft = PushesPerFlight;
    } else if (_pushesLeft > 0) {
        // One more push in the air, not a push per tap: a steady beat of taps must not steer the
        // ball; the release's timing is the skill.
        --_pushesLeft;
    } else {
        return;
    }
    // The release and the push in the air share these two lines; setting Dynamic again on a flying
    // ball leaves it as it was.
    b->body()->setBodyType(engine::RigidbodyType2D::Dynamic);
    b->body()->addForce({PushForce, PushForce});
}

void HangingBall::NotifyScore() {
    HoopySession* s = session();
    if (!s) return;
    const int score = s->Instance()->get<int>(HangingBallScore, 0) + 1;
    s->Instance()->put(HangingBallScore, score);
    // The count is stored before this test, so the winning basket is already in the session when
    // Success runs. With a goal of 10, the tenth basket returns here, and the ball is not hung up
    // again.
    if (score >= challenge()->target()) {
        Success();
        return;
    }
    // The angle goes back before the ball does: Reset sets a world position, which turning the
    // point afterwards could shift if the ball is attached to it.
    if (engine::GameObject* hang = _hang.get())
        hang->transform().setLocalEulerAngles(_initialHangAngle);
    if (HangingBallBall* b = _ball.get()) b->Reset();
    // _targetZ is not reset, so the swing goes on in the direction it had at the release.
    _isHanging = true;
    // The next basket is the other one, at a new height: one release timing does not score
    // them all.
    if (Baskets* baskets = s->getChild<Baskets>()) baskets->swap(0);
}

void HangingBall::NotifyLose() {
    Lose("The ball hit the floor");
}

}  // namespace Hoopy::Challenges
