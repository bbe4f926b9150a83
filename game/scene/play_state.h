#pragma once

#include <string>

#include "engine/core/math.h"

namespace Hoopy {

/// What a player sees of the game at one moment, in world units: the screen, the session, the
/// ball and the view, and the numbers the save holds. For tools that watch a run from outside
/// (--state-out, the play fuzzer).
struct PlayState {
    /// "home", "balls", "challenges", "shop", "play", "revive", "result" or "challenge_result".
    std::string screen = "home";
    /// "idle", "playing", "grace", "lost" or "finished".
    std::string state = "idle";
    int score = 0;
    std::string challenge;  // the running challenge's id; empty in a normal game
    bool hasBall = false;
    bool ballFrozen = false;
    engine::Vec2 ball, velocity;
    float radius = 0;
    engine::Rect view;  // x, y: the lower-left corner
    int stars = 0;      // stored
    int best = 0;       // stored best score, as the game reads it
    /// The star counter's number on screen (-1 when it shows none), and whether stars are still
    /// flying into it.
    int starsShown = -1;
    bool starsFlying = false;
    bool markerShown = false;  // the marker of a ball above the view
    bool timerRunning = false;
    float timerRemaining = 0;  // the share of the countdown left
};

/// The state of the running game; false (and `out` untouched) before the game is loaded.
bool readPlayState(PlayState& out);

/// One line of JSON: {"frame": N, "screen": ..., "session": {...}, "ball": {...}, "view": {...},
/// "stars": N, "best": N}. Without any ball, "ball" holds zeros with radius 0.
std::string playStateJson(const PlayState& state, long frame);

}  // namespace Hoopy
