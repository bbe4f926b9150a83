/*
 * Boots the game without a display, on fake services and a temporary save folder, and plays it
 * with simulated taps. runPlayfuzz builds one Fuzzer, whose run() boots, groups the challenges by
 * class and calls playGame once per game. After the start the world advances through frame(),
 * which refreshes _state and makes the checks that hold on any screen, while playGame adds those
 * for a game under way. Challenges, patterns and tap times come from one seeded generator, so
 * changing the order of the draws changes what a seed plays. A violation is counted and printed,
 * and the run goes on.
 */
#include "app/playfuzz.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <typeinfo>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "framework/core/app.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/boot/boot.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/progression/hoopy_game.h"
#include "game/scene/play_state.h"

namespace hoopland {
namespace {

// Simulated seconds per frame. The loops count time by adding this up, so nothing here depends on
// how fast the machine runs.
constexpr double kFrame = 1.0 / 60.0;
// The usage text states this limit in words, so the two must change together.
constexpr int kMaxGames = 100000;
/// A game with no countdown running is given up after this much play (it could go on for ever).
constexpr double kGiveUpSeconds = 45.0;
/// Any game is given up after this much play (a countdown kept alive by baskets).
constexpr double kLongestGame = 150.0;
// Game seconds a ball may be out to the side or below before it counts as lost from play.
constexpr double kBackWithin = 3.0;
/// The grace is 2 s of game time; a little more for the frame it ends in.
constexpr double kLongestGrace = 2.5;
/// The counter settles this long after a menu screen came back (the rewarder looks 0.7 s in).
constexpr double kCounterSettle = 2.0;

// Takes the whole string or nothing: "12x" fails because the parse stops at the x, and a number
// too big for long fails through ec. A minus sign is accepted, so callers check the range
// themselves.
bool parseInt(const std::string& s, long& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// playGame draws a number from 0 to 4 and casts it to this type, so a new pattern needs a wider
// draw there as well as a case in both switches.
enum class Pattern { Bursts, Steady, Rhythm, Pauses, None };
const char* patternName(Pattern p) {
    switch (p) {
        case Pattern::Bursts:
            return "bursts";
        case Pattern::Steady:
            return "steady";
        case Pattern::Rhythm:
            return "rhythm";
        case Pattern::Pauses:
            return "pauses";
        case Pattern::None:
            return "none";
    }
    return "?";
}

// The screens on which checkStars compares the star counter with the stored stars; on others its
// wait starts over.
bool menuScreen(const std::string& s) {
    return s == "home" || s == "balls" || s == "challenges" || s == "shop";
}

/// Tap times of one game, in seconds of game play from its start, by pattern.
std::vector<double> tapTimes(Pattern p, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> t;
    // The start offset is 0.3 to 1.3 s and is not a tap itself: the first tap comes one step
    // later.
    double at = 0.3 + u(rng);
    auto add = [&](double step) {
        at += step;
        t.push_back(at);
    };
    // The loops test the time before adding, so the last tap may fall a little after kLongestGame;
    // playGame has given the game up by then and leaves it unused.
    switch (p) {
        case Pattern::Bursts:
            while (at < kLongestGame) add(0.06 + 0.3 * u(rng));
            break;
        case Pattern::Steady:
            while (at < kLongestGame) add(0.3 + 0.6 * u(rng));
            break;
        case Pattern::Rhythm: {
            // One fixed beat all game long.
            const double beat = 0.4 + 0.4 * u(rng);
            while (at < kLongestGame) add(beat);
            break;
        }
        case Pattern::Pauses:
            while (at < kLongestGame) {
                // 2 to 8 taps in a group, as 7 * u stays below 7. The rest after it is 2 to 8 s,
                // and the next group's first step comes on top.
                const int n = 2 + static_cast<int>(7 * u(rng));
                for (int i = 0; i < n; ++i) add(0.1 + 0.4 * u(rng));
                at += 2.0 + 6.0 * u(rng);
            }
            break;
        case Pattern::None:
            break;
    }
    return t;
}

// Holds one whole run: the generator, the last state read and the counters that outlive a game.
// The timers of a single game are locals of playGame, so they start from zero each time.
class Fuzzer {
  public:
    explicit Fuzzer(const PlayfuzzOptions& o) : _o(o), _rng(o.seed) {}

    int run() {
        Hoopy::BootOptions b;
        b.display = Hoopy::BootOptions::Display::None;
        b.width = 450;
        b.height = 800;
        b.services = Hoopy::BootOptions::Services::Fake;
        b.temporarySaveDir = true;
        b.seed = _o.seed;
        Hoopy::Boot boot(std::move(b));
        std::string error;
        if (!boot.ok() || !boot.start(error) || !boot.runUntilStarted()) {
            std::fprintf(stderr, "playfuzz: the game did not start: %s\n",
                         boot.ok() ? error.c_str() : boot.error().c_str());
            return 1;
        }
        _world = &boot.world();
        // The best already present at the start is the baseline; without a readable state the
        // initial 1 stays.
        if (Hoopy::PlayState first; Hoopy::readPlayState(first)) _allowedBest = first.best;
        Brindle::Core::App* app = Brindle::Core::App::AppInstance();
        // Grouping by the dynamic type makes each challenge class one kind, however many
        // challenges it has. A group exists only once an id is pushed into it, so playGame never
        // draws from an empty one.
        std::map<std::string, std::vector<std::string>> byKind;
        for (Hoopy::Virtuals::Challenge* c : app->pool().get<Hoopy::Virtuals::Challenge>())
            byKind[typeid(*c).name()].push_back(c->id());
        for (auto& [kind, ids] : byKind) _kinds.push_back(ids);
        // Longer than kCounterSettle, so a wrong counter on the first menu can already be
        // reported, as game 0.
        settle(2.5);
        if (Hoopy::PlayState s; !Hoopy::readPlayState(s)) {
            std::fprintf(stderr, "playfuzz: no game to play\n");
            return 1;
        }
        for (int g = 1; g <= _o.games; ++g) playGame(g);
        boot.quit();
        std::printf("%d games, %d violations\n", _o.games, _violations);
        std::fflush(stdout);
        return _violations == 0 ? 0 : 1;
    }

  private:
    // Looked up afresh on each call, since sessions come and go between games. Null when the app,
    // its HoopyGame object, the component or the session is absent, so callers test the result.
    Hoopy::HoopySession* session() {
        Brindle::Core::App* app = Brindle::Core::App::AppInstance();
        engine::GameObject* root = app ? app->gameObject().find("HoopyGame") : nullptr;
        Hoopy::HoopyGame* game = root ? root->getComponent<Hoopy::HoopyGame>() : nullptr;
        return game ? game->Session() : nullptr;
    }
    Hoopy::HoopyGame* game() {
        Brindle::Core::App* app = Brindle::Core::App::AppInstance();
        engine::GameObject* root = app ? app->gameObject().find("HoopyGame") : nullptr;
        return root ? root->getComponent<Hoopy::HoopyGame>() : nullptr;
    }

    // Queues a press and release at one point, taken up by a later frame. On a 450 by 800 screen
    // the point is (225, 360).
    void tap() {
        auto& input = _world->system<engine::InputSystem>();
        const engine::Vec2 size = _world->screenSize();
        const engine::Vec2 at{size.x * 0.5f, size.y * 0.45f};
        input.pushPointer({engine::PointerEvent::Type::Down, 0, at});
        input.pushPointer({engine::PointerEvent::Type::Up, 0, at});
    }

    /// One frame, then the checks that hold on every frame.
    void frame() {
        _world->frame(kFrame);
        Hoopy::PlayState s;
        // Leaves _state at its last good value, so the loops of playGame go on from the old state.
        if (!Hoopy::readPlayState(s)) return violation("the game went away");
        _state = s;
        checkStars(s);
        // No challenge score in the best: it never passes what normal games scored.
        const int allowed = _challenge.empty() && s.state != "idle"
                                ? std::max(_allowedBest, s.score)
                                : _allowedBest;
        // Reported once for the whole run, since a wrong best would stay wrong on every later
        // frame.
        if (s.best > allowed && !_reportedBest) {
            _reportedBest = true;
            violation("the best is " + std::to_string(s.best) + ", no normal game scored that");
        }
    }

    void settle(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) frame();
    }

    // Compares the counter only after it has been at rest on a menu for kCounterSettle. Leaving
    // the menus, a game under way, a negative count or stars still flying all start the wait
    // again.
    void checkStars(const Hoopy::PlayState& s) {
        if (!menuScreen(s.screen) || s.state != "idle" || s.starsShown < 0 || s.starsFlying) {
            _menuFor = 0;
            return;
        }
        _menuFor += kFrame;
        if (_menuFor < kCounterSettle || s.starsShown == s.stars) return;
        violation("the counter shows " + std::to_string(s.starsShown) + " stars, " +
                  std::to_string(s.stars) + " are stored");
        // So far below zero that the wait cannot be reached again until leaving the menu sets it
        // back to 0.
        _menuFor = -1e9;  // once per visit
    }

    void violation(const std::string& what) {
        ++_violations;
        std::printf("violation: game %d (%s, %s), %.2f s in: %s\n", _game,
                    _challenge.empty() ? "normal" : _challenge.c_str(), patternName(_pattern),
                    _played, what.c_str());
        std::fflush(stdout);
    }

    void playGame(int g) {
        _game = g;
        _played = 0;
        // Slot 0 is a normal game, the others one kind each. With 3 kinds, games 1 to 5 get slots
        // 0, 1, 2, 3, 0.
        const int slot = (g - 1) % static_cast<int>(_kinds.size() + 1);
        _challenge.clear();
        if (slot > 0) {
            const auto& ids = _kinds[static_cast<size_t>(slot - 1)];
            _challenge = ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(_rng)];
        }
        _pattern = static_cast<Pattern>(std::uniform_int_distribution<int>(0, 4)(_rng));
        const std::vector<double> taps = tapTimes(_pattern, _rng);
        size_t nextTap = 0;
        // Challenges with "hanging" in their id are excused from the marker check below; the
        // out-of-play check still applies to them.
        const bool ownBall = _challenge.find("hanging") == std::string::npos;

        // Wait for home, settled.
        for (double t = 0; t < 10 && !(_state.state == "idle" && _state.screen == "home");
             t += kFrame)
            frame();
        settle(0.5);
        // A normal game starts as a player starts it, by a tap on the home screen, while a
        // challenge is started directly by its id.
        if (_challenge.empty())
            tap();
        else if (Hoopy::HoopyGame* gm = game())
            gm->startChallenge(_challenge);
        // The tap is only queued until a frame runs, and _state must be fresh before it is tested.
        frame();
        if (_state.state == "idle") {
            violation("the game did not start");
            return;
        }
        double outFor = 0, graceFor = 0, lostFor = 0, endingFor = 0, timerStill = 0;
        float lastRemaining = -1;
        int lastScore = 0;
        bool reportedOut = false, reportedGrace = false, reportedTimer = false;
        // Ends only when the state turns idle or finished. finish() and giveUp() do not leave the
        // loop themselves: they ask the session to end, and a later frame shows that it did.
        while (true) {
            frame();
            const Hoopy::PlayState& s = _state;
            // Game time, scaled like the world. The limits on play use it, while the waits on the
            // lost and result screens count plain frame time and so run on when the game is slowed
            // or stopped.
            const double dt = kFrame * _world->timeScale();
            if (s.state == "idle" || s.state == "finished") break;
            if (s.state == "playing" || s.state == "grace") {
                _played += dt;
                // Catches up on every tap that has come due, so two taps can fall into one frame
                // when their gap is shorter than it.
                while (nextTap < taps.size() && taps[nextTap] <= _played) {
                    tap();
                    ++nextTap;
                }
                // The ball: in view, above it with its marker, or back within 3 s.
                if (s.hasBall && !s.ballFrozen) {
                    // The y axis points up. With radius 0.5 and the top of the view at 10, a ball
                    // at 10.4 still shows its lower edge and is in view, while one at 10.5 is
                    // above.
                    const float r = s.radius;
                    const float left = s.view.x, right = s.view.x + s.view.w;
                    const float bottom = s.view.y, top = s.view.y + s.view.h;
                    const bool across = s.ball.x + r > left && s.ball.x - r < right;
                    const bool inView = across && s.ball.y + r > bottom && s.ball.y - r < top;
                    const bool above = across && s.ball.y - r >= top;
                    if (above && ownBall && !s.markerShown) {
                        violation("the ball is above the view and no marker shows where");
                    }
                    // Only a ball off to the side or below adds up. A frozen or absent ball skips
                    // this block and leaves the count as it was.
                    outFor = inView || above ? 0 : outFor + dt;
                    if (outFor > kBackWithin && !reportedOut) {
                        reportedOut = true;
                        violation("the ball is out of play at " + std::to_string(s.ball.x) + ", " +
                                  std::to_string(s.ball.y));
                    }
                }
                // A countdown that runs counts down, and its grace ends the game or is rescued.
                graceFor = s.state == "grace" ? graceFor + dt : 0;
                if (graceFor > kLongestGrace && !reportedGrace) {
                    reportedGrace = true;
                    violation("the grace after the countdown does not end");
                }
                // The remaining time is compared exactly, so the slightest movement clears the
                // count, and so does a basket. Only a full second of game time with no change is
                // reported.
                if (s.timerRunning && s.state == "playing" && s.score == lastScore &&
                    s.timerRemaining == lastRemaining) {
                    timerStill += dt;
                } else {
                    timerStill = 0;
                }
                if (timerStill > 1.0 && !reportedTimer) {
                    reportedTimer = true;
                    violation("the countdown stands still");
                }
                lastRemaining = s.timerRemaining;
                lastScore = s.score;
                // The grace counts as a countdown, so a game in it is not cut off at 45 s but at
                // 150 s.
                const bool countdown = s.timerRunning || s.state == "grace";
                if ((_played > kGiveUpSeconds && !countdown) || _played > kLongestGame) {
                    giveUp();
                    continue;
                }
            } else if (s.state == "lost") {
                lostFor += kFrame;
                // Leaves the offer on screen for 0.6 s, then declines it, which should lead on to
                // the result; the 10 s limit below catches a game that gets stuck.
                if (s.screen == "revive" && lostFor > 0.6) {
                    if (Hoopy::SessionUI* hud = session() ? session()->_sessionUi.get() : nullptr)
                        hud->reviveSkipped();
                }
                if (lostFor > 10) {
                    violation("a lost game shows no result");
                    giveUp();
                }
            }
            // Tested whatever the state is, as the result screen and not the state tells that the
            // game can be closed.
            if (s.screen == "result" || s.screen == "challenge_result") {
                endingFor += kFrame;
                if (endingFor > 0.6) finish();
            }
        }
        if (_o.verbose)
            std::printf("game %d: %s, %s, %.1f s, score %d\n", g,
                        _challenge.empty() ? "normal" : _challenge.c_str(), patternName(_pattern),
                        _played, _finishedScore);
        settle(0.2);
    }

