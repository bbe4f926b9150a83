/*
 * Shared pixel tools for building sprites in memory: wrapping finished images as whole or sliced
 * sprites, and drawing or altering images in place. The functions that touch raw bytes expect four
 * per pixel, with straight, not premultiplied, alpha in the last. A picture is typically put
 * together with the drawing steps first and handed to a sprite maker at the end, since that moves
 * the image into a texture.
 */
#include "game/content/art_common.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/texture.h"

namespace Hoopy::Content {

engine::SpritePtr makeSprite(engine::Image image, const std::string& name, float pixelsPerUnit,
                             engine::Vec2 pivot) {
    auto tex = engine::Texture::create(std::move(image), name);
    return engine::Sprite::whole(std::move(tex), pixelsPerUnit, pivot, name);
}

// One border width serves all four sides, so the art needs an equally thick frame all round.
engine::SpritePtr makeSliced(engine::Image image, const std::string& name, float border,
                             float pixelsPerUnit) {
    auto tex = engine::Texture::create(std::move(image), name);
    return engine::Sprite::sliced(std::move(tex), border, border, border, border, pixelsPerUnit,
                                  name);
}

namespace {

/// One box pass of radius `r` along rows or columns, treating everything beyond the edges as clear.
void boxPass(std::vector<float>& a, int w, int h, int r, bool rows, std::vector<float>& line) {
    const int len = rows ? w : h, count = rows ? h : w;
    line.resize(static_cast<size_t>(len));
    // The divisor stays the full window even at the edges, which is what makes the outside count
    // as clear: with r = 1, a line of 1, 1, 1 becomes 2/3, 1, 2/3.
    const float inv = 1.0f / (2 * r + 1);
    for (int k = 0; k < count; ++k) {
        const auto at = [&](int i) -> float& {
            return rows ? a[static_cast<size_t>(k) * w + i] : a[static_cast<size_t>(i) * w + k];
        };
        // Works from a copy, because at(i) is overwritten while the window still has to subtract
        // the original values.
        for (int i = 0; i < len; ++i) line[i] = at(i);
        float sum = 0;
        // The window for position 0 holds samples 0 to r, cut short when the radius is longer than
        // the line.
        for (int i = 0; i <= std::min(r, len - 1); ++i) sum += line[i];
        for (int i = 0; i < len; ++i) {
            at(i) = sum * inv;
            // Slides the window one step by adding the entering sample and dropping the leaving
            // one, so the cost per pixel doesn't grow with the radius.
            const int add = i + r + 1, drop = i - r;
            if (add < len) sum += line[add];
            if (drop >= 0) sum -= line[drop];
        }
    }
}

}  // namespace

// Turns a layer into a soft shape of one colour: its alpha is kept and blurred, its own colours
// are discarded. A sigma of 0 or less skips the blur but still recolours. Softness that would
// spread past the border is lost, so leave a clear margin around the shape.
void blurAlpha(engine::Image& layer, float sigma, engine::Color color) {
    const int w = layer.width(), h = layer.height();
    if (w == 0 || h == 0) return;
    std::vector<float> a(static_cast<size_t>(w) * h);
    const uint8_t* px = layer.data();
    for (size_t i = 0; i < a.size(); ++i) a[i] = px[i * 4 + 3] / 255.0f;
    if (sigma > 0) {
        // Three boxes approximate a Gaussian.
        const float ideal = std::sqrt(12.0f * sigma * sigma / 3 + 1);
        // Half the ideal box width, rounded: sigma 2 gives a width of about 4.12 and so r = 2, a
        // box of 5. The minimum of 1 keeps a small sigma from blurring nothing.
        const int r = std::max(1, static_cast<int>((ideal - 1) * 0.5f + 0.5f));
        std::vector<float> line;
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(a, w, h, r, true, line);
            boxPass(a, w, h, r, false, line);
        }
    }
    uint8_t* out = layer.data();
    const uint8_t rgb[3] = {engine::toByte(color.r), engine::toByte(color.g),
                            engine::toByte(color.b)};
    // The colour is written to fully clear pixels too, so they match their neighbours at the soft
    // edge.
    for (size_t i = 0; i < a.size(); ++i) {
        out[i * 4 + 0] = rgb[0];
        out[i * 4 + 1] = rgb[1];
        out[i * 4 + 2] = rgb[2];
        out[i * 4 + 3] = engine::toByte(a[i] * color.a);
    }
}

