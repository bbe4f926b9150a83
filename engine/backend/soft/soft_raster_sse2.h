#pragma once

// The software rasterizer's rows two and four pixels at a time with SSE2 (which the build
// assumes where the processor has it). Each function starts at pixel `i` and returns where it
// stopped; the rest is left to the scalar tail. Without SSE2 they stop where they start.

#include "engine/backend/soft/soft_raster_scalar.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace engine::detail::sse2 {

// Vertex colours for two pixels in 16-bit lanes.
inline __m128i tint2(const NoTint&, __m128i s) {
    return s;
}
inline __m128i tint2(const AlphaTint& t, __m128i s) {
    const __m128i p = _mm_mullo_epi16(s, _mm_set1_epi16(static_cast<short>(t.m)));
    return _mm_srli_epi16(_mm_add_epi16(p, _mm_set1_epi16(128)), 8);
}
inline __m128i tint2(const ColorTint& t, __m128i s) {
    // The high half of (s * 256) * factor is the product in 8.8 fixed point; then rounded.
    const __m128i p = _mm_mulhi_epu16(_mm_slli_epi16(s, 8),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.wide)));
    return _mm_srli_epi16(_mm_add_epi16(p, _mm_set1_epi16(128)), 8);
}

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

/// lerpRows() four texels at a time.
inline int lerpRows4(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int i,
                     int to) {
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
    return i;
}

/// One row of fillSolid() four pixels at a time.
template <BlendMode B>
int fillRow4(uint32_t* row, int i, int n, uint32_t s) {
    const __m128i wide =
        _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(s)), _mm_setzero_si128());
    for (; i + 4 <= n; i += 4) put4<B>(row + i, wide, wide);
    return i;
}

/// rectRow() four, then two pixels at a time.
template <BlendMode B, bool Linear, bool Opaque, class Tint>
int rectRow4(uint32_t* d, int i, int n, const SoftRasterizer::Column* col, const uint32_t* src,
             const Tint& tint) {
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
            put4<B>(d + i, tint2(tint, lo), tint2(tint, hi));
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
            put2<B>(d + i, tint2(tint, s));
        }
    }
    return i;
}

/// exactRow() four pixels at a time.
template <BlendMode B, class Tint>
int exactRow4(uint32_t* d, int i, int n, const uint32_t* src, const Tint& tint) {
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(t, zero)) == 0xffff) continue;
        put4<B>(d + i, tint2(tint, _mm_unpacklo_epi8(t, zero)),
                tint2(tint, _mm_unpackhi_epi8(t, zero)));
    }
    return i;
}

/// The next two pixels of a bilinear run in 16-bit lanes (blended across, then down: within 1
/// of TriBilinear::next()).
template <bool Clamp>
inline __m128i next2(TriBilinear& s) {
    const uint32_t* r0[2];
    const uint32_t* r1[2];
    int64_t i0[2], i1[2];
    uint32_t fx[2], fy[2];
    for (int k = 0; k < 2; ++k) {
        const int64_t ix = s.u >> 16, iy = s.v >> 16;
        fx[k] = static_cast<uint32_t>(s.u >> 8) & 0xffu;
        fy[k] = static_cast<uint32_t>(s.v >> 8) & 0xffu;
        s.u += s.du;
        s.v += s.dv;
        r0[k] = s.texels + tap<Clamp>(iy, s.h) * s.w;
        r1[k] = s.texels + tap<Clamp>(iy + 1, s.h) * s.w;
        i0[k] = tap<Clamp>(ix, s.w);
        i1[k] = tap<Clamp>(ix + 1, s.w);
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
        return lerp16(lerp16(_mm_unpacklo_epi8(top, zero), _mm_unpackhi_epi8(top, zero), wx),
                      lerp16(_mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi8(bottom, zero), wx),
                      wy);
    }
    const __m128i a = widen2(r0[0][i0[0]], r0[1][i0[1]]), b = widen2(r0[0][i1[0]], r0[1][i1[1]]);
    const __m128i c = widen2(r1[0][i0[0]], r1[1][i0[1]]), d = widen2(r1[0][i1[0]], r1[1][i1[1]]);
    return lerp16(lerp16(a, b, wx), lerp16(c, d, wx), wy);
}

template <bool Clamp>
inline __m128i next2(TriNearest& s) {
    const uint32_t a = s.template next<Clamp>();
    return widen2(a, s.template next<Clamp>());
}

/// texturedRun() two pixels at a time.
template <bool Clamp, BlendMode B, class Sampler, class Tint>
inline int texturedRun2(uint32_t* d, int i, int to, Sampler& s, const Tint& tint) {
    for (; i + 2 <= to; i += 2) {
        const __m128i t = next2<Clamp>(s);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(t, _mm_setzero_si128())) == 0xffff) continue;
        put2<B>(d + i, tint2(tint, t));
    }
    return i;
}

}  // namespace engine::detail::sse2

#else

namespace engine::detail::sse2 {

inline int lerpRows4(const uint32_t*, const uint32_t*, uint32_t, uint32_t*, int i, int) {
    return i;
}
template <BlendMode B>
int fillRow4(uint32_t*, int i, int, uint32_t) {
    return i;
}
template <BlendMode B, bool Linear, bool Opaque, class Tint>
int rectRow4(uint32_t*, int i, int, const SoftRasterizer::Column*, const uint32_t*, const Tint&) {
    return i;
}
template <BlendMode B, class Tint>
int exactRow4(uint32_t*, int i, int, const uint32_t*, const Tint&) {
    return i;
}
template <bool Clamp, BlendMode B, class Sampler, class Tint>
inline int texturedRun2(uint32_t*, int i, int, Sampler&, const Tint&) {
    return i;
}

}  // namespace engine::detail::sse2

#endif
