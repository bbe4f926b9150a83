#include "engine/render/paint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::paint {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};

Premul premul(Color c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

Color unpremul(Premul p) {
    if (p.a <= 1e-6f) return Color::clear();
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

bool finite(float v) {
    return std::isfinite(v);
}

/// Pixel rows and columns touched by a box, with one pixel of margin for the soft edge.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelBox pixelBox(const Image& img, float minX, float minY, float maxX, float maxY) {
    if (!finite(minX) || !finite(minY) || !finite(maxX) || !finite(maxY)) return {};
    auto clampTo = [](float v, int hi) {
        return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi)));
    };
    PixelBox b;
    b.x0 = clampTo(std::floor(minX) - 1, img.width());
    b.y0 = clampTo(std::floor(minY) - 1, img.height());
    b.x1 = clampTo(std::ceil(maxX) + 1, img.width());
    b.y1 = clampTo(std::ceil(maxY) + 1, img.height());
    return b;
}

/// Covers each pixel of the box by 0.5 - d(centre), the area of a straight edge at that distance.
template <class F>
void fillSdf(Image& img, float minX, float minY, float maxX, float maxY, F&& d,
             const Paint& paint) {
    const PixelBox b = pixelBox(img, minX, minY, maxX, maxY);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            const float c = clamp01(0.5f - d(p));
            if (c > 0.0f) img.blendPixel(x, y, paint.at(p), c);
        }
}

float cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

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
    return t <= 0 ? q.length() : std::fabs(cross(dir, q));
}

/// Screen direction of an angle (counter-clockwise on screen, so y flips in image rows).
Vec2 direction(float deg) {
    return {std::cos(deg * kDeg2Rad), -std::sin(deg * kDeg2Rad)};
}

/// Angle of a vector in degrees, 0..360, counter-clockwise on screen.
float angleOf(Vec2 v) {
    float a = std::atan2(-v.y, v.x) * kRad2Deg;
    return a < 0 ? a + 360.0f : a;
}

/// Sweep of an arc from start counter-clockwise to end: (0, 360].
float sweepOf(float startDeg, float endDeg) {
    const float s = endDeg - startDeg;
    if (s >= 360.0f) return 360.0f;
    if (s <= -360.0f) return 360.0f;
    float w = wrapAngle360(s);
    return w == 0.0f ? (s == 0.0f ? 0.0f : 360.0f) : w;
}

bool withinSweep(Vec2 v, float startDeg, float sweep) {
    return wrapAngle360(angleOf(v) - startDeg) <= sweep;
}

