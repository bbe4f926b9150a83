#include "game/autoplay/autoplay.h"

#include "engine/core/random.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/app.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenge_rules.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/content/geometry.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/play/tap_capture.h"
#include "game/progression/hoopy_game.h"
#include "game/scene/play_tuning.h"

#include "game/autoplay/detail/autoplay_view.h"

namespace Hoopy::Autoplay {

Autoplayer::Autoplayer(engine::World& world) : _world(world), _rng(1) {
    _path.resize(kHorizon + 1);
}
Autoplayer::~Autoplayer() {
    if (auto* s = dynamic_cast<HoopySession*>(_watched.get())) {
        s->onScore.remove(this, 0);
        s->onFinish.remove(this, 0);
    }
}

void Autoplayer::configure(const Settings& settings) {
    _settings = settings;
    _rng.seed(settings.seed);
    // A new configuration starts from a clean slate: no plan, no wait, no shot in the air.
    _planned = false;
    _waitUntil = -1;
    _videoRequested = false;
    _shotFlyingUntil = -1;
    _planCooldown = 0;
}

Autoplayer& install(engine::World& world, const Settings& settings) {
    Autoplayer& a = world.system<Autoplayer>();
    a.configure(settings);
    return a;
}

bool Autoplayer::look(View& v) {
    Brindle::Core::App* app = Brindle::Core::App::AppInstance();
    if (!app || !app->alive()) return false;
    engine::GameObject* root = app->gameObject().find("HoopyGame");
    v.game = root ? root->getComponent<HoopyGame>() : nullptr;
    if (!v.game || !root->activeInHierarchy()) return false;
    v.session = v.game->Session();
    if (!v.session) return false;
    watchSession(v.session);
    v.now = _world.time().time;
    v.dt = static_cast<float>(_world.time().fixedDeltaTime);
    v.timeScale = _world.timeScale();
    if (auto* physics = _world.findSystem<engine::PhysicsSystem>()) v.gravity = physics->gravity();
    if (engine::Camera* cam = engine::Camera::main()) {
        // Centred on the court: a shaking camera does not move the edges the play measured.
        const engine::Rect r = cam->worldViewRect();
        v.L = -r.w * 0.5f;
        v.R = r.w * 0.5f;
    }
    v.ball = v.session->ball();
    if (v.ball && v.ball->body()) {
        auto* rb = v.ball->body();
        v.gravity = v.gravity * rb->gravityScale();
        v.dir = v.ball->direction();
        v.wrapMargin = v.ball->wrapMargin();
        v.xForce = v.ball->_mechanics.xForce();
        v.yForce = v.ball->_mechanics.yForce();
        v.xClamp = v.ball->_xVelocityClamp;
        v.yClamp = v.ball->_yVelocityClamp;
        v.started = v.ball->started();
        v.ballNow = {v.ball->transform().position().xy(), rb->velocity()};
    }
    if (Baskets* baskets = v.session->getChild<Baskets>()) {
        v.basket = baskets->activeBasket();
        if (v.basket) {
            const float offset =
                v.session->Config()->get<float>(HoopyConfig::BasketMinX, v.basket->_xOffset);
            const bool left = v.basket->isLeftBasket();
            // Where the basket is heading: the entry slides it there within 0.7 s.
            v.origin = {left ? v.L - offset : v.R + offset, v.basket->transform().position().y};
            if (v.basket->isMoving() || v.basket->isHiding())
                v.origin.x = v.basket->transform().position().x;
            v.side = left ? 1.0f : -1.0f;
        }
    }
    lookAtChallenge(v);
    return true;
}

void Autoplayer::lookAtChallenge(View& v) {
    v.challenge = v.session->Config()->get<Virtuals::Challenge*>(HoopyConfig::Challenge, nullptr);
    if (!v.challenge) return;
    v.perfectOnly = dynamic_cast<const Virtuals::PerfectShotsChallenge*>(v.challenge) ||
                    dynamic_cast<const Virtuals::TimedPerfectsChallenge*>(v.challenge);
    v.fromBehind = dynamic_cast<const Virtuals::FromBehindChallenge*>(v.challenge) != nullptr;
    HoopyChallenge* runner = v.session->hoopyChallenge();
    engine::GameObject* rules = runner ? runner->Challenge() : nullptr;
    if (!rules) return;
    v.hangingBall = rules->getComponent<Challenges::HangingBall>();
    if (rules->getComponent<Challenges::Spikes>()) {
        // Keep a ball's radius and a little more away from every strip.
        constexpr float kMargin = kBallRadius + 0.12f;
        const Vec2 at = rules->transform().position().xy();
        std::vector<engine::BoxCollider2D*> boxes;
        rules->getComponents(boxes);
        for (auto* b : boxes) {
            const Vec2 c = at + b->offset(), h = b->size() * 0.5f;
            v.obstacles.push_back({c.x - h.x - kMargin, c.x + h.x + kMargin, c.y - h.y - kMargin,
                                   c.y + h.y + kMargin});
        }
    }
}

void Autoplayer::watchSession(HoopySession* s) {
    if (_watched.get() == s) return;
    if (auto* old = dynamic_cast<HoopySession*>(_watched.get())) {
        old->onScore.remove(this, 0);
        old->onFinish.remove(this, 0);
    }
    _watched.reset(s);
    s->onScore.add(this, 0, [this](const ScoreInfo& info) {
        _record.bestCombo = std::max(_record.bestCombo, info.combo);
        if (info.combo >= 2) ++_record.fireScores;
        ++_record.baskets;
        _record.jumps += info.ball.JumpCount;
        if (info.ball.TouchedFrame)
            ++_record.frameShots;
        else if (info.ball.TouchedSides)
            ++_record.rimShots;
        else
            ++_record.cleanShots;
        if (info.ball.Highshot) ++_record.highShots;
        if (info.beatTimeout) ++_record.buzzKillers;
        _planned = false;  // the ball turned: a new plan from the next frame on
        _shotFlyingUntil = -1;
        _aimHigh = engine::draw::unit(_rng) < _settings.highShotChance;
        _aimHighSince = _world.time().time;
    });
    s->onFinish.add(this, 0, [this](const Brindle::Core::MapRef& instance) {
        ++_record.gamesFinished;
        _record.finishedScores.push_back(instance->get<int>(HoopyInstance::Score, 0));
    });
}

void Autoplayer::stage(engine::Stage s) {
    if (s != engine::Stage::Input || !enabled) return;
    if (_pointerDown) {
        // The finger lifts a frame after it touched.
        _world.system<engine::InputSystem>().pushPointer(
            {engine::PointerEvent::Type::Up, 7, _pointerAt});
        _pointerDown = false;
        return;
    }
    if (answerRatingPrompt()) return;
    View v;
    if (!look(v)) return;
    play(v);
}

void Autoplayer::play(View& v) {
    HoopySession* s = v.session;
    const Brindle::Core::MapRef inst = s->Instance();
    const double real = _world.time().unscaledTime;
    if (!s->started()) {
        _planned = false;
        if (_wasStarted) _wasStarted = false;
        if (_waitUntil < 0) _waitUntil = real + _settings.startDelay;
        if (real < _waitUntil) return;
        _waitUntil = -1;
        ++_record.gamesStarted;
        _gameStartedAt = v.now;
        _givenUp = false;
        tap(v);
        return;
    }
    _wasStarted = true;
    if (_settings.maxGameSeconds > 0 && v.now - _gameStartedAt > _settings.maxGameSeconds &&
        !_givenUp) {
        ++_record.gamesCut;
        _givenUp = true;
    }
    if (inst->has(HoopyInstance::Lost)) {
        _planned = false;
        onLost(v);
        return;
    }
    // A game given up: no more taps, it runs out by itself. After a revive, though, the countdown
    // waits for the next basket, and the ball for its tap: until both run again the bot plays
    // on, or the game would never end.
    // Nor does it tap during a grace: a buzz killer would start the countdown again, and a game
    // given up would swing between countdown and grace (at time scale 0.6) for good.
    const bool countdownRuns = s->timer() && s->timer()->running();
    if (_givenUp && (countdownRuns || inst->has(HoopyInstance::TimedOut))) {
        _planned = false;
        return;
    }
    _videoRequested = false;
    if (inst->get<bool>(HoopyInstance::ChallengeSuccess, false)) {
        onResult(v);
        return;
    }
    if (inst->has(HoopyInstance::Paused)) return;
    if (v.hangingBall) {
        playHanging(v);
        return;
    }
    if (!v.ball || !v.basket) return;
    if (v.ball->frozen()) {
        // Revived: the ball waits for the tap that sets it off again.
        _planned = false;
        if (_waitUntil < 0) _waitUntil = real + _settings.startDelay;
        if (real < _waitUntil) return;
        _waitUntil = -1;
        tap(v);
        return;
    }
    _waitUntil = -1;

    if (_shotFlyingUntil > v.now) {
        // A shot that met something it did not foresee (a rim, the board) is over.
        const auto k = static_cast<size_t>(std::max(0L, std::lround((v.now - _shotAt) / v.dt)));
        if (k >= _shotPath.size() || Vec2::distance(v.ballNow.p, _shotPath[k].p) > 0.6f)
            _shotFlyingUntil = -1;
    }
    if (_planned) {
        // A collision the plan did not foresee (a rim, the floor) calls for a new plan.
        const int k = static_cast<int>(std::lround((v.now - _planAt) / v.dt));
        if (k >= 0 && k <= kHorizon &&
            Vec2::distance(v.ballNow.v, _path[static_cast<size_t>(k)].v) > 0.6f)
            _planned = false;
    }
    if (_planned) {
        if (v.now + 1e-6 >= _tapAt) {
            _planned = false;
            if (_planIsShot) {
                ++_record.shotsTaken;
                _shotFlyingUntil = v.now + (_planShotSteps + 6) * v.dt;
                _shotAt = v.now;
                _shotPath.clear();
                Body b{v.ballNow.p, {v.xForce * v.dir, v.yForce}};
                for (int i = 0; i < kShotSteps; ++i) {
                    _shotPath.push_back(b);
                    b = step(b, v.dt, v);
                    if ((v.dir > 0 && b.p.x > v.R + v.wrapMargin) ||
                        (v.dir <= 0 && b.p.x < v.L - v.wrapMargin))
                        b.p.x = v.dir > 0 ? v.L - kBallRadius * 2 + 0.25f
                                          : v.R + kBallRadius * 2 - 0.25f;
                }
            }
            tap(v);
            _planCooldown = 1;
        }
        return;
    }
    if (_planCooldown > 0) {
        --_planCooldown;
        return;
    }
    plan(v);
}

void Autoplayer::plan(View& v) {
    // The flight as it goes without a tap, step by step.
    Body* path = _path.data();
    path[0] = v.ballNow;
    for (int k = 1; k <= kHorizon; ++k) path[k] = step(path[k - 1], v.dt, v);

    auto tapped = [&](const Body& b) {
        Body t = b;
        t.v = {v.started ? v.xForce * v.dir : 0.0f, v.yForce};
        return t;
    };
    // A challenge is played straight: no detours for a high shot.
    if (v.challenge) _aimHigh = false;
    // A high shot is tried while the countdown leaves time for the climb.
    if (_aimHigh) {
        Timer* timer = v.session->timer();
        const bool time =
            !timer || !timer->running() || timer->remaining() * timer->interval() > 2.5f;
        if (!time || v.now - _aimHighSince > 5.0) _aimHigh = false;
    }
    const float highApex = v.origin.y + 5.3f;
    // The first run of tap moments that give a clean shot; its best moment.
    int best = -1;
    float bestClear = -1;
    bool inRun = false;
    for (int k = 0; k <= kHorizon; ++k) {
        float clear = 0, apex = -1e9f;
        const bool ok =
            simulateShot(tapped(path[k]), v, clear, &apex) && (!_aimHigh || apex > highApex);
        if (ok) {
            inRun = true;
            if (clear > bestClear) {
                bestClear = clear;
                best = k;
            }
        } else if (inRun) {
            break;
        }
    }
    _planIsShot = best >= 0;
    if (_planIsShot) {
        float clear = 0;
        _planShotSteps = kShotSteps;
        simulateShot(tapped(path[best]), v, clear, nullptr, &_planShotSteps);
    }
    if (best < 0 && v.now < _shotFlyingUntil && !v.ball->frozen()) {
        // The shot on its way needs no help.
        _planCooldown = 3;
        return;
    }
    if (best < 0) {
        // No shot yet: keep the ball up and moving towards the basket, tapping as it falls to
        // a comfortable height.
        // Going high: keep climbing until a tap would carry the ball past five above the rim.
        float floorY = kFloorTopY;
        for (const Obstacle& o : v.obstacles)
            if (o.y0 < kFloorTopY + 0.5f) floorY = std::max(floorY, o.y1 - kBallRadius);
        float keepY =
            _aimHigh ? v.origin.y + 3.2f : std::max(v.origin.y - 0.8f, floorY + kBallRadius + 0.6f);
        if (v.fromBehind) keepY = v.origin.y + kFromBehindClimb;
        // A perfect-shots game is lost by a basket off the board, also one that falls in
        // between shots: keep-up taps stay off the board, and come before the ball would hit it.
        int limit = kHorizon;
        if (v.perfectOnly && v.basket)
            for (int k = 0; k <= kHorizon; ++k)
                if (nearBoard(path[k].p, v)) {
                    limit = std::max(0, k - 1);
                    break;
                }
        int fallback = -1;
        for (int k = 0; k <= limit; ++k) {
            if (v.perfectOnly && touchesBoard(tapped(path[k]), v)) continue;
            fallback = k;
            const bool falling = path[k].v.y <= 0;
            const bool resting =
                std::fabs(path[k].v.y) < 0.05f && path[k].p.y < kFloorTopY + kBallRadius + 0.3f;
            if ((falling && path[k].p.y < keepY) || resting || !v.started) {
                best = k;
                break;
            }
        }
        if (best < 0 && limit < kHorizon) best = fallback >= 0 ? fallback : 0;
        if (best < 0) {
            _planCooldown = 6;  // still rising high: look again shortly
            return;
        }
    }
    engine::draw::Normal noise{0.0, _settings.skillMs / 1000.0};
    const double err = _settings.skillMs > 0 ? noise(_rng) : 0.0;
    // The noise is the finger's, in real time; at a slowed clock it is less game time.
    _tapAt = v.now + best * v.dt + err * v.timeScale;
    _planned = true;
    _planAt = v.now;
}

void Autoplayer::tap(View& v) {
    ++_record.taps;
    // Through the UI like a finger: at a point over the play area's tap capture when there is
    // one, else straight to the session.
    TapCapture* capture = v.session->input();
    auto& ui = engine::ui::UiSystem::of(_world);
    const Vec2 size = _world.screenSize();
    const Vec2 candidates[] = {
        {0.5f, 0.32f}, {0.5f, 0.5f}, {0.3f, 0.25f}, {0.7f, 0.25f}, {0.5f, 0.15f}};
    if (capture) {
        for (Vec2 c : candidates) {
            const Vec2 at{size.x * c.x, size.y * c.y};
            engine::ui::RectTransform* hit = ui.events().raycast(at);
            if (hit && hit->gameObject().getComponent<TapCapture>() == capture) {
                _world.system<engine::InputSystem>().pushPointer(
                    {engine::PointerEvent::Type::Down, 7, at});
                _pointerDown = true;
                _pointerAt = at;
                return;
            }
        }
    }
    // Nothing reaches the play area yet (a menu still fading out): the touch lands on it anyway,
    // as it would a moment later.
    if (capture)
        capture->onTap.invoke();
    else
        v.session->OnTapInput();
}

}  // namespace Hoopy::Autoplay
