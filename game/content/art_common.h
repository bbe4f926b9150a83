#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/render/paint.h"
#include "engine/render/sprite.h"

// Helpers shared by the art generators: the palette, colour arithmetic and sprite packaging.
namespace Hoopy::Content {

constexpr engine::Color hex(uint32_t rgb, float alpha = 1.0f) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
            alpha};
}

// One palette for the whole game: a deep navy night court, warm oranges, a few bright accents.
namespace palette {
constexpr engine::Color kNight = hex(0x0A0F2C);
constexpr engine::Color kNavy = hex(0x141C48);
constexpr engine::Color kNavyLight = hex(0x24306E);
constexpr engine::Color kIndigo = hex(0x3A46A0);
constexpr engine::Color kOrange = hex(0xFF8A1F);
constexpr engine::Color kOrangeDeep = hex(0xE2560C);
constexpr engine::Color kAmber = hex(0xFFC23A);
constexpr engine::Color kYellow = hex(0xFFE27A);
constexpr engine::Color kRedOrange = hex(0xFF4326);
constexpr engine::Color kRed = hex(0xE8283A);
constexpr engine::Color kCyan = hex(0x3FD8FF);
constexpr engine::Color kGreen = hex(0x3DDC84);
constexpr engine::Color kWhite = hex(0xFFFFFF);
constexpr engine::Color kPaper = hex(0xF4F6FF);
constexpr engine::Color kSteel = hex(0xB7C0DA);
constexpr engine::Color kInk = hex(0x070A1C);
}  // namespace palette

inline engine::Color mix(engine::Color a, engine::Color b, float t) {
    return engine::Color::lerp(a, b, t);
}
/// Towards white by `t`, alpha kept.
inline engine::Color lighten(engine::Color c, float t) {
    return mix(c, engine::Color(1, 1, 1, c.a), t);
}
/// Towards black by `t`, alpha kept.
inline engine::Color darken(engine::Color c, float t) {
    return mix(c, engine::Color(0, 0, 0, c.a), t);
}
inline engine::Color scaled(engine::Color c, float k) {
    return {engine::clamp01(c.r * k), engine::clamp01(c.g * k), engine::clamp01(c.b * k), c.a};
}
/// Perceived brightness, 0..1.
inline float luma(engine::Color c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// Fast paths for the common cases of the generators (the general paint calls resample and
// convert every pixel; these work on the bytes).

/// Blurs the alpha of a one-colour layer and paints it `color` (glows and soft shadows).
void blurAlpha(engine::Image& layer, float sigma, engine::Color color);
/// Draws `src` over `dst` pixel for pixel (no resampling), its top-left corner at (`dx`, `dy`);
/// `opacity` scales it.
void composite(engine::Image& dst, const engine::Image& src, float opacity = 1.0f, int dx = 0,
               int dy = 0);
/// Brightens and darkens each covered pixel by up to `amount` at random (a pebbled surface).
void pebble(engine::Image& img, float amount, uint32_t seed);

/// Thick round-capped polylines drawn as one shape: where strokes cross, the coverage counts once,
/// so see-through strings do not darken at their knots. Cost follows the strokes, not the image.
void strokePaths(engine::Image& img, const std::vector<std::vector<engine::Vec2>>& paths,
                 float width, const engine::paint::Paint& paint);

/// A sprite over a whole image; `pivot` as a fraction with (0, 0) at the bottom-left.
engine::SpritePtr makeSprite(engine::Image image, const std::string& name, float pixelsPerUnit,
                             engine::Vec2 pivot = {0.5f, 0.5f});
/// A nine-sliced sprite with the same border on all sides.
engine::SpritePtr makeSliced(engine::Image image, const std::string& name, float border,
                             float pixelsPerUnit = 100.0f);

/// The pivot fraction that puts the image pixel position `at` (x right, y down) on the origin.
engine::Vec2 pivotAt(const engine::Image& image, engine::Vec2 at);

}  // namespace Hoopy::Content
