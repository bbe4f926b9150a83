#include "game/autoplay/autoplay.h"

#include "engine/core/random.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenge_rules.h"
#include "game/challenges/challenges_ui.h"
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
#include "game/screens/revive_ui.h"
#include "game/screens/sbutton.h"
#include "game/screens/session_post_ui.h"
#include "platform/dialogs/rating_dialog.h"

namespace Hoopy::Autoplay {

using engine::Vec2;
namespace G = Geometry;

namespace {

constexpr int kHorizon = 120;    // physics steps a plan looks ahead (2 s)
constexpr int kShotSteps = 200;  // longest flight a shot is followed for
constexpr float kBallRadius = 0.5f * G::kBallDiameter;
constexpr float kTipRadius = Tuning::kRimTipRadius;
constexpr float kMinClearance = 0.02f;
constexpr float kPerfectBoardClearance = 0.25f;
/// A bank from behind lands on the far rim this far on the hoop's side of its tip.
constexpr float kBankInset = 0.28f;
/// Shots from behind wrap round and come in over the board: the ball climbs this far above the
/// rim first, to drop in steeply enough.
constexpr float kFromBehindClimb = 3.4f;
constexpr float kFloorTopY = Tuning::kFloorTopY;

float distanceToRect(Vec2 p, float x0, float x1, float y0, float y1) {
    const float dx = std::max({x0 - p.x, 0.0f, p.x - x1});
    const float dy = std::max({y0 - p.y, 0.0f, p.y - y1});
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

/// What the player sees in one frame.
struct Autoplayer::View {
    HoopyGame* game = nullptr;
    HoopySession* session = nullptr;
    BallBehaviour* ball = nullptr;
    Basket* basket = nullptr;
    double now = 0;
    float dt = 1.0f / 60.0f;
    float timeScale = 1;
    Vec2 gravity{0, -9.81f};
    float L = -4.5f, R = 4.5f;
    float dir = 1;
    float wrapMargin = 0;
    float xForce = 0, yForce = 0, xClamp = 100, yClamp = 100;
    bool started = false;
    // The basket in play, where it stands (or is going to stand).
    Vec2 origin;
    float side = 1;  // +1: the basket's opening lies towards +x of its origin (the left basket)
    Body ballNow;
    // The running challenge and what it asks.
    const Virtuals::Challenge* challenge = nullptr;
    bool perfectOnly = false;  // every basket must be clean (a frame shot loses or does not count)
    bool fromBehind = false;   // the ball heads away from the basket: every shot wraps round
    Challenges::HangingBall* hangingBall = nullptr;
    std::vector<Obstacle> obstacles;  // the spikes, grown by the ball's radius and a margin
};

namespace {

/// Whether the ball at `p` touches (or nearly) the board of the basket in play.
bool nearBoard(Vec2 p, const Autoplayer::ViewRef& v) {
    const float bx0 = std::min(v.origin.x, v.origin.x - v.side * G::kBoardWidth);
    const float bx1 = std::max(v.origin.x, v.origin.x - v.side * G::kBoardWidth);
    return distanceToRect(p, bx0, bx1, v.origin.y + G::kBoardBottom, v.origin.y + G::kBoardTop) <
           kBallRadius + 0.08f;
}

}  // namespace

bool Autoplayer::touchesBoard(Body b, const View& v) const {
    for (int i = 0; i < 90; ++i) {
        b = step(b, v.dt, v);
        if (nearBoard(b.p, v)) return true;
        if (b.p.y < kFloorTopY + kBallRadius) return false;
    }
    return false;
}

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

Autoplayer::Body Autoplayer::step(Body b, float dt, const View& v) const {
    // As the physics integrates (velocity first), then the ball's own per-frame clamp.
    b.v += v.gravity * dt;
    b.p += b.v * dt;
    b.v.x = std::clamp(b.v.x, -v.xClamp, v.xClamp);
    b.v.y = std::clamp(b.v.y, -v.yClamp, v.yClamp);
    return b;
}

bool Autoplayer::simulateShot(Body b, const View& v, float& clearance, float* apex,
                              int* steps) const {
    if (!v.basket) return false;
    const float y0 = v.origin.y;
    // The basket's parts in world space (the right basket is the left one mirrored).
    const Vec2 nearTip{v.origin.x + v.side * (G::kRimStart + kTipRadius), y0};
    const Vec2 farTip{v.origin.x + v.side * (G::kRimEnd - kTipRadius), y0};
    const float bx0 = std::min(v.origin.x, v.origin.x - v.side * G::kBoardWidth);
    const float bx1 = std::max(v.origin.x, v.origin.x - v.side * G::kBoardWidth);
    const float by0 = y0 + G::kBoardBottom, by1 = y0 + G::kBoardTop;
    const float needTip = kBallRadius + kTipRadius;
    clearance = 1e9f;
    float top = b.p.y;
    bool crossed = false;
    int wraps = 0;
    for (int i = 0; i < kShotSteps; ++i) {
        Body n = step(b, v.dt, v);
        // The wrap at the edge the ball heads to: it comes back in on the other side.
        bool wrapped = false;
        if ((v.dir > 0 && n.p.x > v.R + v.wrapMargin) ||
            (v.dir <= 0 && n.p.x < v.L - v.wrapMargin)) {
            if (++wraps > 1) return false;
            n.p.x = v.dir > 0 ? v.L - kBallRadius * 2 + 0.25f : v.R + kBallRadius * 2 - 0.25f;
            top = n.p.y;
            wrapped = true;
            // Gone round before it dropped through: no basket.
            if (crossed) return false;
        }
        top = std::max(top, n.p.y);
        if (n.p.y < kFloorTopY + kBallRadius) return false;
        for (const Obstacle& o : v.obstacles)
            if (n.p.x > o.x0 && n.p.x < o.x1 && n.p.y > o.y0 && n.p.y < o.y1) return false;
        // From behind no clean shot exists (the board stands in the way and the ball cannot
        // drop steeply enough): the ball clears the board and lands on the far rim from above,
        // on the hoop's side, which throws it back over the hoop to drop in.
        if (v.fromBehind && wraps == 1 && Vec2::distance(n.p, farTip) < needTip + kMinClearance &&
            n.p.y > y0 + 0.2f && (farTip.x - n.p.x) * v.side > kBankInset) {
            if (steps) *steps = i + 1;
            return true;
        }
        clearance = std::min(clearance, Vec2::distance(n.p, nearTip) - needTip);
        clearance = std::min(clearance, Vec2::distance(n.p, farTip) - needTip);
        const float board = distanceToRect(n.p, bx0, bx1, by0, by1) - kBallRadius;
        clearance = std::min(clearance, board);
        if (clearance < kMinClearance) return false;
        // A shot that must be perfect keeps well clear of the board.
        if (v.perfectOnly && board < kPerfectBoardClearance) return false;
        // The step of a wrap jumps across the screen: it passes through no hoop.
        if (!crossed && !wrapped && b.p.y >= y0 && n.p.y < y0 && n.v.y < 0) {
            const float t = (b.p.y - y0) / (b.p.y - n.p.y);
            const float x = b.p.x + (n.p.x - b.p.x) * t;
            const float lo = std::min(nearTip.x, farTip.x), hi = std::max(nearTip.x, farTip.x);
            if (x <= lo || x >= hi) return false;
            crossed = true;
            if (apex) *apex = top;
        }
        // Once well inside the net, the shot is in.
        if (crossed && n.p.y < y0 - 0.8f) {
            if (steps) *steps = i + 1;
            return true;
        }
        if (!crossed && n.v.y < 0 && n.p.y < y0 - 0.2f) return false;
        b = n;
    }
    return false;
}

bool Autoplayer::cleanShot(const Body& start, float& clearance) const {
    View v;
    if (!const_cast<Autoplayer*>(this)->look(v)) return false;
    return simulateShot(start, v, clearance);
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

bool Autoplayer::answerRatingPrompt() {
    const platform::RatingDialog* dialog =
        Brindle::Services::PlatformServices::of(_world).ratingDialog();
    return dialog && press(dialog->answerButton(platform::RatingAnswer::Later));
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

bool Autoplayer::press(engine::ui::Button* button) {
    if (!button || !button->isInteractable()) return false;
    engine::ui::RectTransform* rect = button->rectTransform();
    engine::ui::Canvas* canvas = rect ? rect->canvas() : nullptr;
    if (!canvas) return false;
    const Vec2 at = canvas->canvasToScreen(rect->canvasRect().center());
    // Only where a finger would reach it: the button itself is the top-most thing there.
    engine::ui::RectTransform* hit = engine::ui::UiSystem::of(_world).events().raycast(at);
    if (!hit || (&hit->gameObject() != &button->gameObject() &&
                 !hit->gameObject().isChildOf(button->gameObject())))
        return false;
    _world.system<engine::InputSystem>().pushPointer({engine::PointerEvent::Type::Down, 7, at});
    _pointerDown = true;
    _pointerAt = at;
    return true;
}

void Autoplayer::onLost(View& v) {
    const double real = _world.time().unscaledTime;
    if (_waitUntil < 0) _waitUntil = real + _settings.resultDelay;
    if (real < _waitUntil) return;
    HoopySession* s = v.session;
    SessionUI* hud = s->_sessionUi.get();
    if (!hud) {
        // No screens (a bare play scene): what the revive and result screens would do.
        _waitUntil = -1;
        const Brindle::Core::MapRef inst = s->Instance();
        if (_settings.takeRevive && !_givenUp && inst->get<int>(HoopyInstance::Revives, 0) == 0) {
            inst->put(HoopyInstance::Revives, 1);
            ++_record.revivesTaken;
            s->NotifyRevive();
        } else if (_settings.retry) {
            s->finish();
        }
        return;
    }
    auto shown = [](const engine::Weak<engine::ui::CanvasGroup>& g) {
        return g && g->gameObject().activeInHierarchy() && g->effectiveAlpha() > 0.9f;
    };
    if (shown(hud->_reviveUIGroup)) {
        auto* revive = hud->_reviveUIGroup->gameObject().getComponent<ReviveUI>();
        if (!revive) return;
        if (_videoRequested) {
            // The video plays; a video that never pays out is given up after a while.
            if (real - _videoRequestedAt > 20.0) press(revive->_skipButton.get());
            return;
        }
        if (_settings.takeRevive && !_givenUp) {
            for (auto* b : {revive->_videoButton1.get(), revive->_videoButton3.get(),
                            revive->_videoButton4.get()}) {
                if (b && b->gameObject().activeInHierarchy() && press(b)) {
                    _videoRequested = true;
                    _videoRequestedAt = real;
                    ++_record.revivesTaken;
                    return;
                }
            }
        }
        press(revive->_skipButton.get());
        return;
    }
    onResult(v);
}

void Autoplayer::onResult(View& v) {
    if (!_settings.retry) return;
    SessionUI* hud = v.session->_sessionUi.get();
    const double real = _world.time().unscaledTime;
    if (_waitUntil < 0) _waitUntil = real + _settings.resultDelay;
    if (real < _waitUntil) return;
    if (!hud || !hud->_postSessionUIGroup ||
        !hud->_postSessionUIGroup->gameObject().activeInHierarchy())
        return;
    if (hud->_postSessionUIGroup->effectiveAlpha() < 0.9f) return;
    if (auto* post = hud->_postSessionUIGroup->gameObject().getComponentInChildren<SessionPostUI>())
        if (post->gameObject().activeInHierarchy() && press(post->_retryButton.get())) {
            _waitUntil = -1;
            return;
        }
    if (v.challenge) {
        onChallengeResult(v);
        return;
    }
    v.session->finish();
    _waitUntil = -1;
}

void Autoplayer::onChallengeResult(View& v) {
    // After a loss the challenge again; after a win back home.
    SessionUI* hud = v.session->_sessionUi.get();
    auto* post =
        hud ? hud->_postSessionUIGroup->gameObject().getComponentInChildren<PostChallengeUI>()
            : nullptr;
    if (post && post->gameObject().activeInHierarchy()) {
        for (engine::ui::Button* b : {post->_restartButton.get(), post->_okButton.get()})
            if (b && b->gameObject().activeInHierarchy() && press(b)) {
                _waitUntil = -1;
                return;
            }
    }
    // No panel to press: the session ends, as the panel would end it.
    const Virtuals::Challenge* c = v.challenge;
    const bool lost = v.session->Instance()->has(HoopyInstance::Lost);
    v.session->finish();
    if (lost && c && v.game) v.game->startChallenge(c->id());
    _waitUntil = -1;
}

}  // namespace Hoopy::Autoplay

namespace Hoopy::Autoplay {

bool Autoplayer::simulateHanging(Body b, const View& v, int pushAt, Body push,
                                 float& clearance) const {
    if (!v.basket) return false;
    const float y0 = v.origin.y;
    const Vec2 nearTip{v.origin.x + v.side * (G::kRimStart + kTipRadius), y0};
    const Vec2 farTip{v.origin.x + v.side * (G::kRimEnd - kTipRadius), y0};
    const float bx0 = std::min(v.origin.x, v.origin.x - v.side * G::kBoardWidth);
    const float bx1 = std::max(v.origin.x, v.origin.x - v.side * G::kBoardWidth);
    const float by0 = y0 + G::kBoardBottom, by1 = y0 + G::kBoardTop;
    const float needTip = kBallRadius + kTipRadius;
    clearance = 1e9f;
    for (int i = 0; i < kShotSteps; ++i) {
        if (i == pushAt) b.v += push.v;
        Body n = b;
        n.v += v.gravity * v.dt;
        n.p += n.v * v.dt;
        if (n.p.y < kFloorTopY + kBallRadius || n.p.x > v.R + kBallRadius ||
            n.p.x < v.L - kBallRadius)
            return false;
        clearance = std::min(clearance, Vec2::distance(n.p, nearTip) - needTip);
        clearance = std::min(clearance, Vec2::distance(n.p, farTip) - needTip);
        clearance = std::min(clearance, distanceToRect(n.p, bx0, bx1, by0, by1) - kBallRadius);
        if (clearance < kMinClearance) return false;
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
    if (auto* physics = _world.findSystem<engine::PhysicsSystem>())
        w.gravity = physics->gravity() * rb->gravityScale();
    Body push;
    push.v = Vec2{1, 1} * (Challenges::HangingBall::PushForce * v.dt / std::max(rb->mass(), 1e-3f));
    engine::draw::Normal noise{0.0, _settings.skillMs / 1000.0};
    auto jitter = [&] { return _settings.skillMs > 0 ? noise(_rng) * v.timeScale : 0.0; };

    if (_planned) {
        if (v.now + 1e-6 >= _tapAt) {
            _planned = false;
            if (hb->isHanging()) _releasedAt = v.now;
            tap(v);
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
    _planCooldown = 4;
    const Vec2 pivot = hang->transform().position().xy();
    const Vec2 offset = ball->transform().position().xy() - pivot;
    float clear = 0;
    if (hb->isHanging()) {
        // Follow the swing ahead, frame by frame, as the rule turns it.
        float z = std::fmod(hang->transform().localEulerAngles().z, 360.0f);
        if (z < 0) z += 360.0f;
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
        _planCooldown = 30;
        return;
    }
    if (simulateHanging(now, w, -1, push, clear)) return;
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
