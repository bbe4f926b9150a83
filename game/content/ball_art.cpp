/*
 * Paints the ball sprites, their menu icons and the full-screen fire backgrounds procedurally on
 * the CPU. A look's pattern name picks a Design, whose colour function takes a direction on the
 * unit sphere; renderSphere turns each pixel into such a direction, samples the function and
 * lights the result. The ball is then built in layers, from back to front: halo, far half of the
 * ring, sphere, inner glow, outline, near half of the ring. The icon is made from a finished ball
 * sprite, so the ball has to be painted first. The backgrounds share none of this beyond the paint
 * helpers; they fill a small portrait image that is stretched when shown.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/render/paint.h"
#include "engine/render/texture.h"
#include "game/content/art.h"
#include "game/content/art_common.h"
#include "game/content/geometry.h"
#include "game/progression/ball.h"

namespace Hoopy::Content::art {
namespace {

using engine::Color;
using engine::Image;
using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
namespace paint = engine::paint;

// Balls are drawn denser than the world: the menu shows them larger than in play.
constexpr float kBallPpu = 1.5f * Geometry::kPixelsPerUnit;
// Both the ball and its icon measure from this radius, so the icon's scale is right only for
// sprites painted at kBallPpu.
constexpr float kBallRadiusPx = 0.5f * Geometry::kBallDiameter * kBallPpu;
constexpr float kPi = engine::kPi;

float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector too short to have a direction becomes +z, which is towards the viewer, instead of being
// divided by almost zero.
Vec3 normalize(Vec3 v) {
    const float l = v.length();
    return l > 1e-9f ? v / l : Vec3{0, 0, 1};
}
// Rounding can push a dot product of unit vectors just past 1, where asin and acos return NaN; the
// clamp here and in safeAcos prevents that.
float safeAsin(float v) {
    return std::asin(std::clamp(v, -1.0f, 1.0f));
}
float safeAcos(float v) {
    return std::acos(std::clamp(v, -1.0f, 1.0f));
}
// Rounding down rather than towards zero keeps negative input in 0..1 as well: -0.25 gives 0.75.
// The swirl and the rays rely on this, since atan2 returns negative angles.
float fract(float v) {
    return v - std::floor(v);
}
// A white accent is how a look says it has no separate accent: dots then leave out their rim and
// rings paint the bull in the secondary colour.
bool isWhite(Color c) {
    return c.r > 0.99f && c.g > 0.99f && c.b > 0.99f;
}

// Spreads `n` points evenly: heights in equal steps cover equal areas of the sphere, and each
// point turns by the golden angle from the one before. With n = 4 the heights are 0.75, 0.25,
// -0.25 and -0.75. Jitter moves points around the axis but leaves their heights alone, and the
// same seed gives the same points.
std::vector<Vec3> fibonacciSphere(int n, float jitter = 0, uint32_t seed = 7) {
    std::vector<Vec3> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float y = 1.0f - 2.0f * (i + 0.5f) / n;
        const float rad = std::sqrt(std::max(0.0f, 1.0f - y * y));
        float phi = i * 2.39996323f;
        if (jitter > 0) phi += jitter * (paint::noise(i * 13.0f, 3.0f, 1.0f, seed) - 0.5f);
        out.push_back(normalize({std::cos(phi) * rad, y, std::sin(phi) * rad}));
    }
    return out;
}

/// A tangent frame at a point of the sphere, so that shapes can be laid on the surface.
struct Frame {
    // `p` is the outward normal; `u` and `v` are unit tangents at right angles to it. For p = (0,
    // 0, 1) they are x to the right and y up, so shapes laid in the frame stand upright.
    Vec3 p, u, v;
    explicit Frame(Vec3 at) : p(normalize(at)) {
        Vec3 up{0, 1, 0};
        // Near the poles `up` is almost parallel to `p` and their cross product shrinks to
        // nothing, so another axis takes over.
        if (std::fabs(dot(up, p)) > 0.95f) up = {1, 0, 0};
        u = normalize(cross(up, p));
        v = cross(p, u);
    }
    /// The point in the frame's plane, in radians from the centre (front hemisphere only).
    Vec2 local(Vec3 q) const { return {dot(q, u), dot(q, v)}; }
};

/// Signed distance to a five-pointed star of outer radius `r` pointing up (inner ratio `rf`).
float starDistance(Vec2 p, float r, float rf) {
    // Normals of the star's mirror lines. Taking |x| and reflecting across these two folds the
    // five arms onto the upright one, so a single edge is enough to measure against.
    const Vec2 k1{0.809016994f, -0.587785252f};
    const Vec2 k2{-k1.x, k1.y};
    p.x = std::fabs(p.x);
    p = p - k1 * (2.0f * std::max(Vec2::dot(k1, p), 0.0f));
    p = p - k2 * (2.0f * std::max(Vec2::dot(k2, p), 0.0f));
    p.x = std::fabs(p.x);
    // From here the tip is the origin and `ba` runs from it towards the inner corner; `h` picks
    // the nearest point on that edge.
    p.y -= r;
    const Vec2 ba = Vec2{-k1.y, k1.x} * rf - Vec2{0, 1};
    const float h = std::clamp(Vec2::dot(p, ba) / Vec2::dot(ba, ba), 0.0f, r);
    const Vec2 d = p - ba * h;
    // The cross product tells which side of the edge the point is on: negative is inside. The
    // centre, at (0, -r) after the shift, comes out negative.
    return d.length() * ((p.y * ba.x - p.x * ba.y) < 0 ? -1.0f : 1.0f);
}

using Pattern = std::function<Color(Vec3)>;

// What a ball looks like before lighting. The pattern lambdas capture by value, copying the look
// and their point tables, because they are called after the function that built them has returned.
// `grain` is the strength of the pebbling, and zero skips it.
struct Design {
    Pattern pattern;
    Vec3 view;  // Euler degrees turning the view into the pattern's space
    float grain = 0;
};

Design basketball(const Virtuals::BallLook& l) {
    // The familiar picture: a cross through the middle and a curved seam on either side, laid
    // on the ball as seen (the shading still makes it round).
    const float half = 0.024f;
    // Tilts the whole seam picture by 0.3 radians, about 17 degrees, within the view plane.
    const float cs = std::cos(0.3f), sn = std::sin(0.3f);
    return {[=](Vec3 q) {
                const Vec2 p{q.x * cs - q.y * sn, q.x * sn + q.y * cs};
                // Distance to the nearest of four seams: two straight lines and two circles. The
                // circles have their centres 1.32 out and a radius of 0.96, so they cross the
                // ball's tilted horizontal seam at 0.36 from the middle.
                const float d = std::min({std::fabs(p.x), std::fabs(p.y),
                                          std::fabs(Vec2::distance(p, {-1.32f, 0}) - 0.96f),
                                          std::fabs(Vec2::distance(p, {1.32f, 0}) - 0.96f)});
                return d < half ? l.secondary : l.primary;
            },
            {0, 0, 0},
            0.05f};
}

// `count` is the number of secondary stripes. An odd total leaves both poles in the primary
// colour: count 3 gives 7 bands, of which 1, 3 and 5 are secondary.
Design stripes(const Virtuals::BallLook& l) {
    const int bands = 2 * l.count + 1;
    return {[=](Vec3 q) {
                // At q.y = 1 the index would equal `bands`, one past the last, hence the clamp.
                const int band =
                    std::clamp(static_cast<int>((q.y + 1.0f) * 0.5f * bands), 0, bands - 1);
                return band % 2 == 1 ? l.secondary : l.primary;
            },
            {28, 0, -18}};
}

Design dots(const Virtuals::BallLook& l) {
    const int n = 2 * l.count + 2;
    const auto points = fibonacciSphere(n);
    // Each dot owns 4*pi/n of the sphere's area, so the radius shrinks as dots are added and the
    // gaps keep their proportion. With n = 8 it is about 0.45 radians, or 26 degrees.
    const float radius = 0.36f * std::sqrt(4.0f * kPi / n);
    const float cosR = std::cos(radius);
    const bool ring = !isWhite(l.accent);
    const float cosRing = std::cos(radius * 1.22f);
    return {[=](Vec3 q) {
                // The largest dot product belongs to the nearest point. Comparing cosines saves an
                // acos per pixel, but turns the tests round: greater than cosR means closer than
                // the radius.
                float best = -1;
                for (const Vec3& p : points) best = std::max(best, dot(q, p));
                if (best > cosR) return l.secondary;
                if (ring && best > cosRing) return l.accent;
                return l.primary;
            },
            {14, 22, 0}};
}

Design stars(const Virtuals::BallLook& l) {
    const int n = l.count + 3;
    const auto points = fibonacciSphere(n, 1.2f, 11);
    // Sparkles use their own seed so that they do not line up with the stars, and are tested after
    // them, so a star covers any sparkle beneath it.
    const auto sparkles = fibonacciSphere(3 * n, 2.0f, 29);
    std::vector<Frame> frames;
    for (const Vec3& p : points) frames.emplace_back(p);
    const float size = 0.46f * std::sqrt(4.0f * kPi / n);
    const float cosSparkle = std::cos(0.045f);
    return {[=](Vec3 q) {
                for (const Frame& f : frames) {
                    // local() gives the same coordinates for a point and its mirror image on the
                    // far side, so without this test a star would show up twice. The limit of 0.5
                    // also skips stars more than 60 degrees away before the costlier distance.
                    if (dot(q, f.p) < 0.5f) continue;
                    if (starDistance(f.local(q), size, 0.45f) < 0) return l.secondary;
                }
                for (const Vec3& s : sparkles)
                    if (dot(q, s) > cosSparkle) return l.accent;
                return l.primary;
            },
            {8, 16, 0}};
}

Design beach(const Virtuals::BallLook& l) {
    const int segments = std::max(2, l.count);
    // The plain caps reach 0.30 radians from each pole and hide the place where the segments would
    // run together.
    const float cap = std::cos(0.30f);
    const float seam = 0.012f;
    const Color colors[3] = {l.secondary, l.primary, l.accent};
    const Color seamColor = darken(l.primary, 0.18f);
    return {[=](Vec3 q) {
                if (std::fabs(q.y) > cap) return l.primary;
                if (std::fabs(std::fabs(q.y) - cap) < 0.012f) return seamColor;
                const float lon = std::atan2(q.x, q.z);
                // Longitude from -pi..pi mapped to 0..segments, so the whole part is the segment
                // and whole numbers are the seams.
                const float t = (lon + kPi) / (2 * kPi) * segments;
                // Distance to the nearest seam, turned from segment units into radians and then
                // narrowed by the cosine of the latitude. Without that last factor the seams would
                // thin out towards the poles.
                const float edge = std::fabs(t - std::round(t)) * (2 * kPi / segments) *
                                   std::sqrt(std::max(0.0f, 1 - q.y * q.y));
                if (edge < seam) return seamColor;
                // At a longitude of exactly pi, `t` equals `segments`; the first modulo brings it
                // back to segment 0. The second cycles through the three colours.
                return colors[static_cast<int>(t) % segments % 3];
            },
            {-34, 0, -20}};
}

Design soccer(const Virtuals::BallLook& l) {
    // Pentagons sit on the corners of an icosahedron, hexagons on the middles of its faces.
    const float g = (1 + std::sqrt(5.0f)) / 2;
    // The twelve corners are (0, ±1, ±g) and its cyclic shifts, with g the golden ratio.
    std::vector<Vec3> corners;
    for (float a : {-1.0f, 1.0f})
        for (float b : {-g, g}) {
            corners.push_back(normalize({0, a, b}));
            corners.push_back(normalize({a, b, 0}));
            corners.push_back(normalize({b, 0, a}));
        }
    std::vector<Vec3> faces;
    // Neighbouring corners are the closest ones; three mutual neighbours make a face.
    float nearest = -1;
    // Every corner has the same surroundings, so corner 0 is enough to find the cosine between
    // neighbours, about 0.447.
    for (size_t i = 1; i < corners.size(); ++i)
        nearest = std::max(nearest, dot(corners[0], corners[i]));
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size(); ++j)
            for (size_t k = j + 1; k < corners.size(); ++k) {
                // The slack absorbs rounding. The next closest corners sit at about -0.447, so it
                // cannot let a wrong one in. The triple loop finds 20 faces.
                const float e = nearest - 1e-3f;
                if (dot(corners[i], corners[j]) > e && dot(corners[j], corners[k]) > e &&
                    dot(corners[i], corners[k]) > e)
                    faces.push_back(normalize(corners[i] + corners[j] + corners[k]));
            }
    // The 32 patch centres; the flag marks the pentagons.
    std::vector<std::pair<Vec3, bool>> centres;
    for (const Vec3& c : corners) centres.push_back({c, true});
    for (const Vec3& f : faces) centres.push_back({f, false});
    const Color seamColor = mix(l.primary, l.outline, 0.55f);
    return {[=](Vec3 q) {
                // A pixel belongs to its nearest centre, and the runner-up is kept to find the
                // borders. -2 is below any dot product of unit vectors, so the first centres
                // replace it.
                float d1 = -2, d2 = -2;
                bool pent = false;
                for (const auto& [c, isPent] : centres) {
                    const float d = dot(q, c);
                    if (d > d1) {
                        // The old best has to move down before it is overwritten.
                        d2 = d1;
                        d1 = d;
                        pent = isPent;
                    } else if (d > d2) {
                        d2 = d;
                    }
                }
                // Where the two nearest centres are almost equally far away, the pixel lies on a
                // border between patches.
                if (safeAcos(d2) - safeAcos(d1) < 0.03f) return seamColor;
                return pent ? l.secondary : l.primary;
            },
            {12, 20, 8}};
}

// The seam is where the sphere meets the saddle z = a(x² - y²), which gives one closed curve
// winding round the ball.
Design tennis(const Virtuals::BallLook& l) {
    const float a = 2.4f;
    return {[=](Vec3 q) {
                const float f = q.z - a * (q.x * q.x - q.y * q.y);
                Vec3 grad{-2 * a * q.x, 2 * a * q.y, 1};
                // Taking out the part that points off the sphere leaves the slope along the
                // surface. Dividing `f` by it turns the value into an approximate distance, so the
                // seam keeps an even width; the floor of 0.2 avoids dividing by almost zero.
                grad = grad - q * dot(grad, q);
                const float d = std::fabs(f) / std::max(0.2f, grad.length());
                return d < 0.04f ? l.secondary : l.primary;
            },
            {12, 0, 24},
            0.06f};
}

Design planet(const Virtuals::BallLook& l) {
    const Color light = lighten(l.primary, 0.22f);
    const Color dark = mix(l.primary, l.accent, 0.65f);
    // Centre of the oval storm, which is tested before the bands so that it lies on top of them.
    // The ring around the planet is not part of this pattern: planetRing paints it.
    const Frame storm(Vec3{0.35f, -0.25f, 0.9f});
    return {[=](Vec3 q) {
                const Vec2 s = storm.local(q);
                // The first test keeps the storm off the far side, where local() repeats its
                // coordinates. The oval's half axes are about 0.21 and 0.11.
                if (dot(q, storm.p) > 0 && (s.x * s.x) / 0.045f + (s.y * s.y) / 0.012f < 1.0f)
                    return mix(l.secondary, l.primary, 0.25f);
                // Runs through 3.6 cycles from pole to pole, and the inner sine bends the bands.
                // The unequal thresholds below make the dark bands a little wider than the light
                // ones.
                const float wave =
                    std::sin((q.y * 3.6f + 0.22f * std::sin(q.x * 5.0f + q.z * 3.0f)) * kPi);
                if (wave > 0.55f) return dark;
                if (wave < -0.65f) return light;
                return l.primary;
            },
            {0, 0, -14}};
}

Design eightball(const Virtuals::BallLook& l) {
    const Frame cap(Vec3{0.28f, 0.32f, 0.9f});
    const float capCos = std::cos(0.42f);
    return {[=](Vec3 q) {
                if (dot(q, cap.p) < capCos) return l.primary;
                const Vec2 p = cap.local(q) / 0.42f;  // the cap's own unit disc
                // Two rings, narrowed to 92 percent, stacked to form the digit. The upper one
                // reaches down to 0.03 and the lower one up to 0.07, so they overlap and read as
                // one figure.
                const auto ring = [&](Vec2 c, float ro, float ri) {
                    const Vec2 d{(p.x - c.x) / 0.92f, p.y - c.y};
                    const float len = d.length();
                    return len < ro && len > ri;
                };
                if (ring({0, 0.27f}, 0.24f, 0.11f) || ring({0, -0.22f}, 0.29f, 0.14f))
                    return l.accent;
                return l.secondary;
            },
            {0, 0, 0}};
}

Design smiley(const Virtuals::BallLook& l) {
    const Color cheek = mix(l.primary, hex(0xFF6F61), 0.45f);
    return {[=](Vec3 q) {
                // The face is drawn from x and y alone, so without this limit it would appear
                // again on the back; it also keeps features off the outermost rim.
                if (q.z < 0.15f) return l.primary;
                const Vec2 p{q.x, q.y};
                for (float sx : {-1.0f, 1.0f}) {
                    // Offset from the eye's centre in units of its half axes, so the oval is the
                    // unit circle. The cheeks and the highlight work the same way.
                    const Vec2 e{(p.x - sx * 0.30f) / 0.10f, (p.y - 0.24f) / 0.19f};
                    if (e.lengthSquared() < 1) {
                        // The highlight shifts left in both eyes instead of being mirrored, as if
                        // one light fell on them.
                        const Vec2 h{(p.x - sx * 0.30f + 0.03f) / 0.035f, (p.y - 0.31f) / 0.05f};
                        return h.lengthSquared() < 1 ? Color(1, 1, 1, 1) : l.secondary;
                    }
                    const Vec2 c{(p.x - sx * 0.52f) / 0.13f, (p.y + 0.08f) / 0.08f};
                    if (c.lengthSquared() < 1) return cheek;
                }
                // The smile is an arc of radius 0.5 around (0, 0.12), from -28 to -152 degrees, so
                // its lowest point is at y = -0.38.
                const Vec2 m{p.x, p.y - 0.12f};
                const float len = m.length();
                const float ang = std::atan2(m.y, m.x) * 180.0f / kPi;
                if (ang < -28 && ang > -152 && std::fabs(len - 0.50f) < 0.065f) return l.secondary;
                // Rounded ends of the smile.
                for (float a : {-28.0f, -152.0f}) {
                    const Vec2 end = Vec2{std::cos(a * kPi / 180), std::sin(a * kPi / 180)} * 0.5f;
                    if ((m - end).length() < 0.065f) return l.secondary;
                }
                return l.primary;
            },
            {-6, 10, 0}};
}

Design rings(const Virtuals::BallLook& l) {
    const Vec3 centre = normalize({0.16f, 0.2f, 0.97f});
    const int count = std::max(1, l.count);
    // The target covers 1.35 radians around its centre. With count 3 a ring is 0.225 wide: 0 is
    // the bull, 2 and 4 are secondary, 1, 3 and 5 primary, and from 6 on the ball is plain.
    const float width = 1.35f / (2 * count);
    const Color bull = isWhite(l.accent) ? l.secondary : l.accent;
    return {[=](Vec3 q) {
                const int k = static_cast<int>(safeAcos(dot(q, centre)) / width);
                if (k == 0) return bull;
                if (k >= 2 * count) return l.primary;
                return k % 2 == 1 ? l.primary : l.secondary;
            },
            {0, 0, 0}};
}

Design checker(const Virtuals::BallLook& l) {
    const int rows = std::max(2, l.count);
    // Twice as many columns as rows makes the cells square at the equator. The even number also
    // lets the pattern close at the back, where the last column meets the first.
    const int cols = 2 * rows;
    return {[=](Vec3 q) {
                const float lon = std::atan2(q.x, q.z);
                const float lat = safeAsin(q.y);
                const int i = static_cast<int>((lon + kPi) / (2 * kPi) * cols);
                const int j = static_cast<int>((lat + kPi / 2) / kPi * rows);
                return (i + j) % 2 == 0 ? l.secondary : l.primary;
            },
            {-22, 18, 0}};
}

Design swirl(const Virtuals::BallLook& l) {
    const Frame pole(Vec3{0.12f, 0.22f, 1.0f});
    const int arms = std::max(1, l.count);
    return {[=](Vec3 q) {
                const float rho = safeAcos(dot(q, pole.p));
                const float theta = std::atan2(dot(q, pole.v), dot(q, pole.u));
                // Adding the distance from the pole shifts the phase and winds the arms. `arms` is
                // a whole number, so the jump of atan2 from pi to -pi changes the value by a whole
                // number and leaves no seam.
                const float t = fract(arms * theta / (2 * kPi) + rho * 0.85f);
                // A solid disc covers the middle, where the arms would narrow to slivers.
                if (rho < 0.12f) return l.secondary;
                return t < 0.5f ? l.secondary : l.primary;
            },
            {0, 0, 0}};
}

Design gem(const Virtuals::BallLook& l) {
    const auto centres = fibonacciSphere(26, 0.8f, 5);
    // Facets are the regions nearest to each centre, found with the same best and second-best
    // search as the soccer patches.
    return {[=](Vec3 q) {
                float d1 = -2, d2 = -2;
                size_t best = 0;
                for (size_t i = 0; i < centres.size(); ++i) {
                    const float d = dot(q, centres[i]);
                    if (d > d1) {
                        d2 = d1;
                        d1 = d;
                        best = i;
                    } else if (d > d2) {
                        d2 = d;
                    }
                }
                if (safeAcos(d2) - safeAcos(d1) < 0.022f) return lighten(l.secondary, 0.4f);
                // Each facet takes one of four tones from how it faces the light.
                const Vec3 c = centres[best];
                // Uses the facet's centre, not the pixel, so a facet has one flat tone. The view
                // is not turned, so this direction is also the one on screen.
                const float lit = dot(c, normalize({-0.5f, 0.65f, 0.55f}));
                // Depends on the facet's index alone, so it varies the tone between facets without
                // breaking up any one of them.
                const float jitter =
                    paint::noise(static_cast<float>(best) * 7.0f, 1.0f, 1.0f, 3) * 0.5f - 0.25f;
                const float s = lit + jitter;
                if (s > 0.55f) return l.secondary;
                if (s > 0.15f) return mix(l.primary, l.secondary, 0.4f);
                if (s > -0.3f) return l.primary;
                return mix(l.primary, l.accent, 0.7f);
            },
            {0, 0, 0}};
}

Design volley(const Virtuals::BallLook& l) {
    const Color seamColor = mix(l.outline, l.primary, 0.35f);
    const Color panels[3][2] = {
        {l.primary, l.secondary}, {l.secondary, l.accent}, {l.accent, l.primary}};
    return {[=](Vec3 q) {
                const float a[3] = {std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)};
                const float v[3] = {q.x, q.y, q.z};
                // The largest component picks the cube face. On a unit vector it is at least
                // 0.577, so the divisions below are well behaved.
                int i = 0;
                if (a[1] > a[i]) i = 1;
                if (a[2] > a[i]) i = 2;
                // Taking the axes in cyclic order makes the strips run in a different direction on
                // each pair of opposite faces.
                const int j = (i + 1) % 3, k = (i + 2) % 3;
                // Gnomonic coordinates on the cube face: straight lines there are great circles.
                const float t = v[j] / a[i];
                const float s = v[k] / a[i];
                // Multiplying by a[i] undoes part of the stretch of the projection, so seams keep
                // a similar width towards the corners of a face.
                const float faceEdge = std::min(1 - std::fabs(t), 1 - std::fabs(s)) * a[i];
                const float strip = std::fabs(std::fabs(t) - 1.0f / 3.0f) * a[i];
                if (faceEdge < 0.016f || strip < 0.016f) return seamColor;
                return std::fabs(t) < 1.0f / 3.0f ? panels[i][1] : panels[i][0];
            },
            {24, 32, 0}};
}

Design flame(const Virtuals::BallLook& l) {
    const int tongues = std::max(3, l.count);
    return {[=](Vec3 q) {
                const float lon = std::atan2(q.x, q.z);
                // One peak per tongue; the power narrows the peaks and widens the gaps. Whole
                // multiples of the longitude, here and in the wobble, make the edge close at the
                // back.
                const float shape = std::pow(0.5f + 0.5f * std::cos(tongues * lon), 2.2f);
                const float wobble = 0.05f * std::sin(lon * 11.0f + 1.3f);
                // Height of the flame's edge: -0.42 between tongues and 0.36 at a tip, give or
                // take the wobble. The accent core begins 0.26 below it.
                const float front = -0.42f + 0.78f * shape + wobble;
                if (q.y < front - 0.26f && q.y < -0.05f + 0.45f * shape) return l.accent;
                if (q.y < front) return l.secondary;
                return l.primary;
            },
            {-16, 0, 0},
            0.05f};
}

// An unknown or empty name falls through to the basketball. The name "planet" is tested in ball()
// too, for the ring and its margin, so the two have to change together.
Design designFor(const Virtuals::BallLook& l) {
    const std::string& p = l.pattern;
    if (p == "stripes") return stripes(l);
    if (p == "dots") return dots(l);
    if (p == "stars") return stars(l);
    if (p == "beach") return beach(l);
    if (p == "soccer") return soccer(l);
    if (p == "tennis") return tennis(l);
    if (p == "planet") return planet(l);
    if (p == "eightball") return eightball(l);
    if (p == "smiley") return smiley(l);
    if (p == "rings") return rings(l);
    if (p == "checker") return checker(l);
    if (p == "swirl") return swirl(l);
    if (p == "gem") return gem(l);
    if (p == "volley") return volley(l);
    if (p == "flame") return flame(l);
    return basketball(l);
}

// ---- Shading ---------------------------------------------------------------------------------

const Vec3 kLight = normalize({-0.45f, 0.62f, 0.64f});
// Halfway between the light and the viewer at +z; a normal facing this way shows the brightest
// highlight. It reads kLight during start-up, so it has to stay below it.
const Vec3 kHalf = normalize(kLight + Vec3{0, 0, 1});

Color shade(Color c, Vec3 n, float gloss) {
    const float ndl = std::max(0.0f, dot(n, kLight));
    // Runs from 0.56 in shadow to 1.12 facing the light, where scaled() clamps the channels; the
    // second factor darkens the rim by up to 14 percent.
    float k = (0.56f + 0.56f * ndl) * (0.86f + 0.14f * n.z);
    Color out = scaled(c, k);
    // Light bounced from the floor along the lower right edge keeps the dark side readable.
    const float bounce = (1 - n.z) * (1 - n.z) * std::max(0.0f, 0.5f * n.x - 0.85f * n.y) * 0.4f;
    out = mix(out, lighten(c, 0.3f), engine::clamp01(bounce));
    const float s = std::max(0.0f, dot(n, kHalf));
    // s^8 and s^64 by squaring: a sharp highlight over a broad sheen.
    const float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s64 = s16 * s16 * s16 * s16;
    // At s = 0.9 the eighth power is still about 0.43 while the 64th is near 0.001, so a little
    // way off the centre only the sheen is left. Zero gloss gives a matt ball.
    const float shine = gloss * (1.15f * s64 + 0.32f * s8);
    return mix(out, Color(1, 1, 1, c.a), engine::clamp01(shine));
}

/// Draws the shaded sphere with its pattern onto a clear layer. Pattern colours are sampled once
/// per pixel and four times where neighbours differ, so edges are smooth at a fraction of the cost
/// of supersampling.
void renderSphere(Image& img, Vec2 c, float r, const Design& design, float gloss) {
    // Applied to the direction handed to the pattern but not to the normal used for lighting, so
    // turning a design does not move the light.
    const Mat4 view = Mat4::rotation(design.view);
    // The sphere's bounding box with a pixel to spare, cut to the image so that the byte writes
    // below stay inside it.
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x - r - 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y - r - 1)));
    const int x1 = std::min(img.width(), static_cast<int>(std::ceil(c.x + r + 1)));
    const int y1 = std::min(img.height(), static_cast<int>(std::ceil(c.y + r + 1)));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;

    const auto normalAt = [&](float px, float py) {
        // Image rows run downwards while the sphere's y points up, hence the flipped sign.
        float x = (px - c.x) / r, y = (c.y - py) / r;
        const float d2 = x * x + y * y;
        // Border pixels have centres just off the sphere. They are pulled back to the rim, where
        // the root below would otherwise be taken of a negative number.
        if (d2 >= 1) {
            const float inv = 1.0f / std::sqrt(d2);
            return Vec3{x * inv, y * inv, 0};
        }
        return Vec3{x, y, std::sqrt(1 - d2)};
    };
    const auto sample = [&](float px, float py) {
        return design.pattern(view.transformVector(normalAt(px, py)));
    };

    std::vector<Color> base(static_cast<size_t>(w) * h);
    std::vector<uint8_t> inside(base.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = x0 + x + 0.5f, py = y0 + y + 0.5f;
            const float dist = Vec2::distance({px, py}, c);
            // Matches the coverage further down, which reaches zero half a pixel outside the
            // radius.
            if (dist > r + 0.5f) continue;
            inside[y * w + x] = 1;
            base[y * w + x] = sample(px, py);
        }

    const auto differs = [](Color a, Color b) {
        return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) +
                   std::fabs(a.a - b.a) >
               0.03f;
    };
    // Four samples that share no row or column, which smooths near-horizontal and near-vertical
    // edges better than a 2 by 2 grid.
    static constexpr Vec2 kSubs[4] = {
        {0.375f, 0.125f}, {0.875f, 0.375f}, {0.125f, 0.625f}, {0.625f, 0.875f}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (!inside[i]) continue;
            Color col = base[i];
            bool edge = false;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4 && !edge; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                const size_t j = static_cast<size_t>(ny[k]) * w + nx[k];
                // Compares first-pass samples, so the result does not depend on the order in which
                // pixels are refined. Neighbours off the disc hold no sample and are left out.
                edge = inside[j] && differs(col, base[j]);
            }
            if (edge) {
                float r4 = 0, g4 = 0, b4 = 0, a4 = 0;
                for (const Vec2& s : kSubs) {
                    const Color sc = sample(x0 + x + s.x, y0 + y + s.y);
                    // Weighting by alpha keeps see-through samples from tinting the average; the
                    // sum is divided by the total alpha afterwards.
                    r4 += sc.r * sc.a;
                    g4 += sc.g * sc.a;
                    b4 += sc.b * sc.a;
                    a4 += sc.a;
                }
                col = a4 > 0 ? Color{r4 / a4, g4 / a4, b4 / a4, a4 / 4} : Color::clear();
            }
            const float px = x0 + x + 0.5f, py = y0 + y + 0.5f;
            // Share of the pixel inside the disc: a centre exactly on the radius gives 0.5, half a
            // pixel further in gives 1.
            const float coverage = engine::clamp01(r - Vec2::distance({px, py}, c) + 0.5f);
            const Color out = shade(col, normalAt(px, py), gloss);
            // Overwrites the bytes instead of blending, which is why the layer has to start out
            // clear and be composited later.
            uint8_t* p = img.data() + (static_cast<size_t>(y0 + y) * img.width() + (x0 + x)) * 4;
            p[0] = engine::toByte(out.r);
            p[1] = engine::toByte(out.g);
            p[2] = engine::toByte(out.b);
            p[3] = engine::toByte(out.a * coverage);
        }
}

/// A soft blurred ring layer, for glows.
Image glowRing(int size, Vec2 c, float radius, float width, Color color, float sigma) {
    Image layer(size, size);
    // White is a placeholder: blurAlpha works from the alpha and supplies the colour.
    paint::strokeCircle(layer, c, radius, width, Color::white());
    blurAlpha(layer, sigma, color);
    return layer;
}

/// Keeps only what lies on the disc.
void clipToDisc(Image& img, Vec2 c, float r) {
    uint8_t* d = img.data();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // The same edge formula as in renderSphere, so the clipped glow fades out over one
            // pixel. Colour bytes stay as they are and alpha is scaled.
            const float cov = engine::clamp01(r - Vec2::distance({x + 0.5f, y + 0.5f}, c) + 0.5f);
            uint8_t& a = d[(static_cast<size_t>(y) * img.width() + x) * 4 + 3];
            a = static_cast<uint8_t>(a * cov + 0.5f);
        }
}

/// The planet's ring, split at its long axis: the far half goes under the sphere, the near half
/// over it.
void planetRing(Image& img, Vec2 c, float r, const Virtuals::BallLook& l, bool nearHalf) {
    const float tilt = -18.0f * kPi / 180.0f;
    const float cs = std::cos(tilt), sn = std::sin(tilt);
    const float squash = 0.30f;
    const float inner = 1.12f * r, outer = 1.36f * r;
    const Color ringColor = l.secondary;
    const Color band = mix(l.secondary, l.accent, 0.45f);
    // Turns a pixel into the ring's own axes and stretches the short one, so that the ellipses
    // become circles and a plain length measures them.
    const auto toRing = [=](Vec2 p) {
        const Vec2 d = p - c;
        return Vec2{d.x * cs + d.y * sn, (-d.x * sn + d.y * cs) / squash};
    };
    const auto field = [=](Vec2 p, float lo, float hi) {
        const Vec2 q = toRing(p);
        // A large positive distance means far outside, which removes the half not being drawn.
        // Image y runs down, so the near half is the lower one.
        if (nearHalf ? q.y < 0 : q.y >= 0) return 1e3f;
        const float len = q.length();
        // Scaled back towards pixels: the squash shrinks distances along the short axis.
        const float k = squash + (1 - squash) * std::fabs(q.x) / std::max(len, 1e-3f);
        return std::max(lo - len, len - hi) * k;
    };
    const engine::Rect area{c.x - outer - 2, c.y - outer - 2, 2 * outer + 4, 2 * outer + 4};
    // The far half is darkened to set it back behind the ball.
    paint::fillDistance(
        img, area, [&](Vec2 p) { return field(p, inner, outer); },
        paint::Paint(nearHalf ? ringColor : darken(ringColor, 0.3f)));
    // A stripe from 35 to 50 percent of the ring's width, painted over its base colour.
    paint::fillDistance(
        img, area,
        [&](Vec2 p) {
            return field(p, inner + 0.35f * (outer - inner), inner + 0.5f * (outer - inner));
        },
        paint::Paint(nearHalf ? band : darken(band, 0.3f)));
    // A crisp edge in the outline colour keeps the ring readable over any background.
    paint::fillDistance(
        img, area, [&](Vec2 p) { return std::fabs(field(p, inner, outer)) - 1.6f; },
        paint::Paint(l.outline.withAlpha(0.8f)));
}

}  // namespace

engine::SpritePtr ball(const Virtuals::BallLook& look, bool fire, const std::string& name) {
    const float r = kBallRadiusPx;
    const bool ringed = look.pattern == "planet";
    // Room around the ball for what reaches past it. The ring ends at 1.36 r, so 0.40 r holds it;
    // the halo's stroke ends at 1.10 r and the rest of its 0.20 r is for the blur. A ringed ball
    // on fire uses the larger margin.
    const float margin = ringed ? 0.40f * r : fire ? 0.20f * r : 1.5f;
    const int size = static_cast<int>(std::ceil(2 * (r + margin)));
    const Vec2 c{size * 0.5f, size * 0.5f};
    Image img(size, size);

    // A copy, so the fire tint of the outline does not reach the caller's look.
    Virtuals::BallLook l = look;
    if (fire) {
        // Hotter: the outline leans towards orange and a halo glows around the ball.
        l.outline = mix(l.outline, palette::kOrangeDeep, 0.65f);
        composite(img, glowRing(size, c, r + 0.02f * r, 0.16f * r, palette::kOrange.withAlpha(0.9f),
                                0.07f * r));
    }
    // Goes down before the sphere, which then hides the part passing behind it.
    if (ringed) planetRing(img, c, r, l, false);

    const Design design = designFor(l);
    // A layer of its own, because renderSphere overwrites pixels and the pebbling must not roughen
    // the halo or the ring already in `img`.
    Image sphere(size, size);
    // One pixel smaller than the ball, so the sphere's soft edge ends up beneath the outline.
    renderSphere(sphere, c, r - 1.0f, design, std::clamp(l.gloss, 0.0f, 1.0f));
    if (design.grain > 0) pebble(sphere, design.grain, 17);
    composite(img, sphere);

    if (fire) {
        Image inner =
            glowRing(size, c, r - 0.1f * r, 0.14f * r, palette::kAmber.withAlpha(0.85f), 0.06f * r);
        // The blur spreads past the rim; clipping keeps this amber light on the ball and leaves
        // the orange halo outside unchanged.
        clipToDisc(inner, c, r);
        composite(img, inner);
    }
    // 7 percent of the radius but at least two pixels. The stroke is centred half its width inside
    // `r`, so its outer edge falls on the radius.
    const float outline = std::max(2.0f, 0.035f * 2 * r);
    paint::strokeCircle(img, c, r - outline * 0.5f, outline, l.outline);
    if (fire)
        paint::strokeCircle(img, c, r - outline - 1.0f, 2.0f, palette::kYellow.withAlpha(0.85f));
    // Comes last so that it crosses in front of the sphere and its outline.
    if (ringed) planetRing(img, c, r, l, true);

    return makeSprite(std::move(img), name, kBallPpu);
}

// Expects a sprite painted by ball(), centred in its image, with a texture that still gives access
// to its pixels.
engine::SpritePtr ballIcon(const engine::Sprite& ballSprite, const Virtuals::BallLook& look,
                           const std::string& name) {
    constexpr int kSize = 256;
    const Vec2 c{kSize * 0.5f, kSize * 0.5f};
    Image img(kSize, kSize);
    const Color glow = mix(lighten(look.primary, 0.45f), palette::kYellow, 0.35f);
    uint8_t* px = img.data();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float t = Vec2::distance({x + 0.5f, y + 0.5f}, c) / (kSize * 0.5f);
            if (t >= 1) continue;
            // Two straight slopes that meet at t = 0.55 with 0.38: a gentle fall from 0.7 behind
            // the ball, then a fade to zero at the rim.
            const float a =
                t < 0.55f ? 0.7f - 0.32f * (t / 0.55f) : 0.38f * (1 - (t - 0.55f) / 0.45f);
            uint8_t* p = px + (static_cast<size_t>(y) * kSize + x) * 4;
            p[0] = engine::toByte(glow.r);
            p[1] = engine::toByte(glow.g);
            p[2] = engine::toByte(glow.b);
            p[3] = engine::toByte(a);
        }

    const Image& src = ballSprite.texture->image();
    // Taken from the constant because the source's width includes the margin for glow or ring.
    const float discPx = 2 * kBallRadiusPx;
    // The disc fills three quarters of the icon, unless a ring needs the room.
    const float scale = std::min(0.75f * kSize / discPx, 0.94f * kSize / src.width());
    // Radius of the disc in the icon. A plain ball gets 0.75 * 256 / 2 = 96 pixels; a ringed one,
    // about 2.8 radii wide, is limited by its full width and gets about 86.
    const float r = 0.5f * discPx * scale;

    Image shade(kSize, kSize);
    // A soft ground shadow reaching 0.12 r below the ball; the ball, drawn afterwards, covers its
    // upper part.
    paint::fillEllipse(shade, {c.x, c.y + r * 0.92f}, {r * 0.8f, r * 0.2f}, Color::white());
    blurAlpha(shade, 6, palette::kInk.withAlpha(0.45f));
    composite(img, shade);

    // With no scaling a plain pixel copy gives the same picture without the blur and cost of
    // resampling.
    if (scale == 1.0f) {
        composite(img, src, 1, (kSize - src.width()) / 2, (kSize - src.height()) / 2);
    } else {
        paint::StampOptions o;
        o.pivot = {0.5f, 0.5f};
        o.scale = {scale, scale};
        paint::stamp(img, src, c, o);
    }
    // The disc keeps the play size: the icon can stand in for the ball before its first jump.
    return makeSprite(std::move(img), name, discPx * scale / Geometry::kBallDiameter);
}

// ---- Fire backgrounds
// ----------------------------------------------------------------------------

namespace {

constexpr int kFlashW = 180, kFlashH = 320;

// Eases from 0 at `a` to 1 at `b` with flat ends; `a` and `b` must differ, as their difference is
// the divisor.
float smoothstep(float a, float b, float x) {
    const float t = engine::clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

void flamesBackground(Image& img, Color inner, Color outer) {
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // Distance from the frame of the screen, flames rising mostly from the bottom.
            const float n = paint::noise(x * 1.0f, y * 0.55f - 0, 22.0f, 91, 3);
            // Distances from the borders, in units of how far the flames reach: 42 percent of the
            // height from the bottom, 16 of the width from the sides, 14 from the top. At v = 0.79
            // `bottom` is 0.5, half burnt out.
            const float bottom = (1 - v) / 0.42f;
            const float sides = std::min(u, 1 - u) / 0.16f;
            const float top = v / 0.14f;
            // The nearest border wins, and the noise moves the limit in and out to shape the
            // tongues.
            const float d = std::min({bottom, sides, top}) + (n - 0.5f) * 0.9f;
            const float heat = engine::clamp01(1.0f - d);
            const float vignette =
                smoothstep(0.25f, 0.75f, Vec2::distance({u, v * 1.3f}, {0.5f, 0.65f}));
            Color c = mix(outer, inner, smoothstep(0.35f, 0.95f, heat));
            c = mix(c, lighten(inner, 0.6f), smoothstep(0.85f, 1.0f, heat));
            // The second term is a floor of 0.22 that rises towards the corners, so the screen
            // stays tinted where there are no flames.
            const float a =
                std::max(smoothstep(0.0f, 0.35f, heat) * 0.95f, 0.22f + 0.35f * vignette);
            if (heat <= 0) c = outer;
            img.setPixel(x, y, c.withAlpha(a));
        }
}

void raysBackground(Image& img, Color inner, Color outer) {
    const int w = img.width(), h = img.height();
    const Vec2 centre{w * 0.5f, h * 0.46f};
    // The centre sits above the middle, so the bottom corners are the farthest points, and `t`
    // reaches 1 there.
    const float maxD = Vec2::distance({0, 0}, {w * 0.5f, h * 0.54f});
    constexpr int kRays = 16;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec2 d = Vec2{x + 0.5f, y + 0.5f} - centre;
            const float dist = d.length();
            const float t = dist / maxD;
            // The angle counted in rays. A whole number of them makes the wheel close where atan2
            // jumps.
            const float a = std::atan2(d.y, d.x) / (2 * kPi) * kRays + 0.25f;
            // Position within one ray's share of the circle; the middle half, 0.25 to 0.75, is lit
            // and the rest is the darker gap.
            const float f = fract(a);
            // Distance to the wedge's edge in pixels, for a clean anti-aliased edge.
            const float edgePx = (0.25f - std::fabs(f - 0.5f)) * (2 * kPi / kRays) * dist;
            const float ray = engine::clamp01(edgePx + 0.5f);
            const Color base = mix(inner, outer, smoothstep(0.05f, 0.9f, t));
            Color c = mix(darken(outer, 0.25f), base, ray);
            // Faint near the middle and dense at the edges, so the play area stays visible; gaps
            // are fainter than rays.
            const float alpha =
                (0.18f + 0.72f * smoothstep(0.1f, 0.95f, t)) * (0.55f + 0.45f * ray);
            // A bright burst of light where the rays meet.
            const float core = 1 - smoothstep(0.0f, 0.32f, t);
            c = mix(c, lighten(inner, 0.8f), core);
            // The larger of the two keeps the bright core from being as see-through as the rays
            // around it.
            img.setPixel(x, y, c.withAlpha(std::max(alpha, core * 0.85f)));
        }
}

void burstBackground(Image& img, Color inner, Color outer) {
    const int w = img.width(), h = img.height();
    const Vec2 centre{w * 0.5f, h * 0.46f};
    paint::fillAll(
        img, paint::Paint::radial(centre, h * 0.62f,
                                  paint::Gradient(outer.withAlpha(0.25f), outer.withAlpha(0.9f))));
    std::vector<Vec2> outerStar, innerStar;
    for (int i = 0; i < 36; ++i) {
        // 36 corners, 10 degrees apart, alternate between tip and notch and make 18 spikes. The
        // sine below varies the depth of the notches.
        const float a = i * 10.0f * kPi / 180.0f;
        const float jag = (i % 2 == 0) ? 1.0f : 0.72f + 0.08f * std::sin(i * 1.7f);
        const float ro = h * 0.52f * jag, ri = h * 0.34f * jag;
        outerStar.push_back(centre + Vec2{std::cos(a), std::sin(a)} * ro);
        // 0.087 radians is about 5 degrees, half a step, so the inner star's tips do not line up
        // with the outer ones.
        innerStar.push_back(centre + Vec2{std::cos(a + 0.087f), std::sin(a + 0.087f)} * ri);
    }
    paint::fillPolygon(
        img, outerStar,
        paint::Paint::radial(centre, h * 0.52f,
                             paint::Gradient(inner.withAlpha(0.35f), inner.withAlpha(0.85f))));
    paint::fillPolygon(
        img, innerStar,
        paint::Paint::radial(centre, h * 0.34f,
                             paint::Gradient(lighten(inner, 0.85f).withAlpha(0.6f),
                                             lighten(inner, 0.35f).withAlpha(0.7f))));
    // Speed lines out of the burst: thin wedges, cheaper than long round-capped strokes.
    for (int i = 0; i < 28; ++i) {
        // 28 steps of 12.86 degrees go once round the circle; the sine shifts each line by up to 5
        // degrees so the spacing looks uneven.
        const float a = (i * 12.86f + 5.0f * std::sin(i * 2.3f)) * kPi / 180.0f;
        const Vec2 dir{std::cos(a), std::sin(a)}, side{-dir.y, dir.x};
        // The farthest corner is about 0.61 h from the centre, so the wide ends at 0.9 h fall
        // outside the picture and only the tapering part shows.
        const float from = h * (0.42f + 0.06f * std::sin(i * 3.1f)), to = h * 0.9f;
        const float width = 1.0f + (i % 3) * 0.6f;
        const std::vector<Vec2> wedge{centre + dir * from, centre + dir * to + side * width,
                                      centre + dir * to - side * width};
        paint::fillPolygon(img, wedge, lighten(inner, 0.4f).withAlpha(0.6f));
    }
}

}  // namespace

// Any style other than "rays" or "burst" gives flames. At 320 pixels for 16 units the sprite has
// 20 pixels per unit.
engine::SpritePtr fireBackground(const Virtuals::FireBackgroundLook& look,
                                 const std::string& name) {
    Image img(kFlashW, kFlashH);
    if (look.style == "rays")
        raysBackground(img, look.inner, look.outer);
    else if (look.style == "burst")
        burstBackground(img, look.inner, look.outer);
    else
        flamesBackground(img, look.inner, look.outer);
    // Shown stretched over the whole screen: 16 units high like the camera's view.
    return makeSprite(std::move(img), name, kFlashH / 16.0f);
}

}  // namespace Hoopy::Content::art
