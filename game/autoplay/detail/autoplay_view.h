#pragma once

// What the bot's files share: the frame it sees and the measures of the ball and basket.

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/autoplay/autoplay.h"
#include "game/content/geometry.h"
#include "game/scene/play_tuning.h"

namespace Hoopy::Virtuals {
class Challenge;
}
namespace Hoopy::Challenges {
class HangingBall;
}

namespace Hoopy::Autoplay {

using engine::Vec2;
namespace G = Geometry;

inline constexpr int kHorizon = 120;    // physics steps a plan looks ahead (2 s)
inline constexpr int kShotSteps = 200;  // longest flight a shot is followed for
inline constexpr float kBallRadius = 0.5f * G::kBallDiameter;
inline constexpr float kTipRadius = Tuning::kRimTipRadius;
inline constexpr float kMinClearance = 0.02f;
inline constexpr float kPerfectBoardClearance = 0.25f;
/// A bank from behind lands on the far rim this far on the hoop's side of its tip.
inline constexpr float kBankInset = 0.28f;
/// Shots from behind wrap round and come in over the board: the ball climbs this far above the
/// rim first, to drop in steeply enough.
inline constexpr float kFromBehindClimb = 3.4f;
inline constexpr float kFloorTopY = Tuning::kFloorTopY;

inline float distanceToRect(Vec2 p, float x0, float x1, float y0, float y1) {
    const float dx = std::max({x0 - p.x, 0.0f, p.x - x1});
    const float dy = std::max({y0 - p.y, 0.0f, p.y - y1});
    return std::sqrt(dx * dx + dy * dy);
}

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

/// The basket in play's parts in world space (the right basket is the left one mirrored).
struct BasketShape {
    Vec2 nearTip, farTip;      // the centres of the rim's two tips
    float bx0, bx1, by0, by1;  // the board
    static constexpr float kNeedTip = kBallRadius + kTipRadius;  // ball to tip centre, touching

    explicit BasketShape(const Autoplayer::ViewRef& v)
        : nearTip{v.origin.x + v.side * (G::kRimStart + kTipRadius), v.origin.y},
          farTip{v.origin.x + v.side * (G::kRimEnd - kTipRadius), v.origin.y},
          bx0(std::min(v.origin.x, v.origin.x - v.side * G::kBoardWidth)),
          bx1(std::max(v.origin.x, v.origin.x - v.side * G::kBoardWidth)),
          by0(v.origin.y + G::kBoardBottom),
          by1(v.origin.y + G::kBoardTop) {}
    /// From the ball's centre at `p` to the board.
    float toBoard(Vec2 p) const { return distanceToRect(p, bx0, bx1, by0, by1); }
    /// The least room the ball at `p` leaves to the rim's tips.
    float tipClearance(Vec2 p) const {
        return std::min(Vec2::distance(p, nearTip), Vec2::distance(p, farTip)) - kNeedTip;
    }
};

/// Whether the ball at `p` touches (or nearly) the board of the basket in play.
inline bool nearBoard(Vec2 p, const Autoplayer::ViewRef& v) {
    return BasketShape(v).toBoard(p) < kBallRadius + 0.08f;
}

}  // namespace Hoopy::Autoplay
