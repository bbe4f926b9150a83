#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"

/// Procedural drawing into images, for the art generated at start-up.
///
/// Coordinates are image pixels: x right, y down, (0, 0) the top-left corner of the image; pixel
/// (i, j) covers [i, i + 1] x [j, j + 1], so its centre is (i + 0.5, j + 0.5). Rectangles give the
/// corner nearest the origin and the size. Angles are degrees, 0 pointing right and growing
/// counter-clockwise as seen on screen. Every edge is anti-aliased from its exact sub-pixel
/// coverage (signed distance for curves, 16 sub-scanlines with exact spans for polygons), and
/// everything blends "over" what is already in the image.
namespace engine::paint {

/// Colours at positions 0..1. Colours between stops mix premultiplied, so that fading to a
/// transparent colour does not darken.
struct Gradient {
    struct Stop {
        float at;
        Color color;
    };
    std::vector<Stop> stops;

    Gradient() = default;
    Gradient(Color from, Color to) : stops{{0.0f, from}, {1.0f, to}} {}
    /// Adds a stop (kept in order of position).
    Gradient& add(float at, Color color);
    /// Clear without stops; the first / last colour outside them.
    Color at(float t) const;
};

/// What covered pixels are filled with: one colour (converts implicitly), or a gradient along a
/// line or out from a centre.
class Paint {
  public:
    Paint(Color c = Color::white()) : _color(c) {}  // NOLINT: a colour is a paint
    /// t = 0 at `from`, 1 at `to`, constant across the line and clamped past its ends.
    static Paint linear(Vec2 from, Vec2 to, Gradient gradient);
    /// t = distance from `center` / `radius`, clamped.
    static Paint radial(Vec2 center, float radius, Gradient gradient);
    Color at(Vec2 p) const;

  private:
    enum class Kind { Solid, Linear, Radial };
    Kind _kind = Kind::Solid;
    Color _color;
    Vec2 _a, _b;
    float _radius = 1;
    Gradient _gradient;
};

enum class Cap { Butt, Round };
enum class FillRule { NonZero, EvenOdd };

// --- Shapes ---------------------------------------------------------------------------------

void fillRect(Image& img, Rect r, const Paint& paint);
/// The whole image (a background, a gradient sheet).
void fillAll(Image& img, const Paint& paint);
void fillCircle(Image& img, Vec2 center, float radius, const Paint& paint);
void fillEllipse(Image& img, Vec2 center, Vec2 radii, const Paint& paint);
/// A ring centred on `radius`, `width` wide.
void strokeCircle(Image& img, Vec2 center, float radius, float width, const Paint& paint);
/// Part of a ring from `startDeg` counter-clockwise to `endDeg`.
void strokeArc(Image& img, Vec2 center, float radius, float width, float startDeg, float endDeg,
               const Paint& paint, Cap cap = Cap::Round);
/// A pie slice from `startDeg` counter-clockwise to `endDeg`.
void fillSector(Image& img, Vec2 center, float radius, float startDeg, float endDeg,
                const Paint& paint);
void line(Image& img, Vec2 from, Vec2 to, float width, const Paint& paint, Cap cap = Cap::Round);
/// Connected segments with round joins; overlapping parts are covered once.
void polyline(Image& img, std::span<const Vec2> points, float width, const Paint& paint,
              bool closed = false, Cap cap = Cap::Round);
void fillRoundedRect(Image& img, Rect r, float radius, const Paint& paint);
/// The outline centred on the rectangle's edge.
void strokeRoundedRect(Image& img, Rect r, float radius, float width, const Paint& paint);
/// Any polygon, convex or concave, self-intersecting ones by `rule`.
void fillPolygon(Image& img, std::span<const Vec2> points, const Paint& paint,
                 FillRule rule = FillRule::NonZero);
/// Several contours filled together (holes by winding or by the even-odd rule).
void fillContours(Image& img, std::span<const std::vector<Vec2>> contours, const Paint& paint,
                  FillRule rule = FillRule::NonZero);
/// Any shape given by its signed distance in pixels (negative inside), evaluated over `area`.
using DistanceFn = std::function<float(Vec2)>;
void fillDistance(Image& img, Rect area, const DistanceFn& signedDistance, const Paint& paint);

/// The corners of a star with `points` tips, the first pointing at `rotationDeg` (90 = up).
std::vector<Vec2> starPoints(Vec2 center, float outerRadius, float innerRadius, int points,
                             float rotationDeg = 90);
/// The corners of a regular polygon.
std::vector<Vec2> regularPolygon(Vec2 center, float radius, int sides, float rotationDeg = 90);

// --- Patterns (no flood fills: each is a closed-form coverage) ------------------------------

/// Parallel bands across the whole image: `period` pixels apart, each `width` wide, at `angleDeg`
/// (0 = horizontal bands), one band centred on `through`.
void stripes(Image& img, float angleDeg, float period, float width, const Paint& paint,
             Vec2 through = {0, 0});
/// A grid of dots, `spacing` apart, every other row shifted by half (a polka pattern).
void dots(Image& img, float spacing, float radius, const Paint& paint, Vec2 offset = {0, 0});
/// A checkerboard of `cell`-pixel squares painted over the dark cells.
void checker(Image& img, float cell, const Paint& paint, Vec2 offset = {0, 0});
/// The seams of a basketball on the disc (`center`, `radius`): the two centre lines and the two
/// curved side seams, clipped to the disc, turned by `rotationDeg`.
void basketballSeams(Image& img, Vec2 center, float radius, float lineWidth, const Paint& paint,
                     float rotationDeg = 0);

// --- Noise ----------------------------------------------------------------------------------

/// Smooth value noise in 0..1, `cellSize` pixels per lattice cell, summed over `octaves`.
float noise(float x, float y, float cellSize, uint32_t seed, int octaves = 1);
/// An image of noise blending from colour `a` (0) to `b` (1).
Image noiseImage(int width, int height, float cellSize, uint32_t seed, int octaves, Color a,
                 Color b);
/// Brightens and darkens the existing pixels by up to `amount` (0..1) following the noise;
/// alpha is kept (grain on a ball's leather).
void grain(Image& img, float cellSize, float amount, uint32_t seed, int octaves = 2);

// --- Compositing and effects ----------------------------------------------------------------

struct StampOptions {
    /// Point of the source placed at the target position, as a fraction of its size.
    Vec2 pivot{0, 0};
    Vec2 scale{1, 1};
    float rotationDeg = 0;
    /// Multiplies the source's colour and alpha.
    Color tint = Color::white();
};
/// Draws `src` onto `dst` with its pivot at `at`, bilinear sampled (area-averaged when shrunk).
void stamp(Image& dst, const Image& src, Vec2 at, const StampOptions& options = {});
/// Multiplies the alpha of `layer` by the alpha of `mask` (same size; outside the mask is clear).
void maskWith(Image& layer, const Image& mask);
/// Multiplies every pixel's colour and alpha by `c`.
void tint(Image& img, Color c);
/// A resampled copy; shrinking averages the covered area.
Image resized(const Image& src, int width, int height);
/// Gaussian-like blur (three box passes on premultiplied colour); pixels beyond the edges count as
/// clear. `sigma` in pixels; 0 or less does nothing.
void blur(Image& img, float sigma);
/// `src` over its own soft shadow: the silhouette in `color`, shifted by `offset` and blurred.
/// Same size as `src`: leave room around the shape for the shadow.
Image withDropShadow(const Image& src, Vec2 offset, float sigma, Color color);
/// Only the shadow (the silhouette in `color`, blurred).
Image shadowOf(const Image& src, float sigma, Color color);

}  // namespace engine::paint
