#pragma once

#include "engine/core/math.h"

// Every tuned value of the challenge templates, in one place: the runner's display layer, the
// spike layouts, the hanging ball and the progress texts. World units as in play_tuning.h.
namespace Hoopy::Tuning::Challenges {

// ---- The runner ---------------------------------------------------------------------------------
/// The display layer draws over the play field and under the HUD's screens (which sort at 100).
constexpr int kScreenCanvasOrder = 95;

// ---- Progress texts (reference canvas 1080x1920) ----------------------------------------------
/// Two lines under the countdown bar: the count and what it counts.
constexpr engine::Vec2 kProgressPosition{0, -300};
constexpr engine::Vec2 kProgressSize{1000, 260};
constexpr float kProgressTextSize = 84;
/// The spikes display: the count large, "of N" under it.
constexpr engine::Vec2 kSpikesCurrentPosition{0, -300};
constexpr float kSpikesCurrentTextSize = 200;
constexpr engine::Vec2 kSpikesTargetPosition{0, -500};
constexpr float kSpikesTargetTextSize = 64;

// ---- Spikes -------------------------------------------------------------------------------------
/// One strip of spikes: the art's size at scale 1 (2.5 x 0.75 units), drawn a little lower so
/// that the strip's foot hides in the floor.
constexpr float kSpikeArtWidth = 2.5f;
constexpr float kSpikeArtHeight = 0.75f;
/// How many strips make a row: as wide as the floor, so that no window, however wide, has a
/// safe stretch of floor at its sides.
constexpr int kSpikesPerRow = 24;
/// The deadly part of a strip: its height above the foot (the tips are narrow, so a little
/// less than the art).
constexpr float kSpikeColliderHeight = 0.5f;
/// The floor row stands on the court's floor; the ceiling row hangs from the top of the view.
constexpr float kCeilingY = 8.0f;
/// The hard layout's ceiling hangs lower, close over the highest baskets.
constexpr float kLowCeilingY = 5.6f;
constexpr int kSpikesSortingOrder = 3;

// ---- Hanging ball -------------------------------------------------------------------------------
/// The arm from the hang point (top centre) to the ball's centre.
constexpr float kHangArm = 5.0f;
/// The ball's body: a tap's push of 100 for one 1/60 s step gives it 100/60/mass of speed.
constexpr float kHangingBallMass = 0.8f;
constexpr float kHangingBallGravityScale = 1.0f;
constexpr float kHangingBallBounciness = 0.45f;
constexpr float kHangingBallFriction = 0.25f;
/// The rope from the point to the ball.
constexpr float kRopeWidth = 0.06f;
constexpr int kHangingBallSortingOrder = 10;

}  // namespace Hoopy::Tuning::Challenges
