// Rigid bodies: creating, removing and retyping their Box2D bodies, mass and placement.
#include "engine/physics/detail/physics_system_impl.h"

namespace engine {

// Helpers shared by the physics sources.
using namespace physics_impl;
using detail::finite;
using detail::fromB2;
using detail::PairEntry;
using detail::PendingEvent;
using detail::ShapeDesc;
using detail::toB2;

// Bodies

void PhysicsSystem::addBody(Rigidbody2D& rb) {
    Impl& m = *_impl;
    if (rb._body) return;
    Transform& t = rb.transform();
    const Pose p = poseOf(t.localToWorld());
    if (!finite(p.position) || !std::isfinite(p.angle)) {
        log::error(nameOf(rb) + ": its placement is not finite; no body is made");
        return;
    }
    b2BodyDef def;
    def.type = b2Type(rb._type);
    def.position = toB2(p.position);
    def.angle = p.angle;
    if (rb._type != RigidbodyType2D::Static) {
        def.linearVelocity = toB2(rb._velocity);
        def.angularVelocity = rb._angularVelocity * kDeg2Rad;
    }
    def.linearDamping = rb._linearDamping;
    def.angularDamping = rb._angularDamping;
    def.allowSleep = rb._sleepingAllowed;
    def.fixedRotation = rb._freezeRotation;
    def.bullet = rb._bullet;
    def.gravityScale = rb._gravityScale;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
    rb._body.reset(m.world.CreateBody(&def));
    rb._sync = {};
    rb._sync.version = t.version();
    rb._sync.position = p.position;
    rb._sync.angle = p.angle;
    rb._sync.worldZ = p.z;
    rb._sync.mirror = p.mirror;
    rb._slot = static_cast<int>(m.bodies.size());
    m.bodies.push_back(&rb);

    // Colliders below that belong to this body: those waiting for it, and those that used a body
    // of their own or an ancestor's until now (moved without ending their contacts).
    std::vector<Collider2D*> found;
    rb.gameObject().getComponentsInChildren<Collider2D>(found);
    for (Collider2D* c : found) {
        if (c->_slot < 0 || findRigidbody(*c) != &rb) continue;
        if (c->_rb == &rb) {
            c->_toBody = toBodySpace(*c);
            c->_geometryVersion = c->transform().version();
            buildShapes(*c, false, false);
        } else {
            unhome(*c, true);
            home(*c);
        }
    }
    refreshMass(rb);
    if (rb._pendingForce.lengthSquared() > 0 && rb._type == RigidbodyType2D::Dynamic)
        rb._body->ApplyForceToCenter(toB2(rb._pendingForce), true);
    rb._pendingForce = {};
}

void PhysicsSystem::removeBody(Rigidbody2D& rb) {
    Impl& m = *_impl;
    if (!rb._body) return;
    b2Body* b = rb._body.get();
    if (rb._type == RigidbodyType2D::Dynamic) {
        rb._velocity = fromB2(b->GetLinearVelocity());
        rb._angularVelocity = b->GetAngularVelocity() * kRad2Deg;
    }
    // The colliders stay attached and wait. Their pairs end unless the colliders are back on a body
    // by the next step (the body re-enabled, or removed and the colliders taken by another).
    for (Collider2D* c : rb._colliders) dropShapes(*c, true);
    rb._body.reset();
    rb._sync.driven = false;
    const size_t slot = static_cast<size_t>(rb._slot);
    m.bodies[slot] = m.bodies.back();
    m.bodies[slot]->_slot = static_cast<int>(slot);
    m.bodies.pop_back();
    rb._slot = -1;
}

void PhysicsSystem::bodyDestroyed(Rigidbody2D& rb) {
    // The colliders that used it look again: an ancestor's body or one of their own.
    std::vector<Collider2D*> list = rb._colliders;
    for (Collider2D* c : list) {
        unhome(*c, false);
        home(*c);
    }
    rb._colliders.clear();
}

void PhysicsSystem::bodyTypeChanged(Rigidbody2D& rb, RigidbodyType2D previous) {
    b2Body* b = rb._body.get();
    if (!b) return;
    (void)previous;
    b->SetType(b2Type(rb._type));  // ends its contacts: Box2D re-pairs by the new type
    b->SetTransform(b->GetPosition(), b->GetAngle());  // ...already within the next step
    if (rb._type != RigidbodyType2D::Static) {
        b->SetLinearVelocity(toB2(rb._velocity));
        b->SetAngularVelocity(rb._angularVelocity * kDeg2Rad);
    }
    rb._sync.driven = false;
    refreshMass(rb);
}

void PhysicsSystem::refreshMass(Rigidbody2D& rb) {
    b2Body* b = rb._body.get();
    if (!b || rb._type != RigidbodyType2D::Dynamic) return;
    // Shapes weigh by area at unit density; the total is then scaled to the body's mass. Box2D's
    // own mass reset is never relied on (fixtures carry no density).
    float total = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    for (Collider2D* c : rb._colliders) {
        if (c->_isTrigger) continue;
        for (auto& f : c->_fixtures) {
            b2MassData md;
            f->GetShape()->ComputeMass(&md, 1.0f);
            total += md.mass;
            centre += md.mass * md.center;
            inertia += md.I;
        }
    }
    b2MassData out;
    out.mass = rb._mass;
    out.center.SetZero();
    out.I = 0;
    if (total > 0) {
        centre *= 1.0f / total;
        const float k = rb._mass / total;
        const float c2 = b2Dot(centre, centre);
        const float aboutCentre = (inertia - total * c2) * k;
        out.center = centre;
        // Box2D subtracts m c^2 again; a point-like mass would come out non-positive, so it
        // does not turn rather than trip its checks.
        if (aboutCentre > 1e-5f * rb._mass * (1.0f + c2)) out.I = aboutCentre + rb._mass * c2;
    }
    b->SetMassData(&out);
}

void PhysicsSystem::placeBody(Rigidbody2D& rb) {
    if (!rb._body) return;
    followTransform(rb._body.get(), rb.transform(), rb._sync, rb._type, rb._velocity,
                    rb._angularVelocity, false);
}

// ---------------------------------------------------------------------------------------------

}  // namespace engine
