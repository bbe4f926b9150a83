/*
 * Paints repeating patterns and noise into an Image. The patterns give fillSdf a region, a paint
 * and a function returning a point's signed distance to the shape, negative inside. The noise is
 * built from a hashed integer grid, blended by valueNoise and layered by noise(), which noiseImage
 * and grain sample at pixel centres. Nothing is kept between calls, so equal arguments give equal
 * noise.
 */
#include "engine/render/paint.h"

#include <cmath>

#include "engine/render/detail/paint_pixels.h"

namespace engine::paint {

using namespace detail;

namespace {

// Works in unsigned arithmetic because the products overflow: unsigned values wrap, signed ones
// would be undefined. Negative coordinates convert modulo 2^32.
uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float lattice(int32_t x, int32_t y, uint32_t seed) {
    // The top 24 bits fit a float exactly, so dividing by 2^24 gives a value in [0, 1) that never
    // rounds up to 1.
    return (hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// The slope is 0 at t = 0 and t = 1, so neighbouring noise cells join without a visible crease.
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float valueNoise(float x, float y, uint32_t seed) {
    // floor, unlike a plain cast, rounds down for negatives too: x = -0.3 lies in cell -1 at 0.7,
    // so the pattern has no seam at zero.
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
}

}  // namespace

// --- Patterns --------------------------------------------------------------------------------

void stripes(Image& img, float angleDeg, float period, float width, const Paint& paint,
             Vec2 through) {
    // Written as !(x > 0) so that NaN is rejected along with zero and negative sizes.
    if (!(period > 0) || !(width > 0)) return;
    const Vec2 dir = direction(angleDeg);
    const Vec2 normal{-dir.y, dir.x};
    fillSdf(
        img, 0, 0, static_cast<float>(img.width()), static_cast<float>(img.height()),
        [&](Vec2 p) {
            // s is the distance from the stripe centred on `through`, and m the offset from the
            // nearest stripe. With period 10 and width 4, s = 13 gives m = 3 and a result of 1,
            // one unit outside.
            const float s = Vec2::dot(p - through, normal);
            const float m = s - period * std::round(s / period);
            return std::fabs(m) - width * 0.5f;
        },
        paint);
}

void dots(Image& img, float spacing, float radius, const Paint& paint, Vec2 offset) {
    if (!(spacing > 0) || !(radius > 0)) return;
    fillSdf(
        img, 0, 0, static_cast<float>(img.width()), static_cast<float>(img.height()),
        [&](Vec2 p) {
            const float row = std::round((p.y - offset.y) / spacing);
            float d = kInf;
            // Odd rows are shifted by half a spacing, so the nearest dot may be in a neighbouring
            // row. With spacing 10 and no offset, (5, 4) rounds to row 0, whose dots are 6.4 away,
            // but row 1 has one at (5, 10), only 6 away.
            for (float j = row - 1; j <= row + 1; j += 1) {
                // fabs is needed because fmod keeps the sign: row -1 would give -1 and miss its
                // shift.
                const float shift = std::fmod(std::fabs(j), 2.0f) == 1.0f ? spacing * 0.5f : 0.0f;
                const float i = std::round((p.x - offset.x - shift) / spacing);
                const Vec2 centre{offset.x + shift + i * spacing, offset.y + j * spacing};
                d = std::min(d, Vec2::distance(p, centre) - radius);
            }
            return d;
        },
        paint);
}

void checker(Image& img, float cell, const Paint& paint, Vec2 offset) {
    if (!(cell > 0)) return;
    fillSdf(
        img, 0, 0, static_cast<float>(img.width()), static_cast<float>(img.height()),
        [&](Vec2 p) {
            const float gx = (p.x - offset.x) / cell, gy = (p.y - offset.y) / cell;
            const float cx = std::floor(gx), cy = std::floor(gy);
            const float fx = (gx - cx) * cell, fy = (gy - cy) * cell;
            const float edge = std::min(std::min(fx, cell - fx), std::min(fy, cell - fy));
            // The parity of column plus row picks the sign. With cell 10, (13, 4) is in column 1,
            // row 0, 3 from the nearest side, so it returns -3 and is painted. Comparing with 0
            // also handles negative odd sums, whose remainder is -1.
            const bool dark = static_cast<long long>(cx + cy) % 2 != 0;
            return dark ? -edge : edge;
        },
        paint);
}

void basketballSeams(Image& img, Vec2 c, float radius, float lineWidth, const Paint& paint,
                     float rotationDeg) {
    if (!(radius > 0) || !(lineWidth > 0)) return;
    const float cs = std::cos(rotationDeg * kDeg2Rad), sn = std::sin(rotationDeg * kDeg2Rad);
    const float half = lineWidth * 0.5f;
    // Side seams: arcs of circles centred beside the ball, meeting its rim at about 45 degrees.
    const float sideOffset = 1.3f * radius, sideRadius = 0.95f * radius;
    fillSdf(
        img, c.x - radius, c.y - radius, c.x + radius, c.y + radius,
        [&](Vec2 p) {
            const Vec2 q = p - c;
            const Vec2 l{q.x * cs - q.y * sn, q.x * sn + q.y * cs};  // into the ball's own frame
            float d = std::min(std::fabs(l.x), std::fabs(l.y)) - half;
            d = std::min(d, std::fabs(Vec2::distance(l, {-sideOffset, 0}) - sideRadius) - half);
            d = std::min(d, std::fabs(Vec2::distance(l, {sideOffset, 0}) - sideRadius) - half);
            // The maximum intersects the seams with the disc, cutting off the straight lines and
            // side circles at the rim.
            return std::max(d, q.length() - radius);
        },
        paint);
}

// --- Noise -----------------------------------------------------------------------------------

float noise(float x, float y, float cellSize, uint32_t seed, int octaves) {
    // The midpoint is neutral for grain(), where 0.5 gives a factor of exactly 1.
    if (!(cellSize > 0)) return 0.5f;
    octaves = std::clamp(octaves, 1, 12);
    float sum = 0, norm = 0, amp = 1, freq = 1.0f / cellSize;
    for (int o = 0; o < octaves; ++o) {
        // Each octave has its own seed; otherwise all of them would share the same lattice value
        // at the origin.
        sum += valueNoise(x * freq, y * freq, seed + static_cast<uint32_t>(o) * 1013u) * amp;
        norm += amp;
        amp *= 0.5f;
        freq *= 2.0f;
    }
    // Dividing by the summed amplitudes (1.75 for three octaves) keeps the range independent of
    // the octave count.
    return sum / norm;
}

Image noiseImage(int width, int height, float cellSize, uint32_t seed, int octaves, Color a,
                 Color b) {
    Image img(width, height);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y,
                         Color::lerp(a, b, noise(x + 0.5f, y + 0.5f, cellSize, seed, octaves)));
    return img;
}

void grain(Image& img, float cellSize, float amount, uint32_t seed, int octaves) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            Color c = img.pixel(x, y);
            if (c.a <= 0) continue;
            // Maps noise from 0..1 to a factor between 1 - amount and 1 + amount: amount 0.2 and
            // noise 0.75 give 1.1. One factor for all three channels changes brightness, not hue.
            const float k =
                1.0f + amount * (noise(x + 0.5f, y + 0.5f, cellSize, seed, octaves) * 2.0f - 1.0f);
            img.setPixel(x, y, {c.r * k, c.g * k, c.b * k, c.a});
        }
}

}  // namespace engine::paint
