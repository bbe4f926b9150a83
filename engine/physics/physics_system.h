#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/collision_2d.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/rigidbody_2d.h"

class b2Body;
class b2Contact;

namespace engine {

namespace detail {
struct PendingEvent;
}

/// The first hit of a ray cast; converts to false when nothing was hit.
struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Vec2 point;
    Vec2 normal;         // surface normal at the hit, facing the ray
    float fraction = 0;  // along the ray, 0 at the origin and 1 at its full distance
    float distance = 0;
    Rigidbody2D* rigidbody() const;
    explicit operator bool() const { return collider != nullptr; }
};

/// The 2D physics of one world: a Box2D world stepped once per fixed step (Stage::FixedStep,
/// after the components' fixedUpdate), with 8 velocity and 3 position iterations by default.
///
/// Each step: bodies follow their transforms (see Rigidbody2D), colliders whose object moved
/// relative to their body reshape, layer and matrix changes are refiltered; then Box2D steps;
/// then dynamic bodies write their pose back; then the contact and trigger callbacks gathered
/// during the step are delivered, in the order they happened, followed by onTriggerStay2D for
/// every trigger pair that was already touching before this step and still is.
///
/// Delivery goes to every enabled component of the collider's object and, when different, of its
/// rigid body's object, on both sides of the pair (each side sees the other's collider).
/// Box2D is never touched from inside its own callbacks, and callbacks may freely create,
/// disable or destroy objects, colliders and bodies:
/// - a collider disabled or destroyed ends its pairs, and the other side hears the exit: in the
///   same pass when it happens inside a callback, else with the next step's callbacks — or at
///   once when the collider is destroyed, while it can still be handed over;
/// - a disabled rigid body ends its colliders' pairs at the next step unless it is back by then;
/// - a destroyed or inactive object's own components hear nothing more.
class PhysicsSystem : public System {
  public:
    explicit PhysicsSystem(World& world);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    void stage(Stage s) override;

    Vec2 gravity() const;
    void setGravity(Vec2 g);
    int velocityIterations = 8;
    int positionIterations = 3;

    /// Runs one physics step of `dt` seconds (the fixed step does this; tests and tools may too).
    void step(float dt);
    /// Places bodies and shapes where their transforms are now (done before every step).
    void syncTransforms();

    /// The first collider along the ray from `origin` in `direction` (need not be unit length)
    /// up to `distance`, on the layers of `mask`. Triggers are hit unless `hitTriggers` is false.
    /// A ray starting inside a polygon does not hit that polygon. Body poses are those of the last
    /// step (call syncTransforms() first to see transforms moved since).
    RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance,
                         LayerMask mask = LayerMask::all(), bool hitTriggers = true) const;
    /// The same against one named layer; an unknown name is an error and hits nothing.
    RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance, std::string_view layerName,
                         bool hitTriggers = true) const;
    /// A collider containing the point, or null.
    Collider2D* overlapPoint(Vec2 point, LayerMask mask = LayerMask::all(),
                             bool hitTriggers = true) const;
    /// A collider overlapping the circle, or null.
    Collider2D* overlapCircle(Vec2 centre, float radius, LayerMask mask = LayerMask::all(),
                              bool hitTriggers = true) const;
    /// Every collider overlapping the circle, appended to `out` (each once); returns how many.
    int overlapCircleAll(Vec2 centre, float radius, std::vector<Collider2D*>& out,
                         LayerMask mask = LayerMask::all(), bool hitTriggers = true) const;

    /// Box2D bodies in the world (diagnostics and tests).
    int bodyCount() const;
    /// Collider pairs touching now.
    int touchingPairCount() const;
    /// Physics steps run so far.
    uint64_t stepCount() const { return _stepCount; }

  private:
    friend class Rigidbody2D;
    friend class Collider2D;
    struct Impl;

    // Called by the components.
    void addBody(Rigidbody2D& rb);
    void removeBody(Rigidbody2D& rb);
    void bodyDestroyed(Rigidbody2D& rb);
    void bodyTypeChanged(Rigidbody2D& rb, RigidbodyType2D previous);
    void refreshMass(Rigidbody2D& rb);
    void placeBody(Rigidbody2D& rb);
    void addCollider(Collider2D& c);
    void removeCollider(Collider2D& c);
    void colliderDestroyed(Collider2D& c);
    void triggerChanged(Collider2D& c);
    void geometryChanged(Collider2D& c);
    void refreshSurface(Collider2D& c);

    // Box2D's contact listener (buffers only).
    void beginContact(b2Contact* contact);
    void endContact(b2Contact* contact);

    // Placement.
    void sync(bool forStep);
    bool followTransform(b2Body* body, Transform& t, detail::BodySync& s, RigidbodyType2D type,
                         Vec2 userVelocity, float userSpinDegrees, bool drive);
    void afterStep();
    /// Asks early for the memory of the body at `i` in the list: at depth 0 its own object, at 1
    /// what it points at (its object, transform, Box2D body).
    void prefetchBody(size_t i, int depth) const;
    void prefetchBodiesAhead(size_t i) const;
    /// The same for the event at `i` waiting for delivery: its colliders, or (objects) their
    /// objects.
    void prefetchEvent(size_t i, bool objects) const;
    void writeBack(Rigidbody2D& rb);

    // Colliders and their shapes.
    Rigidbody2D* findRigidbody(const Collider2D& c) const;
    b2Body* bodyOf(const Collider2D& c) const;
    void home(Collider2D& c);
    void unhome(Collider2D& c, bool quiet);
    void dropShapes(Collider2D& c, bool quiet);
    detail::Affine2 toBodySpace(const Collider2D& c) const;
    void updateGeometry(Collider2D& c);
    void buildShapes(Collider2D& c, bool allowInPlace, bool quiet);
    void applyFilter(Collider2D& c);
    void purgeLimbo(const Collider2D& c);
    void wakeAround(b2Body* body);

    // Delivery.
    void resolveLimbo();
    void deliver();
    void dispatch(const detail::PendingEvent& e);
    void deliverSide(const detail::PendingEvent& e, Collider2D& own, Collider2D& other,
                     bool ownIsA);
    template <class Fn>
    void forEachReceiver(Collider2D& own, Fn&& fn);
    Collider2D* resolve(Collider2D* c) const;

    World& _world;
    std::unique_ptr<Impl> _impl;
    uint64_t _stepCount = 0;
};

}  // namespace engine
