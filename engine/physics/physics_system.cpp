// The physics system: its state, and the step with the transforms it follows.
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

// ---------------------------------------------------------------------------------------------
// State

PhysicsSystem::PhysicsSystem(World& world) : _world(world), _impl(std::make_unique<Impl>(*this)) {
    _impl->matrixVersion = Physics2D::matrixVersion();
}

PhysicsSystem::~PhysicsSystem() {
    // Normally empty by now (the world destroys its objects first). Anything left lets go of its
    // handles without calling into Box2D: the b2World frees them all.
    for (Collider2D* c : _impl->colliders) {
        for (auto& f : c->_fixtures) (void)f.release();
        c->_fixtures.clear();
        (void)c->_ownBody.release();
        c->_system = nullptr;
        c->_slot = -1;
        c->_rb = nullptr;
        c->_bodyOnOwnObject = false;
    }
    for (Rigidbody2D* rb : _impl->bodies) {
        (void)rb->_body.release();
        rb->_system = nullptr;
        rb->_slot = -1;
        rb->_colliders.clear();
    }
    _impl->world.SetContactListener(nullptr);
}

void PhysicsSystem::stage(Stage s) {
    if (s == Stage::FixedStep) step(static_cast<float>(_world.time().fixedDeltaTime));
}

Vec2 PhysicsSystem::gravity() const {
    return fromB2(_impl->world.GetGravity());
}

void PhysicsSystem::setGravity(Vec2 g) {
    if (!finite(g)) {
        log::error("PhysicsSystem: gravity is not finite; ignored");
        return;
    }
    _impl->world.SetGravity(toB2(g));
}

int PhysicsSystem::bodyCount() const {
    return _impl->world.GetBodyCount();
}

int PhysicsSystem::touchingPairCount() const {
    int n = 0;
    _impl->pairs.forEach(
        [&](const PairEntry& e, const detail::PairInfo&) { n += e.count > 0 ? 1 : 0; });
    return n;
}

// ---------------------------------------------------------------------------------------------
// Stepping

void PhysicsSystem::step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Impl& m = *_impl;
    m.dt = dt;
    sync(true);
    ++_stepCount;
    m.world.Step(dt, velocityIterations, positionIterations);
    afterStep();
    resolveLimbo();
    deliver();
}

void PhysicsSystem::syncTransforms() {
    sync(false);
}

void PhysicsSystem::sync(bool forStep) {
    Impl& m = *_impl;
    if (Physics2D::matrixVersion() != m.matrixVersion) {
        m.matrixVersion = Physics2D::matrixVersion();
        for (Collider2D* c : m.colliders) applyFilter(*c);
    }
    const size_t bodyCount = m.bodies.size();
    const bool bodiesAhead = bodyCount >= kPrefetchFrom;
    for (size_t i = 0; i < bodyCount; ++i) {
        if (bodiesAhead) prefetchBodiesAhead(i);
        Rigidbody2D* rb = m.bodies[i];
        if (rb->gameObject().transform().version() == rb->_sync.version)
            continue;  // the common case
        const bool moved = followTransform(rb->_body.get(), rb->transform(), rb->_sync, rb->_type,
                                           rb->_velocity, rb->_angularVelocity, forStep);
        // Box2D does not wake bodies that a static body is moved into.
        if (moved && rb->_type == RigidbodyType2D::Static) wakeAround(rb->_body.get());
    }

    const size_t colliderCount = m.colliders.size();
    const bool collidersAhead = colliderCount >= kPrefetchFrom;
    for (size_t i = 0; i < colliderCount; ++i) {
        if (collidersAhead && i + kPrefetchAhead < colliderCount)
            prefetchBytes(m.colliders[i + kPrefetchAhead], sizeof(Collider2D));
        if (collidersAhead && i + kPrefetchAhead / 2 < colliderCount) {
            // The layer sits just before the transform in the object.
            const Transform& ahead = m.colliders[i + kPrefetchAhead / 2]->gameObject().transform();
            prefetchBytes(reinterpret_cast<const char*>(&ahead) - sizeof(int),
                          sizeof(Transform) + sizeof(int));
        }
        Collider2D& c = *m.colliders[i];
        Transform& t = c.gameObject().transform();  // inline: every collider, every step
        if (c._ownBody && t.version() != c._ownSync.version) {
            b2Body* body = c._ownBody.get();
            if (!c._ownPromoted && forStep) {
                // A collider without a rigid body that starts gliding becomes kinematic, so that it
                // pushes and carries what it meets instead of jumping into it.
                const Pose p = poseOf(t.localToWorld());
                const Vec2 d = p.position - fromB2(body->GetPosition());
                const float da = wrapPi(p.angle - body->GetAngle());
                const bool moved = d.lengthSquared() > 0 || da != 0;
                if (moved && d.length() <= kMaxGlideDistance && std::fabs(da) <= kMaxGlideAngle) {
                    m.quietEnds = true;
                    body->SetType(b2_kinematicBody);
                    m.quietEnds = false;
                    // Same pose: makes Box2D pair it again within the next step, so the
                    // contacts it just dropped come back before anyone hears they ended.
                    body->SetTransform(body->GetPosition(), body->GetAngle());
                    c._ownPromoted = true;
                }
            }
            const RigidbodyType2D type =
                c._ownPromoted ? RigidbodyType2D::Kinematic : RigidbodyType2D::Static;
            if (followTransform(body, t, c._ownSync, type, {}, 0, forStep) &&
                type == RigidbodyType2D::Static)
                wakeAround(body);
            m.ownDriven = m.ownDriven || c._ownSync.driven;
        }
        if (c._layer != c.gameObject().layer()) applyFilter(c);
        if (t.version() != c._geometryVersion) {
            // Only its body's pose written back moved the object: nothing to reshape (and the
            // write-back need not visit the colliders).
            if (c._bodyOnOwnObject && t.version() == c._rb->_sync.written) {
                c._geometryVersion = t.version();
                continue;
            }
            const uint64_t key = chainKey(c.gameObject());
            if (key != c._chainKey && findRigidbody(c) != c._rb) {
                m.rehome.push_back(&c);
                continue;
            }
            c._chainKey = key;
            updateGeometry(c);
        }
    }
    for (Collider2D* c : m.rehome) {
        unhome(*c, true);
        home(*c);
    }
    m.rehome.clear();
}

