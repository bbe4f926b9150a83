/*
 * Splits a simple polygon outline into convex, counter-clockwise pieces of limited vertex count.
 * An outline is welded, turned counter-clockwise and refused if it is flat or crosses itself; the
 * later turn tests rely on all of that. A convex outline that is small enough passes through
 * whole, while others are ear-clipped into triangles of point indices and merged greedily. Each
 * resulting piece is rebuilt by the hull code before it is handed out.
 */
#include "engine/physics/detail/polygon_decomposition.h"

#include <algorithm>
#include <cmath>

namespace engine::geometry {
namespace {

// Positive when b points counter-clockwise from a: (1,0) x (0,1) = 1. Turn and side tests here
// rest on this sign.
float cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

/// Relative tolerance for "these two edges are collinear": |a x b| against |a| |b|.
constexpr float kCollinear = 1e-6f;

// Scaling by both lengths compares the sine of the angle, so the answer does not depend on the
// size of the shape. A zero-length edge counts as collinear (0 <= 0), and so does an edge that
// doubles straight back.
bool collinear(Vec2 e1, Vec2 e2) {
    return std::fabs(cross(e1, e2)) <= kCollinear * e1.length() * e2.length();
}

/// Points within `weld` of the previous kept point are dropped, and so is a last point that
/// closes onto the first.
std::vector<Vec2> weldOutline(const std::vector<Vec2>& in, float weld) {
    std::vector<Vec2> out;
    out.reserve(in.size());
    const float w2 = weld * weld;
    for (Vec2 p : in) {
        // Measured from the last kept point, so slow drift is not swallowed: with weld 0.1 and x =
        // 0, 0.06, 0.12, the second point goes and the third stays.
        if (!out.empty() && (p - out.back()).lengthSquared() <= w2) continue;
        out.push_back(p);
    }
    while (out.size() > 1 && (out.back() - out.front()).lengthSquared() <= w2) out.pop_back();
    return out;
}

bool segmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    // Signs tell on which side of one segment the other's ends lie; a proper crossing needs
    // opposite signs both times. For (0,0)-(2,2) against (0,2)-(2,0), d1 = 4, d2 = -4, d3 = -4, d4
    // = 4.
    const float d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const float d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Catches an end that rests on the other segment, where a side value is exactly zero and the
    // sign test above fails. Equal end points do not count.
    auto onSegment = [](Vec2 p, Vec2 q, Vec2 r, float side) {
        // r collinear with pq and strictly between them
        if (side != 0.0f) return false;
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y) && !(r == p) && !(r == q);
    };
    return onSegment(a, b, c, d1) || onSegment(a, b, d, d2) || onSegment(c, d, a, d3) ||
           onSegment(c, d, b, d4);
}

// Tries each pair of non-neighbouring edges, so the cost is quadratic. A triangle has no such pair
// and passes.
bool selfCrossing(const std::vector<Vec2>& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            // Neighbouring edges share a corner and are not a crossing.
            if (j == i + 1 || (i == 0 && j == n - 1)) continue;
            if (segmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
        }
    }
    return false;
}

// Needs a, b, c counter-clockwise. Points on an edge count as inside, so an ear is also refused
// when another corner merely touches it.
bool insideOrOnTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return cross(b - a, p - a) >= 0 && cross(c - b, p - b) >= 0 && cross(a - c, p - c) >= 0;
}

// Looks only at the turn of each three successive corners and lets straight ones pass, so the loop
// must be simple and counter-clockwise.
bool convexLoop(const std::vector<Vec2>& pts, const std::vector<int>& loop) {
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        Vec2 a = pts[static_cast<size_t>(loop[i])], b = pts[static_cast<size_t>(loop[(i + 1) % n])],
             c = pts[static_cast<size_t>(loop[(i + 2) % n])];
        if (cross(b - a, c - b) < 0 && !collinear(b - a, c - b)) return false;
    }
    return true;
}

