#include "engine/backend/soft/soft_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "engine/backend/soft/soft_texture_cache.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Eight pixels at a time where the processor can (chosen once at run time; the build itself
// assumes SSE2 only). Every lane computes what the narrower paths compute, so frames are the
// same pixel for pixel whichever runs.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HOOPLAND_SOFT_AVX2 1
#include <immintrin.h>
#define SOFT_AVX2 __attribute__((target("avx2")))
#define SOFT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

namespace engine {
namespace {

#if defined(HOOPLAND_SOFT_AVX2)
bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
bool gWide = hasAvx2();
#else
constexpr bool gWide = false;
#endif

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

#if defined(HOOPLAND_SOFT_AVX2)
/// a + (b - a) * f / 256 in 16-bit lanes holding 0..255, f 0..256, rounded like linear2.
SOFT_AVX2_INLINE __m256i lerp16x(__m256i a, __m256i b, __m256i f) {
    const __m256i p =
        _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), f)),
                         _mm256_mullo_epi16(b, f));
    return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_set1_epi16(128)), 8);
}

/// lerpRows() eight texels at a time from `i`; returns where it stopped.
SOFT_AVX2 int lerpRows8(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int i,
                        int to) {
    const __m256i wf = _mm256_set1_epi16(static_cast<short>(f)), zero = _mm256_setzero_si256();
    for (; i + 8 <= to; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        // Unpacking and packing both work within 128-bit halves, so the order comes back.
        const __m256i lo =
            lerp16x(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero), wf);
        const __m256i hi =
            lerp16x(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero), wf);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

/// out[i] = a[i] + (b[i] - a[i]) * f / 256 for i in [from, to), every channel, rounded like
/// linear2.
void lerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int from, int to) {
    int i = from;
#if defined(HOOPLAND_SOFT_AVX2)
    if (gWide) i = lerpRows8(a, b, f, out, i, to);
#endif
#if defined(__SSE2__)
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - f)),
                  wb = _mm_set1_epi16(static_cast<short>(f));
    const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    for (; i + 4 <= to; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // 16-bit lanes: 255 * 256 + 128 still fits unsigned.
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)),
                          half),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)),
                          half),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < to; ++i) out[i] = linear2(a[i], b[i], f);
}

// ---------------------------------------------------------------------------------------------
// Vertex colours applied to premultiplied texels.

struct NoTint {
    uint32_t operator()(uint32_t s) const { return s; }
#if defined(__SSE2__)
    __m128i two(__m128i s) const {
        return s;
    }
#endif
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
#if defined(__SSE2__)
    __m128i two(__m128i s) const {
        const __m128i p = _mm_mullo_epi16(s, _mm_set1_epi16(static_cast<short>(m)));
        return _mm_srli_epi16(_mm_add_epi16(p, _mm_set1_epi16(128)), 8);
    }
#endif
};

/// Any colour: each channel by its colour times alpha, in 16-bit factors.
struct ColorTint {
    uint32_t r, g, b, a;  // 0..65536
#if defined(__SSE2__)
    __m128i wide;  // the factors for two pixels, at most 65535
#endif
    explicit ColorTint(SoftColor c)
        : r(factor(c.r, c.a)), g(factor(c.g, c.a)), b(factor(c.b, c.a)), a(factor(255, c.a)) {
#if defined(__SSE2__)
        auto f = [](uint32_t v) { return static_cast<short>(std::min(v, 65535u)); };
        wide = _mm_set_epi16(f(a), f(b), f(g), f(r), f(a), f(b), f(g), f(r));
#endif
    }
    static uint32_t factor(uint32_t c, uint32_t alpha) {
        return (c * alpha * 65536u + 32512u) / 65025u;
    }
    uint32_t operator()(uint32_t s) const {
        return pack(((s & 0xffu) * r + 0x8000u) >> 16, (((s >> 8) & 0xffu) * g + 0x8000u) >> 16,
                    (((s >> 16) & 0xffu) * b + 0x8000u) >> 16, ((s >> 24) * a + 0x8000u) >> 16);
    }
#if defined(__SSE2__)
    __m128i two(__m128i s) const {
        // The high half of (s * 256) * factor is the product in 8.8 fixed point; then rounded.
        const __m128i p = _mm_mulhi_epu16(_mm_slli_epi16(s, 8), wide);
        return _mm_srli_epi16(_mm_add_epi16(p, _mm_set1_epi16(128)), 8);
    }
#endif
};

#if defined(HOOPLAND_SOFT_AVX2)
// The tints for four pixels in 16-bit lanes (two of them in each 128-bit half).
SOFT_AVX2_INLINE __m256i tint8(const NoTint&, __m256i s) {
    return s;
}
SOFT_AVX2_INLINE __m256i tint8(const AlphaTint& t, __m256i s) {
    const __m256i p = _mm256_mullo_epi16(s, _mm256_set1_epi16(static_cast<short>(t.m)));
    return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_set1_epi16(128)), 8);
}
SOFT_AVX2_INLINE __m256i tint8(const ColorTint& t, __m256i s) {
    const __m256i p =
        _mm256_mulhi_epu16(_mm256_slli_epi16(s, 8), _mm256_broadcastsi128_si256(t.wide));
    return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_set1_epi16(128)), 8);
}
#endif

enum class TintKind { None, Alpha, Color };

