#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace engine::ui {
class Button;
}
namespace Hoopy {
class Basket;
class BallBehaviour;
class HoopyGame;
class HoopySession;
}  // namespace Hoopy

namespace Hoopy::Autoplay {

/// How the automatic player plays.
struct Settings {
    /// Timing noise of its taps, in milliseconds (the standard deviation of a normal spread,
    /// in real time): 0 plays perfectly, 40 like a good player, 80 like a hurried one.
    int skillMs = 40;
    /// Seed of its own random source (its noise never draws from the game's).
    uint64_t seed = 1;
    /// Takes the revive whenever it is offered.
    bool takeRevive = true;
    /// Leaves the result screen with retry (and so plays game after game).
    bool retry = true;
    /// Real seconds it waits before each tap that starts a game, and on the result screen.
    float startDelay = 0.8f;
    float resultDelay = 1.2f;
    /// The share of baskets it goes for a high shot (climbing first, then dropping in from more
    /// than five units above the rim), when the countdown leaves time for it.
    float highShotChance = 0.12f;
    /// After this many seconds of game time in one game the player stops tapping and lets the
    /// game run out (a perfect player would play on for ever); 0: never.
    float maxGameSeconds = 0;
};

/// What the player has seen so far.
struct Record {
    int gamesStarted = 0;
    int gamesFinished = 0;
    int taps = 0;
    int revivesTaken = 0;
    std::vector<int> finishedScores;  // score of each finished game, in order
    int bestCombo = 0;                // highest combo seen in any game
    int fireScores = 0;               // scores with combo 2 or more
    // The baskets scored, by how they went in.
    int baskets = 0;
    int jumps = 0;       // taps of the scored shots
    int cleanShots = 0;  // touching neither rim nor frame
    int rimShots = 0;    // touching the rim, not the frame
    int frameShots = 0;  // touching the frame
    int highShots = 0;
    int buzzKillers = 0;
    int gamesCut = 0;    // games given up at maxGameSeconds
    int shotsTaken = 0;  // taps meant to put the ball in (the others keep it up)
};

/// A player that taps from what it sees: the ball's position and velocity and the basket in
/// play. It predicts the ball's flight under gravity, picks the tap that sends it cleanly
/// through the hoop (or keeps it up and moving when no shot is on yet), and taps then, off by
/// its timing noise. It starts games, takes the revive and retries from the result screen.
///
/// A world system that runs at the start of the input stage, so that its taps are routed like a
/// finger's in the same frame: through the UI, the play area's tap capture and the session.
class Autoplayer : public engine::System {
  public:
    explicit Autoplayer(engine::World& world);
    ~Autoplayer() override;

    void configure(const Settings& settings);
    const Settings& settings() const { return _settings; }
    const Record& record() const { return _record; }
    bool enabled = true;

    void stage(engine::Stage s) override;
    int order() const override { return -200; }

    /// One predicted state of the ball (for tests and tools).
    struct Body {
        engine::Vec2 p, v;
    };
    /// Whether a shot from `start` (just after a tap) passes down through the basket's opening
    /// without touching it, and by how much (the smallest clearance, in units).
    bool cleanShot(const Body& start, float& clearance) const;

    struct View;
    using ViewRef = View;

  private:
    struct Obstacle {
        float x0, x1, y0, y1;
    };
    /// What the running challenge asks of the player (read once per frame).
    void lookAtChallenge(View& v);
    /// The hanging-ball kind: time the release (and a second push) of the swinging ball.
    void playHanging(View& v);
    /// Whether a flight from `b` runs into the board of the basket in play within 1.5 s.
    bool touchesBoard(Body b, const View& v) const;
    bool simulateHanging(Body b, const View& v, int pushAt, Body push, float& clearance) const;
    void onChallengeResult(View& v);
    bool look(View& v);
    void play(View& v);
    void plan(View& v);
    void tap(View& v);
    void onLost(View& v);
    void onResult(View& v);
    Body step(Body b, float dt, const View& v) const;
    /// Follows a shot from `b` (just after a tap) until it is in or out; `apex` is the highest
    /// point after its last wrap.
    bool simulateShot(Body b, const View& v, float& clearance, float* apex = nullptr,
                      int* steps = nullptr) const;
    void watchSession(HoopySession* s);
    /// A finger on the button's centre, when nothing covers it there.
    bool press(engine::ui::Button* button);
    /// A rating prompt over the game is answered the way a player in a hurry does: "Later".
    bool answerRatingPrompt();

    engine::World& _world;
    Settings _settings;
    Record _record;
    std::mt19937_64 _rng;
    // The plan: a tap at this game time, for the shot predicted from the state seen then.
    bool _planned = false;
    double _tapAt = 0;
    std::vector<Body> _path;  // the flight foreseen without a tap, from the plan's moment on
    double _planAt = 0;
    bool _planIsShot = false;
    bool _aimHigh = false;
    double _aimHighSince = 0;
    int _planCooldown = 0;
    bool _pointerDown = false;
    engine::Vec2 _pointerAt;
    bool _videoRequested = false;
    double _videoRequestedAt = 0;
    double _waitUntil = -1;
    bool _wasStarted = false;
    double _gameStartedAt = 0;
    bool _givenUp = false;
    int _lastScore = 0;
    engine::Weak<engine::Tracked> _watched;
    // The hanging ball's plan: release at _tapAt, then (optionally) push again _pushAfter steps
    // into the flight.
    bool _hangPlanned = false;
    /// A shot is in the air until then: no keep-up taps that would spoil it.
    double _shotFlyingUntil = -1;
    double _shotAt = 0;
    int _planShotSteps = 0;
    std::vector<Body> _shotPath;  // the shot as foreseen, from its tap on
    int _pushAfter = -1;
    double _releasedAt = -1;
};

/// Installs the automatic player into `world` (or reconfigures it) and answers it.
Autoplayer& install(engine::World& world, const Settings& settings);

}  // namespace Hoopy::Autoplay
