/*
 * Takes a snapshot of the running game and turns such a snapshot into one line of JSON. The reader
 * goes from the live application to the HoopyGame object and its session, then gathers the
 * session's values, the ball, the countdown, the camera's view, the stored numbers and what the
 * screens show. It fills a local PlayState and hands it over only when complete. The JSON writer
 * works from the snapshot alone and carries just part of it: the countdown, the marker and the
 * star counter's number are for callers that read the struct.
 */
#include "game/scene/play_state.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/game/session.h"
#include "framework/storage/storage.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenge_rules.h"
#include "game/play/ball_behaviour.h"
#include "game/play/ball_manager.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/progression/stars_rewarder.h"
#include "game/screens/hoopy_screen.h"

namespace Hoopy {
namespace {

// A null root or a path that finds nothing counts as not shown, so the result of a find can be
// passed in unchecked.
bool shown(engine::GameObject* screens, const char* path) {
    engine::GameObject* o = screens ? screens->find(path) : nullptr;
    return o && o->activeInHierarchy();
}

// The first match wins, so the order matters. The session layer stays shown beneath its panels,
// which is why they are tested before the "play" fallback, and a challenge result goes before a
// plain one. A session that has not started skips that whole branch, whatever its layer shows.
std::string screenOf(engine::GameObject* screens, bool sessionStarted) {
    if (sessionStarted && shown(screens, "Session/SessionLayer")) {
        if (shown(screens, "Session/SessionLayer/PostSession/ChallengeResult"))
            return "challenge_result";
        if (shown(screens, "Session/SessionLayer/PostSession/Result")) return "result";
        if (shown(screens, "Session/SessionLayer/Revive")) return "revive";
        return "play";
    }
    if (shown(screens, "Menu/Challenges")) return "challenges";
    if (shown(screens, "Menu/Customize")) return "balls";
    if (shown(screens, "Menu/Shopping")) return "shop";
    return "home";
}

// The last member of an object passes comma = false, as JSON allows no trailing comma. The buffer
// fits the longest case here: a six-letter name takes 10 characters, and the largest float a sign,
// 39 digits, the point and 4 decimals, 55 in all.
void number(std::string& out, const char* name, float v, bool comma = true) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\"%s\": %.4f", name, static_cast<double>(v));
    out += buf;
    if (comma) out += ", ";
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped, not escaped. The cast matters where char is signed: the
        // bytes of a UTF-8 letter would be negative, fall below 0x20 and be lost.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool readPlayState(PlayState& out) {
    Brindle::Core::App* app = Brindle::Core::App::AppInstance();
    if (!app || !app->alive()) return false;
    engine::GameObject* root = app->gameObject().find("HoopyGame");
    HoopyGame* game = root ? root->getComponent<HoopyGame>() : nullptr;
    HoopySession* session = game ? game->Session() : nullptr;
    if (!session) return false;
    PlayState s;
    const Brindle::Core::MapRef inst = session->Instance();
    const bool started = inst->has(Brindle::Game::SessionInstance::Started);
    // Only the presence of a key counts, not its value, and the more final key is asked first: an
    // instance with both TimedOut and Lost reads as "lost", not "grace".
    if (!started)
        s.state = "idle";
    else if (inst->has(Brindle::Game::SessionInstance::Finished))
        s.state = "finished";
    else if (inst->has(HoopyInstance::Lost))
        s.state = "lost";
    else if (inst->has(HoopyInstance::TimedOut))
        s.state = "grace";
    else
        s.state = "playing";
    s.score = inst->get<int>(HoopyInstance::Score, 0);
    if (started)
        if (const auto* c = inst->get<Virtuals::Challenge*>(HoopyInstance::Challenge, nullptr))
            s.challenge = c->id();
    engine::GameObject* screens = root->find("Screens");
    s.screen = screenOf(screens, started);
    // An inactive ball counts as none, which lets the hanging ball below be found instead. With
    // neither, hasBall stays false and the position, velocity and radius keep their zeros.
    if (BallBehaviour* ball = session->ball(); ball && ball->gameObject().activeInHierarchy()) {
        s.hasBall = true;
        s.ball = ball->transform().position().xy();
        if (engine::Rigidbody2D* rb = ball->body()) {
            s.velocity = rb->velocity();
            s.ballFrozen = rb->isKinematic();
        }
        const auto* col = ball->getComponent<engine::CircleCollider2D>();
        // Without a circle collider the radius falls back to half of the ball's width of 1 unit.
        s.radius = col ? col->radius() : 0.5f;
    } else if (auto* hanging =
                   started
                       ? session->gameObject().getComponentInChildren<Challenges::HangingBallBall>()
                       : nullptr) {
        // The hanging-ball kind plays its own ball.
        s.hasBall = true;
        s.ball = hanging->transform().position().xy();
        if (engine::Rigidbody2D* rb = hanging->body()) {
            s.velocity = rb->velocity();
            s.ballFrozen = rb->isKinematic();
        }
        const auto* col = hanging->getComponent<engine::CircleCollider2D>();
        s.radius = col ? col->radius() : 0.5f;
    }
    if (BallManager* m = session->ballManager())
        if (BallMarker* marker = m->marker()) s.markerShown = marker->showing();
    if (Timer* t = session->timer()) {
        // A paused countdown reads as not running, yet its remaining share is still reported.
        s.timerRunning = t->running() && !t->paused();
        s.timerRemaining = t->remaining();
    }
    if (engine::Camera* cam = engine::Camera::main()) s.view = cam->worldViewRect();
    s.stars = static_cast<int>(app->currencies().get(Constants::Currencies::Stars, 0.0f));
    s.best = static_cast<int>(
        app->stats().get(Constants::Stats::Highscore, Constants::Stats::NoHighscore, false));
    if (HoopyScreen* screen = root->getComponentInChildren<HoopyScreen>(true)) {
        if (engine::ui::RectTransform* counter = screen->_stars.get();
            counter && counter->gameObject().activeInHierarchy())
            if (engine::GameObject* count = counter->gameObject().find("Count"))
                if (auto* text = count->getComponent<engine::ui::Text>()) {
                    // The number is read back from the displayed text, so it can differ from the
                    // stored count in s.stars. strtol leaves end at the start when it finds no
                    // number: "12" gives 12, while an empty text keeps the -1 that also stands for
                    // a hidden counter.
                    const std::string& t = text->text();
                    char* end = nullptr;
                    const long n = std::strtol(t.c_str(), &end, 10);
                    if (end && end != t.c_str()) s.starsShown = static_cast<int>(n);
                }
    }
    std::vector<StarsRewarder*> rewarders;
    root->getComponentsInChildren(rewarders, true);
    // One rewarder is enough, either still rewarding or with spawned stars left.
    for (StarsRewarder* r : rewarders)
        if (r->rewarding() || r->spawnedStars() > 0) s.starsFlying = true;
    out = std::move(s);
    return true;
}

