/*
 * Paints the ball sprites pixel by pixel on the CPU, and the menu icons made from them. ball()
 * stacks layers from back to front: fire halo, far half of a planet's ring, shaded sphere, inner
 * glow, outline, near half of the ring. The sphere comes from renderSphere(), which asks the
 * Design chosen by designFor() for a flat colour at a point and then lights it with shade().
 * ballIcon() sets a finished ball sprite on a glow with a soft shadow; it shares kBallRadiusPx
 * with ball() to know how large the disc is inside the image.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/render/paint.h"
#include "engine/render/texture.h"
#include "game/content/art.h"
#include "game/content/art_common.h"
#include "game/content/detail/ball_design.h"
#include "game/content/geometry.h"
#include "game/progression/ball.h"

namespace Hoopy::Content::art {
namespace {

using namespace detail;
using engine::Image;
using engine::Mat4;
namespace paint = engine::paint;

// Balls are drawn denser than the world: the menu shows them larger than in play.
constexpr float kBallPpu = 1.5f * Geometry::kPixelsPerUnit;
constexpr float kBallRadiusPx = 0.5f * Geometry::kBallDiameter * kBallPpu;

// ---- Shading ---------------------------------------------------------------------------------

const Vec3 kLight = normalize({-0.45f, 0.62f, 0.64f});
// Halfway between the light and a viewer looking straight down the z axis. It is built from
// kLight, so it has to stay below it: constants in one file are initialised in order of
// definition.
const Vec3 kHalf = normalize(kLight + Vec3{0, 0, 1});

// `n` is the unit normal as seen on screen, y up and z towards the viewer. The factor k runs from
// about 0.48 (0.56 * 0.86) on an unlit rim to about 1.06 where the normal points at the light.
Color shade(Color c, Vec3 n, float gloss) {
    const float ndl = std::max(0.0f, Vec3::dot(n, kLight));
    float k = (0.56f + 0.56f * ndl) * (0.86f + 0.14f * n.z);
    Color out = scaled(c, k);
    // Light bounced from the floor along the lower right edge keeps the dark side readable.
    const float bounce = (1 - n.z) * (1 - n.z) * std::max(0.0f, 0.5f * n.x - 0.85f * n.y) * 0.4f;
    out = mix(out, lighten(c, 0.3f), engine::clamp01(bounce));
    const float s = std::max(0.0f, Vec3::dot(n, kHalf));
    // s^8 and s^64 by squaring: a sharp highlight over a broad sheen.
    const float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s64 = s16 * s16 * s16 * s16;
    // At s = 0.9 the sharp term is nearly gone (s64 is about 0.001) while the sheen still adds
    // about 0.14 * gloss. At s = 1 and full gloss the sum is 1.47, hence the clamp below.
    const float shine = gloss * (1.15f * s64 + 0.32f * s8);
    return mix(out, Color(1, 1, 1, c.a), engine::clamp01(shine));
}

/// Draws the shaded sphere with its pattern onto a clear layer. Pattern colours are sampled once
/// per pixel and four times where neighbours differ, so edges are smooth at a fraction of the cost
/// of supersampling.
void renderSphere(Image& img, Vec2 c, float r, const Design& design, float gloss) {
    // The view turns the normal before the pattern lookup, while shade() gets the unturned one.
    // Light and highlight therefore stay fixed on screen however a design is turned.
    const Mat4 view = Mat4::rotation(design.view);
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x - r - 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y - r - 1)));
    const int x1 = std::min(img.width(), static_cast<int>(std::ceil(c.x + r + 1)));
    const int y1 = std::min(img.height(), static_cast<int>(std::ceil(c.y + r + 1)));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;

    // Image rows grow downwards, so y is flipped. Pixel centres in the soft fringe can lie outside
    // the circle, where the square root would be of a negative number; they take the nearest rim
    // normal instead.
    const auto normalAt = [&](float px, float py) {
        float x = (px - c.x) / r, y = (c.y - py) / r;
        const float d2 = x * x + y * y;
        if (d2 >= 1) {
            const float inv = 1.0f / std::sqrt(d2);
            return Vec3{x * inv, y * inv, 0};
        }
        return Vec3{x, y, std::sqrt(1 - d2)};
    };
    const auto sample = [&](float px, float py) {
        return design.pattern(view.transformVector(normalAt(px, py)));
    };

    std::vector<Color> base(static_cast<size_t>(w) * h);
    // Marks the pixels that hold a pattern colour, so that the edge test does not mistake the
    // empty surroundings for a colour change.
    std::vector<uint8_t> inside(base.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = x0 + x + 0.5f, py = y0 + y + 0.5f;
            const float dist = Vec2::distance({px, py}, c);
            // Half a pixel beyond the radius the coverage below reaches zero, so nothing further
            // out could show.
            if (dist > r + 0.5f) continue;
            inside[y * w + x] = 1;
            base[y * w + x] = sample(px, py);
        }

    const auto differs = [](Color a, Color b) {
        return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) +
                   std::fabs(a.a - b.a) >
               0.03f;
    };
    // The four points share no x and no y, so a nearly upright or nearly level edge still gets
    // four steps of blending.
    static constexpr Vec2 kSubs[4] = {
        {0.375f, 0.125f}, {0.875f, 0.375f}, {0.125f, 0.625f}, {0.625f, 0.875f}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (!inside[i]) continue;
            // `base` is left untouched in this pass: neighbours are compared by their first
            // samples, whatever order the pixels are visited in.
            Color col = base[i];
            bool edge = false;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4 && !edge; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                const size_t j = static_cast<size_t>(ny[k]) * w + nx[k];
                edge = inside[j] && differs(col, base[j]);
            }
            if (edge) {
                float r4 = 0, g4 = 0, b4 = 0, a4 = 0;
                for (const Vec2& s : kSubs) {
                    const Color sc = sample(x0 + x + s.x, y0 + y + s.y);
                    // Colours are weighted by alpha so that a clear sample cannot darken the mean.
                    // One opaque red sample and three clear ones give pure red at alpha 0.25.
                    r4 += sc.r * sc.a;
                    g4 += sc.g * sc.a;
                    b4 += sc.b * sc.a;
                    a4 += sc.a;
                }
                col = a4 > 0 ? Color{r4 / a4, g4 / a4, b4 / a4, a4 / 4} : Color::clear();
            }
            const float px = x0 + x + 0.5f, py = y0 + y + 0.5f;
            // Falls from 1 at half a pixel inside the radius to 0 at half a pixel outside; a
            // centre exactly on the radius gets 0.5. It goes into alpha alone, leaving the colour
            // at full strength.
            const float coverage = engine::clamp01(r - Vec2::distance({px, py}, c) + 0.5f);
            const Color out = shade(col, normalAt(px, py), gloss);
            uint8_t* p = img.data() + (static_cast<size_t>(y0 + y) * img.width() + (x0 + x)) * 4;
            p[0] = engine::toByte(out.r);
            p[1] = engine::toByte(out.g);
            p[2] = engine::toByte(out.b);
            p[3] = engine::toByte(out.a * coverage);
        }
}

/// A soft blurred ring layer, for glows.
Image glowRing(int size, Vec2 c, float radius, float width, Color color, float sigma) {
    Image layer(size, size);
    paint::strokeCircle(layer, c, radius, width, Color::white());
    blurAlpha(layer, sigma, color);
    return layer;
}

/// Keeps only what lies on the disc.
void clipToDisc(Image& img, Vec2 c, float r) {
    uint8_t* d = img.data();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const float cov = engine::clamp01(r - Vec2::distance({x + 0.5f, y + 0.5f}, c) + 0.5f);
            uint8_t& a = d[(static_cast<size_t>(y) * img.width() + x) * 4 + 3];
            // Adding 0.5 rounds to nearest: 201 at half coverage becomes 101. Coverage stops at 1,
            // so 255 stays 255.
            a = static_cast<uint8_t>(a * cov + 0.5f);
        }
}

/// The planet's ring, split at its long axis: the far half goes under the sphere, the near half
/// over it.
void planetRing(Image& img, Vec2 c, float r, const Virtuals::BallLook& l, bool nearHalf) {
    const float tilt = -18.0f * kPi / 180.0f;
    const float cs = std::cos(tilt), sn = std::sin(tilt);
    const float squash = 0.30f;
    const float inner = 1.12f * r, outer = 1.36f * r;
    const Color ringColor = l.secondary;
    const Color band = mix(l.secondary, l.accent, 0.45f);
    // Undoes the tilt and stretches the short axis, turning the ellipse into a circle: a point
    // 0.30 * R from the centre along the short axis lands at distance R.
    const auto toRing = [=](Vec2 p) {
        const Vec2 d = p - c;
        return Vec2{d.x * cs + d.y * sn, (-d.x * sn + d.y * cs) / squash};
    };
    const auto field = [=](Vec2 p, float lo, float hi) {
        const Vec2 q = toRing(p);
        // A large distance counts as outside, which cuts away the other half. It survives the
        // absolute value in the outline pass too, so no line is drawn along the cut.
        if (nearHalf ? q.y < 0 : q.y >= 0) return 1e3f;
        const float len = q.length();
        // Scaled back towards pixels: the squash shrinks distances along the short axis.
        const float k = squash + (1 - squash) * std::fabs(q.x) / std::max(len, 1e-3f);
        // Negative between the two radii. The factor is 1 on the long axis and 0.30 on the short
        // one.
        return std::max(lo - len, len - hi) * k;
    };
    const engine::Rect area{c.x - outer - 2, c.y - outer - 2, 2 * outer + 4, 2 * outer + 4};
    paint::fillDistance(
        img, area, [&](Vec2 p) { return field(p, inner, outer); },
        paint::Paint(nearHalf ? ringColor : darken(ringColor, 0.3f)));
    paint::fillDistance(
        img, area,
        [&](Vec2 p) {
            return field(p, inner + 0.35f * (outer - inner), inner + 0.5f * (outer - inner));
        },
        paint::Paint(nearHalf ? band : darken(band, 0.3f)));
    // A crisp edge in the outline colour keeps the ring readable over any background.
    paint::fillDistance(
        img, area, [&](Vec2 p) { return std::fabs(field(p, inner, outer)) - 1.6f; },
        paint::Paint(l.outline.withAlpha(0.8f)));
}

}  // namespace

engine::SpritePtr ball(const Virtuals::BallLook& look, bool fire, const std::string& name) {
    const float r = kBallRadiusPx;
    const bool ringed = look.pattern == "planet";
    // The planet's ring reaches 1.36 * r, so its margin is used even when the ball is on fire.
    const float margin = ringed ? 0.40f * r : fire ? 0.20f * r : 1.5f;
    const int size = static_cast<int>(std::ceil(2 * (r + margin)));
    const Vec2 c{size * 0.5f, size * 0.5f};
    Image img(size, size);

    // A copy, because fire changes the outline. The change must come before designFor(), since the
    // soccer and volley seams are mixed from the outline colour.
    Virtuals::BallLook l = look;
    if (fire) {
        // Hotter: the outline leans towards orange and a halo glows around the ball.
        l.outline = mix(l.outline, palette::kOrangeDeep, 0.65f);
        composite(img, glowRing(size, c, r + 0.02f * r, 0.16f * r, palette::kOrange.withAlpha(0.9f),
                                0.07f * r));
    }
    if (ringed) planetRing(img, c, r, l, false);

    const Design design = designFor(l);
    // The sphere needs its own layer: renderSphere() overwrites pixels rather than blending them,
    // and the grain must not touch the halo or ring already in `img`.
    Image sphere(size, size);
    // One pixel smaller than the ball, so that its soft rim ends up under the outline, which is at
    // least two pixels wide.
    renderSphere(sphere, c, r - 1.0f, design, std::clamp(l.gloss, 0.0f, 1.0f));
    if (design.grain > 0) pebble(sphere, design.grain, 17);
    composite(img, sphere);

    if (fire) {
        Image inner =
            glowRing(size, c, r - 0.1f * r, 0.14f * r, palette::kAmber.withAlpha(0.85f), 0.06f * r);
        clipToDisc(inner, c, r);
        composite(img, inner);
    }
    const float outline = std::max(2.0f, 0.035f * 2 * r);
    paint::strokeCircle(img, c, r - outline * 0.5f, outline, l.outline);
    if (fire)
        paint::strokeCircle(img, c, r - outline - 1.0f, 2.0f, palette::kYellow.withAlpha(0.85f));
    if (ringed) planetRing(img, c, r, l, true);

    return makeSprite(std::move(img), name, kBallPpu);
}

engine::SpritePtr ballIcon(const engine::Sprite& ballSprite, const Virtuals::BallLook& look,
                           const std::string& name) {
    constexpr int kSize = 256;
    const Vec2 c{kSize * 0.5f, kSize * 0.5f};
    Image img(kSize, kSize);
    const Color glow = mix(lighten(look.primary, 0.45f), palette::kYellow, 0.35f);
    uint8_t* px = img.data();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float t = Vec2::distance({x + 0.5f, y + 0.5f}, c) / (kSize * 0.5f);
            if (t >= 1) continue;
            // Alpha falls from 0.7 at the centre to 0.38 at t = 0.55, then to 0 at the rim. Both
            // pieces give 0.38 where they meet, so no ring shows.
            const float a =
                t < 0.55f ? 0.7f - 0.32f * (t / 0.55f) : 0.38f * (1 - (t - 0.55f) / 0.45f);
            uint8_t* p = px + (static_cast<size_t>(y) * kSize + x) * 4;
            p[0] = engine::toByte(glow.r);
            p[1] = engine::toByte(glow.g);
            p[2] = engine::toByte(glow.b);
            p[3] = engine::toByte(a);
        }

    // The sprite has to come from ball(): the disc size is taken from kBallRadiusPx, not measured
    // in the image.
    const Image& src = ballSprite.texture->image();
    const float discPx = 2 * kBallRadiusPx;
    // The disc fills three quarters of the icon, unless a ring needs the room.
    const float scale = std::min(0.75f * kSize / discPx, 0.94f * kSize / src.width());
    const float r = 0.5f * discPx * scale;

    Image shade(kSize, kSize);
    paint::fillEllipse(shade, {c.x, c.y + r * 0.92f}, {r * 0.8f, r * 0.2f}, Color::white());
    blurAlpha(shade, 6, palette::kInk.withAlpha(0.45f));
    composite(img, shade);

    // At exactly full size the pixels are copied without resampling, which would soften them.
    if (scale == 1.0f) {
        composite(img, src, 1, (kSize - src.width()) / 2, (kSize - src.height()) / 2);
    } else {
        paint::StampOptions o;
        o.pivot = {0.5f, 0.5f};
        o.scale = {scale, scale};
        paint::stamp(img, src, c, o);
    }
    // The disc keeps the play size: the icon can stand in for the ball before its first jump.
    return makeSprite(std::move(img), name, discPx * scale / Geometry::kBallDiameter);
}

}  // namespace Hoopy::Content::art