TintKind tintKind(SoftColor c) {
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

/// Texel index and weight of the right neighbour for a coordinate in texels (centres at .5).
inline void linearTap(double t, int size, int& i0, int& i1, uint32_t& f) {
    // In 1/256 texel, so that index and weight come from one rounding.
    const int64_t fixed = roundToInt(std::clamp(t - 0.5, -2.0, size + 1.0) * 256.0);
    const int64_t i = fixed >> 8;
    f = static_cast<uint32_t>(fixed & 0xff);
    i0 = static_cast<int>(std::clamp<int64_t>(i, 0, size - 1));
    i1 = static_cast<int>(std::clamp<int64_t>(i + 1, 0, size - 1));
    if (i0 == i1) f = 0;
}

#if defined(HOOPLAND_SOFT_AVX2)
/// linearTap() for the columns i in [0, n) at u0 + (px0 + i + 0.5 - x0) du, four at a time, in
/// the same double arithmetic (AVX2 has no fused multiply-add to round differently); returns
/// where it stopped, with `anyFx` set when a weight is not 0.
static_assert(sizeof(SoftRasterizer::Column) == 16 && offsetof(SoftRasterizer::Column, f4) == 8,
              "columns are stored four 32-bit words at a time");
SOFT_AVX2 int linearColumns4(SoftRasterizer::Column* col, int n, int px0, double x0, double u0,
                             double du, int size, bool& anyFx) {
    // The whole run's coordinates must be finite and their fixed point within 32 bits.
    const double first = u0 + (px0 + 0.5 - x0) * du, last = u0 + (px0 + n - 1 + 0.5 - x0) * du;
    if (!std::isfinite(first) || !std::isfinite(last) || size > (1 << 20)) return 0;
    const __m256d half = _mm256_set1_pd(0.5), lo = _mm256_set1_pd(-2.0),
                  hi = _mm256_set1_pd(size + 1.0);
    const __m256d vx0 = _mm256_set1_pd(x0), vu0 = _mm256_set1_pd(u0), vdu = _mm256_set1_pd(du);
    const __m256d scale = _mm256_set1_pd(256.0), zero = _mm256_setzero_pd();
    const __m128i last_ = _mm_set1_epi32(size - 1), none = _mm_setzero_si128(),
                  one = _mm_set1_epi32(1);
    const __m128i fraction = _mm_set1_epi32(0xff);
    __m128i any = none;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d px =
            _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(px0 + i), _mm_setr_epi32(0, 1, 2, 3)));
        const __m256d t =
            _mm256_add_pd(vu0, _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(px, half), vx0), vdu));
        const __m256d v =
            _mm256_mul_pd(_mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(t, half), lo), hi), scale);
        // Rounded half away from zero, then truncated, as roundToInt().
        const __m256d away =
            _mm256_blendv_pd(half, _mm256_sub_pd(zero, half), _mm256_cmp_pd(v, zero, _CMP_LT_OQ));
        const __m128i fixed = _mm256_cvttpd_epi32(_mm256_add_pd(v, away));
        const __m128i whole = _mm_srai_epi32(fixed, 8);
        const __m128i i0 = _mm_min_epi32(_mm_max_epi32(whole, none), last_);
        const __m128i i1 = _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(whole, one), none), last_);
        const __m128i f = _mm_andnot_si128(_mm_cmpeq_epi32(i0, i1), _mm_and_si128(fixed, fraction));
        any = _mm_or_si128(any, f);
        // Each column: i0, i1, then its weight in four 16-bit lanes.
        const __m128i ff = _mm_or_si128(f, _mm_slli_epi32(f, 16));
        const __m128i idxLo = _mm_unpacklo_epi32(i0, i1), idxHi = _mm_unpackhi_epi32(i0, i1);
        const __m128i wLo = _mm_unpacklo_epi32(ff, ff), wHi = _mm_unpackhi_epi32(ff, ff);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i), _mm_unpacklo_epi64(idxLo, wLo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i + 1), _mm_unpackhi_epi64(idxLo, wLo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i + 2), _mm_unpacklo_epi64(idxHi, wHi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i + 3), _mm_unpackhi_epi64(idxHi, wHi));
    }
    anyFx = anyFx || _mm_movemask_epi8(_mm_cmpeq_epi32(any, none)) != 0xffff;
    return i;
}
#endif

inline int nearestTap(double t, int size) {
    return static_cast<int>(
        std::clamp<int64_t>(floorToInt(std::clamp(t, -1.0, size + 1.0)), 0, size - 1));
}

// ---------------------------------------------------------------------------------------------
// Rectangles

#if defined(__SSE2__)
/// put() for four pixels at once, with the same rounding: `lo` and `hi` hold the premultiplied
/// sources of the first two and the last two in 16-bit lanes.
template <BlendMode B>
inline void put4(uint32_t* d, __m128i lo, __m128i hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
    if constexpr (B == BlendMode::Alpha) {
        auto over2 = [](__m128i dw, __m128i sw) {
            const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sw, 0xff), 0xff);
            __m128i x = _mm_add_epi16(_mm_mullo_epi16(dw, _mm_sub_epi16(_mm_set1_epi16(255), a)),
                                      _mm_set1_epi16(128));
            x = _mm_mulhi_epu16(
                x, _mm_set1_epi16(257));  // (x + (x >> 8)) >> 8, exactly, for x < 255 * 256
            return _mm_add_epi16(sw, x);
        };
        dlo = over2(dlo, lo);
        dhi = over2(dhi, hi);
    } else {
        // Colour only: the alpha lanes of the source are cleared; packing saturates the sums.
        const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        dlo = _mm_add_epi16(dlo, _mm_and_si128(lo, colour));
        dhi = _mm_add_epi16(dhi, _mm_and_si128(hi, colour));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(dlo, dhi));
}
#endif

#if defined(HOOPLAND_SOFT_AVX2)
/// Premultiplied `s` over `d` in 16-bit lanes, rounded like over().
SOFT_AVX2_INLINE __m256i over8(__m256i d, __m256i s) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)),
                                 _mm256_set1_epi16(128));
    x = _mm256_mulhi_epu16(x, _mm256_set1_epi16(257));  // as in put4()
    return _mm256_add_epi16(s, x);
}

/// put4() for eight pixels: `lo` holds the sources of pixels 0, 1, 4 and 5 in 16-bit lanes,
/// `hi` those of 2, 3, 6 and 7 (as unpacking eight pixels within 128-bit halves leaves them).
template <BlendMode B>
SOFT_AVX2_INLINE void put8(uint32_t* d, __m256i lo, __m256i hi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
    if constexpr (B == BlendMode::Alpha) {
        dlo = over8(dlo, lo);
        dhi = over8(dhi, hi);
    } else {
        const __m256i colour = _mm256_set1_epi64x(0x0000ffffffffffffll);
        dlo = _mm256_add_epi16(dlo, _mm256_and_si256(lo, colour));
        dhi = _mm256_add_epi16(dhi, _mm256_and_si256(hi, colour));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(dlo, dhi));
}

/// One row of fillSolid() eight pixels at a time; returns where it stopped.
template <BlendMode B>
SOFT_AVX2 int fillRow8(uint32_t* row, int n, uint32_t s) {
    const __m256i wide =
        _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(s)), _mm256_setzero_si256());
    int i = 0;
    for (; i + 8 <= n; i += 8) put8<B>(row + i, wide, wide);
    return i;
}
#endif

template <BlendMode B>
void fillSolid(uint32_t* row, int stride, int n, int rows, SoftColor color) {
    const uint32_t s = premultiplied(color);
    if (s == 0) return;
    if (B == BlendMode::Alpha && color.a == 255) {
        for (int y = 0; y < rows; ++y, row += stride) std::fill_n(row, n, s);
        return;
    }
#if defined(__SSE2__)
    const __m128i wide =
        _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(s)), _mm_setzero_si128());
#endif
    for (int y = 0; y < rows; ++y, row += stride) {
        int i = 0;
#if defined(HOOPLAND_SOFT_AVX2)
        if (gWide) i = fillRow8<B>(row, n, s);
#endif
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) put4<B>(row + i, wide, wide);
#endif
        for (; i < n; ++i) put<B>(row[i], s);
    }
}