float roundedBoxDistance(Vec2 p, Vec2 center, Vec2 half, float radius) {
    const Vec2 q{std::fabs(p.x - center.x) - (half.x - radius),
                 std::fabs(p.y - center.y) - (half.y - radius)};
    const Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return outside.length() + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float lattice(int32_t x, int32_t y, uint32_t seed) {
    return (hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float valueNoise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
}

// --- Premultiplied float buffers for resampling and blurs -----------------------------------

struct Buffer {
    int w = 0, h = 0;
    std::vector<Premul> px;
    Buffer(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_) {}
    Premul& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Premul& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Buffer toBuffer(const Image& img) {
    Buffer b(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) b.at(x, y) = premul(img.pixel(x, y));
    return b;
}

Image toImage(const Buffer& b) {
    Image img(b.w, b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) img.setPixel(x, y, unpremul(b.at(x, y)));
    return img;
}

void addScaled(Premul& acc, const Premul& p, float w) {
    acc.r += p.r * w;
    acc.g += p.g * w;
    acc.b += p.b * w;
    acc.a += p.a * w;
}

/// Resamples one axis: area weights when shrinking, linear (edge-clamped) when growing.
Buffer resampleAxis(const Buffer& in, int outLen, bool horizontal) {
    const int inLen = horizontal ? in.w : in.h;
    const int other = horizontal ? in.h : in.w;
    Buffer out(horizontal ? outLen : in.w, horizontal ? in.h : outLen);
    const float scale = static_cast<float>(inLen) / outLen;
    for (int i = 0; i < outLen; ++i) {
        // Weights of the input samples for output sample i.
        float w[2] = {0, 0};
        int j0 = 0, j1 = -1;
        float lo = 0, hi = 0;
        if (scale > 1.0f) {
            lo = i * scale;
            hi = lo + scale;
            j0 = static_cast<int>(std::floor(lo));
            j1 = std::min(inLen - 1, static_cast<int>(std::ceil(hi)) - 1);
        } else {
            const float c = (i + 0.5f) * scale - 0.5f;
            const int a = static_cast<int>(std::floor(c));
            const float t = c - a;
            j0 = std::clamp(a, 0, inLen - 1);
            j1 = std::clamp(a + 1, 0, inLen - 1);
            w[0] = 1 - t;
            w[1] = t;
        }
        for (int k = 0; k < other; ++k) {
            Premul acc;
            if (scale > 1.0f) {
                for (int j = j0; j <= j1; ++j) {
                    const float overlap =
                        std::min(hi, j + 1.0f) - std::max(lo, static_cast<float>(j));
                    if (overlap > 0)
                        addScaled(acc, horizontal ? in.at(j, k) : in.at(k, j), overlap / scale);
                }
            } else {
                addScaled(acc, horizontal ? in.at(j0, k) : in.at(k, j0), w[0]);
                addScaled(acc, horizontal ? in.at(j1, k) : in.at(k, j1), w[1]);
            }
            (horizontal ? out.at(i, k) : out.at(k, i)) = acc;
        }
    }
    return out;
}

/// One box pass of radius r along an axis; samples beyond the edge are clear.
void boxPass(Buffer& b, int r, bool horizontal, std::vector<Premul>& line) {
    const int len = horizontal ? b.w : b.h, other = horizontal ? b.h : b.w;
    line.resize(static_cast<size_t>(len));
    const float inv = 1.0f / (2 * r + 1);
    for (int k = 0; k < other; ++k) {
        for (int i = 0; i < len; ++i) line[i] = horizontal ? b.at(i, k) : b.at(k, i);
        Premul sum;
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < len) addScaled(sum, line[i], 1);
        for (int i = 0; i < len; ++i) {
            Premul& dst = horizontal ? b.at(i, k) : b.at(k, i);
            dst = {sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
            const int add = i + r + 1, sub = i - r;
            if (add < len) addScaled(sum, line[add], 1);
            if (sub >= 0) addScaled(sum, line[sub], -1);
        }
    }
}

Premul sampleBilinear(const Image& img, float sx, float sy) {
    const float fx = sx - 0.5f, fy = sy - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    const float tx = fx - x0f, ty = fy - y0f;
    Premul acc;
    addScaled(acc, premul(img.pixel(x0, y0)), (1 - tx) * (1 - ty));
    addScaled(acc, premul(img.pixel(x0 + 1, y0)), tx * (1 - ty));
    addScaled(acc, premul(img.pixel(x0, y0 + 1)), (1 - tx) * ty);
    addScaled(acc, premul(img.pixel(x0 + 1, y0 + 1)), tx * ty);
    return acc;
}

// --- Polygon scanline ------------------------------------------------------------------------

struct Edge {
    float x0, y0, x1, y1;
    int dir;
};

void addEdges(std::vector<Edge>& edges, std::span<const Vec2> pts) {
    const size_t n = pts.size();
    if (n < 3) return;
    for (size_t i = 0; i < n; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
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
    std::vector<float> cov(static_cast<size_t>(b.x1 - b.x0));
    std::vector<std::pair<float, int>> hits;
    const float left = static_cast<float>(b.x0), right = static_cast<float>(b.x1);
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
        if (ib < b.x1) cov[ib - b.x0] += (xb - ib) * kWeight;
    };
    for (int y = b.y0; y < b.y1; ++y) {
        std::fill(cov.begin(), cov.end(), 0.0f);
        bool any = false;
        for (int s = 0; s < kSub; ++s) {
            const float sy = y + (s + 0.5f) * kWeight;
            hits.clear();
            for (const Edge& e : edges)
                if (sy >= e.y0 && sy < e.y1)
                    hits.emplace_back(e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
            if (hits.size() < 2) continue;
            std::sort(hits.begin(), hits.end());
            int winding = 0;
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
            const float c = std::min(cov[x - b.x0], 1.0f);
            if (c > 1e-4f) img.blendPixel(x, y, paint.at({x + 0.5f, y + 0.5f}), c);
        }
    }
}

}  // namespace

// --- Gradient and Paint ----------------------------------------------------------------------

Gradient& Gradient::add(float at, Color color) {
    auto it = std::upper_bound(stops.begin(), stops.end(), at,
                               [](float v, const Stop& s) { return v < s.at; });
    stops.insert(it, Stop{at, color});
    return *this;
}

Color Gradient::at(float t) const {
    if (stops.empty()) return Color::clear();
    if (!(t > stops.front().at)) return stops.front().color;  // also NaN
    if (t >= stops.back().at) return stops.back().color;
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
            return _gradient.at(len2 > 0 ? Vec2::dot(p - _a, d) / len2 : 0.0f);
        }
        case Kind::Radial:
            return _gradient.at(_radius > 0 ? Vec2::distance(p, _a) / _radius : 1.0f);
    }
    return _color;
}

// --- Shapes ----------------------------------------------------------------------------------

void fillRect(Image& img, Rect r, const Paint& paint) {
    if (!(r.w > 0) || !(r.h > 0)) return;
    const PixelBox b = pixelBox(img, r.x, r.y, r.x + r.w, r.y + r.h);
    for (int y = b.y0; y < b.y1; ++y) {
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
            const float k0 = Vec2{q.x / radii.x, q.y / radii.y}.length();
            const float k1 = Vec2{q.x / (radii.x * radii.x), q.y / (radii.y * radii.y)}.length();
            return k1 > 0 ? k0 * (k0 - 1.0f) / k1 : -std::min(radii.x, radii.y);
        },
        paint);
}

