/*
 * Draws one sprite with its object's transform and reports the area it covers. Flags and size
 * become mesh options in one place, so draw() and localRect() share the same layout, and bounds()
 * builds on localRect().
 */
#include "engine/render/sprite_renderer.h"

#include "engine/core/game_object.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite_mesh.h"

namespace engine {
namespace {

SpriteMeshOptions meshOptions(const SpriteRenderer& r) {
    SpriteMeshOptions o;
    o.sliced = r.drawMode == SpriteDrawMode::Sliced;
    // In simple mode the option stays zero, so a leftover `size` has no effect.
    if (o.sliced) o.size = r.size;
    o.flipX = r.flipX;
    o.flipY = r.flipY;
    return o;
}

}  // namespace

Rect SpriteRenderer::localRect() const {
    if (!sprite) return {};
    return spriteLocalRect(*sprite, meshOptions(*this));
}

void SpriteRenderer::draw(DrawContext& ctx) {
    if (!sprite) return;
    ctx.drawSprite(*sprite, transform().localToWorld(), _color, meshOptions(*this));
}

Bounds SpriteRenderer::bounds() const {
    Bounds b;
    const Mat4& m = transform().localToWorld();
    if (!sprite) {
        b.center = m.translation();
        return b;
    }
    const Rect r = localRect();
    // localRect() leaves flips out, so they are applied here as the mesh does: x from -0.2 to 0.8
    // becomes -0.8 to 0.2.
    const float sx = flipX ? -1.0f : 1.0f, sy = flipY ? -1.0f : 1.0f;
    const Vec3 corners[4] = {{r.x * sx, r.y * sy, 0},
                             {(r.x + r.w) * sx, r.y * sy, 0},
                             {(r.x + r.w) * sx, (r.y + r.h) * sy, 0},
                             {r.x * sx, (r.y + r.h) * sy, 0}};
    // Starting from a real corner keeps the world origin out of the box.
    Vec3 mn = m.transformPoint(corners[0]), mx = mn;
    for (int i = 1; i < 4; ++i) {
        const Vec3 p = m.transformPoint(corners[i]);
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    b.setMinMax(mn, mx);
    return b;
}

}  // namespace engine