#if defined(__SSE2__)
/// Two packed pixels widened to 16-bit lanes (R, G, B, A of the first, then of the second).
inline __m128i widen2(uint32_t a, uint32_t b) {
    const __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                         _mm_cvtsi32_si128(static_cast<int>(b)));
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

/// Two weights, each in the four lanes of its pixel (built in registers: going through memory
/// as 16-bit stores and a wider load would stall).
inline __m128i weights2(uint32_t f0, uint32_t f1) {
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(f0 | f1 << 16));
    const __m128i pairs = _mm_unpacklo_epi16(v, v);
    return _mm_unpacklo_epi32(pairs, pairs);
}

/// a + (b - a) * f / 256 in 16-bit lanes holding 0..255, f 0..256, rounded like linear2.
inline __m128i lerp16(__m128i a, __m128i b, __m128i f) {
    const __m128i p = _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(_mm_set1_epi16(256), f)),
                                    _mm_mullo_epi16(b, f));
    return _mm_srli_epi16(_mm_add_epi16(p, _mm_set1_epi16(128)), 8);
}

/// put() for two pixels at once, with the same rounding.
template <BlendMode B>
inline void put2(uint32_t* d, __m128i s) {
    const __m128i dv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)),
                                         _mm_setzero_si128());
    __m128i r;
    if constexpr (B == BlendMode::Alpha) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(dv, _mm_sub_epi16(_mm_set1_epi16(255), a)),
                                  _mm_set1_epi16(128));
        x = _mm_mulhi_epu16(
            x, _mm_set1_epi16(257));  // (x + (x >> 8)) >> 8, exactly, for x < 255 * 256
        r = _mm_add_epi16(s, x);
    } else {
        // Colour only: the alpha lanes of the source are cleared; packing saturates the sums.
        r = _mm_add_epi16(dv, _mm_and_si128(s, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(r, r));
}
#endif

#if defined(HOOPLAND_SOFT_AVX2)
/// Four texels widened to 16-bit lanes: a and b in the low 128-bit half, c and e in the high one.
SOFT_AVX2_INLINE __m256i widen4(uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
    return _mm256_cvtepu8_epi16(_mm_setr_epi32(static_cast<int>(a), static_cast<int>(b),
                                               static_cast<int>(c), static_cast<int>(e)));
}

/// The columns' weights for the pixels widen4() would hold.
SOFT_AVX2_INLINE __m256i weights4(const SoftRasterizer::Column& a, const SoftRasterizer::Column& b,
                                  const SoftRasterizer::Column& c,
                                  const SoftRasterizer::Column& e) {
    return _mm256_setr_epi64x(static_cast<long long>(a.f4), static_cast<long long>(b.f4),
                              static_cast<long long>(c.f4), static_cast<long long>(e.f4));
}

/// Columns a, b, c, e filtered across, when each column's right texel is the one after its left
/// one (or weighs nothing and can be read): one 64-bit load per column reads both.
SOFT_AVX2_INLINE __m256i pairs4(const uint32_t* src, const SoftRasterizer::Column& a,
                                const SoftRasterizer::Column& b, const SoftRasterizer::Column& c,
                                const SoftRasterizer::Column& e) {
    auto load = [](const uint32_t* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    };
    // Each half: the left texels of its two columns, then their right texels.
    const __m128i ab = _mm_unpacklo_epi32(load(src + a.i0), load(src + b.i0));
    const __m128i ce = _mm_unpacklo_epi32(load(src + c.i0), load(src + e.i0));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(ab), ce, 1);
    const __m256i zero = _mm256_setzero_si256();
    return lerp16x(_mm256_unpacklo_epi8(v, zero), _mm256_unpackhi_epi8(v, zero),
                   weights4(a, b, c, e));
}

/// rectRow() eight pixels at a time; returns where it stopped. `Pairs`: see pairs4().
template <BlendMode B, bool Linear, bool Pairs, bool Opaque, class Tint>
SOFT_AVX2 int rectRow8(uint32_t* d, int n, const SoftRasterizer::Column* col, const uint32_t* src,
                       const Tint& tint) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const SoftRasterizer::Column* c = col + i;
        __m256i lo, hi;
        if constexpr (Linear && Pairs) {
            lo = pairs4(src, c[0], c[1], c[4], c[5]);
            hi = pairs4(src, c[2], c[3], c[6], c[7]);
        } else {
            lo = widen4(src[c[0].i0], src[c[1].i0], src[c[4].i0], src[c[5].i0]);
            hi = widen4(src[c[2].i0], src[c[3].i0], src[c[6].i0], src[c[7].i0]);
            if constexpr (Linear) {
                lo = lerp16x(lo, widen4(src[c[0].i1], src[c[1].i1], src[c[4].i1], src[c[5].i1]),
                             weights4(c[0], c[1], c[4], c[5]));
                hi = lerp16x(hi, widen4(src[c[2].i1], src[c[3].i1], src[c[6].i1], src[c[7].i1]),
                             weights4(c[2], c[3], c[6], c[7]));
            }
        }
        if constexpr (Opaque) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
        } else {
            const __m256i any = _mm256_or_si256(lo, hi);
            if (_mm256_testz_si256(any, any)) continue;
            put8<B>(d + i, tint8(tint, lo), tint8(tint, hi));
        }
    }
    return i;
}

/// exactRow() eight pixels at a time; returns where it stopped.
template <BlendMode B, class Tint>
SOFT_AVX2 int exactRow8(uint32_t* d, int n, const uint32_t* src, const Tint& tint) {
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_testz_si256(t, t)) continue;
        if constexpr (B == BlendMode::Alpha && std::is_same_v<Tint, NoTint>) {
            // Opaque texels drawn "over" are what they leave.
            const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(t, alpha), alpha)) == -1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), t);
                continue;
            }
        }
        put8<B>(d + i, tint8(tint, _mm256_unpacklo_epi8(t, zero)),
                tint8(tint, _mm256_unpackhi_epi8(t, zero)));
    }
    return i;
}
#endif

