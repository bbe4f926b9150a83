#pragma once

#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render_backend.h"
#include "engine/render/sprite.h"

namespace engine {

/// How a sprite is laid out in its local space (x right, y up, the pivot at the origin).
struct SpriteMeshOptions {
    /// Local size; zero takes the sprite's own size in units (rect / pixelsPerUnit).
    Vec2 size{0, 0};
    /// Nine-slice the sprite (when it has borders): corners keep their size, edges and centre
    /// stretch.
    bool sliced = false;
    /// Mirrors about the pivot.
    bool flipX = false, flipY = false;
    /// Local units per border pixel; zero takes 1 / pixelsPerUnit. UI images pass their canvas
    /// scale.
    float borderScale = 0;
    /// Replaces the sprite's pivot (fractions of the size, (0, 0) bottom-left).
    std::optional<Vec2> pivot;
};

/// The local rectangle (lower-left corner and size, y up) the sprite covers.
Rect spriteLocalRect(const Sprite& sprite, const SpriteMeshOptions& options = {});

/// Appends the sprite's triangles: local points mapped to output pixels by `localToPixels`,
/// tinted `color`. Indices are relative to the start of `vertices`. A sprite without a texture
/// gives a plain quad in `color` (UVs 0..1). Nothing is added for an empty rect or a zero size.
void appendSpriteMesh(std::vector<Vertex2D>& vertices, std::vector<int>& indices,
                      const Sprite& sprite, const Mat4& localToPixels, Color color,
                      const SpriteMeshOptions& options = {});

}  // namespace engine
