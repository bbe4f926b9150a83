#include "engine/physics/physics_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/box2d_bridge.h"

namespace engine {

using detail::finite;
using detail::fromB2;
using detail::PairEntry;
using detail::PendingEvent;
using detail::ShapeDesc;
using detail::toB2;

namespace {

// A kinematic body glides to its transform when the step's move is at most this; beyond, it jumps.
constexpr float kMaxGlideDistance = 1.0f;
constexpr float kMaxGlideAngle = 45.0f * kDeg2Rad;

float wrapPi(float a) {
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

Pose poseOf(const Mat4& m) {
    Pose p;
    p.position = {m.m[0][3], m.m[1][3]};
    p.z = m.m[2][3];
    p.angle = std::atan2(-m.m[0][1], m.m[1][1]);
    p.mirror = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0] < 0 ? -1.0f : 1.0f;
    return p;
}

b2BodyType b2Type(RigidbodyType2D t) {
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

Collider2D* colliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}

uint64_t chainKey(const GameObject& o) {
    uint64_t h = 1469598103934665603ull;
    for (const GameObject* p = o.parent(); p; p = p->parent()) {
        h ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
        h *= 1099511628211ull;
    }
    return h;
}

std::string nameOf(const Component& c) {
    return c.typeName() + " on '" + c.gameObject().name() + "'";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pair table

namespace detail {

PairEntry* PairTable::find(uint64_t key) {
    const size_t mask = _slots.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
        if (_slots[i].key == key) return &_slots[i];
        if (_slots[i].key == 0) return nullptr;
    }
}

PairEntry& PairTable::insert(uint64_t key, bool trigger) {
    if ((_count + 1) * 2 > _slots.size()) grow();
    const size_t mask = _slots.size() - 1;
    size_t i = slotOf(key);
    while (_slots[i].key != 0) i = (i + 1) & mask;
    _slots[i] = PairEntry{};
    _slots[i].key = key;
    _slots[i].trigger = trigger;
    ++_count;
    if (trigger) ++_triggers;
    return _slots[i];
}

void PairTable::setTrigger(PairEntry& e, bool trigger) {
    if (e.trigger == trigger) return;
    e.trigger = trigger;
    if (trigger)
        ++_triggers;
    else
        --_triggers;
}

void PairTable::erase(uint64_t key) {
    const size_t mask = _slots.size() - 1;
    size_t i = slotOf(key);
    while (_slots[i].key != key) {
        if (_slots[i].key == 0) return;
        i = (i + 1) & mask;
    }
    if (_slots[i].trigger) --_triggers;
    // Backward shift: pull later members of the probe run into the hole.
    for (size_t j = (i + 1) & mask; _slots[j].key != 0; j = (j + 1) & mask) {
        const size_t home = slotOf(_slots[j].key);
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        _slots[i] = _slots[j];
        i = j;
    }
    _slots[i] = PairEntry{};
    --_count;
}

void PairTable::grow() {
    std::vector<PairEntry> old(_slots.size() * 2);
    old.swap(_slots);
    _count = 0;
    _triggers = 0;
    for (const PairEntry& e : old)
        if (e.key != 0) insert(e.key, e.trigger) = e;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// State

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
    std::vector<PendingEvent> events;
    std::vector<Rigidbody2D*> bodies;
    std::vector<Collider2D*> colliders;
    std::vector<ShapeDesc> shapes;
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
    _impl->pairs.forEach([&](const PairEntry& e) { n += e.count > 0 ? 1 : 0; });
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
    for (Rigidbody2D* rb : m.bodies) {
        if (rb->transform().version() == rb->_sync.version) continue;  // the common case
        const bool moved = followTransform(rb->_body.get(), rb->transform(), rb->_sync, rb->_type,
                                           rb->_velocity, rb->_angularVelocity, forStep);
        // Box2D does not wake bodies that a static body is moved into.
        if (moved && rb->_type == RigidbodyType2D::Static) wakeAround(rb->_body.get());
    }

    for (Collider2D* cp : m.colliders) {
        Collider2D& c = *cp;
        Transform& t = c.transform();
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
    for (Rigidbody2D* rb : m.bodies) {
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
    Transform& t = rb.transform();
    t.setPosition({p.x, p.y, s.worldZ});
    const float turn = (a - s.angle) * kRad2Deg;
    if (turn != 0) {
        Vec3 e = t.localEulerAngles();
        e.z += turn * s.mirror;
        t.setLocalEulerAngles(e);
    }
    // Read the matrix back so that the transform is clean: later changes then move its version.
    (void)t.localToWorld();
    s.version = t.version();
    s.position = p;
    s.angle = a;
    for (Collider2D* c : rb._colliders)
        if (&c->gameObject() == &rb.gameObject()) c->_geometryVersion = s.version;
}

// ---------------------------------------------------------------------------------------------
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
// Colliders

Rigidbody2D* PhysicsSystem::findRigidbody(const Collider2D& c) const {
    for (const GameObject* o = &c.gameObject(); o; o = o->parent()) {
        for (size_t i = 0; i < o->componentCount(); ++i) {
            auto* rb = dynamic_cast<Rigidbody2D*>(o->componentAt(i));
            if (rb && rb->alive() && !rb->_dying) return rb;
        }
    }
    return nullptr;
}

b2Body* PhysicsSystem::bodyOf(const Collider2D& c) const {
    if (c._ownBody) return c._ownBody.get();
    return c._rb ? c._rb->_body.get() : nullptr;
}

void PhysicsSystem::addCollider(Collider2D& c) {
    Impl& m = *_impl;
    if (c._slot >= 0) return;
    c._slot = static_cast<int>(m.colliders.size());
    m.colliders.push_back(&c);
    home(c);
}

void PhysicsSystem::removeCollider(Collider2D& c) {
    Impl& m = *_impl;
    if (c._slot < 0) return;
    unhome(c, false);
    purgeLimbo(c);
    const size_t slot = static_cast<size_t>(c._slot);
    m.colliders[slot] = m.colliders.back();
    m.colliders[slot]->_slot = static_cast<int>(slot);
    m.colliders.pop_back();
    c._slot = -1;
}

void PhysicsSystem::home(Collider2D& c) {
    Impl& m = *_impl;
    Rigidbody2D* rb = findRigidbody(c);
    c._chainKey = chainKey(c.gameObject());
    c._rb = rb;
    if (rb) {
        rb->_colliders.push_back(&c);
        if (!rb->_body) return;  // waits for the body to be enabled
    } else {
        Transform& t = c.transform();
        Pose p = poseOf(t.localToWorld());
        if (!finite(p.position) || !std::isfinite(p.angle)) p = {};  // the shapes will be refused
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = toB2(p.position);
        def.angle = p.angle;
        c._ownBody.reset(m.world.CreateBody(&def));
        c._ownSync = {};
        c._ownSync.version = t.version();
        c._ownSync.position = p.position;
        c._ownSync.angle = p.angle;
        c._ownSync.worldZ = p.z;
        c._ownSync.mirror = p.mirror;
        c._ownPromoted = false;
    }
    c._toBody = toBodySpace(c);
    c._geometryVersion = c.transform().version();
    buildShapes(c, false, false);
}

void PhysicsSystem::unhome(Collider2D& c, bool quiet) {
    dropShapes(c, quiet);
    c._ownBody.reset();
    if (Rigidbody2D* rb = c._rb) {
        std::erase(rb->_colliders, &c);
        c._rb = nullptr;
        refreshMass(*rb);
    }
}

void PhysicsSystem::dropShapes(Collider2D& c, bool quiet) {
    if (c._fixtures.empty()) return;
    Impl& m = *_impl;
    // Box2D wakes what touched the destroyed shapes, so resting bodies do not float.
    m.quietEnds = quiet;
    c._fixtures.clear();
    m.quietEnds = false;
    if (c._rb) refreshMass(*c._rb);
}

detail::Affine2 PhysicsSystem::toBodySpace(const Collider2D& c) const {
    const Transform& bodyTransform = c._rb ? c._rb->transform() : c.transform();
    const Pose p = poseOf(bodyTransform.localToWorld());
    const Mat4& w = c.transform().localToWorld();
    const float cs = std::cos(p.angle), sn = std::sin(p.angle);
    detail::Affine2 a;
    a.a = cs * w.m[0][0] + sn * w.m[1][0];
    a.b = cs * w.m[0][1] + sn * w.m[1][1];
    a.c = -sn * w.m[0][0] + cs * w.m[1][0];
    a.d = -sn * w.m[0][1] + cs * w.m[1][1];
    const float dx = w.m[0][3] - p.position.x, dy = w.m[1][3] - p.position.y;
    a.tx = cs * dx + sn * dy;
    a.ty = -sn * dx + cs * dy;
    return a;
}

void PhysicsSystem::updateGeometry(Collider2D& c) {
    const detail::Affine2 a = toBodySpace(c);
    c._geometryVersion = c.transform().version();
    if (!c._refused && a.nearlyEquals(c._toBody)) return;
    c._toBody = a;
    buildShapes(c, true, true);
}

void PhysicsSystem::geometryChanged(Collider2D& c) {
    buildShapes(c, true, true);
}

void PhysicsSystem::triggerChanged(Collider2D& c) {
    // Solid and trigger contacts are different pairs: end the old ones for real.
    dropShapes(c, false);
    buildShapes(c, false, false);
}

void PhysicsSystem::buildShapes(Collider2D& c, bool allowInPlace, bool quiet) {
    Impl& m = *_impl;
    b2Body* body = bodyOf(c);
    if (!body) return;
    m.builder.reset(c._toBody, m.shapes);
    if (!c.describe(m.builder)) {
        if (!c._refused) {
            log::error(nameOf(c) + ": " + m.builder.error() + "; it has no physics shape");
            c._refused = true;
        }
        dropShapes(c, false);
        return;
    }
    c._refused = false;

    // Same shape kinds and corner counts: change them in place, so that contacts carry on.
    bool inPlace = allowInPlace && c._fixtures.size() == m.shapes.size() && !c._fixtures.empty();
    for (size_t i = 0; inPlace && i < m.shapes.size(); ++i) {
        const ShapeDesc& d = m.shapes[i];
        const b2Shape* s = c._fixtures[i]->GetShape();
        switch (d.kind) {
            case ShapeDesc::Kind::Circle:
                inPlace = s->GetType() == b2Shape::e_circle;
                break;
            case ShapeDesc::Kind::Edge:
                inPlace = s->GetType() == b2Shape::e_edge;
                break;
            case ShapeDesc::Kind::Polygon: {
                if (s->GetType() != b2Shape::e_polygon) {
                    inPlace = false;
                    break;
                }
                b2PolygonShape probe;
                b2Vec2 pts[b2_maxPolygonVertices];
                for (int k = 0; k < d.count; ++k) pts[k] = toB2(d.points[k]);
                probe.Set(pts, d.count);
                inPlace = probe.m_count == static_cast<const b2PolygonShape*>(s)->m_count;
                break;
            }
        }
    }
    if (inPlace) {
        for (size_t i = 0; i < m.shapes.size(); ++i) {
            const ShapeDesc& d = m.shapes[i];
            b2Shape* s = c._fixtures[i]->GetShape();
            if (d.kind == ShapeDesc::Kind::Circle) {
                auto* cs = static_cast<b2CircleShape*>(s);
                cs->m_p = toB2(d.points[0]);
                cs->m_radius = d.radius;
            } else if (d.kind == ShapeDesc::Kind::Edge) {
                static_cast<b2EdgeShape*>(s)->SetTwoSided(toB2(d.points[0]), toB2(d.points[1]));
            } else {
                b2Vec2 pts[b2_maxPolygonVertices];
                for (int k = 0; k < d.count; ++k) pts[k] = toB2(d.points[k]);
                static_cast<b2PolygonShape*>(s)->Set(pts, d.count);
            }
        }
        // Same pose: refreshes the broad-phase boxes around the new shapes.
        body->SetTransform(body->GetPosition(), body->GetAngle());
    } else {
        dropShapes(c, quiet);
        b2FixtureDef fd;
        fd.density = 0;
        fd.friction = c.friction();
        fd.restitution = c.bounciness();
        fd.isSensor = c._isTrigger;
        const int layer = c.gameObject().layer();
        fd.filter.categoryBits = static_cast<uint16>(1u << layer);
        fd.filter.maskBits = Physics2D::collisionMask(layer);
        fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
        c._layer = layer;
        for (const ShapeDesc& d : m.shapes) {
            b2CircleShape circle;
            b2PolygonShape polygon;
            b2EdgeShape edge;
            switch (d.kind) {
                case ShapeDesc::Kind::Circle:
                    circle.m_p = toB2(d.points[0]);
                    circle.m_radius = d.radius;
                    fd.shape = &circle;
                    break;
                case ShapeDesc::Kind::Polygon: {
                    b2Vec2 pts[b2_maxPolygonVertices];
                    for (int k = 0; k < d.count; ++k) pts[k] = toB2(d.points[k]);
                    polygon.Set(pts, d.count);
                    fd.shape = &polygon;
                    break;
                }
                case ShapeDesc::Kind::Edge:
                    edge.SetTwoSided(toB2(d.points[0]), toB2(d.points[1]));
                    fd.shape = &edge;
                    break;
            }
            c._fixtures.emplace_back(body->CreateFixture(&fd));
        }
    }
    if (c._rb) refreshMass(*c._rb);
    if (body->GetType() == b2_staticBody)
        wakeAround(body);
    else
        body->SetAwake(true);
}

void PhysicsSystem::applyFilter(Collider2D& c) {
    const int layer = c.gameObject().layer();
    c._layer = layer;
    b2Filter f;
    f.categoryBits = static_cast<uint16>(1u << layer);
    f.maskBits = Physics2D::collisionMask(layer);
    for (auto& fx : c._fixtures) {
        const b2Filter& old = fx->GetFilterData();
        if (old.categoryBits != f.categoryBits || old.maskBits != f.maskBits) fx->SetFilterData(f);
    }
}

void PhysicsSystem::refreshSurface(Collider2D& c) {
    const float friction = c.friction(), restitution = c.bounciness();
    for (auto& f : c._fixtures) {
        f->SetFriction(friction);
        f->SetRestitution(restitution);
    }
    // Existing contacts mixed the old values when they began.
    if (b2Body* body = bodyOf(c)) {
        for (b2ContactEdge* ce = body->GetContactList(); ce; ce = ce->next) {
            b2Contact* k = ce->contact;
            if (colliderOf(k->GetFixtureA()) != &c && colliderOf(k->GetFixtureB()) != &c) continue;
            k->ResetFriction();
            k->ResetRestitution();
        }
    }
}

void PhysicsSystem::wakeAround(b2Body* body) {
    struct Waker final : b2QueryCallback {
        bool ReportFixture(b2Fixture* f) override {
            if (f->GetBody()->GetType() == b2_dynamicBody) f->GetBody()->SetAwake(true);
            return true;
        }
    } waker;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i)
            _impl->world.QueryAABB(&waker, f->GetAABB(i));
}

void PhysicsSystem::purgeLimbo(const Collider2D& c) {
    Impl& m = *_impl;
    for (size_t i = 0; i < m.limbo.size();) {
        PairEntry* e = m.pairs.find(m.limbo[i]);
        if (e && e->limbo && (e->a == &c || e->b == &c)) {
            PendingEvent ev;
            ev.kind =
                e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
            ev.a = Weak<Collider2D>(e->a);
            ev.b = Weak<Collider2D>(e->b);
            m.events.push_back(ev);
            m.pairs.erase(m.limbo[i]);
            m.limbo[i] = m.limbo.back();
            m.limbo.pop_back();
            continue;
        }
        ++i;
    }
}

void PhysicsSystem::colliderDestroyed(Collider2D& c) {
    Impl& m = *_impl;
    if (m.delivering) {
        // Its memory outlives the delivery pass; the pass hands its exits over in order.
        m.dying.push_back(&c);
        return;
    }
    // Elsewhere, hand its pending exits over now, while it can still be named.
    ++m.flushDepth;
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < m.events.size(); ++i) {
            PendingEvent& e = m.events[i];
            if (e.done || (e.a.rawUnchecked() != &c && e.b.rawUnchecked() != &c)) continue;
            e.done = true;
            const PendingEvent copy = e;
            dispatch(copy);
            again = true;
        }
    }
    if (--m.flushDepth == 0) std::erase_if(m.events, [](const PendingEvent& e) { return e.done; });
}

// ---------------------------------------------------------------------------------------------
// Contacts

void PhysicsSystem::beginContact(b2Contact* contact) {
    Impl& m = *_impl;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = colliderOf(fa);
    Collider2D* cb = colliderOf(fb);
    if (!ca || !cb) return;
    const bool trigger = fa->IsSensor() || fb->IsSensor();
    const uint64_t key = detail::pairKey(ca->_id, cb->_id);
    const bool swapped = cb->_id < ca->_id;

    auto queueEnter = [&] {
        PendingEvent ev;
        ev.kind = trigger ? PendingEvent::Kind::TriggerEnter : PendingEvent::Kind::CollisionEnter;
        ev.a = Weak<Collider2D>(swapped ? cb : ca);
        ev.b = Weak<Collider2D>(swapped ? ca : cb);
        b2Body* ba = (swapped ? fb : fa)->GetBody();
        b2Body* bb = (swapped ? fa : fb)->GetBody();
        b2Vec2 at = ba->GetWorldCenter();
        if (!trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            const int n = std::min(contact->GetManifold()->pointCount, 2);
            ev.pointCount = n;
            const Vec2 normal = swapped ? -fromB2(wm.normal) : fromB2(wm.normal);
            ev.normal = normal;
            for (int i = 0; i < n; ++i) {
                ev.points[i] = fromB2(wm.points[i]);
                ev.separations[i] = wm.separations[i];
            }
            if (n > 0) at = wm.points[0];
        }
        ev.velocityA = fromB2(ba->GetLinearVelocityFromWorldPoint(at));
        ev.velocityB = fromB2(bb->GetLinearVelocityFromWorldPoint(at));
        m.events.push_back(ev);
    };

    if (PairEntry* e = m.pairs.find(key)) {
        if (!e->limbo) {
            ++e->count;
            return;
        }
        // Back after a rebuild: the pair never ended, unless it changed kind.
        e->limbo = false;
        e->count = 1;
        if (e->trigger != trigger) {
            PendingEvent ex;
            ex.kind =
                e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
            ex.a = Weak<Collider2D>(e->a);
            ex.b = Weak<Collider2D>(e->b);
            m.events.push_back(ex);
            m.pairs.setTrigger(*e, trigger);
            e->beganStep = _stepCount;
            queueEnter();
        }
        return;
    }
    PairEntry& e = m.pairs.insert(key, trigger);
    e.a = swapped ? cb : ca;
    e.b = swapped ? ca : cb;
    e.count = 1;
    e.beganStep = _stepCount;
    queueEnter();
}

void PhysicsSystem::endContact(b2Contact* contact) {
    Impl& m = *_impl;
    Collider2D* ca = colliderOf(contact->GetFixtureA());
    Collider2D* cb = colliderOf(contact->GetFixtureB());
    if (!ca || !cb) return;
    const uint64_t key = detail::pairKey(ca->_id, cb->_id);
    PairEntry* e = m.pairs.find(key);
    if (!e || e->count <= 0) return;
    if (--e->count > 0) return;
    if (m.quietEnds) {
        if (!e->limbo) m.limbo.push_back(key);
        e->limbo = true;
        return;
    }
    PendingEvent ev;
    ev.kind = e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
    ev.a = Weak<Collider2D>(e->a);
    ev.b = Weak<Collider2D>(e->b);
    m.events.push_back(ev);
    m.pairs.erase(key);
}

void PhysicsSystem::resolveLimbo() {
    Impl& m = *_impl;
    for (uint64_t key : m.limbo) {
        PairEntry* e = m.pairs.find(key);
        if (!e || !e->limbo || e->count > 0) continue;
        PendingEvent ev;
        ev.kind = e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
        ev.a = Weak<Collider2D>(e->a);
        ev.b = Weak<Collider2D>(e->b);
        m.events.push_back(ev);
        m.pairs.erase(key);
    }
    m.limbo.clear();
}

// ---------------------------------------------------------------------------------------------
// Delivery

Collider2D* PhysicsSystem::resolve(const Weak<Collider2D>& w) const {
    if (Collider2D* c = w.get()) return c;
    Collider2D* raw = w.rawUnchecked();
    const Impl& m = *_impl;
    if (raw && m.delivering && std::find(m.dying.begin(), m.dying.end(), raw) != m.dying.end())
        return raw;
    return nullptr;
}

void PhysicsSystem::deliver() {
    Impl& m = *_impl;
    m.delivering = true;
    size_t i = 0;
    bool staysDone = false;
    for (;;) {
        // Callbacks may append (exits of colliders they switch off): index, and copy before
        // calling.
        while (i < m.events.size()) {
            if (!m.events[i].done) {
                m.events[i].done = true;
                const PendingEvent e = m.events[i];
                dispatch(e);
            }
            ++i;
        }
        if (staysDone) break;
        staysDone = true;
        m.stays.clear();
        if (m.pairs.triggers() > 0) {
            m.pairs.forEach([&](const PairEntry& p) {
                if (p.trigger && p.count > 0 && !p.limbo && p.beganStep < _stepCount)
                    m.stays.push_back({p.key, p.a, p.b});
            });
        }
        for (size_t k = 0; k < m.stays.size(); ++k) {
            const Impl::Stay s = m.stays[k];
            auto touching = [&] {
                const PairEntry* p = m.pairs.find(s.key);
                return p && p->count > 0 && !p->limbo;
            };
            // A pair that still touches has both colliders alive (ending a collider ends its
            // pairs).
            if (!touching()) continue;
            forEachReceiver(*s.a, [&](Component& r) { r.onTriggerStay2D(*s.b); });
            if (!touching()) continue;
            forEachReceiver(*s.b, [&](Component& r) { r.onTriggerStay2D(*s.a); });
        }
    }
    m.events.clear();
    m.dying.clear();
    m.delivering = false;
}

void PhysicsSystem::dispatch(const PendingEvent& e) {
    Collider2D* a = resolve(e.a);
    Collider2D* b = resolve(e.b);
    if (!a || !b) return;
    deliverSide(e, *a, *b, true);
    a = resolve(e.a);
    b = resolve(e.b);
    if (!a || !b) return;
    deliverSide(e, *b, *a, false);
}

template <class Fn>
void PhysicsSystem::forEachReceiver(Collider2D& own, Fn&& fn) {
    Impl& m = *_impl;
    Weak<GameObject> targets[2] = {Weak<GameObject>(&own.gameObject()), {}};
    if (Rigidbody2D* rb = own._rb; rb && rb->alive() && &rb->gameObject() != &own.gameObject())
        targets[1] = Weak<GameObject>(&rb->gameObject());
    const int depth = m.receiverDepth++;
    if (static_cast<size_t>(depth) >= m.receivers.size())
        m.receivers.resize(static_cast<size_t>(depth) + 1);
    for (const Weak<GameObject>& target : targets) {
        GameObject* o = target.get();
        if (!o) continue;
        // The components as they are now; ones added by a callback hear the next event.
        m.receivers[static_cast<size_t>(depth)].clear();
        for (size_t i = 0; i < o->componentCount(); ++i)
            if (Component* c = o->componentAt(i); c && c->alive())
                m.receivers[static_cast<size_t>(depth)].emplace_back(c);
        for (size_t i = 0; i < m.receivers[static_cast<size_t>(depth)].size(); ++i) {
            Component* c = m.receivers[static_cast<size_t>(depth)][i].get();
            if (c && c->isActiveAndEnabled()) fn(*c);
        }
    }
    --m.receiverDepth;
}

void PhysicsSystem::deliverSide(const PendingEvent& e, Collider2D& own, Collider2D& other,
                                bool ownIsA) {
    using Kind = PendingEvent::Kind;
    if (e.kind == Kind::TriggerEnter) {
        forEachReceiver(own, [&](Component& r) { r.onTriggerEnter2D(other); });
        return;
    }
    if (e.kind == Kind::TriggerExit) {
        forEachReceiver(own, [&](Component& r) { r.onTriggerExit2D(other); });
        return;
    }
    Collision2D col;
    col.collider = &other;
    col.gameObject = &other.gameObject();
    col.rigidbody = other._rb && other._rb->alive() ? other._rb : nullptr;
    col.ownCollider = &own;
    col.ownRigidbody = own._rb && own._rb->alive() ? own._rb : nullptr;
    if (e.kind == Kind::CollisionEnter) {
        col.relativeVelocity = ownIsA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
        col.contactCount = e.pointCount;
        const Vec2 normal = ownIsA ? -e.normal : e.normal;  // from the other towards the receiver
        for (int i = 0; i < e.pointCount; ++i)
            col.contacts[i] = {e.points[i], normal, e.separations[i]};
        forEachReceiver(own, [&](Component& r) { r.onCollisionEnter2D(col); });
    } else {
        const Vec2 vo = col.rigidbody ? col.rigidbody->velocity() : Vec2{};
        const Vec2 vs = col.ownRigidbody ? col.ownRigidbody->velocity() : Vec2{};
        col.relativeVelocity = vo - vs;
        forEachReceiver(own, [&](Component& r) { r.onCollisionExit2D(col); });
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

Rigidbody2D* RaycastHit2D::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

namespace {

bool accepts(b2Fixture* f, LayerMask mask, bool hitTriggers) {
    const Collider2D* c = colliderOf(f);
    // The object's layer now, even when it changed since the last step refiltered the shapes.
    if (!c || !mask.contains(c->gameObject().layer())) return false;
    return hitTriggers || !f->IsSensor();
}

}  // namespace

RaycastHit2D PhysicsSystem::raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                                    bool hitTriggers) const {
    RaycastHit2D hit;
    if (!finite(origin) || !finite(direction) || !std::isfinite(distance) || distance <= 0)
        return hit;
    const float len = direction.length();
    if (len <= 1e-12f) return hit;
    const Vec2 end = origin + direction * (distance / len);
    if (!((end - origin).lengthSquared() > 0)) return hit;  // Box2D refuses zero-length rays
    struct Nearest final : b2RayCastCallback {
        LayerMask mask;
        bool hitTriggers = true;
        RaycastHit2D* hit = nullptr;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n,
                            float fraction) override {
            if (!accepts(f, mask, hitTriggers)) return -1;
            hit->collider = colliderOf(f);
            hit->point = fromB2(p);
            hit->normal = fromB2(n);
            hit->fraction = fraction;
            return fraction;  // clip: only nearer hits can follow
        }
    } cb;
    cb.mask = mask;
    cb.hitTriggers = hitTriggers;
    cb.hit = &hit;
    _impl->world.RayCast(&cb, toB2(origin), toB2(end));
    hit.distance = hit.fraction * distance;
    return hit;
}

RaycastHit2D PhysicsSystem::raycast(Vec2 origin, Vec2 direction, float distance,
                                    std::string_view layerName, bool hitTriggers) const {
    const int layer = Physics2D::layerFromName(layerName);
    if (layer < 0) {
        log::error("PhysicsSystem::raycast: no physics layer is named '" + std::string(layerName) +
                   "'");
        return {};
    }
    return raycast(origin, direction, distance, LayerMask::layer(layer), hitTriggers);
}

Collider2D* PhysicsSystem::overlapPoint(Vec2 point, LayerMask mask, bool hitTriggers) const {
    if (!finite(point)) return nullptr;
    struct Query final : b2QueryCallback {
        b2Vec2 p;
        LayerMask mask;
        bool hitTriggers = true;
        Collider2D* found = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            if (!accepts(f, mask, hitTriggers) || !f->TestPoint(p)) return true;
            found = colliderOf(f);
            return false;
        }
    } q;
    q.p = toB2(point);
    q.mask = mask;
    q.hitTriggers = hitTriggers;
    b2AABB box;
    box.lowerBound = q.p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = q.p + b2Vec2(1e-4f, 1e-4f);
    _impl->world.QueryAABB(&q, box);
    return q.found;
}

int PhysicsSystem::overlapCircleAll(Vec2 centre, float radius, std::vector<Collider2D*>& out,
                                    LayerMask mask, bool hitTriggers) const {
    if (!finite(centre) || !std::isfinite(radius) || radius <= 0) return 0;
    struct Query final : b2QueryCallback {
        b2CircleShape circle;
        b2Transform xf;
        LayerMask mask;
        bool hitTriggers = true;
        std::vector<Collider2D*>* out = nullptr;
        size_t first = 0;
        bool ReportFixture(b2Fixture* f) override {
            if (!accepts(f, mask, hitTriggers)) return true;
            Collider2D* c = colliderOf(f);
            if (std::find(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(), c) !=
                out->end())
                return true;
            const b2Shape* s = f->GetShape();
            for (int32 i = 0; i < s->GetChildCount(); ++i) {
                if (b2TestOverlap(&circle, 0, s, i, xf, f->GetBody()->GetTransform())) {
                    out->push_back(c);
                    break;
                }
            }
            return true;
        }
    } q;
    q.circle.m_radius = radius;
    q.xf.Set(toB2(centre), 0);
    q.mask = mask;
    q.hitTriggers = hitTriggers;
    q.out = &out;
    q.first = out.size();
    b2AABB box;
    box.lowerBound = toB2(centre) - b2Vec2(radius, radius);
    box.upperBound = toB2(centre) + b2Vec2(radius, radius);
    _impl->world.QueryAABB(&q, box);
    return static_cast<int>(out.size() - q.first);
}

Collider2D* PhysicsSystem::overlapCircle(Vec2 centre, float radius, LayerMask mask,
                                         bool hitTriggers) const {
    std::vector<Collider2D*> found;
    overlapCircleAll(centre, radius, found, mask, hitTriggers);
    return found.empty() ? nullptr : found.front();
}

}  // namespace engine