/// One row of a rectangle from a row of texels, column by column: the nearest texel, or the two
/// around the column blended by its weight (`Linear`). `Opaque`: every texel is opaque and drawn
/// untinted "over", so it replaces what is there.
template <BlendMode B, bool Linear, bool Opaque, class Tint>
void rectRow(uint32_t* d, int n, const SoftRasterizer::Column* col, const uint32_t* src,
             const Tint& tint, bool pairs) {
    int i = 0;
#if defined(HOOPLAND_SOFT_AVX2)
    if (gWide) {
        if (Linear && pairs)
            i = rectRow8<B, Linear, true, Opaque>(d, n, col, src, tint);
        else
            i = rectRow8<B, Linear, false, Opaque>(d, n, col, src, tint);
    }
#else
    (void)pairs;
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const SoftRasterizer::Column* c = col + i;
        __m128i lo = widen2(src[c[0].i0], src[c[1].i0]), hi = widen2(src[c[2].i0], src[c[3].i0]);
        if constexpr (Linear) {
            auto f2 = [](const SoftRasterizer::Column& a, const SoftRasterizer::Column& b) {
                return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a.f4)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b.f4)));
            };
            lo = lerp16(lo, widen2(src[c[0].i1], src[c[1].i1]), f2(c[0], c[1]));
            hi = lerp16(hi, widen2(src[c[2].i1], src[c[3].i1]), f2(c[2], c[3]));
        }
        if constexpr (Opaque) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        } else {
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(lo, hi), _mm_setzero_si128())) ==
                0xffff)
                continue;
            put4<B>(d + i, tint.two(lo), tint.two(hi));
        }
    }
    for (; i + 2 <= n; i += 2) {
        const SoftRasterizer::Column &c0 = col[i], &c1 = col[i + 1];
        __m128i s = widen2(src[c0.i0], src[c1.i0]);
        if constexpr (Linear) {
            const __m128i f =
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c0.f4)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c1.f4)));
            s = lerp16(s, widen2(src[c0.i1], src[c1.i1]), f);
        }
        if constexpr (Opaque) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(s, s));
        } else {
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(s, _mm_setzero_si128())) == 0xffff) continue;
            put2<B>(d + i, tint.two(s));
        }
    }
#endif
    for (; i < n; ++i) {
        const SoftRasterizer::Column& c = col[i];
        const uint32_t s = Linear ? linear2(src[c.i0], src[c.i1], c.weight()) : src[c.i0];
        if (Opaque) {
            d[i] = s;
        } else if (s != 0) {
            put<B>(d[i], tint(s));
        }
    }
}

/// One row of a rectangle drawn one to one from `src` (texel i in pixel i), tinted and blended.
template <BlendMode B, class Tint>
void exactRow(uint32_t* d, int n, const uint32_t* src, const Tint& tint) {
    int i = 0;
#if defined(HOOPLAND_SOFT_AVX2)
    if (gWide) i = exactRow8<B>(d, n, src, tint);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(t, zero)) == 0xffff) continue;
        put4<B>(d + i, tint.two(_mm_unpacklo_epi8(t, zero)), tint.two(_mm_unpackhi_epi8(t, zero)));
    }
#endif
    for (; i < n; ++i)
        if (src[i] != 0) put<B>(d[i], tint(src[i]));
}

// ---------------------------------------------------------------------------------------------
// Triangles

/// snap() for a drawable coordinate without a library call: rounded half away from zero, like
/// llround (v - its whole part is exact in double).
inline int64_t snapCorner(float v) {
    const double x = static_cast<double>(v) * kSub;
    const int64_t i = static_cast<int64_t>(x);
    const double rest = x - static_cast<double>(i);
    return i + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

/// A quantity that varies linearly over the triangle, in 16.16 fixed point along a row.
struct Plane {
    double at0 = 0, dx = 0, dy = 0;  // value at pixel centre (0.5, 0.5); steps per pixel
    int64_t fixedAt(int px, int py) const {
        return roundToInt(std::clamp(at0 + dx * px + dy * py, -1e12, 1e12) * 65536.0);
    }
    int64_t fixedStep() const { return roundToInt(std::clamp(dx, -1e9, 1e9) * 65536.0); }
};

struct TriangleSetup {
    double x[3], y[3], det;
    Plane plane(double q0, double q1, double q2) const {
        Plane p;
        p.dx = ((q1 - q0) * (y[2] - y[0]) - (q2 - q0) * (y[1] - y[0])) / det;
        p.dy = ((q2 - q0) * (x[1] - x[0]) - (q1 - q0) * (x[2] - x[0])) / det;
        p.at0 = q0 + p.dx * (0.5 - x[0]) + p.dy * (0.5 - y[0]);
        return p;
    }
};

inline int clampIndex(int64_t i, int size) {
    return static_cast<int>(std::clamp<int64_t>(i, 0, size - 1));
}

/// Texel index `i` kept inside a side of `size` texels, unless the caller knows it is inside.
template <bool Clamp>
inline int64_t tap(int64_t i, int size) {
    if constexpr (Clamp) return clampIndex(i, size);
    return i;
}

/// Narrows [first, last] to the pixels i whose 16.16 coordinate x0 + i dx has its whole part in
/// [lo, hi] (empty: last < first).
inline void within(int64_t x0, int64_t dx, int64_t lo, int64_t hi, int64_t& first, int64_t& last) {
    if (hi < lo) {
        last = first - 1;
        return;
    }
    const int64_t L = lo * 65536, H = (hi + 1) * 65536 - 1;
    if (dx > 0) {
        first = std::max(first, ceilDiv(L - x0, dx));
        last = std::min(last, floorDiv(H - x0, dx));
    } else if (dx < 0) {
        first = std::max(first, ceilDiv(x0 - H, -dx));
        last = std::min(last, floorDiv(x0 - L, -dx));
    } else if (x0 < L || x0 > H) {
        last = first - 1;
    }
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
#if defined(__SSE2__)
    /// The next two pixels in 16-bit lanes (blended across, then down: within 1 of next()).
    template <bool Clamp>
    __m128i next2() {
        const uint32_t* r0[2];
        const uint32_t* r1[2];
        int64_t i0[2], i1[2];
        uint32_t fx[2], fy[2];
        for (int k = 0; k < 2; ++k) {
            const int64_t ix = u >> 16, iy = v >> 16;
            fx[k] = static_cast<uint32_t>(u >> 8) & 0xffu;
            fy[k] = static_cast<uint32_t>(v >> 8) & 0xffu;
            u += du;
            v += dv;
            r0[k] = texels + tap<Clamp>(iy, h) * w;
            r1[k] = texels + tap<Clamp>(iy + 1, h) * w;
            i0[k] = tap<Clamp>(ix, w);
            i1[k] = tap<Clamp>(ix + 1, w);
        }
        const __m128i wx = weights2(fx[0], fx[1]), wy = weights2(fy[0], fy[1]);
        if constexpr (!Clamp) {
            // Inside the texture each tap's right neighbour is the next texel: one load reads
            // both, and one unpack puts each pixel's left texels in the low half.
            auto load = [](const uint32_t* p) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            };
            const __m128i zero = _mm_setzero_si128();
            const __m128i top = _mm_unpacklo_epi32(load(r0[0] + i0[0]), load(r0[1] + i0[1]));
            const __m128i bottom = _mm_unpacklo_epi32(load(r1[0] + i0[0]), load(r1[1] + i0[1]));
            return lerp16(
                lerp16(_mm_unpacklo_epi8(top, zero), _mm_unpackhi_epi8(top, zero), wx),
                lerp16(_mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi8(bottom, zero), wx), wy);
        }
        const __m128i a = widen2(r0[0][i0[0]], r0[1][i0[1]]),
                      b = widen2(r0[0][i1[0]], r0[1][i1[1]]);
        const __m128i c = widen2(r1[0][i0[0]], r1[1][i0[1]]),
                      d = widen2(r1[0][i1[0]], r1[1][i1[1]]);
        return lerp16(lerp16(a, b, wx), lerp16(c, d, wx), wy);
    }
#endif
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
#if defined(__SSE2__)
    template <bool Clamp>
    __m128i next2() {
        const uint32_t a = next<Clamp>();
        return widen2(a, next<Clamp>());
    }
#endif
};

