/*
 * Plays the hanging-ball challenge by looking ahead: it tries out release moments and pushes in a
 * simulated flight, keeps the chosen tap as a game time and taps when that time comes. playHanging
 * runs from play() and simulateHanging judges its candidates. The plan lives in _planned, _tapAt
 * and _planCooldown, shared with the ordinary play, while _pushAfter carries a second push over to
 * the tap that follows the release.
 */
#include "game/autoplay/autoplay.h"

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody_2d.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenge_rules.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"

#include "game/autoplay/detail/autoplay_view.h"

namespace Hoopy::Autoplay {

// Steps the flight forward and answers true only if the ball falls through rim height between the
// two tips. A pushAt of -1 matches no step, so the ball flies unpushed. On success clearance holds
// the tightest gap up to the crossing; without a basket it is left unset.
bool Autoplayer::simulateHanging(Body b, const View& v, int pushAt, Body push,
                                 float& clearance) const {
    if (!v.basket) return false;
    const float y0 = v.origin.y;
    const BasketShape basket(v);
    const Vec2 nearTip = basket.nearTip, farTip = basket.farTip;
    clearance = 1e9f;
    for (int i = 0; i < kShotSteps; ++i) {
        if (i == pushAt) b.v += push.v;
        Body n = b;
        n.v += v.gravity * v.dt;
        n.p += n.v * v.dt;
        // No wrapping here, unlike in the ordinary play: a ball past either side by its radius
        // counts as missed.
        if (n.p.y < kFloorTopY + kBallRadius || n.p.x > v.R + kBallRadius ||
            n.p.x < v.L - kBallRadius)
            return false;
        clearance = std::min(clearance, basket.tipClearance(n.p));
        clearance = std::min(clearance, basket.toBoard(n.p) - kBallRadius);
        if (clearance < kMinClearance) return false;
        // Finds x where the step crosses rim height: from 0.1 above to 0.3 below, t is 0.25. The
        // condition guarantees a positive divisor.
        if (b.p.y >= y0 && n.p.y < y0 && n.v.y < 0) {
            const float t = (b.p.y - y0) / (b.p.y - n.p.y);
            const float x = b.p.x + (n.p.x - b.p.x) * t;
            const float lo = std::min(nearTip.x, farTip.x), hi = std::max(nearTip.x, farTip.x);
            return x > lo && x < hi;
        }
        b = n;
    }
    return false;
}

void Autoplayer::playHanging(View& v) {
    Challenges::HangingBall* hb = v.hangingBall;
    Challenges::HangingBallBall* ball = hb->ball();
    engine::GameObject* hang = hb->hang();
    if (!ball || !ball->body() || !hang || !v.basket || !v.challenge) return;
    auto* kind = dynamic_cast<const Virtuals::HangingBallChallenge*>(v.challenge);
    if (!kind) return;
    engine::Rigidbody2D* rb = ball->body();
    // The flight as physics runs it: this body's own gravity, a push of one step's force.
    View w = v;
    // Starts again from the world's gravity, because v.gravity may already be scaled by another
    // ball's body.
    if (auto* physics = _world.findSystem<engine::PhysicsSystem>())
        w.gravity = physics->gravity() * rb->gravityScale();
    Body push;
    push.v = Vec2{1, 1} * (Challenges::HangingBall::PushForce * v.dt / std::max(rb->mass(), 1e-3f));
    engine::draw::Normal noise{0.0, _settings.skillMs / 1000.0};
    // Turns the finger's real-time noise into game time: a 40 ms spread at time scale 0.6 becomes
    // 24 ms.
    auto jitter = [&] { return _settings.skillMs > 0 ? noise(_rng) * v.timeScale : 0.0; };

    if (_planned) {
        if (v.now + 1e-6 >= _tapAt) {
            _planned = false;
            if (hb->isHanging()) _releasedAt = v.now;
            tap(v);
            // Counting from the actual tap keeps a late or early release from shifting the gap
            // between the two. Clearing _pushAfter ends the chain after this push.
            if (_pushAfter >= 0) {
                // The second push of the same plan, timed from the release.
                _tapAt = v.now + _pushAfter * v.dt + jitter();
                _planned = true;
                _pushAfter = -1;
            }
        }
        return;
    }
    if (_planCooldown > 0) {
        --_planCooldown;
        return;
    }
    // Set before the search, so a search that finds nothing also rests for four calls.
    _planCooldown = 4;
    const Vec2 pivot = hang->transform().position().xy();
    const Vec2 offset = ball->transform().position().xy() - pivot;
    float clear = 0;
    if (hb->isHanging()) {
        // Follow the swing ahead, frame by frame, as the rule turns it.
        float z = std::fmod(hang->transform().localEulerAngles().z, 360.0f);
        if (z < 0) z += 360.0f;
        // The offset was measured at this angle, so candidates are rotated by the difference from
        // it.
        const float z0 = z;
        float target = hb->targetZ();
        const float speed = kind->RotateSpeed();
        int best = -1, bestPush = -1;
        float bestClear = -1;
        for (int k = 0; k <= kHorizon; ++k) {
            const float a = (z - z0) * engine::kPi / 180.0f;
            const Vec2 o{offset.x * std::cos(a) - offset.y * std::sin(a),
                         offset.x * std::sin(a) + offset.y * std::cos(a)};
            Body start{pivot + o, push.v};
            // The plain release comes first and only a strictly larger clearance replaces it, so a
            // tie adds no second push.
            for (int j : {-1, 12, 20, 28, 36}) {
                if (simulateHanging(start, w, j, push, clear) && clear > bestClear) {
                    bestClear = clear;
                    best = k;
                    bestPush = j;
                }
            }
            // The swing's next frame.
            const float zr = z;
            z += (target > 0 ? 1.0f : -1.0f) * v.dt * speed;
            if (z < 0) z += 360.0f;
            if (z >= 360.0f) z -= 360.0f;
            // The turn is judged on the angle before this step, so a changed target acts from the
            // next frame on. The zero check protects the divisor.
            if (zr != 0) {
                const float m = std::fmod(360.0f, zr);
                if (m >= target &&
                    ((target > 0 && zr > target) || (target <= 0 && zr - 360.0f > target)))
                    target = -target;
            }
        }
        if (best < 0) return;
        _tapAt = v.now + best * v.dt + jitter();
        _pushAfter = bestPush;
        _planned = true;
        _planAt = v.now;
        return;
    }
    // In flight: when the ball is off its line, the push that puts it back.
    Body now{ball->transform().position().xy(), rb->velocity()};
    if (now.v.length() < 0.2f) {
        // Come to rest on a rim or a board: a push sets it going again.
        tap(v);
        // Replaces the shorter wait set above, giving the push time to act before the ball is
        // looked at again.
        _planCooldown = 30;
        return;
    }
    if (simulateHanging(now, w, -1, push, clear)) return;
    // Takes the first push that scores, not the clearest as in the release search. At steps of
    // 0.02 s, j = 10 means a tap 0.2 s from now.
    for (int j = 0; j <= 60; j += 2) {
        if (simulateHanging(now, w, j, push, clear)) {
            _tapAt = v.now + j * v.dt + jitter();
            _pushAfter = -1;
            _planned = true;
            _planAt = v.now;
            return;
        }
    }
}

}  // namespace Hoopy::Autoplay
