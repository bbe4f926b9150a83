#pragma once

#include "engine/core/math.h"

// Every tuned value of the play, in one place: the ball's jump and body, the baskets, the court,
// the collectible star and the tap hint. World units: the camera shows 16 units of height; the
// ball is 1 unit across (Geometry::kBallDiameter).
namespace Hoopy::Tuning {

// ---- Ball ---------------------------------------------------------------------------------------
// A tap replaces the velocity by (xForce * heading, yForce): about 3.3 units across per tap at
// the apex, so a basket on the other side takes one tap from near it and two from the middle.
constexpr float kBallXForce = 6.5f;
constexpr float kBallYForce = 11.0f;
/// Degrees per second, times the heading: negative turns clockwise when heading right.
constexpr float kBallTorque = -420.0f;
/// At least the jump speeds; the vertical one also caps the fall.
constexpr float kBallXVelocityClamp = 8.5f;
constexpr float kBallYVelocityClamp = 16.0f;
constexpr float kBallGravityScale = 2.8f;  // of the world's 9.81
constexpr float kBallMass = 1.0f;
constexpr float kBallFriction = 0.25f;
constexpr float kBallBounciness = 0.45f;
constexpr float kBallAngularDamping = 0.4f;
/// Extra distance of the revive position from the edge the ball comes from.
constexpr float kBallInitialXOffset = 1.0f;
/// Where a fresh ball waits for the first tap (its first jump goes straight up).
constexpr engine::Vec3 kBallStart{0.0f, -1.49f, 0.0f};
/// The picture is shown at BallBehaviour::PlayScale in play; this factor makes that 1 unit.
constexpr float kBallPictureFactor = 1.0f / 0.42f;
constexpr int kBallSortingOrder = 10;
constexpr int kBounceDebounceMax = 5;

// ---- Baskets ------------------------------------------------------------------------------------
/// The basket's origin (where the rim meets the board) stands this far beyond the screen edge
/// while in play; negative is inside: the board stands just inside the edge, the whole hoop in
/// view (a spikes session too).
constexpr float kBasketXOffset = -0.22f;
/// A new basket height is drawn from [-this, +this]; the first entry keeps kBasketFirstY.
constexpr float kBasketMaxDistanceFromCenter = 2.2f;
constexpr float kBasketFirstY = 1.0f;
/// Rim colliders: a small circle at each tip of the hoop.
constexpr float kRimTipRadius = 0.07f;
constexpr float kRimBounciness = 0.75f;
constexpr float kBoardBounciness = 0.6f;
/// The "ScoreLine" trigger: a thin band across the hoop's opening. Its object stands at rim
/// height (high shots are measured from there); the band itself sits a little higher, so that a
/// falling ball has left it (half a ball below the band, and a physics step later, when the
/// contact ends) before its centre reaches the score collider, even at the fastest fall.
constexpr float kScoreLineInset = 0.2f;  // from each tip
constexpr float kScoreLineHeight = 0.1f;
constexpr float kScoreLineOffsetY = 0.3f;
/// The score collider, below the rim inside the net.
constexpr float kScoreColliderY = -0.62f;
constexpr float kScoreColliderInset = 0.25f;
constexpr int kBoardSortingOrder = 4;
constexpr int kRimBackSortingOrder = 5;
constexpr int kNetSortingOrder = 11;
constexpr int kRimFrontSortingOrder = 12;

// ---- Court
// ----------------------------------------------------------------------------------------
constexpr float kFloorTopY = -5.0f;
constexpr float kFloorThickness = 4.0f;
constexpr float kFloorWidth = 60.0f;  // wider than any screen
constexpr float kFloorBounciness = 0.5f;
constexpr float kFloorFriction = 0.6f;
constexpr int kBackgroundSortingOrder = -100;
constexpr int kFloorSortingOrder = -50;
constexpr int kShadowSortingOrder = -40;

// ---- Star
// -----------------------------------------------------------------------------------------
/// The height of the star as created (the first star keeps it, near the right edge).
constexpr float kStarY = 2.6f;
constexpr float kStarRadius = 0.55f;  // of the trigger, at the star's full scale of 1
constexpr int kStarSortingOrder = 8;

// ---- Tap hint
// ------------------------------------------------------------------------------------
constexpr float kTapHintCircleScale = 0.9f;
constexpr float kTapHintTextY = -1.45f;  // below the waiting ball
constexpr float kTapHintTextPixels = 64.0f;
constexpr int kTapHintSortingOrder = 20;

}  // namespace Hoopy::Tuning
