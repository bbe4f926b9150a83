// Triangles: edges stepped exactly from row to row, texture coordinates and colours as planes.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/backend/soft/soft_raster.h"
#include "engine/backend/soft/soft_raster_avx2.h"
#include "engine/backend/soft/soft_raster_scalar.h"
#include "engine/backend/soft/soft_raster_sse2.h"
#include "engine/backend/soft/soft_texture_cache.h"

namespace engine {

using namespace detail;

namespace {

/// snap() for a drawable coordinate without a library call: rounded half away from zero, like
/// llround (v - its whole part is exact in double).
inline int64_t snapCorner(float v) {
    const double x = static_cast<double>(v) * kSub;
    const int64_t i = static_cast<int64_t>(x);
    const double rest = x - static_cast<double>(i);
    return i + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

/// A quantity that varies linearly over the triangle, in 16.16 fixed point along a row.
struct Plane {
    double at0 = 0, dx = 0, dy = 0;  // value at pixel centre (0.5, 0.5); steps per pixel
    int64_t fixedAt(int px, int py) const {
        return roundToInt(std::clamp(at0 + dx * px + dy * py, -1e12, 1e12) * 65536.0);
    }
    int64_t fixedStep() const { return roundToInt(std::clamp(dx, -1e9, 1e9) * 65536.0); }
};

struct TriangleSetup {
    double x[3], y[3], det;
    Plane plane(double q0, double q1, double q2) const {
        Plane p;
        p.dx = ((q1 - q0) * (y[2] - y[0]) - (q2 - q0) * (y[1] - y[0])) / det;
        p.dy = ((q2 - q0) * (x[1] - x[0]) - (q1 - q0) * (x[2] - x[0])) / det;
        p.at0 = q0 + p.dx * (0.5 - x[0]) + p.dy * (0.5 - y[0]);
        return p;
    }
};

/// Narrows [first, last] to the pixels i whose 16.16 coordinate x0 + i dx has its whole part in
/// [lo, hi] (empty: last < first).
inline void within(int64_t x0, int64_t dx, int64_t lo, int64_t hi, int64_t& first, int64_t& last) {
    if (hi < lo) {
        last = first - 1;
        return;
    }
    const int64_t L = lo * 65536, H = (hi + 1) * 65536 - 1;
    if (dx > 0) {
        first = std::max(first, ceilDiv(L - x0, dx));
        last = std::min(last, floorDiv(H - x0, dx));
    } else if (dx < 0) {
        first = std::max(first, ceilDiv(x0 - H, -dx));
        last = std::min(last, floorDiv(x0 - L, -dx));
    } else if (x0 < L || x0 > H) {
        last = first - 1;
    }
}

/// Pixels [from, to) of a span in one tint, sampled by `s` (which is at pixel `from`).
template <bool Clamp, BlendMode B, class Sampler, class Tint>
inline void texturedRun(uint32_t* d, int from, int to, Sampler& s, const Tint& tint) {
    int i = from;
    if constexpr (!Clamp && std::is_same_v<Sampler, TriBilinear>)
        if (gWide) i = avx2::bilinearRun4<B>(d, i, to, s, tint);
    i = sse2::texturedRun2<Clamp, B>(d, i, to, s, tint);
    for (; i < to; ++i) {
        const uint32_t t = s.template next<Clamp>();
        if (t != 0) put<B>(d[i], tint(t));
    }
}

/// Vertex colours that differ: interpolated, then applied per pixel.
struct VaryingColor {
    int64_t c[4], d[4];  // r, g, b, a in 0..255, 16.16
    SoftColor next() {
        SoftColor out;
        uint8_t* o[4] = {&out.r, &out.g, &out.b, &out.a};
        for (int k = 0; k < 4; ++k) {
            *o[k] = static_cast<uint8_t>(std::clamp<int64_t>((c[k] + 0x8000) >> 16, 0, 255));
            c[k] += d[k];
        }
        return out;
    }
};

inline uint32_t tintVarying(uint32_t s, SoftColor c) {
    const uint32_t a = c.a;
    return pack(div255((s & 0xffu) * div255(c.r * a)), div255(((s >> 8) & 0xffu) * div255(c.g * a)),
                div255(((s >> 16) & 0xffu) * div255(c.b * a)), div255((s >> 24) * a));
}

/// One edge's bound on every row's run of inside pixels, stepped from row to row in integers:
/// the first pixel inside for an edge with the inside on its right along the row (A > 0), the
/// last one for the others (A < 0), before the bounding box narrows it. The bound of each row is
/// the exact quotient of that row's edge function, so shared edges still split their pixels.
struct EdgeWalk {
    // q = floor(m / d) and r = m - q d for m = B py + C - bias, the edge function at px = 0 less
    // its bias, and d = |A|: inside where A px >= -m, that is from px = ceil(-m / A) = -q on
    // when A > 0, up to px = floor(m / -A) = q when A < 0.
    int64_t q, r;
    int64_t stepQ, stepR;  // B = stepQ d + stepR, 0 <= stepR < d
    int64_t d;
    int64_t sign;  // the bound is sign q
    // Edge function A px + B py + C (A != 0), inside where it is >= bias; starts at row py.
    EdgeWalk(int64_t A, int64_t B, int64_t C, int64_t bias, int64_t py) {
        d = A > 0 ? A : -A;
        sign = A > 0 ? -1 : 1;
        stepQ = floorDiv(B, d);
        stepR = B - stepQ * d;
        const int64_t m = B * py + C - bias;
        q = floorDiv(m, d);
        r = m - q * d;
    }
    int64_t bound() const { return sign * q; }
    void next() {  // m grows by B: the remainder by stepR, and a full d carries into q
        r += stepR;
        const int64_t carry = r >= d ? 1 : 0;
        r -= d & -carry;
        q += stepQ + carry;
    }
};

/// Finds, in a run of n pixels sampled by `s` from its first pixel, the pixels [a, b) whose taps
/// all fall inside the texture (a = b = n when there are none): the same bounds as narrowing the
/// run with within() along u and v, found by walking in from both ends, since a turned sprite's
/// rows clamp a pixel or two at most. Long walks give way to within(). Set up once a triangle.
template <class Sampler>
struct InsideRun {
    int64_t uHi = -1, vHi = -1;    // the last whole texel coordinates whose taps stay inside
    int64_t uMax = -1, vMax = -1;  // the same in 16.16, at their last fraction
    bool walk = false;             // the steps are small enough to walk with
    explicit InsideRun(const Sampler& s) {
        constexpr int reach = Sampler::kReach;
        uHi = s.w - 1 - reach;
        vHi = s.h - 1 - reach;
        uMax = (uHi + 1) * 65536 - 1;
        vMax = (vHi + 1) * 65536 - 1;
        // Products of a step and a pixel count below stay far from overflowing.
        const int64_t steepest = std::max(s.du < 0 ? -s.du : s.du, s.dv < 0 ? -s.dv : s.dv);
        walk = steepest <= (int64_t(1) << 45);
    }
    void operator()(const Sampler& s, int n, int& a, int& b) const {
        a = b = n;
        if (uHi < 0 || vHi < 0 || n <= 0) return;
        if (!walk || n > (1 << 16)) return exact(s, n, a, b);
        auto inside = [&](int64_t u, int64_t v) {
            return static_cast<uint64_t>(u) <= static_cast<uint64_t>(uMax) &&
                   static_cast<uint64_t>(v) <= static_cast<uint64_t>(vMax);
        };
        constexpr int kWalk = 4;
        int first = 0;
        int64_t u = s.u, v = s.v;
        while (!inside(u, v)) {
            if (++first == n) return;
            if (first > kWalk) return exact(s, n, a, b);
            u += s.du;
            v += s.dv;
        }
        int last = n - 1;
        u = s.u + last * s.du;
        v = s.v + last * s.dv;
        while (!inside(u, v)) {
            if (--last < n - 1 - kWalk) return exact(s, n, a, b);
            u -= s.du;
            v -= s.dv;
        }
        a = first;
        b = last + 1;
    }
    void exact(const Sampler& s, int n, int& a, int& b) const {
        int64_t first = 0, last = n - 1;
        within(s.u, s.du, 0, uHi, first, last);
        within(s.v, s.dv, 0, vHi, first, last);
        if (first <= last) {
            a = static_cast<int>(first);
            b = static_cast<int>(last + 1);
        }
    }
};

}  // namespace

void SoftRasterizer::drawTriangle(const SoftVertex& a, const SoftVertex& b, const SoftVertex& c,
                                  const SoftTextureLevel* tex, bool linear) {
    if (!_pixels || _clip.empty()) return;
    if (tex && tex->texels.empty()) return;
    const SoftVertex* v[3] = {&a, &b, &c};
    for (const SoftVertex* p : v)
        if (!drawable(p->x) || !drawable(p->y)) return;
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = snapCorner(v[i]->x);
        Y[i] = snapCorner(v[i]->y);
    }
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    if (area < 0) {  // make every edge have the inside on its right (y down)
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }

    // Edge k runs from vertex k to k + 1; at pixel (px, py) its function is A px + B py + C, at
    // least `bias` inside: 0 on left and top edges, which keep the centres lying on them.
    struct Edge {
        int64_t A, B, C, bias;
    } edges[3];
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        const int64_t dx = X[j] - X[k], dy = Y[j] - Y[k];
        Edge& e = edges[k];
        e.A = -dy * kSub;
        e.B = dx * kSub;
        e.C = dx * (kHalfPixel - Y[k]) - dy * (kHalfPixel - X[k]);
        e.bias = (e.A > 0 || (e.A == 0 && e.B > 0)) ? 0 : 1;
    }
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int xLo = static_cast<int>(std::max<int64_t>(firstCentre(minX), _clip.x0));
    const int xHi = static_cast<int>(std::min<int64_t>(firstCentre(maxX), _clip.x1)) - 1;
    const int yLo = static_cast<int>(std::max<int64_t>(firstCentre(minY), _clip.y0));
    const int yHi = static_cast<int>(std::min<int64_t>(firstCentre(maxY), _clip.y1));
    if (xLo > xHi || yLo >= yHi) return;

    TriangleSetup setup;
    for (int i = 0; i < 3; ++i) {
        setup.x[i] = static_cast<double>(X[i]) / kSub;
        setup.y[i] = static_cast<double>(Y[i]) / kSub;
    }
    setup.det = (setup.x[1] - setup.x[0]) * (setup.y[2] - setup.y[0]) -
                (setup.x[2] - setup.x[0]) * (setup.y[1] - setup.y[0]);

