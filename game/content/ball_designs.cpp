/*
 * Builds the surface patterns of the balls as functions from a point on the unit sphere to a
 * colour. designFor() picks a builder by the look's pattern name; the builder works out points,
 * sizes and mixed colours once and returns them inside a lambda, together with a view rotation
 * and, for some, a grain strength. The lambdas capture by value, so a Design stays valid after the
 * BallLook it was built from is gone. They run at least once for each pixel of the sphere, which
 * is why costly setup belongs outside them. They return flat colours with hard edges, leaving
 * smoothing and light to the renderer.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/paint.h"
#include "game/content/art_common.h"
#include "game/content/detail/ball_design.h"

namespace Hoopy::Content::art::detail {
namespace {

namespace paint = engine::paint;

// Rounding can push the dot product of two unit vectors just past 1, where the library function
// would return NaN.
float safeAsin(float v) {
    return std::asin(std::clamp(v, -1.0f, 1.0f));
}
float safeAcos(float v) {
    return std::acos(std::clamp(v, -1.0f, 1.0f));
}
// A white accent counts as "no accent": dots() then drops its rim and rings() gives the bull the
// secondary colour.
bool isWhite(Color c) {
    return c.r > 0.99f && c.g > 0.99f && c.b > 0.99f;
}

// Spreads n points almost evenly: equal steps in height cut the sphere into bands of equal area,
// and each point turns about 137.5 degrees from the last. Jitter shifts the longitude alone. The
// same arguments give the same layout, so a ball looks alike each time it is drawn.
std::vector<Vec3> fibonacciSphere(int n, float jitter = 0, uint32_t seed = 7) {
    std::vector<Vec3> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The half step keeps points off the poles: n = 4 gives heights 0.75, 0.25, -0.25 and
        // -0.75.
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
    // `p` is the unit normal, with `u` to the right and `v` up along the surface; at (0, 0, 1)
    // they are +x and +y. A point and its mirror image behind the plane get the same local(), so
    // callers first check the dot product with `p`.
    Vec3 p, u, v;
    explicit Frame(Vec3 at) : p(normalize(at)) {
        Vec3 up{0, 1, 0};
        // Close to a pole the cross product with the y axis shrinks to nothing and could not be
        // normalised, so another axis stands in.
        if (std::fabs(Vec3::dot(up, p)) > 0.95f) up = {1, 0, 0};
        u = normalize(Vec3::cross(up, p));
        v = Vec3::cross(p, u);
    }
    /// The point in the frame's plane, in radians from the centre (front hemisphere only).
    Vec2 local(Vec3 q) const { return {Vec3::dot(q, u), Vec3::dot(q, v)}; }
};

/// Signed distance to a five-pointed star of outer radius `r` pointing up (inner ratio `rf`).
float starDistance(Vec2 p, float r, float rf) {
    // The star's symmetry lets one edge stand for all ten: mirroring at x = 0 and at two slanted
    // lines folds the plane onto a single wedge. What remains is the distance to the segment from
    // the tip to the inner corner at radius r * rf, negative inside.
    const Vec2 k1{0.809016994f, -0.587785252f};
    const Vec2 k2{-k1.x, k1.y};
    p.x = std::fabs(p.x);
    p = p - k1 * (2.0f * std::max(Vec2::dot(k1, p), 0.0f));
    p = p - k2 * (2.0f * std::max(Vec2::dot(k2, p), 0.0f));
    p.x = std::fabs(p.x);
    p.y -= r;
    const Vec2 ba = Vec2{-k1.y, k1.x} * rf - Vec2{0, 1};
    // `ba` times r is the whole edge, hence the upper limit of r.
    const float h = std::clamp(Vec2::dot(p, ba) / Vec2::dot(ba, ba), 0.0f, r);
    const Vec2 d = p - ba * h;
    return d.length() * ((p.y * ba.x - p.x * ba.y) < 0 ? -1.0f : 1.0f);
}

Design basketball(const Virtuals::BallLook& l) {
    // The familiar picture: a cross through the middle and a curved seam on either side, laid
    // on the ball as seen (the shading still makes it round).
    const float half = 0.024f;
    // A turn of about 17 degrees. The side seams are circles of radius 0.96 around x = -1.32 and x
    // = 1.32, so they cross the middle line at 0.36 either side of the centre. Depth is ignored,
    // which works because this design has no view rotation.
    const float cs = std::cos(0.3f), sn = std::sin(0.3f);
    return {[=](Vec3 q) {
                const Vec2 p{q.x * cs - q.y * sn, q.x * sn + q.y * cs};
                const float d = std::min({std::fabs(p.x), std::fabs(p.y),
                                          std::fabs(Vec2::distance(p, {-1.32f, 0}) - 0.96f),
                                          std::fabs(Vec2::distance(p, {1.32f, 0}) - 0.96f)});
                return d < half ? l.secondary : l.primary;
            },
            {0, 0, 0},
            0.05f};
}

Design stripes(const Virtuals::BallLook& l) {
    // An odd number of bands gives both poles the primary colour and leaves `count` stripes in the
    // secondary. With count = 2 there are five bands: q.y = -0.5 falls in band 1, a stripe.
    const int bands = 2 * l.count + 1;
    return {[=](Vec3 q) {
                // The top pole, q.y = 1, would land one past the last band without the clamp.
                const int band =
                    std::clamp(static_cast<int>((q.y + 1.0f) * 0.5f * bands), 0, bands - 1);
                return band % 2 == 1 ? l.secondary : l.primary;
            },
            {28, 0, -18}};
}

Design dots(const Virtuals::BallLook& l) {
    const int n = 2 * l.count + 2;
    const auto points = fibonacciSphere(n);
    // Dots scale with the sphere area each point has to itself, so more dots means smaller ones:
    // count = 3 gives 8 points and a radius of about 0.45 radians.
    const float radius = 0.36f * std::sqrt(4.0f * kPi / n);
    const float cosR = std::cos(radius);
    const bool ring = !isWhite(l.accent);
    const float cosRing = std::cos(radius * 1.22f);
    return {[=](Vec3 q) {
                float best = -1;
                for (const Vec3& p : points) best = std::max(best, Vec3::dot(q, p));
                // Cosines grow as angles shrink, so a larger dot product means closer. Comparing
                // them directly saves an arccosine per pixel.
                if (best > cosR) return l.secondary;
                if (ring && best > cosRing) return l.accent;
                return l.primary;
            },
            {14, 22, 0}};
}

Design stars(const Virtuals::BallLook& l) {
    const int n = l.count + 3;
    const auto points = fibonacciSphere(n, 1.2f, 11);
    const auto sparkles = fibonacciSphere(3 * n, 2.0f, 29);
    std::vector<Frame> frames;
    for (const Vec3& p : points) frames.emplace_back(p);
    const float size = 0.46f * std::sqrt(4.0f * kPi / n);
    const float cosSparkle = std::cos(0.045f);
    return {[=](Vec3 q) {
                for (const Frame& f : frames) {
                    // Skips stars more than 60 degrees away, including those behind, whose
                    // flattened position would otherwise match.
                    if (Vec3::dot(q, f.p) < 0.5f) continue;
                    if (starDistance(f.local(q), size, 0.45f) < 0) return l.secondary;
                }
                // Tested after the stars, so a sparkle that falls under a star stays hidden.
                for (const Vec3& s : sparkles)
                    if (Vec3::dot(q, s) > cosSparkle) return l.accent;
                return l.primary;
            },
            {8, 16, 0}};
}

Design beach(const Virtuals::BallLook& l) {
    const int segments = std::max(2, l.count);
    const float cap = std::cos(0.30f);
    const float seam = 0.012f;
    const Color colors[3] = {l.secondary, l.primary, l.accent};
    const Color seamColor = darken(l.primary, 0.18f);
    return {[=](Vec3 q) {
                // The plain caps reach 0.30 radians from each pole and hide the point where the
                // segments would all run together.
                if (std::fabs(q.y) > cap) return l.primary;
                if (std::fabs(std::fabs(q.y) - cap) < 0.012f) return seamColor;
                const float lon = std::atan2(q.x, q.z);
                const float t = (lon + kPi) / (2 * kPi) * segments;
                // Turns the gap in longitude into a length on the surface by multiplying by the
                // circle's radius at this height. Without that, seams would narrow towards the
                // poles.
                const float edge = std::fabs(t - std::round(t)) * (2 * kPi / segments) *
                                   std::sqrt(std::max(0.0f, 1 - q.y * q.y));
                if (edge < seam) return seamColor;
                // A longitude of exactly pi gives t = segments, which the first remainder wraps
                // back to segment 0.
                return colors[static_cast<int>(t) % segments % 3];
            },
            {-34, 0, -20}};
}

// Each point belongs to the nearest of 32 centres, 12 for pentagons and 20 for hexagons; the
// borders between these cells form the seams.
Design soccer(const Virtuals::BallLook& l) {
    // Pentagons sit on the corners of an icosahedron, hexagons on the middles of its faces.
    const float g = (1 + std::sqrt(5.0f)) / 2;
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
    // Measuring from one corner is enough, since all corners of an icosahedron have equally
    // distant neighbours.
    for (size_t i = 1; i < corners.size(); ++i)
        nearest = std::max(nearest, Vec3::dot(corners[0], corners[i]));
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size(); ++j)
            for (size_t k = j + 1; k < corners.size(); ++k) {
                // The small allowance absorbs rounding. The next distance between corners is far
                // off (dot product -0.447 against 0.447), so it lets in no wrong pair.
                const float e = nearest - 1e-3f;
                if (Vec3::dot(corners[i], corners[j]) > e &&
                    Vec3::dot(corners[j], corners[k]) > e && Vec3::dot(corners[i], corners[k]) > e)
                    faces.push_back(normalize(corners[i] + corners[j] + corners[k]));
            }
    std::vector<std::pair<Vec3, bool>> centres;
    for (const Vec3& c : corners) centres.push_back({c, true});
    for (const Vec3& f : faces) centres.push_back({f, false});
    const Color seamColor = mix(l.primary, l.outline, 0.55f);
    return {[=](Vec3 q) {
                // Below any possible dot product, so the first centre is sure to replace it.
                float d1 = -2, d2 = -2;
                bool pent = false;
                for (const auto& [c, isPent] : centres) {
                    const float d = Vec3::dot(q, c);
                    if (d > d1) {
                        d2 = d1;
                        d1 = d;
                        pent = isPent;
                    } else if (d > d2) {
                        d2 = d;
                    }
                }
                // On a border both nearest centres are equally far away, so a small difference
                // between the two angles marks a seam.
                if (safeAcos(d2) - safeAcos(d1) < 0.03f) return seamColor;
                return pent ? l.secondary : l.primary;
            },
            {12, 20, 8}};
}

Design tennis(const Virtuals::BallLook& l) {
    const float a = 2.4f;
    return {[=](Vec3 q) {
                // The seam is where f is zero. Dividing f by its slope along the surface turns it
                // into an approximate distance, which keeps the line about equally wide all round.
                // The floor of 0.2 avoids dividing by almost nothing where the slope vanishes.
                const float f = q.z - a * (q.x * q.x - q.y * q.y);
                Vec3 grad{-2 * a * q.x, 2 * a * q.y, 1};
                grad = grad - q * Vec3::dot(grad, q);
                const float d = std::fabs(f) / std::max(0.2f, grad.length());
                return d < 0.04f ? l.secondary : l.primary;
            },
            {12, 0, 24},
            0.06f};
}

Design planet(const Virtuals::BallLook& l) {
    const Color light = lighten(l.primary, 0.22f);
    const Color dark = mix(l.primary, l.accent, 0.65f);
    const Frame storm(Vec3{0.35f, -0.25f, 0.9f});
    return {[=](Vec3 q) {
                // The storm is an ellipse with half axes of about 0.21 and 0.11. The dot product
                // test keeps a twin from appearing on the far side.
                const Vec2 s = storm.local(q);
                if (Vec3::dot(q, storm.p) > 0 && (s.x * s.x) / 0.045f + (s.y * s.y) / 0.012f < 1.0f)
                    return mix(l.secondary, l.primary, 0.25f);
                // Bands repeat every 0.56 or so in height; the inner sine bends them so that they
                // don't look ruled.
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
                if (Vec3::dot(q, cap.p) < capCos) return l.primary;
                const Vec2 p = cap.local(q) / 0.42f;  // the cap's own unit disc
                const auto ring = [&](Vec2 c, float ro, float ri) {
                    const Vec2 d{(p.x - c.x) / 0.92f, p.y - c.y};
                    const float len = d.length();
                    return len < ro && len > ri;
                };
                // The figure 8 is two rings, the lower one larger. The upper reaches down to 0.03
                // and the lower up to 0.07, so they overlap without a gap and without filling each
                // other's holes.
                if (ring({0, 0.27f}, 0.24f, 0.11f) || ring({0, -0.22f}, 0.29f, 0.14f))
                    return l.accent;
                return l.secondary;
            },
            {0, 0, 0}};
}

Design smiley(const Virtuals::BallLook& l) {
    const Color cheek = mix(l.primary, hex(0xFF6F61), 0.45f);
    return {[=](Vec3 q) {
                // The face is drawn from x and y alone, so without this cut it would show again on
                // the back.
                if (q.z < 0.15f) return l.primary;
                const Vec2 p{q.x, q.y};
                for (float sx : {-1.0f, 1.0f}) {
                    const Vec2 e{(p.x - sx * 0.30f) / 0.10f, (p.y - 0.24f) / 0.19f};
                    if (e.lengthSquared() < 1) {
                        // The glint is shifted the same way in both eyes, not mirrored, as if lit
                        // from one side.
                        const Vec2 h{(p.x - sx * 0.30f + 0.03f) / 0.035f, (p.y - 0.31f) / 0.05f};
                        return h.lengthSquared() < 1 ? Color(1, 1, 1, 1) : l.secondary;
                    }
                    const Vec2 c{(p.x - sx * 0.52f) / 0.13f, (p.y + 0.08f) / 0.08f};
                    if (c.lengthSquared() < 1) return cheek;
                }
                // The mouth is an arc of radius 0.50 around (0, 0.12), from -28 to -152 degrees,
                // with its lowest point at y = -0.38.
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
    // Rings are evenly wide in angle and end 1.35 radians from the centre. With count = 3 each is
    // 0.225 wide: the bull is 0, secondary rings are 2 and 4, and the rest is primary.
    const float width = 1.35f / (2 * count);
    const Color bull = isWhite(l.accent) ? l.secondary : l.accent;
    return {[=](Vec3 q) {
                const int k = static_cast<int>(safeAcos(Vec3::dot(q, centre)) / width);
                if (k == 0) return bull;
                if (k >= 2 * count) return l.primary;
                return k % 2 == 1 ? l.primary : l.secondary;
            },
            {0, 0, 0}};
}

Design checker(const Virtuals::BallLook& l) {
    const int rows = std::max(2, l.count);
    // An even number of columns makes the colours alternate across the line where the longitude
    // jumps from pi to -pi.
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
                const float rho = safeAcos(Vec3::dot(q, pole.p));
                const float theta = std::atan2(Vec3::dot(q, pole.v), Vec3::dot(q, pole.u));
                // Where theta jumps by a full turn the sum changes by `arms`, a whole number that
                // fract() removes, so no seam appears. The rho term bends the arms into spirals.
                const float t = fract(arms * theta / (2 * kPi) + rho * 0.85f);
                // A solid hub covers the point where all arms would meet in ever thinner slivers.
                if (rho < 0.12f) return l.secondary;
                return t < 0.5f ? l.secondary : l.primary;
            },
            {0, 0, 0}};
}

Design gem(const Virtuals::BallLook& l) {
    const auto centres = fibonacciSphere(26, 0.8f, 5);
    return {[=](Vec3 q) {
                float d1 = -2, d2 = -2;
                size_t best = 0;
                for (size_t i = 0; i < centres.size(); ++i) {
                    const float d = Vec3::dot(q, centres[i]);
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
                // Uses nearly the same direction as the light in the renderer. This agrees with
                // the shading because the design has no view rotation.
                const float lit = Vec3::dot(c, normalize({-0.5f, 0.65f, 0.55f}));
                // Seeded by the facet's index, not the point, so a facet keeps one tone over its
                // whole area.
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
    // Projects the point onto the cube face of its largest coordinate and cuts that face into
    // three strips. Taking the other two axes in cyclic order turns the strips by a right angle
    // from one face to the next. For (0.8, 0.6, 0), i = 0 and t = 0.75, an outer strip in the
    // primary colour.
    return {[=](Vec3 q) {
                const float a[3] = {std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)};
                const float v[3] = {q.x, q.y, q.z};
                int i = 0;
                if (a[1] > a[i]) i = 1;
                if (a[2] > a[i]) i = 2;
                const int j = (i + 1) % 3, k = (i + 2) % 3;
                // Gnomonic coordinates on the cube face: straight lines there are great circles.
                const float t = v[j] / a[i];
                const float s = v[k] / a[i];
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
                // Whole multiples of the longitude, here and in the wobble, make the flames join
                // up at the back. The power narrows the tongues; before the wobble their edge runs
                // from -0.42 in the gaps to 0.36 at the tips.
                const float shape = std::pow(0.5f + 0.5f * std::cos(tongues * lon), 2.2f);
                const float wobble = 0.05f * std::sin(lon * 11.0f + 1.3f);
                const float front = -0.42f + 0.78f * shape + wobble;
                // The core is tested first because its points also lie below the outer flame's
                // edge.
                if (q.y < front - 0.26f && q.y < -0.05f + 0.45f * shape) return l.accent;
                if (q.y < front) return l.secondary;
                return l.primary;
            },
            {-16, 0, 0},
            0.05f};
}

}  // namespace

// Names must match exactly; any other name, an empty one included, gives a basketball. "planet" is
// also compared in ball(), which adds the ring, so renaming it here means renaming it there.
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

}  // namespace Hoopy::Content::art::detail