void composite(engine::Image& dst, const engine::Image& src, float opacity, int dx, int dy) {
    // Clips the source to the destination, so offsets may be negative: dx = -5 starts at
    // destination column 0 and reads the source from column 5.
    const int x0 = std::max(0, dx), y0 = std::max(0, dy);
    const int x1 = std::min(dst.width(), dx + src.width()),
              y1 = std::min(dst.height(), dy + src.height());
    const uint8_t* sp = src.data();
    uint8_t* dp = dst.data();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* s = sp + (static_cast<size_t>(y - dy) * src.width() + (x - dx)) * 4;
            uint8_t* d = dp + (static_cast<size_t>(y) * dst.width() + x) * 4;
            const int sa = opacity >= 1.0f ? s[3] : static_cast<int>(s[3] * opacity + 0.5f);
            if (sa == 0) continue;
            // An opaque source or a clear destination leaves nothing to mix, so the pixel is
            // copied. Past this point sa is above 0, which keeps outA255 from being zero in the
            // division.
            if (sa == 255 || d[3] == 0) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = static_cast<uint8_t>(sa);
                continue;
            }
            // Straight-alpha "over" in integers (alpha in 0..255).
            const int da = d[3];
            const int keep = da * (255 - sa);  // scaled by 255^2
            // The resulting alpha times 255: sa = 128 over an opaque pixel gives 32640 + 32385 =
            // 65025, which comes back to 255 below. Adding half the divisor there rounds to
            // nearest.
            const int outA255 = sa * 255 + keep;
            for (int c = 0; c < 3; ++c)
                d[c] =
                    static_cast<uint8_t>((s[c] * sa * 255 + d[c] * keep + outA255 / 2) / outA255);
            d[3] = static_cast<uint8_t>((outA255 + 127) / 255);
        }
}

// Roughens brightness with repeatable noise: the same seed and image size give the same grain.
// Alpha is left alone.
void pebble(engine::Image& img, float amount, uint32_t seed) {
    uint8_t* d = img.data();
    const size_t n = static_cast<size_t>(img.width()) * img.height();
    // The added 1 gives seed 0 a nonzero start; from a state of 0 the shifts below would yield
    // nothing but zeros.
    uint32_t state = seed * 2654435761u + 1;
    float smooth = 0;
    for (size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // A little smoothing along the row makes bumps of a couple of pixels, not single dots.
        smooth = 0.55f * smooth + 0.45f * ((state & 0xFFFF) / 65535.0f - 0.5f);
        // Clear pixels are skipped after the generator has advanced, so the grain at a pixel
        // depends on its position and not on the shape drawn.
        if (d[i * 4 + 3] == 0) continue;
        // The noise is centred on 0, so pixels get both lighter and darker: amount 0.1 and smooth
        // 0.2 give k = 1.052, turning 200 into 210.
        const float k = 1.0f + amount * smooth * 2.6f;
        for (int c = 0; c < 3; ++c)
            d[i * 4 + c] = static_cast<uint8_t>(std::clamp(d[i * 4 + c] * k + 0.5f, 0.0f, 255.0f));
    }
}