std::string playStateJson(const PlayState& s, long frame) {
    std::string out = "{\"frame\": " + std::to_string(frame) + ", \"screen\": " + quoted(s.screen);
    out += ", \"session\": {\"state\": " + quoted(s.state) +
           ", \"score\": " + std::to_string(s.score) + ", \"challenge\": " + quoted(s.challenge) +
           "}, \"ball\": ";
    // No ball at all (between the games of a kind without one): zeros, radius 0.
    out += "{";
    number(out, "x", s.ball.x);
    number(out, "y", s.ball.y);
    number(out, "vx", s.velocity.x);
    number(out, "vy", s.velocity.y);
    number(out, "radius", s.hasBall ? s.radius : 0.0f, false);
    out += "}";
    out += ", \"view\": {";
    // The view is kept as a corner and a size, the JSON gives edges: x = -4.5 with w = 9 becomes
    // left -4.5 and right 4.5.
    number(out, "left", s.view.x);
    number(out, "right", s.view.x + s.view.w);
    number(out, "bottom", s.view.y);
    number(out, "top", s.view.y + s.view.h, false);
    out += "}, \"stars\": " + std::to_string(s.stars) + ", \"best\": " + std::to_string(s.best) +
           "}\n";
    return out;
}

}  // namespace Hoopy
