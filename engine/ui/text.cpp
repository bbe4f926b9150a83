/*
 * Lays a string out at the pixel size its canvas scale calls for and draws the glyph quads in a
 * rectangle. Setters just mark the layout stale. Each draw starts with refreshImage(), which
 * measures again if an input changed and keeps the resulting style and size; draw() then asks the
 * renderer for the glyphs of that style, aligns them, snaps them to pixels and cuts them where
 * needed. drawnRect() repeats the alignment from the stored size, so it depends on an earlier
 * draw.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_system.h"

namespace engine::ui {

namespace {

TextAlign horizontal(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft:
            return TextAlign::Left;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight:
            return TextAlign::Right;
        default:
            return TextAlign::Center;
    }
}

/// 0 bottom, 0.5 middle, 1 top.
float verticalFraction(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::UpperCenter:
        case TextAnchor::UpperRight:
            return 1;
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight:
            return 0;
        default:
            return 0.5f;
    }
}

// Builds on horizontal(), so the alignment of lines within the text and of the text within its
// rectangle agree.
float horizontalFraction(TextAnchor a) {
    switch (horizontal(a)) {
        case TextAlign::Left:
            return 0;
        case TextAlign::Right:
            return 1;
        case TextAlign::Center:
            break;
    }
    return 0.5f;
}

}  // namespace

Text::Text() {
    raycastTarget = false;
}

Text::Text(std::string text, float fontSize, Color color) : _text(std::move(text)) {
    raycastTarget = false;
    // Going through the setter turns a negative or non-finite size into 0, which draws nothing.
    setFontSize(fontSize);
    setColor(color);
}

void Text::setText(std::string_view text) {
    // Setting the same string again costs a comparison and no new layout.
    if (text == _text) return;
    _text.assign(text);
    _dirty = true;
}

void Text::setFontSize(float size) {
    if (!std::isfinite(size) || size < 0) size = 0;
    if (size == _fontSize) return;
    _fontSize = size;
    _dirty = true;
}

void Text::setAlignment(TextAnchor a) {
    if (a == _alignment) return;
    _alignment = a;
    // Alignment is part of the layout style, because lines of different widths are lined up there,
    // so moving the finished block would not be enough.
    _dirty = true;
}

void Text::setWrap(bool wrap) {
    if (wrap == _wrap) return;
    _wrap = wrap;
    _dirty = true;
}

void Text::setOverflow(TextOverflow o) {
    if (o == _overflow) return;
    _overflow = o;
    _dirty = true;
}

void Text::setMinFontSize(float size) {
    if (!std::isfinite(size) || size < 0) size = 0;
    if (size == _minFontSize) return;
    _minFontSize = size;
    _dirty = true;
}

void Text::refreshImage(const Rect& rect, float scale) {
    // Rounded down so that wrapped lines do not exceed the rectangle: 100.7 pixels become 100.
    const int wrapPixels = _wrap ? std::max(0, static_cast<int>(std::floor(rect.w * scale))) : 0;
    const Vec2 rectSize{rect.w, rect.h};
    // The rectangle's full size matters just for shrinking; other texts react to a resize only
    // through their wrap width.
    const bool stale = _dirty || scale != _lastScale || wrapPixels != _lastWrapPixels ||
                       (_overflow == TextOverflow::Shrink && !(rectSize == _lastRectSize));
    if (!stale) return;
    // The inputs are recorded before the early return below, so an empty text is not examined
    // again on each draw.
    _dirty = false;
    _lastScale = scale;
    _lastWrapPixels = wrapPixels;
    _lastRectSize = rectSize;
    _imageScale = scale;

    if (_text.empty() || _fontSize <= 0 || !(scale > 0)) {
        _visible = false;
        _layoutSize = {0, 0};
        _renderedSize = {0, 0};
        return;
    }
    TextStyle style;
    // Glyphs are laid out at whole pixel sizes of at least 1: a font size of 48 at scale 0.67 is
    // 32.16 and becomes 32.
    style.pixelSize = std::max(1.0f, std::round(_fontSize * scale));
    style.wrapWidth = wrapPixels;
    style.align = horizontal(_alignment);
    TextRenderer& renderer = TextRenderer::instance();
    TextLayout layout = renderer.layout(_text, style);
    ++_renderCount;
    if (_overflow == TextOverflow::Shrink && rect.w > 0 && rect.h > 0) {
        const float minPixels = std::max(1.0f, std::round(_minFontSize * scale));
        // Smaller glyphs may also wrap differently, so shrink a few steps rather than once.
        for (int step = 0; step < 4 && layout.atlas && layout.size.x > 0; ++step) {
            const Vec2 size = layout.size / scale;
            // The small tolerance absorbs rounding in the division by the scale.
            if (size.x <= rect.w + 0.01f && size.y <= rect.h + 0.01f) break;
            // The tighter direction decides: a text 320 wide in a rectangle 200 wide gives 0.625,
            // so 48 pixels become 30.
            const float k = std::min(rect.w / size.x, rect.h / size.y);
            const float px = std::max(minPixels, std::floor(style.pixelSize * k));
            // Stops at the minimum size, and keeps a minimum above the present size from enlarging
            // the text.
            if (px >= style.pixelSize) break;
            style.pixelSize = px;
            layout = renderer.layout(_text, style);
            ++_renderCount;
        }
    }
    // Placed after the shrinking so that the preloaded glyphs have the final pixel size.
    if (!_preloaded.empty()) renderer.preload(_preloaded, style);
    _style = style;
    _visible = layout.atlas && layout.size.x > 0;
    _layoutSize = _visible ? layout.size : Vec2{0, 0};
    _renderedSize = _layoutSize / scale;
}

Rect Text::drawnRect(const Rect& r, bool* cut) const {
    if (cut) *cut = false;
    if (!_visible || !(_imageScale > 0)) return {r.x, r.y, 0, 0};
    const float w = _layoutSize.x / _imageScale, h = _layoutSize.y / _imageScale;
    // Hands out the spare room by fraction. Spare room can be negative: a centred text 140 wide in
    // a rectangle 100 wide starts 20 left of it.
    const float x = r.x + (r.w - w) * horizontalFraction(_alignment);
    const float y = r.y + (r.h - h) * verticalFraction(_alignment);
    // Half a pixel of slack: renderings land on whole pixels.
    const float slack = 0.5f / _imageScale;
    const bool over = w > r.w + slack || h > r.h + slack;
    // Only truncation cuts: overflowing and shrunk texts are drawn whole.
    if (cut) *cut = over && _overflow == TextOverflow::Truncate;
    if (_overflow == TextOverflow::Truncate) {
        const float x0 = std::max(x, r.x), x1 = std::min(x + w, r.x + r.w);
        const float y0 = std::max(y, r.y), y1 = std::min(y + h, r.y + r.h);
        // When no part of the text lies inside, the size becomes zero and not negative.
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    return {x, y, w, h};
}

void Text::draw(const GraphicDraw& d) {
    refreshImage(d.rect, d.canvasScale);
    if (!_visible || !(_imageScale > 0)) return;
    const Color c = drawColor(d.alpha);
    if (c.a <= 0) return;
    // Just the style is kept between draws, so the glyph quads and atlas are fetched afresh here.
    const TextLayout layout = TextRenderer::instance().layout(_text, _style);
    if (!layout.atlas || layout.glyphCount == 0) return;

    const Rect& r = d.rect;
    const float k = 1.0f / _imageScale;  // canvas units per pixel of the layout
    const float w = layout.size.x * k, h = layout.size.y * k;
    float x = r.x + (r.w - w) * horizontalFraction(_alignment);
    float y = r.y + (r.h - h) * verticalFraction(_alignment);

    // Land on whole output pixels when drawn unrotated at its own scale, so glyphs stay sharp.
    const Mat4 toPixels = d.ctx.worldToPixels() * d.localToCanvas;
    // Holds when there is no rotation or shear and one layout pixel covers one output pixel. The
    // vertical scale is negative because output pixels count downwards.
    if (toPixels.m[0][1] == 0 && toPixels.m[1][0] == 0 &&
        approximately(toPixels.m[0][0], _imageScale, 1e-3f) &&
        approximately(toPixels.m[1][1], -_imageScale, 1e-3f)) {
        const Vec3 topLeft = toPixels.transformPoint({x, y + h, 0});
        x += (std::round(topLeft.x) - topLeft.x) / _imageScale;
        // Subtracted because the axes point opposite ways: at scale 2, a top edge at pixel 10.3
        // moves to 10 by raising y by 0.15.
        y -= (std::round(topLeft.y) - topLeft.y) / _imageScale;
    }
    const float top = y + h;
    const bool clip = _overflow == TextOverflow::Truncate;
    const Mat4& m = d.localToCanvas;
    for (int i = 0; i < layout.glyphCount; ++i) {
        const GlyphQuad& q = layout.glyphs[i];
        float x0 = x + q.x0 * k, x1 = x + q.x1 * k;
        float y1 = top - q.y0 * k, y0 = top - q.y1 * k;  // canvas y goes up
        float u0 = q.u0, u1 = q.u1, vTop = q.v0, vBottom = q.v1;
        if (clip) {
            const float cx0 = std::max(x0, r.x), cx1 = std::min(x1, r.x + r.w);
            const float cy0 = std::max(y0, r.y), cy1 = std::min(y1, r.y + r.h);
            // Drops quads outside the rectangle. Quads without width or height are dropped too,
            // which keeps the divisions below from dividing by zero.
            if (cx1 <= cx0 || cy1 <= cy0) continue;
            const float du = (q.u1 - q.u0) / (x1 - x0), dv = (q.v1 - q.v0) / (y1 - y0);
            // Texture coordinates are trimmed in proportion: a quad 10 wide with u from 0.2 to
            // 0.3, cut 4 units in, starts at 0.24.
            u0 = q.u0 + (cx0 - x0) * du;
            u1 = q.u0 + (cx1 - x0) * du;
            // Measured from the top edge down, since vTop belongs to y1.
            vTop = q.v0 + (y1 - cy1) * dv;
            vBottom = q.v0 + (y1 - cy0) * dv;
            x0 = cx0, x1 = cx1, y0 = cy0, y1 = cy1;
        }
        const Vec3 corners[4] = {m.transformPoint({x0, y0, 0}), m.transformPoint({x1, y0, 0}),
                                 m.transformPoint({x1, y1, 0}), m.transformPoint({x0, y1, 0})};
        // Same order as the corners: bottom left, bottom right, top right, top left.
        const Vec2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
        d.ctx.drawQuad(layout.atlas, corners, uvs, c);
    }
}

}  // namespace engine::ui