#if defined(HOOPLAND_SOFT_AVX2)
/// put4() for four pixels held in the 16-bit lanes of one register, in order.
template <BlendMode B>
SOFT_AVX2_INLINE void put4x(uint32_t* d, __m256i s) {
    const __m256i dv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
    __m256i r;
    if constexpr (B == BlendMode::Alpha)
        r = over8(dv, s);
    else
        r = _mm256_add_epi16(dv, _mm256_and_si256(s, _mm256_set1_epi64x(0x0000ffffffffffffll)));
    // Packing works within 128-bit halves: the low 64 bits of each hold two pixels.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
}

/// The inside part of a bilinear run (every tap within the texture) four pixels at a time, as
/// TriBilinear::next2() blends them; returns where it stopped.
template <BlendMode B, class Tint>
SOFT_AVX2 int bilinearRun4(uint32_t* d, int i, int to, TriBilinear& s, const Tint& tint) {
    if (i + 4 > to) return i;
    const int from = i;
    const __m256i zero = _mm256_setzero_si256();
    // The four pixels' coordinates in 64-bit lanes; inside the texture none is negative.
    __m256i u =
        _mm256_add_epi64(_mm256_set1_epi64x(s.u), _mm256_setr_epi64x(0, s.du, 2 * s.du, 3 * s.du));
    __m256i v =
        _mm256_add_epi64(_mm256_set1_epi64x(s.v), _mm256_setr_epi64x(0, s.dv, 2 * s.dv, 3 * s.dv));
    const __m256i du = _mm256_set1_epi64x(4 * s.du), dv = _mm256_set1_epi64x(4 * s.dv);
    const __m256i width = _mm256_set1_epi64x(s.w), fraction = _mm256_set1_epi64x(0xff);
    for (; i + 4 <= to; i += 4) {
        // Texel offsets (row times width fits 32 by 32 bits) and the weights, each in the four
        // 16-bit lanes of its pixel.
        alignas(32) int64_t at[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                           _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 16), width),
                                            _mm256_srli_epi64(u, 16)));
        __m256i fx = _mm256_and_si256(_mm256_srli_epi64(u, 8), fraction);
        __m256i fy = _mm256_and_si256(_mm256_srli_epi64(v, 8), fraction);
        fx = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fx, 0), 0);
        fy = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fy, 0), 0);
        u = _mm256_add_epi64(u, du);
        v = _mm256_add_epi64(v, dv);
        // Inside the texture each tap's right neighbour is the next texel: one load reads both.
        auto load = [&](int k, int64_t below) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.texels + at[k] + below));
        };
        // Each 128-bit half: the left texels of two pixels, then their right ones.
        const __m256i t = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_unpacklo_epi32(load(0, 0), load(1, 0))),
            _mm_unpacklo_epi32(load(2, 0), load(3, 0)), 1);
        const __m256i b = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_unpacklo_epi32(load(0, s.w), load(1, s.w))),
            _mm_unpacklo_epi32(load(2, s.w), load(3, s.w)), 1);
        const __m256i p =
            lerp16x(lerp16x(_mm256_unpacklo_epi8(t, zero), _mm256_unpackhi_epi8(t, zero), fx),
                    lerp16x(_mm256_unpacklo_epi8(b, zero), _mm256_unpackhi_epi8(b, zero), fx), fy);
        if (_mm256_testz_si256(p, p)) continue;
        put4x<B>(d + i, tint8(tint, p));
    }
    s.u += (i - from) * s.du;
    s.v += (i - from) * s.dv;
    return i;
}
#endif

/// Pixels [from, to) of a span in one tint, sampled by `s` (which is at pixel `from`).
template <bool Clamp, BlendMode B, class Sampler, class Tint>
inline void texturedRun(uint32_t* d, int from, int to, Sampler& s, const Tint& tint) {
    int i = from;
#if defined(HOOPLAND_SOFT_AVX2)
    if constexpr (!Clamp && std::is_same_v<Sampler, TriBilinear>)
        if (gWide) i = bilinearRun4<B>(d, i, to, s, tint);
#endif
#if defined(__SSE2__)
    for (; i + 2 <= to; i += 2) {
        const __m128i t = s.template next2<Clamp>();
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(t, _mm_setzero_si128())) == 0xffff) continue;
        put2<B>(d + i, tint.two(t));
    }
#endif
    for (; i < to; ++i) {
        const uint32_t t = s.template next<Clamp>();
        if (t != 0) put<B>(d[i], tint(t));
    }
}

/// Vertex colours that differ: interpolated, then applied per pixel.
struct VaryingColor {
    int64_t c[4], d[4];  // r, g, b, a in 0..255, 16.16
    SoftColor next() {
        SoftColor out;
        uint8_t* o[4] = {&out.r, &out.g, &out.b, &out.a};
        for (int k = 0; k < 4; ++k) {
            *o[k] = static_cast<uint8_t>(std::clamp<int64_t>((c[k] + 0x8000) >> 16, 0, 255));
            c[k] += d[k];
        }
        return out;
    }
};

inline uint32_t tintVarying(uint32_t s, SoftColor c) {
    const uint32_t a = c.a;
    return pack(div255((s & 0xffu) * div255(c.r * a)), div255(((s >> 8) & 0xffu) * div255(c.g * a)),
                div255(((s >> 16) & 0xffu) * div255(c.b * a)), div255((s >> 24) * a));
}

