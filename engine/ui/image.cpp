/*
 * Turns a sprite, or no sprite at all, into triangles for the object's rectangle. Drawing first
 * drops whatever would be invisible, then sends sliced sprites with borders to the sprite mesh
 * path. The rest end as one quad, whose corners and texture coordinates are narrowed in step:
 * aspect fit first, horizontal fill second.
 */
#include "engine/ui/image.h"

#include "engine/render/render_system.h"
#include "engine/render/sprite_mesh.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

Image::Image(SpritePtr sprite, Color color) : _sprite(std::move(sprite)) {
    setColor(color);
}

// A sprite 200 pixels wide at 50 pixels per unit becomes 400 units wide; a pixelsPerUnit of zero
// or less counts as 100.
void Image::setNativeSize() {
    RectTransform* r = rectTransform();
    if (!r || !_sprite || _sprite->rect.w <= 0 || _sprite->rect.h <= 0) return;
    const float ppu = _sprite->pixelsPerUnit > 0 ? _sprite->pixelsPerUnit : 100.0f;
    const float k = 100.0f / ppu;
    r->setSize({_sprite->rect.w * k, _sprite->rect.h * k});
}

void Image::draw(const GraphicDraw& d) {
    const Rect& r = d.rect;
    // The negated test also rejects NaN sizes, and the divisions by r.w and r.h below rely on it.
    if (!(r.w > 0 && r.h > 0)) return;
    const Color c = drawColor(d.alpha);
    if (c.a <= 0) return;

    const Sprite* s = _sprite.get();
    const Texture* tex = s ? s->texture.get() : nullptr;
    // A sprite whose pixels are missing draws nothing rather than a coloured block.
    if (tex && tex->empty()) return;
    if (tex && (s->rect.w <= 0 || s->rect.h <= 0)) return;

    if (type == Type::Sliced && tex && s->sliced()) {
        SpriteMeshOptions o;
        o.size = {r.w, r.h};
        o.sliced = true;
        // The rectangle starts at minus pivot times size, so x = -25 with w = 100 gives back a
        // pivot of 0.25.
        o.pivot = Vec2{-r.x / r.w, -r.y / r.h};
        const float ppu = s->pixelsPerUnit > 0 ? s->pixelsPerUnit : 100.0f;
        const float mult = pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1.0f;
        o.borderScale = 100.0f / ppu / mult;
        d.ctx.drawSprite(*s, d.localToCanvas, c, o);
        return;
    }

    float u0 = 0, u1 = 1, vTop = 0, vBottom = 1;
    if (tex) {
        const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
        u0 = s->rect.x / tw;
        u1 = (s->rect.x + s->rect.w) / tw;
        vTop = s->rect.y / th;
        vBottom = (s->rect.y + s->rect.h) / th;
    }

    Rect q = r;
    if (preserveAspect && s && s->rect.w > 0 && s->rect.h > 0) {
        const float aspect = s->rect.w / s->rect.h;
        const Vec2 pivot{-r.x / r.w, -r.y / r.h};
        // A square sprite in a 200 by 100 rectangle becomes 100 wide; with a centred pivot its
        // left edge moves in by 50.
        if (r.w / r.h > aspect) {
            const float w = r.h * aspect;
            q.x += (r.w - w) * pivot.x;
            q.w = w;
        } else {
            const float h = r.w / aspect;
            q.y += (r.h - h) * pivot.y;
            q.h = h;
        }
    }
    if (type == Type::Filled) {
        const float f = _fillAmount;
        if (f <= 0) return;
        // Quad and texture range are cut by the same fraction, so filling crops the sprite instead
        // of squeezing it.
        if (fillOrigin == FillOrigin::Left) {
            q.w *= f;
            u1 = u0 + (u1 - u0) * f;
        } else {
            q.x += q.w * (1 - f);
            q.w *= f;
            u0 = u1 - (u1 - u0) * f;
        }
    }

    const Mat4& m = d.localToCanvas;
    const Vec3 corners[4] = {m.transformPoint({q.x, q.y, 0}), m.transformPoint({q.x + q.w, q.y, 0}),
                             m.transformPoint({q.x + q.w, q.y + q.h, 0}),
                             m.transformPoint({q.x, q.y + q.h, 0})};
    const Vec2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
    d.ctx.drawQuad(tex, corners, uvs, c);
}

}  // namespace engine::ui
