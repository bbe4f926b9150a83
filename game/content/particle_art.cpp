/*
 * Paints the small pictures that particle systems draw, each in a fresh image that is handed to
 * makeSprite under its library name. The functions share no state, so their order does not matter.
 * Shape lives mostly in the alpha, since the systems supply the colour. Soft edges come from
 * gradients or a blur, and parts that must stay crisp are drawn after the blur.
 */
#include <cmath>
#include <vector>

#include "engine/render/paint.h"
#include "game/content/art.h"
#include "game/content/art_common.h"

namespace Hoopy::Content::art {
namespace {

using engine::Color;
using engine::Image;
using engine::Vec2;
namespace paint = engine::paint;
using paint::Gradient;
using paint::Paint;

// Particle pictures are white (the systems colour them) and one world unit across, so a
// particle's size setting is its size in the world.
Color soft(float a) {
    return {1, 1, 1, a};
}

}  // namespace

engine::SpritePtr particleDot() {
    Image img(64, 64);
    // The disc touches the picture's edges, so the gradient has to reach zero at the rim or the
    // dot would look cut off. Alpha is 0.75 near radius 11 and 0.2 near radius 22.
    paint::fillCircle(
        img, {32, 32}, 32,
        Paint::radial({32, 32}, 32,
                      Gradient(soft(1), soft(0)).add(0.35f, soft(0.75f)).add(0.7f, soft(0.2f))));
    return makeSprite(std::move(img), "particle_dot", 64);
}

engine::SpritePtr particleSpark() {
    Image img(64, 64);
    // The arms get their own image so that the blur softens them alone; the core stamped over them
    // later keeps its sharp centre.
    Image flare(64, 64);
    paint::line(flare, {4, 32}, {60, 32}, 3, soft(0.9f));
    paint::line(flare, {32, 4}, {32, 60}, 3, soft(0.9f));
    paint::blur(flare, 1.4f);
    paint::stamp(img, flare, {0, 0});
    paint::fillCircle(img, {32, 32}, 16,
                      Paint::radial({32, 32}, 16, Gradient(soft(0.9f), soft(0))));
    paint::fillCircle(img, {32, 32}, 4.5f, soft(1));
    return makeSprite(std::move(img), "particle_spark", 64);
}

engine::SpritePtr particleFlame() {
    constexpr int W = 64, H = 96;
    Image img(W, H);
    // A tongue: round at the bottom, drawn out to a point at the top.
    paint::fillDistance(
        img, {0, 0, W, H},
        [](Vec2 p) {
            if (p.y >= 70) return Vec2::distance(p, {32, 70}) - 22;
            // Handles the tip separately: above y = 6 the power below would get a negative base
            // and yield NaN.
            if (p.y <= 6) return 6 - p.y + std::fabs(p.x - 32);
            // Half the width grows from 0 at y = 6 to 22 at y = 70, where it meets the round end's
            // radius without a step; at y = 38 it is about 11.8.
            const float halfWidth = 22 * std::pow((p.y - 6) / 64, 0.9f);
            return std::fabs(p.x - 32) - halfWidth;
        },
        Paint::linear({0, 8}, {0, 94}, Gradient(soft(0.15f), soft(1)).add(0.6f, soft(0.85f))));
    paint::blur(img, 4);
    return makeSprite(std::move(img), "particle_flame", 64);
}

engine::SpritePtr particleSmoke() {
    constexpr int kSize = 96;
    Image img(kSize, kSize);
    const Vec2 blobs[] = {{48, 52}, {34, 44}, {60, 40}, {40, 62}, {60, 60}, {48, 34}};
    const float radii[] = {26, 17, 18, 16, 17, 15};
    for (int i = 0; i < 6; ++i)
        paint::fillCircle(img, blobs[i], radii[i],
                          Paint::radial(blobs[i], radii[i], Gradient(soft(0.7f), soft(0.15f))));
    // Wisps: the alpha follows a noise field so puffs do not look like discs.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            Color c = img.pixel(x, y);
            if (c.a <= 0) continue;
            // The factor passes 1 once the noise exceeds 0.75, hence the clamp when the pixel is
            // written.
            c.a *= 0.55f + 0.6f * paint::noise(x + 0.5f, y + 0.5f, 14, 77, 3);
            img.setPixel(x, y, {1, 1, 1, engine::clamp01(c.a)});
        }
    paint::blur(img, 3.5f);
    return makeSprite(std::move(img), "particle_smoke", kSize);
}

engine::SpritePtr particleStar() {
    Image img(64, 64);
    Image glow(64, 64);
    paint::fillCircle(glow, {32, 32}, 22, soft(0.5f));
    paint::blur(glow, 6);
    paint::stamp(img, glow, {0, 0});
    const auto pts = paint::starPoints({32, 33}, 22, 10, 5, 90);
    // The closed outline under the fill thickens the star and softens its points.
    paint::polyline(img, pts, 4, soft(1), true);
    paint::fillPolygon(img, pts, soft(1));
    return makeSprite(std::move(img), "particle_star", 64);
}

engine::SpritePtr particleRing() {
    Image img(128, 128);
    paint::strokeCircle(img, {64, 64}, 54, 10, soft(1));
    // Only the wide stroke is blurred, into a glow; the narrow one follows at full sharpness.
    paint::blur(img, 3);
    paint::strokeCircle(img, {64, 64}, 54, 4, soft(1));
    return makeSprite(std::move(img), "particle_ring", 128);
}

engine::SpritePtr particleConfetti() {
    Image img(32, 20);
    paint::fillRoundedRect(img, {2, 3, 28, 14}, 3, soft(1));
    // Greys the lower half of the piece (y 10 to 17 of 3 to 17), so a tinted piece still shows two
    // tones.
    paint::fillRect(img, {2, 10, 28, 7}, Color(0.82f, 0.82f, 0.82f, 1));
    return makeSprite(std::move(img), "particle_confetti", 32);
}

}  // namespace Hoopy::Content::art