/// One edge's bound on every row's run of inside pixels, stepped from row to row in integers:
/// the first pixel inside for an edge with the inside on its right along the row (A > 0), the
/// last one for the others (A < 0), before the bounding box narrows it. The bound of each row is
/// the exact quotient of that row's edge function, so shared edges still split their pixels.
struct EdgeWalk {
    // q = floor(m / d) and r = m - q d for m = B py + C - bias, the edge function at px = 0 less
    // its bias, and d = |A|: inside where A px >= -m, that is from px = ceil(-m / A) = -q on
    // when A > 0, up to px = floor(m / -A) = q when A < 0.
    int64_t q, r;
    int64_t stepQ, stepR;  // B = stepQ d + stepR, 0 <= stepR < d
    int64_t d;
    int64_t sign;  // the bound is sign q
    // Edge function A px + B py + C (A != 0), inside where it is >= bias; starts at row py.
    EdgeWalk(int64_t A, int64_t B, int64_t C, int64_t bias, int64_t py) {
        d = A > 0 ? A : -A;
        sign = A > 0 ? -1 : 1;
        stepQ = floorDiv(B, d);
        stepR = B - stepQ * d;
        const int64_t m = B * py + C - bias;
        q = floorDiv(m, d);
        r = m - q * d;
    }
    int64_t bound() const { return sign * q; }
    void next() {  // m grows by B: the remainder by stepR, and a full d carries into q
        r += stepR;
        const int64_t carry = r >= d ? 1 : 0;
        r -= d & -carry;
        q += stepQ + carry;
    }
};

/// Finds, in a run of n pixels sampled by `s` from its first pixel, the pixels [a, b) whose taps
/// all fall inside the texture (a = b = n when there are none): the same bounds as narrowing the
/// run with within() along u and v, found by walking in from both ends, since a turned sprite's
/// rows clamp a pixel or two at most. Long walks give way to within(). Set up once a triangle.
template <class Sampler>
struct InsideRun {
    int64_t uHi = -1, vHi = -1;    // the last whole texel coordinates whose taps stay inside
    int64_t uMax = -1, vMax = -1;  // the same in 16.16, at their last fraction
    bool walk = false;             // the steps are small enough to walk with
    explicit InsideRun(const Sampler& s) {
        constexpr int reach = Sampler::kReach;
        uHi = s.w - 1 - reach;
        vHi = s.h - 1 - reach;
        uMax = (uHi + 1) * 65536 - 1;
        vMax = (vHi + 1) * 65536 - 1;
        // Products of a step and a pixel count below stay far from overflowing.
        const int64_t steepest = std::max(s.du < 0 ? -s.du : s.du, s.dv < 0 ? -s.dv : s.dv);
        walk = steepest <= (int64_t(1) << 45);
    }
    void operator()(const Sampler& s, int n, int& a, int& b) const {
        a = b = n;
        if (uHi < 0 || vHi < 0 || n <= 0) return;
        if (!walk || n > (1 << 16)) return exact(s, n, a, b);
        auto inside = [&](int64_t u, int64_t v) {
            return static_cast<uint64_t>(u) <= static_cast<uint64_t>(uMax) &&
                   static_cast<uint64_t>(v) <= static_cast<uint64_t>(vMax);
        };
        constexpr int kWalk = 4;
        int first = 0;
        int64_t u = s.u, v = s.v;
        while (!inside(u, v)) {
            if (++first == n) return;
            if (first > kWalk) return exact(s, n, a, b);
            u += s.du;
            v += s.dv;
        }
        int last = n - 1;
        u = s.u + last * s.du;
        v = s.v + last * s.dv;
        while (!inside(u, v)) {
            if (--last < n - 1 - kWalk) return exact(s, n, a, b);
            u -= s.du;
            v -= s.dv;
        }
        a = first;
        b = last + 1;
    }
    void exact(const Sampler& s, int n, int& a, int& b) const {
        int64_t first = 0, last = n - 1;
        within(s.u, s.du, 0, uHi, first, last);
        within(s.v, s.dv, 0, vHi, first, last);
        if (first <= last) {
            a = static_cast<int>(first);
            b = static_cast<int>(last + 1);
        }
    }
};

}  // namespace

bool SoftRasterizer::wideRows() {
    return gWide;
}

void SoftRasterizer::setWideRows(bool on) {
#if defined(HOOPLAND_SOFT_AVX2)
    gWide = on && hasAvx2();
#else
    (void)on;
#endif
}

void SoftRasterizer::setTarget(uint32_t* pixels, int width, int height) {
    _pixels = pixels;
    _width = std::max(0, width);
    _height = std::max(0, height);
    _columns.resize(static_cast<size_t>(_width));
    _clip = {0, 0, _width, _height};
}

void SoftRasterizer::setClip(const SoftBounds& b) {
    _clip = {std::max(0, b.x0), std::max(0, b.y0), std::min(_width, b.x1), std::min(_height, b.y1)};
}

SoftBounds SoftRasterizer::rectPixels(const SoftRect& r) {
    if (!std::isfinite(r.x0 + r.x1 + r.y0 + r.y1)) return {};
    auto edge = [](float v) {
        constexpr float m = SoftRasterizer::kMaxCoordinate;
        return static_cast<int>(firstCentre(snap(std::clamp(v, -m, m))));
    };
    return {edge(r.x0), edge(r.y0), edge(r.x1), edge(r.y1)};
}

bool SoftRasterizer::replacesPixels(const SoftRect& r, const SoftTextureLevel& tex) const {
    return tex.opaque && !tex.texels.empty() && _blend == BlendMode::Alpha &&
           tintKind(r.color) == TintKind::None;
}