void strokeCircle(Image& img, Vec2 c, float radius, float width, const Paint& paint) {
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
    fillSdf(
        img, c.x - out, c.y - out, c.x + out, c.y + out,
        [&](Vec2 p) {
            const float ring = std::fabs(Vec2::distance(p, c) - radius) - half;
            if (withinSweep(p - c, startDeg, sweep)) return ring;
            if (cap == Cap::Round)
                return std::min(Vec2::distance(p, a), Vec2::distance(p, b)) - half;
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
        if (!finite(p.x) || !finite(p.y)) return;
        minX = std::min(minX, p.x - half);
        minY = std::min(minY, p.y - half);
        maxX = std::max(maxX, p.x + half);
        maxY = std::max(maxY, p.y + half);
    }
    const size_t n = pts.size();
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
                if (butt && i == 0) di = std::max(di, Vec2::dot(pts[0] - p, dirStart));
                if (butt && i == segments - 1) di = std::max(di, Vec2::dot(p - pts[n - 1], dirEnd));
                d = std::min(d, di);
            }
            return d;
        },
        paint);
}

void fillRoundedRect(Image& img, Rect r, float radius, const Paint& paint) {
    if (!(r.w > 0) || !(r.h > 0)) return;
    const Vec2 half{r.w * 0.5f, r.h * 0.5f};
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
    for (const auto& c : contours) addEdges(edges, c);
    fillEdges(img, edges, paint, rule);
}

void fillDistance(Image& img, Rect area, const DistanceFn& signedDistance, const Paint& paint) {
    if (!signedDistance) return;
    fillSdf(img, area.x, area.y, area.x + area.w, area.y + area.h, signedDistance, paint);
}

