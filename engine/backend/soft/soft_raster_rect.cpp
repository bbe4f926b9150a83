// Rectangles: solid fills and sprites, scaled by columns of texel taps and rows filtered down.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/backend/soft/soft_raster.h"
#include "engine/backend/soft/soft_raster_avx2.h"
#include "engine/backend/soft/soft_raster_scalar.h"
#include "engine/backend/soft/soft_raster_sse2.h"
#include "engine/backend/soft/soft_texture_cache.h"

namespace engine {

using namespace detail;

namespace {

/// out[i] = a[i] + (b[i] - a[i]) * f / 256 for i in [from, to), every channel, rounded like
/// linear2.
void lerpRows(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int from, int to) {
    int i = from;
    if (gWide) i = avx2::lerpRows8(a, b, f, out, i, to);
    i = sse2::lerpRows4(a, b, f, out, i, to);
    for (; i < to; ++i) out[i] = linear2(a[i], b[i], f);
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

inline int nearestTap(double t, int size) {
    return static_cast<int>(
        std::clamp<int64_t>(floorToInt(std::clamp(t, -1.0, size + 1.0)), 0, size - 1));
}

template <BlendMode B>
void fillSolid(uint32_t* row, int stride, int n, int rows, SoftColor color) {
    const uint32_t s = premultiplied(color);
    if (s == 0) return;
    if (B == BlendMode::Alpha && color.a == 255) {
        for (int y = 0; y < rows; ++y, row += stride) std::fill_n(row, n, s);
        return;
    }
    for (int y = 0; y < rows; ++y, row += stride) {
        int i = 0;
        if (gWide) i = avx2::fillRow8<B>(row, n, s);
        i = sse2::fillRow4<B>(row, i, n, s);
        for (; i < n; ++i) put<B>(row[i], s);
    }
}

/// One row of a rectangle from a row of texels, column by column: the nearest texel, or the two
/// around the column blended by its weight (`Linear`). `Opaque`: every texel is opaque and drawn
/// untinted "over", so it replaces what is there.
template <BlendMode B, bool Linear, bool Opaque, class Tint>
void rectRow(uint32_t* d, int n, const SoftRasterizer::Column* col, const uint32_t* src,
             const Tint& tint, bool pairs) {
    int i = 0;
    if (gWide) {
        if (Linear && pairs)
            i = avx2::rectRow8<B, Linear, true, Opaque>(d, n, col, src, tint);
        else
            i = avx2::rectRow8<B, Linear, false, Opaque>(d, n, col, src, tint);
    }
    i = sse2::rectRow4<B, Linear, Opaque>(d, i, n, col, src, tint);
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
    if (gWide) i = avx2::exactRow8<B>(d, n, src, tint);
    i = sse2::exactRow4<B>(d, i, n, src, tint);
    for (; i < n; ++i)
        if (src[i] != 0) put<B>(d[i], tint(src[i]));
}

}  // namespace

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
        if (step > 0 && base >= 0 && base + n <= tw) {
            // A run inside the texture: its rows are read whole, and only its ends from here.
            col[0] = {static_cast<int>(base), 0, 0};
            col[n - 1] = {static_cast<int>(base + n - 1), 0, 0};
        } else {
            for (int i = 0; i < n; ++i) col[i] = {clampIndex(base + step * i, tw), 0, 0};
        }
    } else if (nearest) {
        for (int i = 0; i < n; ++i) col[i] = {nearestTap(uAt(px0 + i), tw), 0, 0};
    } else {
        int i = 0;
        if (gWide) i = avx2::linearColumns4(col, n, px0, r.x0, r.u0, du, tw, anyFx);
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

}  // namespace engine
