/*
 * Stores a rigid body's settings and mirrors them into a Box2D body while one exists. Setters
 * validate, store the value and then forward it, so they work with or without a body; changes that
 * involve placement, mass or body type go through the PhysicsSystem. Enabling looks that system up
 * and registers with it, and a live body is taken to imply that `_system` is set. Angles are
 * degrees in this class and radians in Box2D.
 */
#include "engine/physics/rigidbody_2d.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/detail/box2d_bridge.h"
#include "engine/physics/physics_system.h"

namespace engine {

namespace detail {
// Destroying a Box2D body also destroys its fixtures, so owned fixtures must be released before
// it. Box2D asserts that the world is not locked, so neither deleter may run inside a contact
// callback.
void BodyDeleter::operator()(b2Body* body) const {
    body->GetWorld()->DestroyBody(body);
}
void FixtureDeleter::operator()(b2Fixture* fixture) const {
    fixture->GetBody()->DestroyFixture(fixture);
}
}  // namespace detail

using detail::fromB2;
using detail::toB2;

// Motion is read through the getters because the fields can lag behind a live dynamic body. Body,
// system, colliders and pending force start at their defaults.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : Cloneable(o),
      _type(o._type),
      _velocity(o.velocity()),
      _angularVelocity(o.angularVelocity()),
      _gravityScale(o._gravityScale),
      _mass(o._mass),
      _linearDamping(o._linearDamping),
      _angularDamping(o._angularDamping),
      _freezeRotation(o._freezeRotation),
      _bullet(o._bullet),
      _sleepingAllowed(o._sleepingAllowed) {}

Rigidbody2D::~Rigidbody2D() = default;

// Callers return on false before changing anything, so a NaN or infinity never reaches the stored
// settings or the solver.
bool Rigidbody2D::checkFinite(Vec2 v, const char* what) const {
    if (detail::finite(v)) return true;
    log::error("Rigidbody2D on '" + gameObject().name() + "': " + what + " is not finite; ignored");
    return false;
}

bool Rigidbody2D::checkFinite(float v, const char* what) const {
    if (std::isfinite(v)) return true;
    log::error("Rigidbody2D on '" + gameObject().name() + "': " + what + " is not finite; ignored");
    return false;
}

void Rigidbody2D::setBodyType(RigidbodyType2D type) {
    if (type == _type) return;
    const RigidbodyType2D previous = _type;
    // Read before the system handles the change, while the body still holds the solver's result. A
    // spin of pi radians per second is stored as 180.
    if (_body && previous == RigidbodyType2D::Dynamic) {
        // Keep the motion the solver gave it, as the velocity a kinematic body goes on with.
        _velocity = fromB2(_body->GetLinearVelocity());
        _angularVelocity = _body->GetAngularVelocity() * kRad2Deg;
    }
    _type = type;
    // The motion is discarded, so a later switch back to dynamic starts from rest.
    if (_type == RigidbodyType2D::Static) {
        _velocity = {};
        _angularVelocity = 0;
    }
    if (_body) _system->bodyTypeChanged(*this, previous);
}

// Passing false affects kinematic bodies only; a static body stays static.
void Rigidbody2D::setIsKinematic(bool kinematic) {
    if (kinematic)
        setBodyType(RigidbodyType2D::Kinematic);
    else if (_type == RigidbodyType2D::Kinematic)
        setBodyType(RigidbodyType2D::Dynamic);
}

// The solver changes a dynamic body's velocity during a step, so that one is read live; a
// kinematic body answers with the stored value.
Vec2 Rigidbody2D::velocity() const {
    if (_type == RigidbodyType2D::Static) return {};
    if (_body && _type == RigidbodyType2D::Dynamic) return fromB2(_body->GetLinearVelocity());
    return _velocity;
}

void Rigidbody2D::setVelocity(Vec2 v) {
    if (!checkFinite(v, "velocity") || _type == RigidbodyType2D::Static) return;
    _velocity = v;
    if (_body) _body->SetLinearVelocity(toB2(v));
}

float Rigidbody2D::angularVelocity() const {
    if (_type == RigidbodyType2D::Static) return 0;
    if (_body && _type == RigidbodyType2D::Dynamic) return _body->GetAngularVelocity() * kRad2Deg;
    return _angularVelocity;
}

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
    if (!checkFinite(degreesPerSecond, "angular velocity") || _type == RigidbodyType2D::Static)
        return;
    _angularVelocity = degreesPerSecond;
    if (_body) _body->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
}

void Rigidbody2D::setGravityScale(float scale) {
    if (!checkFinite(scale, "gravity scale")) return;
    _gravityScale = scale;
    if (_body) _body->SetGravityScale(scale);
}