void SoftRasterizer::drawRect(const SoftRect& r, const SoftTextureLevel* tex, bool linear) {
    if (!_pixels || _clip.empty()) return;
    if (!std::isfinite(r.x0 + r.x1 + r.y0 + r.y1)) return;
    // A rectangle is clipped like any other however far it reaches: its sides are pulled in to
    // where the integers stay small, UVs still follow the sides it has.
    auto edge = [](float v) {
        constexpr float m = SoftRasterizer::kMaxCoordinate;
        return firstCentre(snap(std::clamp(v, -m, m)));
    };
    const int px0 = static_cast<int>(std::max<int64_t>(edge(r.x0), _clip.x0));
    const int px1 = static_cast<int>(std::min<int64_t>(edge(r.x1), _clip.x1));
    const int py0 = static_cast<int>(std::max<int64_t>(edge(r.y0), _clip.y0));
    const int py1 = static_cast<int>(std::min<int64_t>(edge(r.y1), _clip.y1));
    if (px0 >= px1 || py0 >= py1) return;
    const int n = px1 - px0, rows = py1 - py0;
    uint32_t* out = _pixels + static_cast<size_t>(py0) * _width + px0;

    if (!tex) {
        withBlend(_blend,
                  [&](auto b) { fillSolid<decltype(b)::value>(out, _width, n, rows, r.color); });
        return;
    }
    if (tex->texels.empty()) return;

    // Texels per pixel; a rectangle drawn at its texture's size maps pixels to texels one to one
    // and is copied unchanged (nearest texel), whatever its fractional position.
    const double du = (static_cast<double>(r.u1) - r.u0) / (static_cast<double>(r.x1) - r.x0);
    const double dv = (static_cast<double>(r.v1) - r.v0) / (static_cast<double>(r.y1) - r.y0);
    const bool exactX = std::fabs(std::fabs(du) - 1) < 1e-3,
               exactY = std::fabs(std::fabs(dv) - 1) < 1e-3;
    const bool exact = exactX && exactY;
    const bool nearest = exact || !linear;
    const int tw = tex->width, th = tex->height;
    auto uAt = [&](int px) { return r.u0 + (px + 0.5 - r.x0) * du; };
    auto vAt = [&](int py) { return r.v0 + (py + 0.5 - r.y0) * dv; };

    Column* col = _columns.data();
    bool anyFx = false;
    if (exact) {
        // Step whole texels from the first column so that rounding never repeats or skips one.
        const int64_t base = static_cast<int64_t>(std::floor(uAt(px0)));
        const int64_t step = du < 0 ? -1 : 1;
        for (int i = 0; i < n; ++i) col[i] = {clampIndex(base + step * i, tw), 0, 0};
    } else if (nearest) {
        for (int i = 0; i < n; ++i) col[i] = {nearestTap(uAt(px0 + i), tw), 0, 0};
    } else {
        int i = 0;
#if defined(HOOPLAND_SOFT_AVX2)
        if (gWide) i = linearColumns4(col, n, px0, r.x0, r.u0, du, tw, anyFx);
#endif
        for (; i < n; ++i) {
            uint32_t f;
            linearTap(uAt(px0 + i), tw, col[i].i0, col[i].i1, f);
            col[i].f4 = f * 0x0001000100010001ull;
            anyFx = anyFx || f != 0;
        }
        // Columns clamped to the last texel take it as the full weight of a pair ending there
        // (exact: the left texel is multiplied by 0), so that every column filtered across reads
        // two neighbouring texels.
        if (anyFx && tw > 1)
            for (int i = 0; i < n; ++i)
                if (col[i].i0 == col[i].i1 && col[i].i0 > 0)
                    col[i] = {col[i].i0 - 1, col[i].i1, 256 * 0x0001000100010001ull};
    }
    // The texels the columns read, for filtering rows down.
    const int firstTexel = std::min(col[0].i0, col[n - 1].i0);
    const int lastTexel = std::max(col[0].i1, col[n - 1].i1);
    if (!nearest && _row.size() < static_cast<size_t>(tw)) _row.resize(static_cast<size_t>(tw));
    const int64_t rowBase = static_cast<int64_t>(std::floor(vAt(py0)));
    const int64_t rowStep = dv < 0 ? -1 : 1;

    // Copied one to one from a run of texels inside the texture; in white and opaque, straight
    // row copies.
    const bool contiguous = exact && du > 0 && col[0].i0 + n <= tw &&
                            col[0].i0 == static_cast<int>(std::floor(uAt(px0)));
    const bool copyRows = contiguous && (tex->opaque || _rawSamples) &&
                          _blend == BlendMode::Alpha && tintKind(r.color) == TintKind::None;

    // Every column's right texel follows its left one, or weighs nothing and can be read.
    const bool pairs = tw > 1;
    const bool opaque = (tex->opaque || _rawSamples) && _blend == BlendMode::Alpha &&
                        tintKind(r.color) == TintKind::None;
    withBlend(_blend, [&](auto blendTag) {
        constexpr BlendMode B = decltype(blendTag)::value;
        withTint(r.color, [&](const auto& tint) {
            using Tint = std::decay_t<decltype(tint)>;
            auto row = [&](uint32_t* d, const uint32_t* src, bool linearX) {
                constexpr bool canBeOpaque = B == BlendMode::Alpha && std::is_same_v<Tint, NoTint>;
                if (linearX) {
                    if (canBeOpaque && opaque)
                        rectRow<B, true, canBeOpaque>(d, n, col, src, tint, pairs);
                    else
                        rectRow<B, true, false>(d, n, col, src, tint, pairs);
                } else {
                    if (canBeOpaque && opaque)
                        rectRow<B, false, canBeOpaque>(d, n, col, src, tint, pairs);
                    else
                        rectRow<B, false, false>(d, n, col, src, tint, pairs);
                }
            };
            uint32_t* d = out;
            for (int y = 0; y < rows; ++y, d += _width) {
                const int py = py0 + y;
                if (nearest) {
                    const int ty =
                        exact ? clampIndex(rowBase + rowStep * y, th) : nearestTap(vAt(py), th);
                    const uint32_t* src = tex->texels.data() + static_cast<size_t>(ty) * tw;
                    if (copyRows)
                        std::memcpy(d, src + col[0].i0, static_cast<size_t>(n) * 4);
                    else if (contiguous)
                        exactRow<B>(d, n, src + col[0].i0, tint);
                    else
                        row(d, src, false);
                    continue;
                }
                int j0, j1;
                uint32_t fy;
                linearTap(vAt(py), th, j0, j1, fy);
                // Filter down first, into a row of texels, then across: the rows are read
                // once, four texels at a time, however many pixels each texel covers.
                const uint32_t* src = tex->texels.data() + static_cast<size_t>(j0) * tw;
                if (fy != 0) {
                    lerpRows(src, tex->texels.data() + static_cast<size_t>(j1) * tw, fy,
                             _row.data(), firstTexel, lastTexel + 1);
                    src = _row.data();
                }
                row(d, src, anyFx);
            }
        });
    });
}