    const bool flat = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
    Plane colorPlanes[4];
    if (!flat) {
        auto channel = [&](uint8_t SoftColor::*m) {
            return setup.plane(v[0]->color.*m, v[1]->color.*m, v[2]->color.*m);
        };
        colorPlanes[0] = channel(&SoftColor::r);
        colorPlanes[1] = channel(&SoftColor::g);
        colorPlanes[2] = channel(&SoftColor::b);
        colorPlanes[3] = channel(&SoftColor::a);
    }
    // Bilinear taps sit half a texel before the coordinate they blend around.
    const double tapOffset = tex && linear ? 0.5 : 0.0;
    Plane uPlane, vPlane;
    if (tex) {
        uPlane = setup.plane(v[0]->u - tapOffset, v[1]->u - tapOffset, v[2]->u - tapOffset);
        vPlane = setup.plane(v[0]->v - tapOffset, v[1]->v - tapOffset, v[2]->v - tapOffset);
    }

    // Calls span(row pointer, first pixel, count, py) for every row's run of inside pixels. Each
    // sloped edge bounds the run on one side, stepped exactly from row to row; a horizontal
    // edge keeps or drops whole rows.
    auto forEachSpan = [&](auto&& span) {
        // At most two edges bound a side; each is set up before any is stepped.
        EdgeWalk firsts[2] = {EdgeWalk(1, 0, 0, 0, 0), EdgeWalk(1, 0, 0, 0, 0)};
        EdgeWalk lasts[2] = {EdgeWalk(-1, 0, 0, 0, 0), EdgeWalk(-1, 0, 0, 0, 0)};
        int nFirst = 0, nLast = 0;
        int64_t flatAt[3], flatStep[3], flatBias[3];
        int nFlat = 0;
        for (const Edge& e : edges) {
            if (e.A > 0) {
                firsts[nFirst++] = EdgeWalk(e.A, e.B, e.C, e.bias, yLo);
            } else if (e.A < 0) {
                lasts[nLast++] = EdgeWalk(e.A, e.B, e.C, e.bias, yLo);
            } else {
                flatAt[nFlat] = e.B * yLo + e.C;
                flatStep[nFlat] = e.B;
                flatBias[nFlat++] = e.bias;
            }
        }
        uint32_t* rowPtr = _pixels + static_cast<size_t>(yLo) * _width;
        for (int py = yLo; py < yHi; ++py, rowPtr += _width) {
            int64_t lo = xLo, hi = xHi;
            for (int k = 0; k < nFirst; ++k) {
                lo = std::max(lo, firsts[k].bound());
                firsts[k].next();
            }
            for (int k = 0; k < nLast; ++k) {
                hi = std::min(hi, lasts[k].bound());
                lasts[k].next();
            }
            bool empty = false;
            for (int k = 0; k < nFlat; ++k) {
                empty = empty || flatAt[k] < flatBias[k];
                flatAt[k] += flatStep[k];
            }
            if (empty || lo > hi) continue;
            span(rowPtr + lo, static_cast<int>(lo), static_cast<int>(hi - lo + 1), py);
        }
    };
    auto varying = [&](int px, int py) {
        VaryingColor vc;
        for (int k = 0; k < 4; ++k) {
            vc.c[k] = colorPlanes[k].fixedAt(px, py);
            vc.d[k] = colorPlanes[k].fixedStep();
        }
        return vc;
    };