/// Joins two counter-clockwise loops that share the edge u-v (u->v in `p`, v->u in `q`).
bool mergeLoops(const std::vector<int>& p, const std::vector<int>& q, std::vector<int>& out) {
    // Indices, not coordinates, identify the shared edge. Joining {0,1,2} and {0,2,3} finds u=2,
    // v=0 and gives {0,1,2,3}. The first shared edge found is used; without one, `out` is left as
    // it was.
    const size_t np = p.size(), nq = q.size();
    for (size_t i = 0; i < np; ++i) {
        const int u = p[i], v = p[(i + 1) % np];
        for (size_t j = 0; j < nq; ++j) {
            if (q[j] != v || q[(j + 1) % nq] != u) continue;
            out.clear();
            // p from v around to u, then q from u (exclusive) around to v (exclusive).
            for (size_t k = 0; k < np; ++k) out.push_back(p[(i + 1 + k) % np]);
            for (size_t k = 1; k + 1 < nq; ++k) out.push_back(q[(j + 1 + k) % nq]);
            return true;
        }
    }
    return false;
}

}  // namespace

// Shoelace sum: positive for counter-clockwise loops, negative for clockwise ones, 0 for an empty
// list. The unit square sums to 2 and yields 1.
float signedArea(const std::vector<Vec2>& o) {
    float a = 0;
    const size_t n = o.size();
    for (size_t i = 0; i < n; ++i) a += cross(o[i], o[(i + 1) % n]);
    return 0.5f * a;
}