void Rigidbody2D::setMass(float mass) {
    // Zero must be refused: addForce divides by the mass when there is no body yet.
    if (!std::isfinite(mass) || mass <= 0) {
        log::error("Rigidbody2D on '" + gameObject().name() + "': mass " + std::to_string(mass) +
                   " is not positive; ignored");
        return;
    }
    _mass = mass;
    if (_body) _system->refreshMass(*this);
}

void Rigidbody2D::setLinearDamping(float damping) {
    if (!checkFinite(damping, "linear damping")) return;
    // Negative damping would speed the body up, so it becomes 0.
    _linearDamping = std::max(0.0f, damping);
    if (_body) _body->SetLinearDamping(_linearDamping);
}

void Rigidbody2D::setAngularDamping(float damping) {
    if (!checkFinite(damping, "angular damping")) return;
    _angularDamping = std::max(0.0f, damping);
    if (_body) _body->SetAngularDamping(_angularDamping);
}

void Rigidbody2D::setFreezeRotation(bool freeze) {
    if (freeze == _freezeRotation) return;
    _freezeRotation = freeze;
    if (!_body) return;
    // The reset recomputes mass from the fixtures and loses the value given to setMass, so
    // refreshMass has to follow.
    _body->SetFixedRotation(freeze);  // resets the mass data
    _system->refreshMass(*this);
}

void Rigidbody2D::setBullet(bool bullet) {
    _bullet = bullet;
    if (_body) _body->SetBullet(bullet);
}

void Rigidbody2D::setSleepingAllowed(bool allowed) {
    _sleepingAllowed = allowed;
    if (_body) _body->SetSleepingAllowed(allowed);
}

bool Rigidbody2D::isAwake() const {
    return _body && _body->IsAwake();
}

void Rigidbody2D::wakeUp() {
    if (_body) _body->SetAwake(true);
}

// Box2D zeroes the velocity and forces of a body put to sleep this way. Without a body, the
// request is not remembered.
void Rigidbody2D::sleep() {
    if (_body) _body->SetAwake(false);
}

void Rigidbody2D::addForce(Vec2 force, ForceMode2D mode) {
    if (!checkFinite(force, "force") || _type != RigidbodyType2D::Dynamic) return;
    // Without a body, forces add up for later while an impulse goes straight into the velocity:
    // impulse 6 on mass 2 adds 3 units per second.
    if (!_body) {
        if (mode == ForceMode2D::Force)
            _pendingForce += force;
        else
            _velocity += force / _mass;
        return;
    }
    // The `true` wakes a sleeping body, which would otherwise ignore the push.
    if (mode == ForceMode2D::Force)
        _body->ApplyForceToCenter(toB2(force), true);
    else
        _body->ApplyLinearImpulseToCenter(toB2(force), true);
}

Vec2 Rigidbody2D::position() const {
    if (_body) return fromB2(_body->GetPosition());
    return transform().position().xy();
}

float Rigidbody2D::rotation() const {
    if (_body) return _body->GetAngle() * kRad2Deg;
    // Takes the angle from the object's y axis, (-sin, cos) times its scale, so a positive y scale
    // cancels out and mirroring in x does not matter. At 30 degrees this is atan2(0.5, 0.866). The
    // result stays within -180 to 180, whereas a body's angle keeps counting full turns.
    const Mat4& m = transform().localToWorld();
    return std::atan2(-m.m[0][1], m.m[1][1]) * kRad2Deg;
}

void Rigidbody2D::setPosition(Vec2 p) {
    if (!checkFinite(p, "position")) return;
    Transform& t = transform();
    // The transform must move first, since placeBody is given no position. A kinematic body is
    // left to follow its transform in the next step.
    t.setPosition({p.x, p.y, t.position().z});
    if (_body && _type != RigidbodyType2D::Kinematic) _system->placeBody(*this);
}

void Rigidbody2D::onEnable() {
    _system = &world().system<PhysicsSystem>();
    _system->addBody(*this);
}

// `_system` is kept afterwards, so onDestroy can still use it.
void Rigidbody2D::onDisable() {
    if (_system) _system->removeBody(*this);
}

void Rigidbody2D::onDestroy() {
    // Set before the system is told, so that colliders looking for a body already pass over this
    // one.
    _dying = true;
    // Colliders may wait on a body that was never enabled, so look the system up if needed.
    PhysicsSystem* s = _system ? _system : world().findSystem<PhysicsSystem>();
    if (s) s->bodyDestroyed(*this);
}

}  // namespace engine
