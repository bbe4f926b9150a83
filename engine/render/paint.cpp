/*
 * Draws filled and stroked shapes into an Image, blending paint into pixels in proportion to how
 * much of each the shape covers. Curves, strokes and rounded boxes are written as a signed
 * distance in pixels, negative inside, and handed to fillSdf with a bounding box. Polygons and
 * contours become a list of edges that a scanline pass turns into coverage, while plain rectangles
 * work out their overlap directly. Colours come from Paint::at in image coordinates, so a gradient
 * is fixed to the image, not to the shape. No state is kept between calls.
 */
#include "engine/render/paint.h"

#include <algorithm>
#include <cmath>

#include "engine/render/detail/paint_pixels.h"

namespace engine::paint {

using namespace detail;

namespace {

// Z component of the 3D cross product. If a has unit length, the absolute value is the distance of
// b's tip from the line along a.
float cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Projects p onto the segment and clamps to its ends, which gives strokes their round ends. With a
// = (0, 0), b = (10, 0) and p = (13, 4), t clamps from 1.3 to 1 and the distance is 5. A
// zero-length segment keeps t at 0 and measures to a.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a, ap = p - a;
    const float len2 = ab.lengthSquared();
    const float t = len2 > 0 ? std::clamp(Vec2::dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return (ap - ab * t).length();
}

/// Distance to the half-line from `origin` along unit `dir`.
float rayDistance(Vec2 p, Vec2 origin, Vec2 dir) {
    const Vec2 q = p - origin;
    const float t = Vec2::dot(q, dir);
    // Behind the origin the nearest point is the origin itself; ahead of it, the unit length of
    // dir makes the cross product a distance in pixels.
    return t <= 0 ? q.length() : std::fabs(cross(dir, q));
}

/// Angle of a vector in degrees, 0..360, counter-clockwise on screen.
float angleOf(Vec2 v) {
    // Rows grow downwards, so y is negated: (0, -1), up on screen, gives 90.
    float a = std::atan2(-v.y, v.x) * kRad2Deg;
    return a < 0 ? a + 360.0f : a;
}

/// Sweep of an arc from start counter-clockwise to end: (0, 360].
float sweepOf(float startDeg, float endDeg) {
    const float s = endDeg - startDeg;
    if (s >= 360.0f) return 360.0f;
    if (s <= -360.0f) return 360.0f;
    // A negative difference wraps round: 350 to 10 gives -340, which becomes 20.
    float w = wrapAngle360(s);
    // Equal angles give 0, and strokeArc and fillSector then draw nothing. A non-zero difference
    // that wraps to 0 counts as a full turn.
    return w == 0.0f ? (s == 0.0f ? 0.0f : 360.0f) : w;
}

// Measures the angle from the start before comparing, so a sweep may cross 0: with start 350 and
// sweep 20, a vector at 5 is 15 past the start and lies within.
bool withinSweep(Vec2 v, float startDeg, float sweep) {
    return wrapAngle360(angleOf(v) - startDeg) <= sweep;
}

float roundedBoxDistance(Vec2 p, Vec2 center, Vec2 half, float radius) {
    // Symmetry folds p into one quadrant, relative to the corner of the box shrunk by the radius.
    // With half = (10, 5), radius 2 and p 12 to the right of the centre, q is (4, -3) and the
    // result is 4 - 2 = 2.
    const Vec2 q{std::fabs(p.x - center.x) - (half.x - radius),
                 std::fabs(p.y - center.y) - (half.y - radius)};
    const Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    // The first term counts outside the shrunk box, the second inside it; subtracting the radius
    // grows that box back with round corners.
    return outside.length() + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// --- Polygon scanline ------------------------------------------------------------------------

struct Edge {
    float x0, y0, x1, y1;
    // 1 where the contour ran down the image, -1 where it ran up. The end points are stored with
    // y0 < y1, so this alone keeps the direction that winding needs.
    int dir;
};

// Appends, so several contours can share one list. The last point is joined to the first; callers
// need not repeat it.
void addEdges(std::vector<Edge>& edges, std::span<const Vec2> pts) {
    const size_t n = pts.size();
    if (n < 3) return;
    for (size_t i = 0; i < n; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
        // A horizontal edge crosses no sub-scanline, and its zero height would be the divisor in
        // fillEdges.
        if (!finite(a.x) || !finite(a.y) || !finite(b.x) || !finite(b.y) || a.y == b.y) continue;
        int dir = 1;
        if (a.y > b.y) {
            std::swap(a, b);
            dir = -1;
        }
        edges.push_back({a.x, a.y, b.x, b.y, dir});
    }
}

void fillEdges(Image& img, const std::vector<Edge>& edges, const Paint& paint, FillRule rule) {
    if (edges.empty() || img.empty()) return;
    float minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (const Edge& e : edges) {
        minX = std::min({minX, e.x0, e.x1});
        maxX = std::max({maxX, e.x0, e.x1});
        minY = std::min(minY, e.y0);
        maxY = std::max(maxY, e.y1);
    }
    const PixelBox b = pixelBox(img, minX, minY, maxX, maxY);
    if (b.empty()) return;
    constexpr int kSub = 16;
    constexpr float kWeight = 1.0f / kSub;
    // One total per column of the box, cleared for each pixel row.
    std::vector<float> cov(static_cast<size_t>(b.x1 - b.x0));
    std::vector<std::pair<float, int>> hits;
    const float left = static_cast<float>(b.x0), right = static_cast<float>(b.x1);
    // Adds one inside stretch, exact in x: from 2.25 to 4.5, columns 2, 3 and 4 get 0.75, 1 and
    // 0.5, each times 1/16.
    auto addSpan = [&](float xa, float xb) {
        xa = std::clamp(xa, left, right);
        xb = std::clamp(xb, left, right);
        if (xb <= xa) return;
        const int ia = static_cast<int>(xa), ib = static_cast<int>(xb);
        if (ia == ib) {
            cov[ia - b.x0] += (xb - xa) * kWeight;
            return;
        }
        cov[ia - b.x0] += (ia + 1 - xa) * kWeight;
        for (int i = ia + 1; i < ib; ++i) cov[i - b.x0] += kWeight;
        // An end clamped to the right border gives ib == b.x1, one past the last entry of cov.
        if (ib < b.x1) cov[ib - b.x0] += (xb - ib) * kWeight;
    };
    for (int y = b.y0; y < b.y1; ++y) {
        std::fill(cov.begin(), cov.end(), 0.0f);
        bool any = false;
        for (int s = 0; s < kSub; ++s) {
            const float sy = y + (s + 0.5f) * kWeight;
            hits.clear();
            // The range is half-open so that a vertex where one edge ends and the next begins
            // counts once; a second hit there would upset the winding.
            for (const Edge& e : edges)
                if (sy >= e.y0 && sy < e.y1)
                    hits.emplace_back(e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
            if (hits.size() < 2) continue;
            std::sort(hits.begin(), hits.end());
            int winding = 0;
            // The running sum of directions tells whether the stretch up to the next hit is
            // inside. Two nested contours of the same direction reach 2 in the middle: filled
            // under NonZero, a hole under EvenOdd.
            for (size_t k = 0; k + 1 < hits.size(); ++k) {
                winding += hits[k].second;
                const bool inside = rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
                if (inside) {
                    addSpan(hits[k].first, hits[k + 1].first);
                    any = true;
                }
            }
        }
        if (!any) continue;
        for (int x = b.x0; x < b.x1; ++x) {
            // Rounding in the sums can carry a fully covered pixel slightly past 1.
            const float c = std::min(cov[x - b.x0], 1.0f);
            if (c > 1e-4f) img.blendPixel(x, y, paint.at({x + 0.5f, y + 0.5f}), c);
        }
    }
}

}  // namespace

// --- Gradient and Paint ----------------------------------------------------------------------

Gradient& Gradient::add(float at, Color color) {
    // A new stop goes after those at the same position, so two stops at 0.5 make a hard step: the
    // earlier one ends the mix below it, the later one starts the mix above.
    auto it = std::upper_bound(stops.begin(), stops.end(), at,
                               [](float v, const Stop& s) { return v < s.at; });
    stops.insert(it, Stop{at, color});
    return *this;
}

Color Gradient::at(float t) const {
    if (stops.empty()) return Color::clear();
    if (!(t > stops.front().at)) return stops.front().color;  // also NaN
    if (t >= stops.back().at) return stops.back().color;
    // Relies on ascending positions, which add() keeps. The first stop not below t closes the
    // interval: between stops at 0.2 and 0.6, t = 0.3 gives k = 0.25.
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t > stops[i].at) continue;
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        const float span = b.at - a.at;
        const float k = span > 0 ? (t - a.at) / span : 1.0f;
        const Premul pa = premul(a.color), pb = premul(b.color);
        return unpremul(
            {lerp(pa.r, pb.r, k), lerp(pa.g, pb.g, k), lerp(pa.b, pb.b, k), lerp(pa.a, pb.a, k)});
    }
    return stops.back().color;
}

Paint Paint::linear(Vec2 from, Vec2 to, Gradient gradient) {
    Paint p;
    p._kind = Kind::Linear;
    p._a = from;
    p._b = to;
    p._gradient = std::move(gradient);
    return p;
}

Paint Paint::radial(Vec2 center, float radius, Gradient gradient) {
    Paint p;
    p._kind = Kind::Radial;
    p._a = center;
    p._radius = radius;
    p._gradient = std::move(gradient);
    return p;
}

Color Paint::at(Vec2 p) const {
    switch (_kind) {
        case Kind::Solid:
            return _color;
        case Kind::Linear: {
            const Vec2 d = _b - _a;
            const float len2 = d.lengthSquared();
            // Projects p onto the line: from (0, 0) to (10, 0), the point (2.5, 7) gives 25 / 100
            // = 0.25. Coinciding ends would divide by zero, so they use t = 0.
            return _gradient.at(len2 > 0 ? Vec2::dot(p - _a, d) / len2 : 0.0f);
        }
        case Kind::Radial:
            return _gradient.at(_radius > 0 ? Vec2::distance(p, _a) / _radius : 1.0f);
    }
    return _color;
}

// --- Shapes ----------------------------------------------------------------------------------

void fillRect(Image& img, Rect r, const Paint& paint) {
    // The negated comparisons also reject NaN sizes.
    if (!(r.w > 0) || !(r.h > 0)) return;
    const PixelBox b = pixelBox(img, r.x, r.y, r.x + r.w, r.y + r.h);
    for (int y = b.y0; y < b.y1; ++y) {
        // Height of the pixel row that lies inside the rectangle; with the same measure in x, the
        // product is the exact coverage. A rectangle from x = 1.25 to 3.25 covers columns 1, 2 and
        // 3 by 0.75, 1 and 0.25.
        const float cy = std::min(y + 1.0f, r.y + r.h) - std::max(static_cast<float>(y), r.y);
        if (cy <= 0) continue;
        for (int x = b.x0; x < b.x1; ++x) {
            const float cx = std::min(x + 1.0f, r.x + r.w) - std::max(static_cast<float>(x), r.x);
            if (cx > 0)
                img.blendPixel(x, y, paint.at({x + 0.5f, y + 0.5f}),
                               std::min(cx, 1.0f) * std::min(cy, 1.0f));
        }
    }
}

void fillAll(Image& img, const Paint& paint) {
    fillRect(img, {0, 0, static_cast<float>(img.width()), static_cast<float>(img.height())}, paint);
}

void fillCircle(Image& img, Vec2 c, float radius, const Paint& paint) {
    if (!(radius > 0)) return;
    fillSdf(
        img, c.x - radius, c.y - radius, c.x + radius, c.y + radius,
        [&](Vec2 p) { return Vec2::distance(p, c) - radius; }, paint);
}

void fillEllipse(Image& img, Vec2 c, Vec2 radii, const Paint& paint) {
    if (!(radii.x > 0) || !(radii.y > 0)) return;
    fillSdf(
        img, c.x - radii.x, c.y - radii.y, c.x + radii.x, c.y + radii.y,
        [&](Vec2 p) {
            const Vec2 q = p - c;
            // Estimates the distance from the scaled radius k0 and its gradient, whose length is
            // k1 / k0. With radii (4, 2) and q = (6, 0), k0 = 1.5, k1 = 0.375 and the result is 2.
            // At the centre k1 is 0, so the shorter radius stands in.
            const float k0 = Vec2{q.x / radii.x, q.y / radii.y}.length();
            const float k1 = Vec2{q.x / (radii.x * radii.x), q.y / (radii.y * radii.y)}.length();
            return k1 > 0 ? k0 * (k0 - 1.0f) / k1 : -std::min(radii.x, radii.y);
        },
        paint);
}

void strokeCircle(Image& img, Vec2 c, float radius, float width, const Paint& paint) {
    // Radius 0 is allowed and gives a dot of diameter width.
    if (!(width > 0) || !(radius >= 0)) return;
    const float out = radius + width * 0.5f;
    fillSdf(
        img, c.x - out, c.y - out, c.x + out, c.y + out,
        [&](Vec2 p) { return std::fabs(Vec2::distance(p, c) - radius) - width * 0.5f; }, paint);
}

void strokeArc(Image& img, Vec2 c, float radius, float width, float startDeg, float endDeg,
               const Paint& paint, Cap cap) {
    const float sweep = sweepOf(startDeg, endDeg);
    if (!(width > 0) || !(radius >= 0) || sweep <= 0) return;
    if (sweep >= 360.0f) return strokeCircle(img, c, radius, width, paint);
    const Vec2 ds = direction(startDeg), de = direction(startDeg + sweep);
    const Vec2 a = c + ds * radius, b = c + de * radius;
    const float half = width * 0.5f, out = radius + half;
    // The box is that of the full ring; round caps fit in it too, as their centres lie on the
    // ring's middle line.
    fillSdf(
        img, c.x - out, c.y - out, c.x + out, c.y + out,
        [&](Vec2 p) {
            const float ring = std::fabs(Vec2::distance(p, c) - radius) - half;
            if (withinSweep(p - c, startDeg, sweep)) return ring;
            if (cap == Cap::Round)
                return std::min(Vec2::distance(p, a), Vec2::distance(p, b)) - half;
            // Butt ends: past the sweep, the distance to the nearer end ray cuts the ring off
            // straight.
            return std::max(ring, std::min(rayDistance(p, c, ds), rayDistance(p, c, de)));
        },
        paint);
}

void fillSector(Image& img, Vec2 c, float radius, float startDeg, float endDeg,
                const Paint& paint) {
    const float sweep = sweepOf(startDeg, endDeg);
    if (!(radius > 0) || sweep <= 0) return;
    if (sweep >= 360.0f) return fillCircle(img, c, radius, paint);
    const Vec2 ds = direction(startDeg), de = direction(startDeg + sweep);
    fillSdf(
        img, c.x - radius, c.y - radius, c.x + radius, c.y + radius,
        [&](Vec2 p) {
            const float disc = Vec2::distance(p, c) - radius;
            const float edge = std::min(rayDistance(p, c, ds), rayDistance(p, c, de));
            // The distance to the nearer side turns negative inside the slice; the larger of it
            // and the disc's distance then keeps only what lies in both.
            const float wedge = withinSweep(p - c, startDeg, sweep) ? -edge : edge;
            return std::max(disc, wedge);
        },
        paint);
}

void line(Image& img, Vec2 from, Vec2 to, float width, const Paint& paint, Cap cap) {
    const Vec2 pts[2] = {from, to};
    polyline(img, pts, width, paint, false, cap);
}

void polyline(Image& img, std::span<const Vec2> pts, float width, const Paint& paint, bool closed,
              Cap cap) {
    if (!(width > 0) || pts.empty()) return;
    const float half = width * 0.5f;
    float minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (Vec2 p : pts) {
        // One non-finite point drops the whole polyline, as the bounds could not be trusted.
        if (!finite(p.x) || !finite(p.y)) return;
        minX = std::min(minX, p.x - half);
        minY = std::min(minY, p.y - half);
        maxX = std::max(maxX, p.x + half);
        maxY = std::max(maxY, p.y + half);
    }
    const size_t n = pts.size();
    // A single point becomes a segment from itself to itself, drawn as a round dot whatever the
    // cap.
    const size_t segments = n == 1 ? 1 : (closed ? n : n - 1);
    const bool butt = cap == Cap::Butt && !closed && n >= 2;
    // Butt ends cut the first and last segments at their end points, and only those.
    const Vec2 dirStart = butt ? (pts[1] - pts[0]).normalized() : Vec2{};
    const Vec2 dirEnd = butt ? (pts[n - 1] - pts[n - 2]).normalized() : Vec2{};
    fillSdf(
        img, minX, minY, maxX, maxY,
        [&](Vec2 p) {
            float d = kInf;
            for (size_t i = 0; i < segments; ++i) {
                const Vec2 a = pts[i], b = pts[(i + 1) % n];
                float di = segmentDistance(p, a, b) - half;
                // Positive behind the start point, so the maximum cuts the stroke along a line
                // square to its first segment.
                if (butt && i == 0) di = std::max(di, Vec2::dot(pts[0] - p, dirStart));
                if (butt && i == segments - 1) di = std::max(di, Vec2::dot(p - pts[n - 1], dirEnd));
                // The minimum unites the segments before blending, so translucent paint does not
                // darken at joins or crossings.
                d = std::min(d, di);
            }
            return d;
        },
        paint);
}

void fillRoundedRect(Image& img, Rect r, float radius, const Paint& paint) {
    if (!(r.w > 0) || !(r.h > 0)) return;
    const Vec2 half{r.w * 0.5f, r.h * 0.5f};
    // A radius over half the shorter side is reduced to it: a 20 x 10 rectangle with radius 50
    // gets 5, making fully round ends.
    const float rad = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    if (rad <= 0) return fillRect(img, r, paint);
    const Vec2 c{r.x + half.x, r.y + half.y};
    fillSdf(
        img, r.x, r.y, r.x + r.w, r.y + r.h,
        [&](Vec2 p) { return roundedBoxDistance(p, c, half, rad); }, paint);
}

void strokeRoundedRect(Image& img, Rect r, float radius, float width, const Paint& paint) {
    if (!(r.w > 0) || !(r.h > 0) || !(width > 0)) return;
    const Vec2 half{r.w * 0.5f, r.h * 0.5f};
    const float rad = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    const Vec2 c{r.x + half.x, r.y + half.y};
    const float hw = width * 0.5f;
    fillSdf(
        img, r.x - hw, r.y - hw, r.x + r.w + hw, r.y + r.h + hw,
        [&](Vec2 p) { return std::fabs(roundedBoxDistance(p, c, half, rad)) - hw; }, paint);
}

void fillPolygon(Image& img, std::span<const Vec2> points, const Paint& paint, FillRule rule) {
    std::vector<Edge> edges;
    addEdges(edges, points);
    fillEdges(img, edges, paint, rule);
}

void fillContours(Image& img, std::span<const std::vector<Vec2>> contours, const Paint& paint,
                  FillRule rule) {
    std::vector<Edge> edges;
    // Edges of all contours are filled in one pass, so windings add up: an inner contour running
    // against the outer one brings the sum to 0 and leaves a hole.
    for (const auto& c : contours) addEdges(edges, c);
    fillEdges(img, edges, paint, rule);
}

void fillDistance(Image& img, Rect area, const DistanceFn& signedDistance, const Paint& paint) {
    // Calling an empty std::function would throw.
    if (!signedDistance) return;
    fillSdf(img, area.x, area.y, area.x + area.w, area.y + area.h, signedDistance, paint);
}

std::vector<Vec2> starPoints(Vec2 c, float outer, float inner, int points, float rotationDeg) {
    std::vector<Vec2> out;
    if (points < 2) return out;
    out.reserve(static_cast<size_t>(points) * 2);
    // Tips and inner corners alternate, so neighbours lie half a tip's angle apart: 36 degrees for
    // 5 tips.
    const float step = 180.0f / points;
    for (int i = 0; i < points * 2; ++i)
        out.push_back(c + direction(rotationDeg + i * step) * (i % 2 == 0 ? outer : inner));
    return out;
}

std::vector<Vec2> regularPolygon(Vec2 c, float radius, int sides, float rotationDeg) {
    std::vector<Vec2> out;
    if (sides < 3) return out;
    for (int i = 0; i < sides; ++i)
        out.push_back(c + direction(rotationDeg + i * 360.0f / sides) * radius);
    return out;
}

}  // namespace engine::paint
