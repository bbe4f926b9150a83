#pragma once

// What the painting files share: premultiplied colour, the pixel box of a shape and the
// distance-field fill every soft-edged shape goes through.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/paint.h"

namespace engine::paint::detail {

inline constexpr float kInf = std::numeric_limits<float>::infinity();

struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};

inline Premul premul(Color c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

inline Color unpremul(Premul p) {
    if (p.a <= 1e-6f) return Color::clear();
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

inline bool finite(float v) {
    return std::isfinite(v);
}

/// Pixel rows and columns touched by a box, with one pixel of margin for the soft edge.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

inline PixelBox pixelBox(const Image& img, float minX, float minY, float maxX, float maxY) {
    if (!finite(minX) || !finite(minY) || !finite(maxX) || !finite(maxY)) return {};
    auto clampTo = [](float v, int hi) {
        return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi)));
    };
    PixelBox b;
    b.x0 = clampTo(std::floor(minX) - 1, img.width());
    b.y0 = clampTo(std::floor(minY) - 1, img.height());
    b.x1 = clampTo(std::ceil(maxX) + 1, img.width());
    b.y1 = clampTo(std::ceil(maxY) + 1, img.height());
    return b;
}

/// Covers each pixel of the box by 0.5 - d(centre), the area of a straight edge at that distance.
template <class F>
void fillSdf(Image& img, float minX, float minY, float maxX, float maxY, F&& d,
             const Paint& paint) {
    const PixelBox b = pixelBox(img, minX, minY, maxX, maxY);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            const float c = clamp01(0.5f - d(p));
            if (c > 0.0f) img.blendPixel(x, y, paint.at(p), c);
        }
}

/// Screen direction of an angle (counter-clockwise on screen, so y flips in image rows).
inline Vec2 direction(float deg) {
    return {std::cos(deg * kDeg2Rad), -std::sin(deg * kDeg2Rad)};
}

}  // namespace engine::paint::detail