    // Must run before the session is ended: it raises the allowed best, and the next frame already
    // compares against it. A challenge score is kept for the verbose line only.
    void noteFinish(Hoopy::HoopySession& s) {
        _finishedScore = s.Instance()->get<int>("score", 0);
        if (_challenge.empty()) _allowedBest = std::max(_allowedBest, _finishedScore);
    }

    void finish() {
        Hoopy::HoopySession* s = session();
        if (!s) return;
        noteFinish(*s);
        s->finish();
    }

    void giveUp() {
        Hoopy::HoopySession* s = session();
        if (!s) return;
        noteFinish(*s);
        // As the player does: pause, then home.
        if (Hoopy::SessionUI* hud = s->_sessionUi.get()) {
            s->pause();
            hud->Abandon();
        } else {
            s->finish();
        }
    }

    PlayfuzzOptions _o;
    std::mt19937_64 _rng;
    engine::World* _world = nullptr;
    // One list of challenge ids per class; slot n of playGame uses entry n - 1.
    std::vector<std::vector<std::string>> _kinds;
    Hoopy::PlayState _state;
    int _violations = 0;
    int _game = 0;
    // Empty in a normal game, which is how the best check and noteFinish tell the two apart.
    std::string _challenge;
    Pattern _pattern = Pattern::None;
    // Scaled game seconds in the playing and grace states; the tap times are measured on the same
    // clock.
    double _played = 0;
    double _menuFor = 0;
    int _allowedBest = 1;
    int _finishedScore = 0;
    bool _reportedBest = false;
};

}  // namespace

