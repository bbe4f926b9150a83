/*
 * Paints a full-screen background in one of three styles and returns it as a sprite.
 * fireBackground picks the painter by the look's style and hands it a fresh image with the look's
 * inner and outer colours. Flames and rays are computed pixel by pixel, while the burst is built
 * from filled shapes laid over each other. The painters vary alpha as well as colour, so that what
 * lies behind the sprite shows through.
 */
#include <algorithm>
#include <cmath>

#include "engine/render/paint.h"
#include "game/content/art.h"
#include "game/content/art_common.h"
#include "game/content/detail/ball_design.h"

namespace Hoopy::Content::art {
namespace {

using detail::fract;
using detail::kPi;
using engine::Color;
using engine::Image;
using engine::Vec2;
namespace paint = engine::paint;

constexpr int kFlashW = 180, kFlashH = 320;

// Eases from 0 at a to 1 at b and is flat beyond; a must differ from b. For 0.35, 0.95 and x =
// 0.65, t is 0.5 and so is the result.
float smoothstep(float a, float b, float x) {
    const float t = engine::clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

void flamesBackground(Image& img, Color inner, Color outer) {
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // Distance from the frame of the screen, flames rising mostly from the bottom.
            const float n = paint::noise(x * 1.0f, y * 0.55f - 0, 22.0f, 91, 3);
            // Each distance is 0 at its edge and 1 where the flames' reach ends: 42% of the height
            // from the bottom, 16% of the width from a side, 14% from the top.
            const float bottom = (1 - v) / 0.42f;
            const float sides = std::min(u, 1 - u) / 0.16f;
            const float top = v / 0.14f;
            // The nearest edge decides and the noise shifts it. In the middle of the screen bottom
            // is 0.5 / 0.42 = 1.19, so with n at 0.5 the heat is 0.
            const float d = std::min({bottom, sides, top}) + (n - 0.5f) * 0.9f;
            const float heat = engine::clamp01(1.0f - d);
            const float vignette =
                smoothstep(0.25f, 0.75f, Vec2::distance({u, v * 1.3f}, {0.5f, 0.65f}));
            Color c = mix(outer, inner, smoothstep(0.35f, 0.95f, heat));
            c = mix(c, lighten(inner, 0.6f), smoothstep(0.85f, 1.0f, heat));
            // The larger of flame and vignette, so cold pixels keep a tint: 0.22 around the
            // middle, up to 0.57 far from it.
            const float a =
                std::max(smoothstep(0.0f, 0.35f, heat) * 0.95f, 0.22f + 0.35f * vignette);
            if (heat <= 0) c = outer;
            img.setPixel(x, y, c.withAlpha(a));
        }
}

void raysBackground(Image& img, Color inner, Color outer) {
    const int w = img.width(), h = img.height();
    const Vec2 centre{w * 0.5f, h * 0.46f};
    // Distance to the lower corners, the farthest from a centre above the middle, so t stays
    // within 1.
    const float maxD = Vec2::distance({0, 0}, {w * 0.5f, h * 0.54f});
    constexpr int kRays = 16;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec2 d = Vec2{x + 0.5f, y + 0.5f} - centre;
            const float dist = d.length();
            const float t = dist / maxD;
            // The angle counted in rays, 22.5 degrees each. kRays must be whole, or the pattern
            // would break where atan2 jumps from pi to -pi; fract maps negative values into 0 to 1
            // as well.
            const float a = std::atan2(d.y, d.x) / (2 * kPi) * kRays + 0.25f;
            const float f = fract(a);
            // Distance to the wedge's edge in pixels, for a clean anti-aliased edge.
            const float edgePx = (0.25f - std::fabs(f - 0.5f)) * (2 * kPi / kRays) * dist;
            const float ray = engine::clamp01(edgePx + 0.5f);
            const Color base = mix(inner, outer, smoothstep(0.05f, 0.9f, t));
            Color c = mix(darken(outer, 0.25f), base, ray);
            const float alpha =
                (0.18f + 0.72f * smoothstep(0.1f, 0.95f, t)) * (0.55f + 0.45f * ray);
            // A bright burst of light where the rays meet.
            const float core = 1 - smoothstep(0.0f, 0.32f, t);
            c = mix(c, lighten(inner, 0.8f), core);
            img.setPixel(x, y, c.withAlpha(std::max(alpha, core * 0.85f)));
        }
}

void burstBackground(Image& img, Color inner, Color outer) {
    const int w = img.width(), h = img.height();
    const Vec2 centre{w * 0.5f, h * 0.46f};
    paint::fillAll(
        img, paint::Paint::radial(centre, h * 0.62f,
                                  paint::Gradient(outer.withAlpha(0.25f), outer.withAlpha(0.9f))));
    // Two stars of 18 spikes, 36 points at 10 degrees; the sine makes the notches uneven.
    std::vector<Vec2> outerStar, innerStar;
    for (int i = 0; i < 36; ++i) {
        const float a = i * 10.0f * kPi / 180.0f;
        const float jag = (i % 2 == 0) ? 1.0f : 0.72f + 0.08f * std::sin(i * 1.7f);
        const float ro = h * 0.52f * jag, ri = h * 0.34f * jag;
        outerStar.push_back(centre + Vec2{std::cos(a), std::sin(a)} * ro);
        // 0.087 radians is 5 degrees, half a step, so the inner spikes fall between the outer
        // star's points.
        innerStar.push_back(centre + Vec2{std::cos(a + 0.087f), std::sin(a + 0.087f)} * ri);
    }
    paint::fillPolygon(
        img, outerStar,
        paint::Paint::radial(centre, h * 0.52f,
                             paint::Gradient(inner.withAlpha(0.35f), inner.withAlpha(0.85f))));
    paint::fillPolygon(
        img, innerStar,
        paint::Paint::radial(centre, h * 0.34f,
                             paint::Gradient(lighten(inner, 0.85f).withAlpha(0.6f),
                                             lighten(inner, 0.35f).withAlpha(0.7f))));
    // Speed lines out of the burst: thin wedges, cheaper than long round-capped strokes.
    for (int i = 0; i < 28; ++i) {
        // 28 steps of 12.86 degrees make one full turn, and the sine moves each line by up to 5
        // degrees.
        const float a = (i * 12.86f + 5.0f * std::sin(i * 2.3f)) * kPi / 180.0f;
        const Vec2 dir{std::cos(a), std::sin(a)}, side{-dir.y, dir.x};
        // The wide end lies 288 pixels out, beyond the farthest corner at about 195, so it never
        // shows.
        const float from = h * (0.42f + 0.06f * std::sin(i * 3.1f)), to = h * 0.9f;
        const float width = 1.0f + (i % 3) * 0.6f;
        const std::vector<Vec2> wedge{centre + dir * from, centre + dir * to + side * width,
                                      centre + dir * to - side * width};
        paint::fillPolygon(img, wedge, lighten(inner, 0.4f).withAlpha(0.6f));
    }
}

}  // namespace

// Any style other than "rays" or "burst" gets flames. The scale is 320 / 16 = 20 pixels per unit,
// which makes the sprite 9 by 16 units.
engine::SpritePtr fireBackground(const Virtuals::FireBackgroundLook& look,
                                 const std::string& name) {
    Image img(kFlashW, kFlashH);
    if (look.style == "rays")
        raysBackground(img, look.inner, look.outer);
    else if (look.style == "burst")
        burstBackground(img, look.inner, look.outer);
    else
        flamesBackground(img, look.inner, look.outer);
    // Shown stretched over the whole screen: 16 units high like the camera's view.
    return makeSprite(std::move(img), name, kFlashH / 16.0f);
}

}  // namespace Hoopy::Content::art