std::vector<Vec2> starPoints(Vec2 c, float outer, float inner, int points, float rotationDeg) {
    std::vector<Vec2> out;
    if (points < 2) return out;
    out.reserve(static_cast<size_t>(points) * 2);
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

// --- Patterns --------------------------------------------------------------------------------

void stripes(Image& img, float angleDeg, float period, float width, const Paint& paint,
             Vec2 through) {
    if (!(period > 0) || !(width > 0)) return;
    const Vec2 dir = direction(angleDeg);
    const Vec2 normal{-dir.y, dir.x};
    fillSdf(
        img, 0, 0, static_cast<float>(img.width()), static_cast<float>(img.height()),
        [&](Vec2 p) {
            const float s = Vec2::dot(p - through, normal);
            const float m = s - period * std::round(s / period);
            return std::fabs(m) - width * 0.5f;
        },
        paint);
}

void dots(Image& img, float spacing, float radius, const Paint& paint, Vec2 offset) {
    if (!(spacing > 0) || !(radius > 0)) return;
    fillSdf(
        img, 0, 0, static_cast<float>(img.width()), static_cast<float>(img.height()),
        [&](Vec2 p) {
            const float row = std::round((p.y - offset.y) / spacing);
            float d = kInf;
            for (float j = row - 1; j <= row + 1; j += 1) {
                const float shift = std::fmod(std::fabs(j), 2.0f) == 1.0f ? spacing * 0.5f : 0.0f;
                const float i = std::round((p.x - offset.x - shift) / spacing);
                const Vec2 centre{offset.x + shift + i * spacing, offset.y + j * spacing};
                d = std::min(d, Vec2::distance(p, centre) - radius);
            }
            return d;
        },
        paint);
}

void checker(Image& img, float cell, const Paint& paint, Vec2 offset) {
    if (!(cell > 0)) return;
    fillSdf(
        img, 0, 0, static_cast<float>(img.width()), static_cast<float>(img.height()),
        [&](Vec2 p) {
            const float gx = (p.x - offset.x) / cell, gy = (p.y - offset.y) / cell;
            const float cx = std::floor(gx), cy = std::floor(gy);
            const float fx = (gx - cx) * cell, fy = (gy - cy) * cell;
            const float edge = std::min(std::min(fx, cell - fx), std::min(fy, cell - fy));
            const bool dark = static_cast<long long>(cx + cy) % 2 != 0;
            return dark ? -edge : edge;
        },
        paint);
}

void basketballSeams(Image& img, Vec2 c, float radius, float lineWidth, const Paint& paint,
                     float rotationDeg) {
    if (!(radius > 0) || !(lineWidth > 0)) return;
    const float cs = std::cos(rotationDeg * kDeg2Rad), sn = std::sin(rotationDeg * kDeg2Rad);
    const float half = lineWidth * 0.5f;
    // Side seams: arcs of circles centred beside the ball, meeting its rim at about 45 degrees.
    const float sideOffset = 1.3f * radius, sideRadius = 0.95f * radius;
    fillSdf(
        img, c.x - radius, c.y - radius, c.x + radius, c.y + radius,
        [&](Vec2 p) {
            const Vec2 q = p - c;
            const Vec2 l{q.x * cs - q.y * sn, q.x * sn + q.y * cs};  // into the ball's own frame
            float d = std::min(std::fabs(l.x), std::fabs(l.y)) - half;
            d = std::min(d, std::fabs(Vec2::distance(l, {-sideOffset, 0}) - sideRadius) - half);
            d = std::min(d, std::fabs(Vec2::distance(l, {sideOffset, 0}) - sideRadius) - half);
            return std::max(d, q.length() - radius);
        },
        paint);
}

// --- Noise -----------------------------------------------------------------------------------

float noise(float x, float y, float cellSize, uint32_t seed, int octaves) {
    if (!(cellSize > 0)) return 0.5f;
    octaves = std::clamp(octaves, 1, 12);
    float sum = 0, norm = 0, amp = 1, freq = 1.0f / cellSize;
    for (int o = 0; o < octaves; ++o) {
        sum += valueNoise(x * freq, y * freq, seed + static_cast<uint32_t>(o) * 1013u) * amp;
        norm += amp;
        amp *= 0.5f;
        freq *= 2.0f;
    }
    return sum / norm;
}

Image noiseImage(int width, int height, float cellSize, uint32_t seed, int octaves, Color a,
                 Color b) {
    Image img(width, height);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y,
                         Color::lerp(a, b, noise(x + 0.5f, y + 0.5f, cellSize, seed, octaves)));
    return img;
}

void grain(Image& img, float cellSize, float amount, uint32_t seed, int octaves) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            Color c = img.pixel(x, y);
            if (c.a <= 0) continue;
            const float k =
                1.0f + amount * (noise(x + 0.5f, y + 0.5f, cellSize, seed, octaves) * 2.0f - 1.0f);
            img.setPixel(x, y, {c.r * k, c.g * k, c.b * k, c.a});
        }
}

// --- Compositing and effects -----------------------------------------------------------------