// Monotone chain: after sorting by x then y, the lower side is built left to right and the upper
// side right to left, which gives counter-clockwise order. Fewer than three distinct points come
// back as they are, so callers must check the size.
std::vector<Vec2> convexHull(const std::vector<Vec2>& points, float weld) {
    std::vector<Vec2> pts;
    pts.reserve(points.size());
    const float w2 = weld * weld;
    for (Vec2 p : points) {
        bool unique = true;
        for (Vec2 q : pts)
            if ((p - q).lengthSquared() < w2) {
                unique = false;
                break;
            }
        if (unique) pts.push_back(p);
    }
    if (pts.size() < 3) return pts;
    std::sort(pts.begin(), pts.end(),
              [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2> hull(2 * pts.size());
    size_t k = 0;
    // True if the last hull point stays when p follows it. Only a clear left turn keeps it, which
    // removes points lying along an edge.
    auto keepsTurn = [&](Vec2 p) {
        Vec2 e1 = hull[k - 1] - hull[k - 2], e2 = p - hull[k - 1];
        return cross(e1, e2) > 0 && !collinear(e1, e2);
    };
    for (Vec2 p : pts) {
        while (k >= 2 && !keepsTurn(p)) --k;
        hull[k++] = p;
    }
    // Starts at the second-last point, since the last already ends the lower chain; `lower` keeps
    // the pops from eating into that chain.
    for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        Vec2 p = pts[i];
        while (k >= lower && !keepsTurn(p)) --k;
        hull[k++] = p;
    }
    // The upper chain ends on the starting point again, so the repeat is cut. Points all on one
    // line leave just two.
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

// Clockwise outlines fail. A five-pointed star drawn in one stroke would pass, since it turns left
// at each corner, so crossings must be ruled out first.
bool isConvex(const std::vector<Vec2>& o) {
    const size_t n = o.size();
    if (n < 3) return false;
    for (size_t i = 0; i < n; ++i) {
        Vec2 e1 = o[(i + 1) % n] - o[i], e2 = o[(i + 2) % n] - o[(i + 1) % n];
        if (cross(e1, e2) < 0 && !collinear(e1, e2)) return false;
    }
    return true;
}

// Expects maxVertices of at least 3, as triangles are never split further. On false, `pieces` is
// empty and `error` says why; on true, `error` is untouched.
bool decomposeConvex(const std::vector<Vec2>& outline, int maxVertices, float weld,
                     std::vector<std::vector<Vec2>>& pieces, std::string& error) {
    pieces.clear();
    std::vector<Vec2> pts = weldOutline(outline, weld);
    if (pts.size() < 3) {
        error = "fewer than three distinct points";
        return false;
    }
    float area = signedArea(pts);
    if (area < 0) {
        std::reverse(pts.begin(), pts.end());
        area = -area;
    }
    // Relative to the outline's size, with a floor well above the float epsilon of area below
    // which Box2D's polygon code stops on an assertion.
    float extent = 0;
    for (Vec2 p : pts)
        extent = std::max({extent, std::fabs(p.x - pts[0].x), std::fabs(p.y - pts[0].y)});
    // An extent of 10 gives 1e-4; an extent of 0.5 would give 2.5e-7 and is raised to 1e-6.
    const float minArea = std::max(1e-6f, 1e-6f * extent * extent);
    // Written as a negation so that a NaN area is refused as well.
    if (!(area > minArea)) {
        error = "the outline spans no area";
        return false;
    }
    if (selfCrossing(pts)) {
        error = "the outline crosses itself";
        return false;
    }

    // The hull pass drops straight corners left by clipping and merging. Slivers at or below
    // minArea are skipped silently, so the pieces may cover slightly less than the outline.
    auto emit = [&](std::vector<Vec2> piece) {
        std::vector<Vec2> hull = convexHull(piece, weld);
        if (hull.size() >= 3 && signedArea(hull) > minArea) pieces.push_back(std::move(hull));
    };
    if (static_cast<int>(pts.size()) <= maxVertices && isConvex(pts)) {
        emit(pts);
        if (pieces.empty()) error = "the outline spans no area";
        return !pieces.empty();
    }

    // Ear clipping into triangles (as index loops), then greedy merging of neighbours while the
    // union stays convex and small enough.
    std::vector<int> ring(pts.size());
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<int>(i);
    std::vector<std::vector<int>> loops;
    auto at = [&](int i) { return pts[static_cast<size_t>(i)]; };
    // Each round removes one corner or fails, so the loop ends.
    while (ring.size() > 3) {
        bool clipped = false;
        const size_t n = ring.size();
        for (size_t i = 0; i < n && !clipped; ++i) {
            const int ip = ring[(i + n - 1) % n], ic = ring[i], in = ring[(i + 1) % n];
            const Vec2 a = at(ip), b = at(ic), c = at(in);
            // A straight corner encloses no area, so it leaves the ring without producing a
            // triangle.
            if (collinear(b - a, c - b)) {
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
                break;
            }
            if (cross(b - a, c - b) < 0) continue;  // reflex corner
            bool blocked = false;
            // The ear's own corners lie on its border and would always block it, hence the skip by
            // index.
            for (int j : ring) {
                if (j == ip || j == ic || j == in) continue;
                if (insideOrOnTriangle(at(j), a, b, c)) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) continue;
            loops.push_back({ip, ic, in});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) {
            error = "the outline cannot be split into convex pieces";
            return false;
        }
    }
    if (!collinear(at(ring[1]) - at(ring[0]), at(ring[2]) - at(ring[1]))) loops.push_back(ring);

    std::vector<int> merged;
    // Every merge removes one loop and restarts the search, because the erase shifts the indices.
    // The two shared corners are counted once: two triangles make 3 + 3 - 2 = 4 vertices.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < loops.size() && !again; ++i) {
            for (size_t j = i + 1; j < loops.size() && !again; ++j) {
                if (loops[i].size() + loops[j].size() - 2 > static_cast<size_t>(maxVertices))
                    continue;
                if (!mergeLoops(loops[i], loops[j], merged)) continue;
                if (!convexLoop(pts, merged)) continue;
                loops[i] = merged;
                loops.erase(loops.begin() + static_cast<std::ptrdiff_t>(j));
                again = true;
            }
        }
    }
    for (auto& loop : loops) {
        std::vector<Vec2> piece;
        for (int i : loop) piece.push_back(at(i));
        emit(std::move(piece));
    }
    // Possible even though the whole outline passed, when each piece alone is too small.
    if (pieces.empty()) {
        error = "the outline spans no area";
        return false;
    }
    return true;
}

}  // namespace engine::geometry
