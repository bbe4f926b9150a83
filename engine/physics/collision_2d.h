#pragma once

#include "engine/core/math.h"

namespace engine {

class Collider2D;
class GameObject;
class Rigidbody2D;

/// One point of a solid contact, in world space.
struct ContactPoint2D {
    Vec2 point;
    /// Unit normal pointing from the other collider towards the receiving one.
    Vec2 normal;
    /// Negative when the shapes overlap.
    float separation = 0;
};

/// What onCollisionEnter2D / onCollisionExit2D receive. Seen from the receiving side: `collider`,
/// `gameObject` and `rigidbody` are the other party's, `ownCollider` and `ownRigidbody` the
/// receiver's. Callbacks run after the physics step, so the bodies' velocities read inside a
/// callback are the values after the solver's response. The pointers are only for the duration of
/// the call; keep a Weak<> to hold on to anything. When the other party was destroyed by an earlier
/// callback of the same pass, its collider still reads here but `collider->alive()` is false.
struct Collision2D {
    Collider2D* collider = nullptr;
    GameObject* gameObject = nullptr;
    Rigidbody2D* rigidbody = nullptr;  // null for a collider without a rigid body (static)
    Collider2D* ownCollider = nullptr;
    Rigidbody2D* ownRigidbody = nullptr;

    /// Velocity of the other body relative to the receiving one at the first contact point, as
    /// it was when the contact began (before the solver answered it). On exit: at the moment of
    /// delivery.
    Vec2 relativeVelocity;

    /// Contact points at the moment the contact began; none on exit.
    int contactCount = 0;
    ContactPoint2D contacts[2];
};

}  // namespace engine