void PhysicsSystem::prefetchBodiesAhead(size_t i) const {
    // The body itself further ahead, what it points to nearer: both arrive as the loop gets there.
    prefetchBody(i + kPrefetchAhead, 0);
    prefetchBody(i + kPrefetchAhead / 2, 1);
}

void PhysicsSystem::prefetchBody(size_t i, int depth) const {
    const Impl& m = *_impl;
    if (i >= m.bodies.size()) return;
    const Rigidbody2D* rb = m.bodies[i];
    if (depth == 0) {
        prefetchBytes(rb, sizeof(Rigidbody2D));
        return;
    }
    // The object's head holds its parent, which placing the transform looks at (a whole line's
    // worth: the head need not start a cache line).
    prefetchBytes(&rb->gameObject(), 64);
    prefetchBytes(&rb->gameObject().transform(), sizeof(Transform));
    if (rb->_body) prefetchBytes(rb->_body.get(), sizeof(b2Body));
}

bool PhysicsSystem::followTransform(b2Body* body, Transform& t, detail::BodySync& s,
                                    RigidbodyType2D type, Vec2 userVelocity, float userSpinDegrees,
                                    bool drive) {
    if (t.version() == s.version) return false;
    const Pose p = poseOf(t.localToWorld());
    s.version = t.version();
    s.worldZ = p.z;
    s.mirror = p.mirror;
    if (!finite(p.position) || !std::isfinite(p.angle)) {
        log::error("Physics: '" + t.gameObject().name() +
                   "' has a non-finite placement; its body stays where it was");
        return false;
    }
    const float current = body->GetAngle();
    const float target = current + wrapPi(p.angle - current);
    if (type == RigidbodyType2D::Kinematic && drive) {
        const Vec2 d = p.position - fromB2(body->GetPosition());
        const float da = target - current;
        if (d.length() <= kMaxGlideDistance && std::fabs(da) <= kMaxGlideAngle) {
            const float dt = _impl->dt;
            body->SetLinearVelocity(toB2(userVelocity + d / dt));
            body->SetAngularVelocity(userSpinDegrees * kDeg2Rad + da / dt);
            s.driven = true;
            return true;
        }
    }
    body->SetTransform(toB2(p.position), target);
    if (type != RigidbodyType2D::Static) body->SetAwake(true);
    s.position = p.position;
    s.angle = target;
    return true;
}

void PhysicsSystem::afterStep() {
    Impl& m = *_impl;
    const size_t bodyCount = m.bodies.size();
    const bool bodiesAhead = bodyCount >= kPrefetchFrom;
    for (size_t i = 0; i < bodyCount; ++i) {
        if (bodiesAhead) prefetchBodiesAhead(i);
        Rigidbody2D* rb = m.bodies[i];
        b2Body* b = rb->_body.get();
        detail::BodySync& s = rb->_sync;
        const bool ownMotion = rb->_type == RigidbodyType2D::Dynamic ||
                               (rb->_type == RigidbodyType2D::Kinematic &&
                                (rb->_velocity.lengthSquared() > 0 || rb->_angularVelocity != 0));
        if (s.driven) {
            s.driven = false;
            b->SetLinearVelocity(toB2(rb->_velocity));
            b->SetAngularVelocity(rb->_angularVelocity * kDeg2Rad);
            if (!ownMotion) {
                s.position = fromB2(b->GetPosition());
                s.angle = b->GetAngle();
                continue;
            }
        }
        if (ownMotion && b->IsAwake()) writeBack(*rb);
    }
    if (!m.ownDriven) return;
    m.ownDriven = false;
    for (Collider2D* c : m.colliders) {
        if (!c->_ownBody || !c->_ownSync.driven) continue;
        b2Body* b = c->_ownBody.get();
        c->_ownSync.driven = false;
        b->SetLinearVelocity(b2Vec2(0, 0));
        b->SetAngularVelocity(0);
        c->_ownSync.position = fromB2(b->GetPosition());
        c->_ownSync.angle = b->GetAngle();
    }
}

void PhysicsSystem::writeBack(Rigidbody2D& rb) {
    b2Body* b = rb._body.get();
    detail::BodySync& s = rb._sync;
    const Vec2 p = fromB2(b->GetPosition());
    const float a = b->GetAngle();
    if (p == s.position && a == s.angle) return;
    Transform& t = rb.gameObject().transform();
    t.setPosition({p.x, p.y, s.worldZ});
    const float turn = (a - s.angle) * kRad2Deg;
    if (turn != 0) {
        Vec3 e = t.localEulerAngles();
        e.z += turn * s.mirror;
        t.setLocalEulerAngles(e);
    }
    // The matrix is rebuilt when someone reads it; any later change still moves the version.
    s.version = t.version();
    s.written = s.version;
    s.position = p;
    s.angle = a;
}

// ---------------------------------------------------------------------------------------------

}  // namespace engine
