#pragma once

#include "engine/core/math.h"

namespace Hoopy {

/// How the shot in flight was made. One record per shot: the ball starts a fresh one when it is
/// set up and right after every score; a screen wrap clears the two touch flags only.
struct BallScoreInfo {
    /// The shot touched a basket's frame (the backboard).
    bool TouchedFrame = false;
    /// The shot touched a basket's rim.
    bool TouchedSides = false;
    /// Taps used on this shot.
    int JumpCount = 0;
    /// Screen wraps on this shot.
    int Teleports = 0;
    /// The ball left the score line downwards from high enough above it.
    bool Highshot = false;

    /// Where the ball was when the score was registered.
    engine::Vec2 Position() const { return _position; }
    void setPosition(engine::Vec2 p) { _position = p; }

  private:
    engine::Vec2 _position;
};

/// What the session raises at every score.
struct ScoreInfo {
    /// Points this basket added (at least 1).
    int score = 1;
    /// The combo after this basket; 0 means the combo broke.
    int combo = 0;
    /// The shot record from the ball.
    BallScoreInfo ball;
    /// The basket rescued a timeout (a buzz killer).
    bool beatTimeout = false;
};

}  // namespace Hoopy
