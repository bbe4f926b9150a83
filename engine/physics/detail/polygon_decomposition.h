#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine::geometry {

/// Signed area of a closed outline: positive when counter-clockwise.
float signedArea(const std::vector<Vec2>& outline);

/// The convex hull of `points`, counter-clockwise, without collinear points and with points closer
/// than `weld` merged. Fewer than three points back means the points span no area.
std::vector<Vec2> convexHull(const std::vector<Vec2>& points, float weld);

/// Whether a counter-clockwise outline is convex (collinear corners allowed).
bool isConvex(const std::vector<Vec2>& ccwOutline);

/// Splits a simple polygon (either winding) into convex pieces of at most `maxVertices` corners,
/// each counter-clockwise. Points closer than `weld` are merged first and zero-area slivers are
/// dropped. False with a reason in `error` when the outline spans no area or crosses itself.
bool decomposeConvex(const std::vector<Vec2>& outline, int maxVertices, float weld,
                     std::vector<std::vector<Vec2>>& pieces, std::string& error);

}  // namespace engine::geometry
