#pragma once

// Sizes shared by the generated art and the play's colliders, in world units (the camera shows
// 16 units of height). Art is drawn at kPixelsPerUnit so that it stays sharp on tall screens.
namespace Hoopy::Geometry {

constexpr float kPixelsPerUnit = 128.0f;

// The ball.
constexpr float kBallDiameter = 1.0f;

// A basket, in the left basket's local space: x grows towards the middle of the screen, the
// origin is where the rim meets the backboard. The right basket is the same turned 180° about y.
constexpr float kBoardWidth = 0.22f;    // the backboard, from x = -kBoardWidth to 0
constexpr float kBoardBottom = -0.55f;  // its lower and upper edges
constexpr float kBoardTop = 2.35f;
constexpr float kRimStart = 0.0f;  // the rim hoop, from the board to its far end
constexpr float kRimEnd = 1.9f;
constexpr float kRimThickness = 0.12f;    // height of the rim's bar
constexpr float kNetDepth = 1.15f;        // the net hangs this far below the rim
constexpr float kNetTopInset = 0.08f;     // the net's top is this much narrower than the rim
constexpr float kNetBottomInset = 0.38f;  // and its bottom this much on each side

}  // namespace Hoopy::Geometry
