#pragma once

// The software rasterizer's rows eight pixels at a time with AVX2, where the processor has it
// (chosen once at run time; the build itself assumes SSE2 only). Every lane computes what the
// narrower paths compute, so frames are the same pixel for pixel whichever runs. Each function
// starts at pixel `i` (or 0) and returns where it stopped. Without AVX2 in the compiler they
// stop where they start and supported() is false.

#include <cstddef>

#include "engine/backend/soft/soft_raster_scalar.h"

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SOFT_AVX2 __attribute__((target("avx2"))) inline
#define SOFT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace engine::detail::avx2 {

inline bool supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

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

// The tints for four pixels in 16-bit lanes (two of them in each 128-bit half).
SOFT_AVX2_INLINE __m256i tint8(const NoTint&, __m256i s) {
    return s;
}
SOFT_AVX2_INLINE __m256i tint8(const AlphaTint& t, __m256i s) {
    const __m256i p = _mm256_mullo_epi16(s, _mm256_set1_epi16(static_cast<short>(t.m)));
    return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_set1_epi16(128)), 8);
}
SOFT_AVX2_INLINE __m256i tint8(const ColorTint& t, __m256i s) {
    const __m256i p = _mm256_mulhi_epu16(
        _mm256_slli_epi16(s, 8),
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.wide))));
    return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_set1_epi16(128)), 8);
}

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

}  // namespace engine::detail::avx2

#undef SOFT_AVX2
#undef SOFT_AVX2_INLINE

#else

namespace engine::detail::avx2 {

inline bool supported() {
    return false;
}
inline int lerpRows8(const uint32_t*, const uint32_t*, uint32_t, uint32_t*, int i, int) {
    return i;
}
inline int linearColumns4(SoftRasterizer::Column*, int, int, double, double, double, int, bool&) {
    return 0;
}
template <BlendMode B>
int fillRow8(uint32_t*, int, uint32_t) {
    return 0;
}
template <BlendMode B, bool Linear, bool Pairs, bool Opaque, class Tint>
int rectRow8(uint32_t*, int, const SoftRasterizer::Column*, const uint32_t*, const Tint&) {
    return 0;
}
template <BlendMode B, class Tint>
int exactRow8(uint32_t*, int, const uint32_t*, const Tint&) {
    return 0;
}
template <BlendMode B, class Tint>
int bilinearRun4(uint32_t*, int i, int, TriBilinear&, const Tint&) {
    return i;
}

}  // namespace engine::detail::avx2

#endif
