#pragma once

// Plumbing shared by the physics components and the physics system. Box2D stays out of here:
// its types are only named, and every handle is owned through a deleter defined in a .cpp.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"

class b2Body;
class b2Fixture;

namespace engine::detail {

struct BodyDeleter {
    void operator()(b2Body* body) const;
};
struct FixtureDeleter {
    void operator()(b2Fixture* fixture) const;
};
/// A Box2D body, destroyed with its world's DestroyBody.
using BodyPtr = std::unique_ptr<b2Body, BodyDeleter>;
/// A Box2D fixture, destroyed with its body's DestroyFixture. Must go before its body.
using FixturePtr = std::unique_ptr<b2Fixture, FixtureDeleter>;

/// A 2D affine map: x' = a x + b y + tx, y' = c x + d y + ty.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    float determinant() const { return a * d - b * c; }
    bool nearlyEquals(const Affine2& o, float eps = 1e-5f) const {
        return std::fabs(a - o.a) <= eps && std::fabs(b - o.b) <= eps &&
               std::fabs(c - o.c) <= eps && std::fabs(d - o.d) <= eps &&
               std::fabs(tx - o.tx) <= eps && std::fabs(ty - o.ty) <= eps;
    }
};

/// What the system last agreed with a transform about a body.
struct BodySync {
    uint64_t version = 0;  // the transform version the body was last placed from or written to
    Vec2 position;         // the body pose at that moment
    float angle = 0;       // radians, continuous (not wrapped)
    float worldZ = 0;      // the object's world z, kept when the pose is written back
    float mirror = 1;      // -1 when the object's placement mirrors the plane
    bool driven = false;   // a kinematic body carries a follow velocity for this step
    uint64_t written = 0;  // the transform version a pose write-back left: the body moved its
                           // object, and shapes on that object stay where they are in the body
};

/// Geometry sink of the colliders (defined with Box2D in the system's sources).
class ShapeBuilder;

}  // namespace engine::detail
