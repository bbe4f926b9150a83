#pragma once

// Pixel arithmetic of the software rasterizer one pixel at a time: what every wider path must
// reproduce exactly, and the tails of rows those paths leave.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/backend/soft/soft_raster.h"
#include "engine/backend/soft/soft_texture_cache.h"

namespace engine::detail {

/// Rows are drawn eight pixels at a time (see SoftRasterizer::wideRows()).
extern bool gWide;

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// Packed pixels hold R, G, B, A from the lowest byte up. Most arithmetic works on two channels at
// once: R and B (or G and A) each in a 16-bit lane of one word, which leaves room for a product
// of a channel and a weight of up to 256 without carrying into the next channel.
constexpr uint32_t kLanes = 0x00ff00ffu;
constexpr uint32_t kHalf = 0x00800080u;

// Positions are snapped to 1/256 pixel so that edge tests are exact integers: two triangles
// sharing an edge see the same edge and split its pixels without gaps or overlap.
constexpr int kSubBits = 8;
constexpr int64_t kSub = 1 << kSubBits;
constexpr int64_t kHalfPixel = kSub / 2;

inline int64_t snap(float v) {
    return static_cast<int64_t>(std::llround(static_cast<double>(v) * kSub));
}
inline bool drawable(float v) {
    return std::fabs(v) <= SoftRasterizer::kMaxCoordinate;  // false for NaN too
}
inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t ceilDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}
// Rounding without library calls (no SSE4.1 to round in one instruction); |v| < 2^62.
inline int64_t floorToInt(double v) {
    const int64_t i = static_cast<int64_t>(v);
    return i - (v < static_cast<double>(i) ? 1 : 0);
}
inline int64_t roundToInt(double v) {
    return static_cast<int64_t>(v + (v < 0 ? -0.5 : 0.5));
}

/// The first pixel whose centre is at or after the snapped coordinate `v`.
inline int64_t firstCentre(int64_t v) {
    return ceilDiv(v - kHalfPixel, kSub);
}

inline uint32_t div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

inline uint32_t premultiplied(SoftColor c) {
    return pack(div255(c.r * c.a), div255(c.g * c.a), div255(c.b * c.a), c.a);
}

/// Premultiplied `s` over `d`: d * (1 - sa) + s, every channel (alpha too) rounded exactly.
inline uint32_t over(uint32_t s, uint32_t d) {
    const uint32_t inv = 255 - (s >> 24);
    uint32_t rb = (d & kLanes) * inv + kHalf;
    rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
    uint32_t ga = ((d >> 8) & kLanes) * inv + kHalf;
    ga = (ga + ((ga >> 8) & kLanes)) & ~kLanes;
    return s + (rb | ga);
}

/// Premultiplied `s` added to the colour of `d`, saturating; `d`'s alpha stays.
inline uint32_t added(uint32_t s, uint32_t d) {
    uint32_t rb = (d & kLanes) + (s & kLanes);
    rb |= ((rb & 0x01000100u) >> 8) * 0xffu;
    uint32_t g = (d & 0xff00u) + (s & 0xff00u);
    g |= ((g & 0x10000u) >> 8) * 0xffu;
    return (rb & kLanes) | (g & 0xff00u) | (d & 0xff000000u);
}

template <BlendMode B>
inline void put(uint32_t& d, uint32_t s) {
    if constexpr (B == BlendMode::Alpha) {
        d = (s >> 24) == 255 ? s : over(s, d);
    } else {
        d = added(s, d);
    }
}

/// Four texels weighted by the fractions fx (towards the right pair) and fy (towards the lower
/// pair), 0..255 each; the weights sum to exactly 256, so a flat area keeps its exact value.
inline uint32_t bilinear(uint32_t t00, uint32_t t01, uint32_t t10, uint32_t t11, uint32_t fx,
                         uint32_t fy) {
    if ((t00 | t01 | t10 | t11) == 0) return 0;
    const uint32_t w11 = (fx * fy + 128) >> 8;
    const uint32_t w01 = fx - w11, w10 = fy - w11;
    const uint32_t w00 = 256 - fx - fy + w11;
    const uint32_t rb = (((t00 & kLanes) * w00 + (t01 & kLanes) * w01 + (t10 & kLanes) * w10 +
                          (t11 & kLanes) * w11 + kHalf) >>
                         8) &
                        kLanes;
    const uint32_t ga = (((t00 >> 8) & kLanes) * w00 + ((t01 >> 8) & kLanes) * w01 +
                         ((t10 >> 8) & kLanes) * w10 + ((t11 >> 8) & kLanes) * w11 + kHalf) &
                        ~kLanes;
    return rb | ga;
}

/// Two texels weighted by f (towards b), 0..256 (256: b alone, exactly).
inline uint32_t linear2(uint32_t a, uint32_t b, uint32_t f) {
    if ((a | b) == 0) return 0;
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & kLanes) * g + (b & kLanes) * f + kHalf) >> 8) & kLanes;
    const uint32_t ga = (((a >> 8) & kLanes) * g + ((b >> 8) & kLanes) * f + kHalf) & ~kLanes;
    return rb | ga;
}

