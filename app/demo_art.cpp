/*
 * Paints the showcase's pictures into memory images and synthesizes its click sound, so no asset
 * files are read here. makeArt is the entry point: it paints each image, wraps it in a texture and
 * cuts sprites from it, choosing the pixels per unit that give each sprite its intended world or
 * UI size. Most shapes are white so that whoever draws them can tint them; the balls carry their
 * own colours.
 */
#include "app/demo_art.h"

#include "engine/audio/synth.h"
#include "engine/render/image.h"
#include "engine/render/paint.h"
#include "engine/render/texture.h"

namespace hoopland::demo {
namespace {

using engine::Color;
using engine::Image;
using engine::Rect;
using engine::Sprite;
using engine::Vec2;
namespace paint = engine::paint;

constexpr int kBallPixels = 128;
constexpr float kBallRadiusPx = 61.0f;

// Scales the colour channels and leaves alpha alone, so a factor below 1 darkens without making
// the result transparent.
Color shade(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

// The order of the layers matters. The pattern is painted over the flat disc and spills into the
// corners, the mask cuts it back to the disc, and only then come light and rim, so that they shade
// the pattern as well.
Image ballImage(int kind) {
    const BallKind& k = kBallKindTable[static_cast<size_t>(kind)];
    const Vec2 c{kBallPixels * 0.5f, kBallPixels * 0.5f};
    const float r = kBallRadiusPx;
    const Color ink = palette::kBackground.withAlpha(0.8f);
    const Color white = Color::white().withAlpha(0.92f);

    Image img(kBallPixels, kBallPixels);
    paint::fillCircle(img, c, r, k.color);
    switch (kind) {
        case 0:
            paint::grain(img, 5.0f, 0.10f, 11);
            paint::basketballSeams(img, c, r, 4.0f, ink, 25.0f);
            break;
        case 1:
            paint::stripes(img, 35.0f, 30.0f, 11.0f, white, c);
            break;
        case 2:
            paint::dots(img, 28.0f, 7.0f, white, {6, 6});
            break;
        case 3:
            paint::checker(img, 24.0f, shade(k.color, 0.55f), {4, 4});
            break;
        // Serves kind 4, the last row of the table. A kind added to the table without its own case
        // would also get these rings.
        default:
            paint::strokeCircle(img, c, 44.0f, 9.0f, white);
            paint::strokeCircle(img, c, 22.0f, 9.0f, white);
            paint::fillCircle(img, c, 6.0f, white);
            break;
    }
    // Patterns cover the whole square: keep only the disc.
    Image mask(kBallPixels, kBallPixels);
    paint::fillCircle(mask, c, r, Color::white());
    paint::maskWith(img, mask);

    // Light from the upper left: a highlight fading into a darker rim.
    paint::Gradient light;
    light.add(0.0f, Color::white().withAlpha(0.40f));
    light.add(0.45f, Color::white().withAlpha(0.0f));
    light.add(0.80f, Color::black().withAlpha(0.0f));
    light.add(1.0f, Color::black().withAlpha(0.38f));
    // The gradient's centre is moved about 29.7 pixels off the ball's centre, and its radius is 61
    // x 1.55 = 94.6. The far rim therefore lies at (29.7 + 61) / 94.6 = 0.96, close to the darkest
    // stop, and the near rim at about 0.33, still inside the highlight.
    paint::fillCircle(img, c, r, paint::Paint::radial(c + Vec2{-20, -22}, r * 1.55f, light));
    paint::strokeCircle(img, c, r - 1.0f, 2.5f, Color::black().withAlpha(0.35f));
    return img;
}

Image starImage() {
    const int size = 256;
    const Vec2 c{size * 0.5f, size * 0.5f + 6};
    Image img(size, size);
    const auto outline = paint::starPoints(c, 104.0f, 46.0f, 5);
    // Light grey to white, so that the sprite's tint decides the colour.
    paint::fillPolygon(
        img, outline,
        paint::Paint::linear({0, 30}, {0, 230}, {Color::white(), Color(0.72f, 0.72f, 0.72f)}));
    paint::polyline(img, outline, 9.0f, Color::white().withAlpha(0.9f), true);
    const auto inner = paint::starPoints(c, 58.0f, 26.0f, 5);
    paint::fillPolygon(img, inner, Color::white().withAlpha(0.28f));
    return paint::withDropShadow(img, {0, 7}, 6.0f, Color::black().withAlpha(0.45f));
}

engine::TexturePtr texture(Image img, const char* name) {
    return engine::Texture::create(std::move(img), name);
}

engine::SpritePtr glowSprite(const char* name) {
    constexpr int kSize = 32;
    constexpr float kHalf = kSize * 0.5f;
    Image img(kSize, kSize);
    paint::Gradient fade;
    fade.add(0.0f, Color::white());
    fade.add(0.35f, Color::white().withAlpha(0.6f));
    fade.add(1.0f, Color::white().withAlpha(0.0f));
    paint::fillCircle(img, {kHalf, kHalf}, kHalf,
                      paint::Paint::radial({kHalf, kHalf}, kHalf, fade));
    // 32 pixels at 32 per unit make a sprite one unit across, so an object's scale is directly the
    // size of its glow.
    return Sprite::whole(texture(std::move(img), name), kSize, {0.5f, 0.5f}, name);
}

}  // namespace

Art makeArt() {
    Art art;
    for (int i = 0; i < kBallKinds; ++i) {
        const BallKind& k = kBallKindTable[static_cast<size_t>(i)];
        // The disc's drawn radius matches the collider's.
        const float ppu = kBallRadiusPx / k.radius;
        // For "leather" the density is 61 / 0.42, about 145 pixels per unit: the 128-pixel picture
        // spans 0.88 units and the disc in it 0.84, twice the collider radius.
        art.balls[static_cast<size_t>(i)] = Sprite::whole(
            texture(ballImage(i), k.name), ppu, {0.5f, 0.5f}, std::string("ball-") + k.name);
    }

    Image rounded(64, 64);
    paint::fillRoundedRect(rounded, Rect{0, 0, 64, 64}, 24.0f, Color::white());
    auto roundedTex = texture(std::move(rounded), "rounded");
    // The 28-pixel borders enclose the 24-pixel corners completely, leaving 8 pixels in the middle
    // to stretch. Both sprites share the texture and differ in density only: a border measures
    // 0.28 units at 100 pixels per unit and 0.07 at 400.
    art.rounded = Sprite::sliced(roundedTex, 28, 28, 28, 28, 100.0f, "rounded");
    art.tile = Sprite::sliced(roundedTex, 28, 28, 28, 28, 400.0f, "tile");

    Image pill(64, 64);
    paint::fillRoundedRect(pill, Rect{0, 0, 64, 64}, 32.0f, Color::white());
    // A radius of 32 on a 64-pixel square rounds the ends fully, and borders of 31 leave just 2
    // pixels to stretch.
    art.pill = Sprite::sliced(texture(std::move(pill), "pill"), 31, 31, 31, 31, 100.0f, "pill");

    Image disc(64, 64);
    paint::fillCircle(disc, {32, 32}, 30.5f, Color::white());
    art.disc = Sprite::whole(texture(std::move(disc), "disc"), 64.0f, {0.5f, 0.5f}, "disc");

    art.glow = glowSprite("glow");
    art.sparkGlow = glowSprite("spark-glow");
    art.hitGlow = glowSprite("hit-glow");

    art.star = Sprite::whole(texture(starImage(), "star"), 160.0f, {0.5f, 0.5f}, "star");

    Image ring(256, 256);
    paint::strokeCircle(ring, {128, 128}, 112.0f, 12.0f, Color::white());
    art.ring = Sprite::whole(texture(std::move(ring), "ring"), 160.0f, {0.5f, 0.5f}, "ring");

    art.pixel =
        Sprite::whole(texture(Image(4, 4, Color::white()), "pixel"), 4.0f, {0.5f, 0.5f}, "pixel");

    // A short bright tick: a falling sine with a breath of noise on its front.
    namespace synth = engine::synth;
    synth::Signal tick = synth::tone(synth::Wave::Sine, synth::Sweep(2100.0f, 650.0f), 0.05);
    synth::applyDecay(tick, 0.05, 0.001);
    synth::Signal air = synth::whiteNoise(0.012, 5);
    synth::highPass(air, 3000.0f);
    synth::applyDecay(air, 0.012, 0.0005);
    synth::mixInto(tick, air, 0.35f);
    // Normalizing after the mix sets the level of tone and noise together, so the mix gain above
    // changes their balance rather than the final peak.
    synth::normalize(tick, 0.55f);
    art.click = synth::toClip(std::move(tick), "click");
    return art;
}

}  // namespace hoopland::demo