    withBlend(_blend, [&](auto blendTag) {
        constexpr BlendMode B = decltype(blendTag)::value;
        if (!tex) {
            if (flat) {
                const uint32_t s = premultiplied(v[0]->color);
                if (s == 0) return;
                forEachSpan([&](uint32_t* d, int, int n, int) {
                    for (int i = 0; i < n; ++i) put<B>(d[i], s);
                });
            } else {
                forEachSpan([&](uint32_t* d, int px, int n, int py) {
                    VaryingColor vc = varying(px, py);
                    for (int i = 0; i < n; ++i) {
                        const uint32_t s = premultiplied(vc.next());
                        if (s != 0) put<B>(d[i], s);
                    }
                });
            }
            return;
        }
        auto textured = [&](auto sampler) {
            sampler.texels = tex->texels.data();
            sampler.w = tex->width;
            sampler.h = tex->height;
            sampler.du = uPlane.fixedStep();
            sampler.dv = vPlane.fixedStep();
            if (flat) {
                const InsideRun<decltype(sampler)> insideRun(sampler);
                withTint(v[0]->color, [&](const auto& tint) {
                    forEachSpan([&](uint32_t* d, int px, int n, int py) {
                        auto s = sampler;
                        s.u = uPlane.fixedAt(px, py);
                        s.v = vPlane.fixedAt(px, py);
                        // Only the pixels whose taps may leave the texture (near its border)
                        // pay for keeping them inside.
                        int a, b;
                        insideRun(s, n, a, b);
                        texturedRun<true, B>(d, 0, a, s, tint);
                        texturedRun<false, B>(d, a, b, s, tint);
                        texturedRun<true, B>(d, b, n, s, tint);
                    });
                });
            } else {
                forEachSpan([&](uint32_t* d, int px, int n, int py) {
                    auto s = sampler;
                    s.u = uPlane.fixedAt(px, py);
                    s.v = vPlane.fixedAt(px, py);
                    VaryingColor vc = varying(px, py);
                    for (int i = 0; i < n; ++i) {
                        const uint32_t t = s.template next<true>();
                        const SoftColor c = vc.next();
                        if (t == 0) continue;
                        const uint32_t p = tintVarying(t, c);
                        if (p != 0) put<B>(d[i], p);
                    }
                });
            }
        };
        if (linear)
            textured(TriBilinear{});
        else
            textured(TriNearest{});
    });
}

}  // namespace engine
