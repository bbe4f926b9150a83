/*
 * Turns a sprite into vertices and triangle indices appended to the caller's buffers. The local
 * rectangle is placed around the pivot, mirrored, then cut into one cell, or nine when borders
 * apply. Positions and texture coordinates are kept as matching per-axis arrays, so a single grid
 * loop serves both cases.
 */
#include "engine/render/sprite_mesh.h"

namespace engine {

Rect spriteLocalRect(const Sprite& sprite, const SpriteMeshOptions& o) {
    const float ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 100.0f;
    // One non-zero component is enough to replace both: {50, 0} gives zero height, and
    // appendSpriteMesh then adds nothing.
    const Vec2 size =
        (o.size.x != 0 || o.size.y != 0) ? o.size : Vec2{sprite.rect.w / ppu, sprite.rect.h / ppu};
    const Vec2 pivot = o.pivot.value_or(sprite.pivot);
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

namespace {

/// Splits [a, b] at the two borders, shrinking them in proportion when they do not fit.
void splitAxis(float a, float b, float lo, float hi, float out[4]) {
    const float span = b - a;
    const float total = lo + hi;
    // Borders 30 and 10 on a span of 20 are halved to 15 and 5, so the two inner cuts meet instead
    // of crossing.
    if (total > std::fabs(span) && total > 0) {
        const float k = std::fabs(span) / total;
        lo *= k;
        hi *= k;
    }
    // A flipped axis runs from a down to b, so the borders must step inwards the other way.
    const float dir = span < 0 ? -1.0f : 1.0f;
    out[0] = a;
    out[1] = a + lo * dir;
    out[2] = b - hi * dir;
    out[3] = b;
}

}  // namespace

void appendSpriteMesh(std::vector<Vertex2D>& vertices, std::vector<int>& indices,
                      const Sprite& sprite, const Mat4& localToPixels, Color color,
                      const SpriteMeshOptions& o) {
    const Rect local = spriteLocalRect(sprite, o);
    if (local.w == 0 || local.h == 0) return;

    const Texture* tex = sprite.texture.get();
    const bool textured = tex && !tex->empty();
    if (textured && (sprite.rect.w <= 0 || sprite.rect.h <= 0)) return;
    const float tw = textured ? static_cast<float>(tex->width()) : 1.0f;
    const float th = textured ? static_cast<float>(tex->height()) : 1.0f;
    // Region in texture pixels; an untextured sprite spans the unit square.
    const Rect r = textured ? sprite.rect : Rect(0, 0, 1, 1);

    float xs[4], ys[4], us[4], vs[4];
    const bool slice = o.sliced && sprite.sliced() && textured;
    const float sx = o.flipX ? -1.0f : 1.0f, sy = o.flipY ? -1.0f : 1.0f;
    // The pivot is at zero, so negating both ends mirrors about it; the texture coordinates keep
    // their order, which mirrors the image.
    const float x0 = local.x * sx, x1 = (local.x + local.w) * sx;
    const float y0 = local.y * sy, y1 = (local.y + local.h) * sy;
    if (slice) {
        const float ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 100.0f;
        const float bs = o.borderScale > 0 ? o.borderScale : 1.0f / ppu;
        splitAxis(x0, x1, sprite.borderLeft * bs, sprite.borderRight * bs, xs);
        splitAxis(y0, y1, sprite.borderBottom * bs, sprite.borderTop * bs, ys);
        us[0] = r.x;
        us[1] = r.x + sprite.borderLeft;
        us[2] = r.x + r.w - sprite.borderRight;
        us[3] = r.x + r.w;
        // Rows go up from the bottom, the texture's v goes down from its top.
        vs[0] = r.y + r.h;
        vs[1] = r.y + r.h - sprite.borderBottom;
        vs[2] = r.y + sprite.borderTop;
        vs[3] = r.y;
    } else {
        xs[0] = x0;
        xs[1] = xs[2] = xs[3] = x1;
        ys[0] = y0;
        ys[1] = ys[2] = ys[3] = y1;
        us[0] = r.x;
        us[1] = us[2] = us[3] = r.x + r.w;
        vs[0] = r.y + r.h;
        vs[1] = vs[2] = vs[3] = r.y;
    }
    const int n = slice ? 4 : 2;
    // Taken before any vertex is added, so the indices stay right when the buffer already holds
    // other meshes.
    const int base = static_cast<int>(vertices.size());
    for (int j = 0; j < n; ++j) {
        // Without slicing, 0 and 1 map to entries 0 and 3, the outer edges.
        const int row = slice ? j : j * 3;
        for (int i = 0; i < n; ++i) {
            const int col = slice ? i : i * 3;
            const Vec3 p = localToPixels.transformPoint({xs[col], ys[row], 0});
            vertices.push_back({p.x, p.y, color, us[col] / tw, vs[row] / th});
        }
    }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // With base 0 and n = 4, the centre cell (i = j = 1) has corners 5, 6, 10, 9, split
            // along the diagonal 5 to 10.
            const int a = base + j * n + i, b = a + 1, c = a + n + 1, d = a + n;
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
}

}  // namespace engine