const char* playfuzzUsage() {
    return "usage: playfuzz [GAMES] [--seed N] [--verbose]\n"
           "  GAMES      how many games to play (default 100, at most 100000)\n"
           "  --seed N   the seed of the taps and of the game (default 1)\n"
           "  --verbose  a line per game\n";
}

bool parsePlayfuzzArgs(const std::vector<std::string>& args, PlayfuzzOptions& o,
                       std::string& error) {
    // Lets one bare number through; a second one ends up as an unknown argument, and so does a
    // negative one, because of its dash.
    bool gamesSeen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        long v = 0;
        if (a == "--seed") {
            // The comma sets the message first and then yields false as the result. Options read
            // before the faulty one stay changed in o.
            if (i + 1 >= args.size()) return error = "--seed needs a value", false;
            if (!parseInt(args[++i], v) || v < 0)
                return error = "--seed: not a whole number: " + args[i], false;
            o.seed = static_cast<uint64_t>(v);
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (!gamesSeen && !a.empty() && a[0] != '-') {
            if (!parseInt(a, v) || v < 1 || v > kMaxGames)
                return error = "GAMES: not a whole number from 1 to " + std::to_string(kMaxGames) +
                               ": " + a,
                       false;
            o.games = static_cast<int>(v);
            gamesSeen = true;
        } else {
            return error = "unknown argument: " + a, false;
        }
    }
    return true;
}

int runPlayfuzz(const PlayfuzzOptions& options) {
    // Set before the boot, so that its lower-level messages do not bury the violation lines.
    engine::log::setLevel(engine::log::Level::Warning);
    return Fuzzer(options).run();
}

}  // namespace hoopland
