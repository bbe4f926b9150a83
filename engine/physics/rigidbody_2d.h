#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/detail/physics_detail.h"

namespace engine {

class Collider2D;
class PhysicsSystem;

enum class RigidbodyType2D {
    Dynamic,    // moved by gravity, forces and contacts; writes its pose back to the transform
    Kinematic,  // moved by its velocity and by its transform; pushes dynamic bodies, feels nothing
    Static,     // placed by its transform only
};

enum class ForceMode2D {
    Force,    // applied over the next physics step, then cleared
    Impulse,  // changes the velocity at once
};

/// A rigid body for the colliders on its object and below it (down to the next Rigidbody2D).
///
/// The Box2D body exists while the component is enabled on an active object: disabling it
/// removes the body, so its colliders have no contacts until it is enabled again (settings and
/// the last velocity are kept). Placement: the body sits at the object's world position (x, y)
/// and turns with it about z. Each physics step, a transform changed by code, a tween or a
/// parent since the last step moves the body there first: dynamic and static bodies jump,
/// kinematic bodies are given the velocity that carries them there within the step (so that
/// they push and carry what they touch; a jump of more than 1 unit or 45 degrees in one step is
/// a teleport). After the step a dynamic body writes its pose back: world x and y, and its turn
/// added to the local z angle (the object's z position and other angles stay).
///
/// Velocity is in units per second, angular velocity in degrees per second (counter-clockwise).
/// Box2D never makes kinematic or static bodies touch each other: contacts and triggers need a
/// dynamic body on at least one side.
class Rigidbody2D : public Cloneable<Rigidbody2D> {
  public:
    Rigidbody2D() = default;
    /// Copies the settings and the motion, not the Box2D body.
    Rigidbody2D(const Rigidbody2D& o);
    ~Rigidbody2D() override;

    RigidbodyType2D bodyType() const { return _type; }
    void setBodyType(RigidbodyType2D type);
    bool isKinematic() const { return _type == RigidbodyType2D::Kinematic; }
    /// Kinematic on / dynamic again, keeping the pose and the velocity.
    void setIsKinematic(bool kinematic);

    /// Linear velocity. For a kinematic body: the velocity it was given, not the motion that
    /// follows its transform.
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    /// Degrees per second, counter-clockwise.
    float angularVelocity() const;
    void setAngularVelocity(float degreesPerSecond);

    float gravityScale() const { return _gravityScale; }
    void setGravityScale(float scale);
    /// The body's total mass; the colliders' shapes only decide the centre and the inertia.
    float mass() const { return _mass; }
    void setMass(float mass);
    float linearDamping() const { return _linearDamping; }
    void setLinearDamping(float damping);
    float angularDamping() const { return _angularDamping; }
    void setAngularDamping(float damping);
    bool freezeRotation() const { return _freezeRotation; }
    void setFreezeRotation(bool freeze);
    /// Continuous collision against other moving bodies (static and kinematic ones always are).
    bool isBullet() const { return _bullet; }
    void setBullet(bool bullet);

    bool sleepingAllowed() const { return _sleepingAllowed; }
    void setSleepingAllowed(bool allowed);
    bool isAwake() const;
    void wakeUp();
    void sleep();

    /// A force for the next physics step only, or an impulse now. Ignored by kinematic and static
    /// bodies. Given while the component is disabled, it waits for the body.
    void addForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);

    /// World position of the body (x, y) and its angle in degrees.
    Vec2 position() const;
    float rotation() const;
    /// Moves the object (keeping its z) and the body. Dynamic and static bodies jump at once;
    /// a kinematic body travels there during the next step.
    void setPosition(Vec2 p);

    /// True while the Box2D body exists.
    bool simulated() const { return static_cast<bool>(_body); }
    /// The colliders using this body (also while it is disabled).
    const std::vector<Collider2D*>& attachedColliders() const { return _colliders; }

  protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    friend class PhysicsSystem;
    friend class Collider2D;

    bool checkFinite(Vec2 v, const char* what) const;
    bool checkFinite(float v, const char* what) const;

    // Settings (kept while there is no body).
    RigidbodyType2D _type = RigidbodyType2D::Dynamic;
    Vec2 _velocity;
    float _angularVelocity = 0;  // degrees per second

    // Live state every step reads, next to the settings it reads too.
    detail::BodyPtr _body;
    detail::BodySync _sync;
    std::vector<Collider2D*> _colliders;

    float _gravityScale = 1;
    float _mass = 1;
    float _linearDamping = 0;
    float _angularDamping = 0.05f;
    bool _freezeRotation = false;
    bool _bullet = false;
    bool _sleepingAllowed = true;
    Vec2 _pendingForce;

    // Live state.
    PhysicsSystem* _system = nullptr;
    int _slot = -1;       // index in the system's body list
    bool _dying = false;  // being destroyed: colliders look past it
};

}  // namespace engine
