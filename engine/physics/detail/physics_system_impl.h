#pragma once

// What the physics system's sources share: its state and the small helpers every part uses.
// Only those sources include this.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/detail/box2d_bridge.h"
#include "engine/physics/physics_system.h"

namespace engine {

namespace physics_impl {

// A kinematic body glides to its transform when the step's move is at most this; beyond, it jumps.
constexpr float kMaxGlideDistance = 1.0f;
constexpr float kMaxGlideAngle = 45.0f * kDeg2Rad;

inline float wrapPi(float a) {
    return std::remainder(a, 2.0f * kPi);
}

/// The 2D body pose of a world matrix. The angle is read from the y axis so that a mirror in x
/// (a 180 degree turn about y) stays in the shapes rather than turning the body over.
struct Pose {
    Vec2 position;
    float angle = 0;
    float z = 0;
    float mirror = 1;
};

inline Pose poseOf(const Mat4& m) {
    Pose p;
    p.position = {m.m[0][3], m.m[1][3]};
    p.z = m.m[2][3];
    p.angle = std::atan2(-m.m[0][1], m.m[1][1]);
    p.mirror = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0] < 0 ? -1.0f : 1.0f;
    return p;
}

inline b2BodyType b2Type(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Dynamic:
            return b2_dynamicBody;
        case RigidbodyType2D::Kinematic:
            return b2_kinematicBody;
        case RigidbodyType2D::Static:
            break;
    }
    return b2_staticBody;
}

inline Collider2D* colliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}

inline uint64_t chainKey(const GameObject& o) {
    uint64_t h = 1469598103934665603ull;
    for (const GameObject* p = o.parent(); p; p = p->parent()) {
        h ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
        h *= 1099511628211ull;
    }
    return h;
}

/// Asks for the cache lines of an object ahead of its use. The step walks every body and
/// collider, and their objects and transforms lie all over the heap: a crowd's walk otherwise
/// waits on memory at every one. Only a hint; a wrong guess costs nothing but the hint.
inline void prefetchBytes(const void* p, size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(c + i);
    __builtin_prefetch(c + bytes - 1);
}

/// How many list entries ahead the walks ask for: the entry's own object that far ahead, the
/// objects it points at half as far (its pointers have arrived by then).
constexpr size_t kPrefetchAhead = 8;
/// Shorter lists stay in cache from one step to the next: no hints for them.
constexpr size_t kPrefetchFrom = 64;

/// A collider as an event names it: null once it is no longer alive (as a handle would read).
inline Collider2D* living(Collider2D* c) {
    return c && c->alive() ? c : nullptr;
}

inline std::string nameOf(const Component& c) {
    return c.typeName() + " on '" + c.gameObject().name() + "'";
}

}  // namespace physics_impl

struct PhysicsSystem::Impl final : b2ContactListener {
    explicit Impl(PhysicsSystem& s) : sys(s), world(b2Vec2(0.0f, -9.81f)) {
        world.SetContactListener(this);
        // Room for a busy scene from the start, so that steady steps never grow these.
        events.reserve(512);
        stays.reserve(128);
        limbo.reserve(32);
        receivers.resize(4);
        for (auto& r : receivers) r.reserve(16);
    }
    void BeginContact(b2Contact* c) override { sys.beginContact(c); }
    void EndContact(b2Contact* c) override { sys.endContact(c); }

    struct Stay {
        uint64_t key;
        Collider2D* a;
        Collider2D* b;
    };

    PhysicsSystem& sys;
    b2World world;
    float dt = 1.0f / 60.0f;
    detail::PairTable pairs;
    std::vector<detail::PendingEvent> events;
    std::vector<Rigidbody2D*> bodies;
    std::vector<Collider2D*> colliders;
    std::vector<detail::ShapeDesc> shapes;
    detail::ShapeBuilder builder;
    std::vector<uint64_t> limbo;
    std::vector<Stay> stays;
    std::vector<std::vector<Weak<Component>>> receivers;  // one list per nesting depth
    int receiverDepth = 0;
    std::vector<Collider2D*>
        dying;  // destroyed during the delivery pass (memory held to the frame's end)
    std::vector<Collider2D*> rehome;
    bool ownDriven = false;  // some collider's own body carries a follow velocity this step
    bool delivering = false;
    int flushDepth = 0;
    bool quietEnds = false;  // contacts ending now are a rebuild: keep their pairs for one step
    uint64_t matrixVersion = 0;
};

}  // namespace engine