// Draws all the paths as one shape. The highest coverage at each pixel is collected first and the
// paint blended once, so joints and crossings don't build up with a translucent paint.
void strokePaths(engine::Image& img, const std::vector<std::vector<engine::Vec2>>& paths,
                 float width, const engine::paint::Paint& paint) {
    const int w = img.width(), h = img.height();
    if (w == 0 || h == 0) return;
    const float half = width * 0.5f;
    // Coverage is kept for the strokes' bounding box only.
    float fx0 = 1e9f, fy0 = 1e9f, fx1 = -1e9f, fy1 = -1e9f;
    for (const auto& path : paths)
        for (const engine::Vec2& p : path) {
            fx0 = std::min(fx0, p.x);
            fy0 = std::min(fy0, p.y);
            fx1 = std::max(fx1, p.x);
            fy1 = std::max(fy1, p.y);
        }
    // The extra pixel leaves room for the antialiased edge, which reaches half a pixel beyond the
    // stroke.
    const int bx0 = std::max(0, static_cast<int>(std::floor(fx0 - half - 1)));
    const int by0 = std::max(0, static_cast<int>(std::floor(fy0 - half - 1)));
    const int bx1 = std::min(w - 1, static_cast<int>(std::ceil(fx1 + half + 1)));
    const int by1 = std::min(h - 1, static_cast<int>(std::ceil(fy1 + half + 1)));
    // Reached when there are no points at all or the strokes lie outside the image.
    if (bx1 < bx0 || by1 < by0) return;
    const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
    std::vector<float> cov(static_cast<size_t>(bw) * bh, 0.0f);
    for (const auto& path : paths)
        for (size_t i = 0; i < path.size(); ++i) {
            // The last point just ends the segment before it. A lone point gets through and is
            // drawn as a round dot.
            if (path.size() > 1 && i + 1 == path.size()) break;
            const engine::Vec2 a = path[i], b = path.size() == 1 ? path[0] : path[i + 1];
            const int x0 =
                std::max(bx0, static_cast<int>(std::floor(std::min(a.x, b.x) - half - 1)));
            const int y0 =
                std::max(by0, static_cast<int>(std::floor(std::min(a.y, b.y) - half - 1)));
            const int x1 =
                std::min(bx1, static_cast<int>(std::ceil(std::max(a.x, b.x) + half + 1)));
            const int y1 =
                std::min(by1, static_cast<int>(std::ceil(std::max(a.y, b.y) + half + 1)));
            const engine::Vec2 ab = b - a;
            const float len2 = ab.lengthSquared();
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const engine::Vec2 p{x + 0.5f, y + 0.5f};
                    // The nearest place on the segment, held between its ends, which gives round
                    // caps. A zero-length segment uses its start, avoiding a division by zero.
                    const float t =
                        len2 > 0 ? std::clamp(engine::Vec2::dot(p - a, ab) / len2, 0.0f, 1.0f)
                                 : 0.0f;
                    const float d = engine::Vec2::distance(p, a + ab * t);
                    // Coverage fades over one pixel across the edge: for width 4, a distance of
                    // 1.5 gives 1, 2 gives 0.5 and 2.5 gives 0.
                    const float c = std::clamp(half - d + 0.5f, 0.0f, 1.0f);
                    float& v = cov[static_cast<size_t>(y - by0) * bw + (x - bx0)];
                    if (c > v) v = c;
                }
        }
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x) {
            const float c = cov[static_cast<size_t>(y - by0) * bw + (x - bx0)];
            if (c > 0) img.blendPixel(x, y, paint.at({x + 0.5f, y + 0.5f}), c);
        }
}

// Converts a pixel position into a pivot in fractions of the size, with y flipped: (50, 50) in a
// 100 by 200 image gives (0.5, 0.75). An empty image gets the centre.
engine::Vec2 pivotAt(const engine::Image& image, engine::Vec2 at) {
    const float w = static_cast<float>(image.width()), h = static_cast<float>(image.height());
    if (w <= 0 || h <= 0) return {0.5f, 0.5f};
    return {at.x / w, 1.0f - at.y / h};
}

}  // namespace Hoopy::Content