void SoftRasterizer::drawTriangle(const SoftVertex& a, const SoftVertex& b, const SoftVertex& c,
                                  const SoftTextureLevel* tex, bool linear) {
    if (!_pixels || _clip.empty()) return;
    if (tex && tex->texels.empty()) return;
    const SoftVertex* v[3] = {&a, &b, &c};
    for (const SoftVertex* p : v)
        if (!drawable(p->x) || !drawable(p->y)) return;
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = snapCorner(v[i]->x);
        Y[i] = snapCorner(v[i]->y);
    }
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    if (area < 0) {  // make every edge have the inside on its right (y down)
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }

    // Edge k runs from vertex k to k + 1; at pixel (px, py) its function is A px + B py + C, at
    // least `bias` inside: 0 on left and top edges, which keep the centres lying on them.
    struct Edge {
        int64_t A, B, C, bias;
    } edges[3];
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        const int64_t dx = X[j] - X[k], dy = Y[j] - Y[k];
        Edge& e = edges[k];
        e.A = -dy * kSub;
        e.B = dx * kSub;
        e.C = dx * (kHalfPixel - Y[k]) - dy * (kHalfPixel - X[k]);
        e.bias = (e.A > 0 || (e.A == 0 && e.B > 0)) ? 0 : 1;
    }
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int xLo = static_cast<int>(std::max<int64_t>(firstCentre(minX), _clip.x0));
    const int xHi = static_cast<int>(std::min<int64_t>(firstCentre(maxX), _clip.x1)) - 1;
    const int yLo = static_cast<int>(std::max<int64_t>(firstCentre(minY), _clip.y0));
    const int yHi = static_cast<int>(std::min<int64_t>(firstCentre(maxY), _clip.y1));
    if (xLo > xHi || yLo >= yHi) return;

    TriangleSetup setup;
    for (int i = 0; i < 3; ++i) {
        setup.x[i] = static_cast<double>(X[i]) / kSub;
        setup.y[i] = static_cast<double>(Y[i]) / kSub;
    }
    setup.det = (setup.x[1] - setup.x[0]) * (setup.y[2] - setup.y[0]) -
                (setup.x[2] - setup.x[0]) * (setup.y[1] - setup.y[0]);

    const bool flat = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
    Plane colorPlanes[4];
    if (!flat) {
        auto channel = [&](uint8_t SoftColor::*m) {
            return setup.plane(v[0]->color.*m, v[1]->color.*m, v[2]->color.*m);
        };
        colorPlanes[0] = channel(&SoftColor::r);
        colorPlanes[1] = channel(&SoftColor::g);
        colorPlanes[2] = channel(&SoftColor::b);
        colorPlanes[3] = channel(&SoftColor::a);
    }
    // Bilinear taps sit half a texel before the coordinate they blend around.
    const double tapOffset = tex && linear ? 0.5 : 0.0;
    Plane uPlane, vPlane;
    if (tex) {
        uPlane = setup.plane(v[0]->u - tapOffset, v[1]->u - tapOffset, v[2]->u - tapOffset);
        vPlane = setup.plane(v[0]->v - tapOffset, v[1]->v - tapOffset, v[2]->v - tapOffset);
    }

    // Calls span(row pointer, first pixel, count, py) for every row's run of inside pixels. Each
    // sloped edge bounds the run on one side, stepped exactly from row to row; a horizontal
    // edge keeps or drops whole rows.
    auto forEachSpan = [&](auto&& span) {
        // At most two edges bound a side; each is set up before any is stepped.
        EdgeWalk firsts[2] = {EdgeWalk(1, 0, 0, 0, 0), EdgeWalk(1, 0, 0, 0, 0)};
        EdgeWalk lasts[2] = {EdgeWalk(-1, 0, 0, 0, 0), EdgeWalk(-1, 0, 0, 0, 0)};
        int nFirst = 0, nLast = 0;
        int64_t flatAt[3], flatStep[3], flatBias[3];
        int nFlat = 0;
        for (const Edge& e : edges) {
            if (e.A > 0) {
                firsts[nFirst++] = EdgeWalk(e.A, e.B, e.C, e.bias, yLo);
            } else if (e.A < 0) {
                lasts[nLast++] = EdgeWalk(e.A, e.B, e.C, e.bias, yLo);
            } else {
                flatAt[nFlat] = e.B * yLo + e.C;
                flatStep[nFlat] = e.B;
                flatBias[nFlat++] = e.bias;
            }
        }
        uint32_t* rowPtr = _pixels + static_cast<size_t>(yLo) * _width;
        for (int py = yLo; py < yHi; ++py, rowPtr += _width) {
            int64_t lo = xLo, hi = xHi;
            for (int k = 0; k < nFirst; ++k) {
                lo = std::max(lo, firsts[k].bound());
                firsts[k].next();
            }
            for (int k = 0; k < nLast; ++k) {
                hi = std::min(hi, lasts[k].bound());
                lasts[k].next();
            }
            bool empty = false;
            for (int k = 0; k < nFlat; ++k) {
                empty = empty || flatAt[k] < flatBias[k];
                flatAt[k] += flatStep[k];
            }
            if (empty || lo > hi) continue;
            span(rowPtr + lo, static_cast<int>(lo), static_cast<int>(hi - lo + 1), py);
        }
    };
    auto varying = [&](int px, int py) {
        VaryingColor vc;
        for (int k = 0; k < 4; ++k) {
            vc.c[k] = colorPlanes[k].fixedAt(px, py);
            vc.d[k] = colorPlanes[k].fixedStep();
        }
        return vc;
    };

    withBlend(_blend, [&](auto blendTag) {
        constexpr BlendMode B = decltype(blendTag)::value;
        if (!tex) {
            if (flat) {
                const uint32_t s = premultiplied(v[0]->color);
                if (s == 0) return;
                forEachSpan([&](uint32_t* d, int, int n, int) {
                    for (int i = 0; i < n; ++i) put<B>(d[i], s);
                });
            } else {
                forEachSpan([&](uint32_t* d, int px, int n, int py) {
                    VaryingColor vc = varying(px, py);
                    for (int i = 0; i < n; ++i) {
                        const uint32_t s = premultiplied(vc.next());
                        if (s != 0) put<B>(d[i], s);
                    }
                });
            }
            return;
        }
        auto textured = [&](auto sampler) {
            sampler.texels = tex->texels.data();
            sampler.w = tex->width;
            sampler.h = tex->height;
            sampler.du = uPlane.fixedStep();
            sampler.dv = vPlane.fixedStep();
            if (flat) {
                const InsideRun<decltype(sampler)> insideRun(sampler);
                withTint(v[0]->color, [&](const auto& tint) {
                    forEachSpan([&](uint32_t* d, int px, int n, int py) {
                        auto s = sampler;
                        s.u = uPlane.fixedAt(px, py);
                        s.v = vPlane.fixedAt(px, py);
                        // Only the pixels whose taps may leave the texture (near its border)
                        // pay for keeping them inside.
                        int a, b;
                        insideRun(s, n, a, b);
                        texturedRun<true, B>(d, 0, a, s, tint);
                        texturedRun<false, B>(d, a, b, s, tint);
                        texturedRun<true, B>(d, b, n, s, tint);
                    });
                });
            } else {
                forEachSpan([&](uint32_t* d, int px, int n, int py) {
                    auto s = sampler;
                    s.u = uPlane.fixedAt(px, py);
                    s.v = vPlane.fixedAt(px, py);
                    VaryingColor vc = varying(px, py);
                    for (int i = 0; i < n; ++i) {
                        const uint32_t t = s.template next<true>();
                        const SoftColor c = vc.next();
                        if (t == 0) continue;
                        const uint32_t p = tintVarying(t, c);
                        if (p != 0) put<B>(d[i], p);
                    }
                });
            }
        };
        if (linear)
            textured(TriBilinear{});
        else
            textured(TriNearest{});
    });
}

}  // namespace engine