// ---------------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------------
// Vertex colours applied to premultiplied texels.

struct NoTint {
    uint32_t operator()(uint32_t s) const { return s; }
};

/// White with some alpha: all four channels scale alike, two at a time.
struct AlphaTint {
    uint32_t m;  // 0..256
    explicit AlphaTint(SoftColor c) : m(c.a + (c.a >> 7)) {}
    uint32_t operator()(uint32_t s) const {
        const uint32_t rb = (((s & kLanes) * m + kHalf) >> 8) & kLanes;
        const uint32_t ga = (((s >> 8) & kLanes) * m + kHalf) & ~kLanes;
        return rb | ga;
    }
};

/// Any colour: each channel by its colour times alpha, in 16-bit factors.
struct ColorTint {
    uint32_t r, g, b, a;  // 0..65536
    uint16_t wide[8];     // the factors for two pixels, at most 65535, for the vector paths
    explicit ColorTint(SoftColor c)
        : r(factor(c.r, c.a)), g(factor(c.g, c.a)), b(factor(c.b, c.a)), a(factor(255, c.a)) {
        auto f = [](uint32_t v) { return static_cast<uint16_t>(std::min(v, 65535u)); };
        for (int k = 0; k < 8; k += 4) {
            wide[k] = f(r);
            wide[k + 1] = f(g);
            wide[k + 2] = f(b);
            wide[k + 3] = f(a);
        }
    }
    static uint32_t factor(uint32_t c, uint32_t alpha) {
        return (c * alpha * 65536u + 32512u) / 65025u;
    }
    uint32_t operator()(uint32_t s) const {
        return pack(((s & 0xffu) * r + 0x8000u) >> 16, (((s >> 8) & 0xffu) * g + 0x8000u) >> 16,
                    (((s >> 16) & 0xffu) * b + 0x8000u) >> 16, ((s >> 24) * a + 0x8000u) >> 16);
    }
};
enum class TintKind { None, Alpha, Color };

inline TintKind tintKind(SoftColor c) {
    if (c.r == 255 && c.g == 255 && c.b == 255)
        return c.a == 255 ? TintKind::None : TintKind::Alpha;
    return TintKind::Color;
}

/// Calls `fn` with the tint functor for `c` (a template argument, so that every combination gets
/// its own loop).
template <class Fn>
void withTint(SoftColor c, Fn&& fn) {
    switch (tintKind(c)) {
        case TintKind::None:
            fn(NoTint{});
            break;
        case TintKind::Alpha:
            fn(AlphaTint(c));
            break;
        case TintKind::Color:
            fn(ColorTint(c));
            break;
    }
}

template <class Fn>
void withBlend(BlendMode mode, Fn&& fn) {
    if (mode == BlendMode::Additive)
        fn(std::integral_constant<BlendMode, BlendMode::Additive>{});
    else
        fn(std::integral_constant<BlendMode, BlendMode::Alpha>{});
}

inline int clampIndex(int64_t i, int size) {
    return static_cast<int>(std::clamp<int64_t>(i, 0, size - 1));
}

// ---------------------------------------------------------------------------------------------
// Texture samplers of triangles

/// Texel index `i` kept inside a side of `size` texels, unless the caller knows it is inside.
template <bool Clamp>
inline int64_t tap(int64_t i, int size) {
    if constexpr (Clamp) return clampIndex(i, size);
    return i;
}

struct TriBilinear {
    static constexpr int kReach = 1;  // also reads the texel after
    const uint32_t* texels;
    int w, h;
    int64_t u, v, du, dv;  // texel coordinates less half a texel, 16.16
    template <bool Clamp>
    uint32_t next() {
        const int64_t ix = u >> 16, iy = v >> 16;
        const uint32_t fx = static_cast<uint32_t>(u >> 8) & 0xffu,
                       fy = static_cast<uint32_t>(v >> 8) & 0xffu;
        u += du;
        v += dv;
        const uint32_t* r0 = texels + tap<Clamp>(iy, h) * w;
        const uint32_t* r1 = texels + tap<Clamp>(iy + 1, h) * w;
        const int64_t i0 = tap<Clamp>(ix, w), i1 = tap<Clamp>(ix + 1, w);
        return bilinear(r0[i0], r0[i1], r1[i0], r1[i1], fx, fy);
    }
};

struct TriNearest {
    static constexpr int kReach = 0;
    const uint32_t* texels;
    int w, h;
    int64_t u, v, du, dv;  // texel coordinates, 16.16
    template <bool Clamp>
    uint32_t next() {
        const uint32_t s = texels[tap<Clamp>(v >> 16, h) * w + tap<Clamp>(u >> 16, w)];
        u += du;
        v += dv;
        return s;
    }
};

}  // namespace engine::detail