void stamp(Image& dst, const Image& src, Vec2 at, const StampOptions& o) {
    if (src.empty() || dst.empty()) return;
    if (!finite(o.scale.x) || !finite(o.scale.y) || std::fabs(o.scale.x) < 1e-6f ||
        std::fabs(o.scale.y) < 1e-6f)
        return;
    const Image* source = &src;
    Vec2 scale = o.scale;
    Image shrunk;
    // Bilinear sampling skips source pixels when shrinking; average them first.
    if (std::fabs(scale.x) < 0.75f || std::fabs(scale.y) < 0.75f) {
        const int w = std::max(1, static_cast<int>(std::lround(src.width() * std::fabs(scale.x))));
        const int h = std::max(1, static_cast<int>(std::lround(src.height() * std::fabs(scale.y))));
        shrunk = resized(src, w, h);
        scale = {scale.x * src.width() / w, scale.y * src.height() / h};
        source = &shrunk;
    }
    const Vec2 pivot{o.pivot.x * source->width(), o.pivot.y * source->height()};
    const float cs = std::cos(o.rotationDeg * kDeg2Rad), sn = std::sin(o.rotationDeg * kDeg2Rad);
    // Counter-clockwise on screen in y-down rows.
    auto forward = [&](Vec2 s) {
        const Vec2 v{(s.x - pivot.x) * scale.x, (s.y - pivot.y) * scale.y};
        return Vec2{at.x + v.x * cs + v.y * sn, at.y - v.x * sn + v.y * cs};
    };
    auto inverse = [&](Vec2 d) {
        const Vec2 v = d - at;
        const Vec2 u{v.x * cs - v.y * sn, v.x * sn + v.y * cs};
        return Vec2{u.x / scale.x + pivot.x, u.y / scale.y + pivot.y};
    };
    const float sw = static_cast<float>(source->width()), sh = static_cast<float>(source->height());
    const Vec2 corners[4] = {forward({0, 0}), forward({sw, 0}), forward({sw, sh}),
                             forward({0, sh})};
    float minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (Vec2 p : corners) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const PixelBox b = pixelBox(dst, minX, minY, maxX, maxY);
    const Premul t = premul(o.tint);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const Vec2 s = inverse({x + 0.5f, y + 0.5f});
            if (s.x < -1 || s.y < -1 || s.x > sw + 1 || s.y > sh + 1) continue;
            Premul p = sampleBilinear(*source, s.x, s.y);
            p = {p.r * t.r, p.g * t.g, p.b * t.b, p.a * t.a};
            if (p.a > 1e-5f) dst.blendPixel(x, y, unpremul(p), 1.0f);
        }
}

void maskWith(Image& layer, const Image& mask) {
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
            Color c = layer.pixel(x, y);
            if (c.a <= 0) continue;
            c.a *= mask.pixel(x, y).a;
            layer.setPixel(x, y, c);
        }
}

void tint(Image& img, Color c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, img.pixel(x, y) * c);
}

Image resized(const Image& src, int width, int height) {
    if (src.empty() || width <= 0 || height <= 0) return Image(width, height);
    Buffer b = toBuffer(src);
    if (width != b.w) b = resampleAxis(b, width, true);
    if (height != b.h) b = resampleAxis(b, height, false);
    return toImage(b);
}

void blur(Image& img, float sigma) {
    if (!(sigma > 0) || img.empty()) return;
    // Three boxes approximate a Gaussian of this sigma (widths chosen as in the classic
    // "boxes for Gauss" construction).
    constexpr int n = 3;
    const float ideal = std::sqrt(12.0f * sigma * sigma / n + 1.0f);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const float mIdeal =
        (12.0f * sigma * sigma - n * wl * wl - 4.0f * n * wl - 3.0f * n) / (-4.0f * wl - 4.0f);
    const int m = static_cast<int>(std::lround(mIdeal));
    Buffer b = toBuffer(img);
    std::vector<Premul> line;
    for (int i = 0; i < n; ++i) {
        const int r = ((i < m ? wl : wu) - 1) / 2;
        if (r <= 0) continue;
        boxPass(b, r, true, line);
        boxPass(b, r, false, line);
    }
    img = toImage(b);
}

Image shadowOf(const Image& src, float sigma, Color color) {
    Image sh(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const float a = src.pixel(x, y).a;
            if (a > 0) sh.setPixel(x, y, color.withAlpha(a * color.a));
        }
    blur(sh, sigma);
    return sh;
}

Image withDropShadow(const Image& src, Vec2 offset, float sigma, Color color) {
    const Image silhouette = shadowOf(src, 0, color);
    Image out(src.width(), src.height());
    stamp(out, silhouette, offset);
    blur(out, sigma);
    stamp(out, src, {0, 0});
    return out;
}

}  // namespace engine::paint
