/*
 * Keeps the state that drawing relies on: the target, the clip inside it and a row width shared by
 * all rasterizers. setTarget() must precede setClip(), because it resets the clip to the whole
 * surface.
 */
#include "engine/backend/soft/soft_raster.h"

#include <algorithm>

#include "engine/backend/soft/soft_raster_avx2.h"
#include "engine/backend/soft/soft_raster_scalar.h"

// The drawing itself is in soft_raster_rect.cpp and soft_raster_triangle.cpp; each vector width's
// rows are in their own header (soft_raster_sse2.h, soft_raster_avx2.h).

namespace engine {

bool detail::gWide = detail::avx2::supported();

using namespace detail;

bool SoftRasterizer::wideRows() {
    return gWide;
}

void SoftRasterizer::setWideRows(bool on) {
    gWide = on && avx2::supported();
}

// One column per surface pixel is enough for drawRect(), whose clipped width never exceeds it.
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

// Rounds sides as drawRect() does, so both agree on coverage; a NaN or infinite side gives empty
// bounds.
SoftBounds SoftRasterizer::rectPixels(const SoftRect& r) {
    if (!std::isfinite(r.x0 + r.x1 + r.y0 + r.y1)) return {};
    auto edge = [](float v) {
        constexpr float m = SoftRasterizer::kMaxCoordinate;
        return static_cast<int>(firstCentre(snap(std::clamp(v, -m, m))));
    };
    return {edge(r.x0), edge(r.y0), edge(r.x1), edge(r.y1)};
}

// Empty texels give false because drawRect() then draws nothing.
bool SoftRasterizer::replacesPixels(const SoftRect& r, const SoftTextureLevel& tex) const {
    return tex.opaque && !tex.texels.empty() && _blend == BlendMode::Alpha &&
           tintKind(r.color) == TintKind::None;
}

}  // namespace engine
