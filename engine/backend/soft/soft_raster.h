#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/render_backend.h"

namespace engine {

struct SoftTextureLevel;

/// A colour in bytes, straight alpha.
struct SoftColor {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const SoftColor&) const = default;
};

/// A vertex in output pixels with UVs in texels of the level it is drawn from.
struct SoftVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    SoftColor color;
};

/// A screen-aligned rectangle (x0 < x1, y0 < y1) in one colour, with UVs in texels of the level:
/// u0 at x0 and u1 at x1, v0 at y0 and v1 at y1 (either may run backwards: a mirrored sprite).
struct SoftRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    SoftColor color;
};

/// Whole output pixels [x0, x1) x [y0, y1).
struct SoftBounds {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

/// Draws triangles and rectangles into a packed RGBA8 surface (bytes R, G, B, A). A pixel is drawn
/// when its centre is inside the shape; centres on an edge belong to the shape on the edge's right
/// or below it only (top-left rule), so that shapes sharing an edge draw each pixel once.
/// Textures are premultiplied; sampling is bilinear (texel centres at half-integers) or nearest.
class SoftRasterizer {
  public:
    /// `pixels` holds `height` rows of `width` pixels and must outlive the drawing.
    void setTarget(uint32_t* pixels, int width, int height);
    /// Limits drawing to whole pixels inside `bounds` (and the surface).
    void setClip(const SoftBounds& bounds);
    const SoftBounds& clip() const { return _clip; }
    void setBlendMode(BlendMode mode) { _blend = mode; }
    /// Untinted "over" rectangles then store the texels they sample as they are, without
    /// blending: a resampled copy that later draws one to one, tinted and blended as the
    /// original would have been, give the very same pixels.
    void setRawSamples(bool raw) { _rawSamples = raw; }

    /// `texture` null draws the colour alone. `linear` false samples the nearest texel.
    void drawRect(const SoftRect& rect, const SoftTextureLevel* texture, bool linear);
    void drawTriangle(const SoftVertex& a, const SoftVertex& b, const SoftVertex& c,
                      const SoftTextureLevel* texture, bool linear);

    /// The whole pixels `rect` covers before any clip (the pixels whose centres it contains).
    static SoftBounds rectPixels(const SoftRect& rect);
    /// True when drawing `rect` with `texture` leaves exactly the sampled texels in every pixel it
    /// covers, whatever was there: an opaque texture in plain white with "over" blending.
    bool replacesPixels(const SoftRect& rect, const SoftTextureLevel& texture) const;

    /// Whether rows are drawn eight pixels at a time (chosen once, where the processor can); four
    /// at a time draws the very same pixels. Tests switch it to compare the two.
    static bool wideRows();
    /// Takes only where the processor can.
    static void setWideRows(bool on);

    /// Triangles with a corner beyond this many pixels from the origin are not drawn (rectangles
    /// are clipped whatever their size).
    static constexpr float kMaxCoordinate = 1 << 20;

    // Per-column texel indices and weights of the rectangle being drawn; kept between draws so
    // that steady frames allocate nothing.
    struct Column {
        int i0 = 0, i1 = 0;
        uint64_t f4 = 0;  // weight of i1, 0..256, once in each 16-bit quarter (for four channels)
        uint32_t weight() const { return static_cast<uint32_t>(f4 & 0xffffu); }
    };

  private:
    uint32_t* _pixels = nullptr;
    int _width = 0, _height = 0;
    SoftBounds _clip;
    BlendMode _blend = BlendMode::Alpha;
    bool _rawSamples = false;
    std::vector<Column> _columns;
    std::vector<uint32_t> _row;  // a row of texels filtered down, as wide as the widest texture yet
};

}  // namespace engine
