#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace engine {

class GameObject;

/// Placement of a game object: local position, local Euler rotation (degrees) and local scale,
/// relative to the parent. World values are derived and cached.
class Transform {
  public:
    explicit Transform(GameObject& owner) : _owner(&owner) {}

    GameObject& gameObject() const { return *_owner; }

    Vec3 localPosition() const { return _localPosition; }
    void setLocalPosition(Vec3 p);
    /// The local rotation as it was set (not normalised), so that tweens turn angle to angle.
    Vec3 localEulerAngles() const { return _localEuler; }
    void setLocalEulerAngles(Vec3 e);
    Vec3 localScale() const { return _localScale; }
    void setLocalScale(Vec3 s);

    Vec3 position() const { return localToWorld().translation(); }
    void setPosition(Vec3 p);
    /// World rotation, each angle in [0, 360).
    Vec3 eulerAngles() const;
    void setEulerAngles(Vec3 e);
    /// World scale as far as it can be expressed per axis.
    Vec3 lossyScale() const;

    const Mat4& localToWorld() const;
    /// The world matrix is exactly the identity (scene roots and holders, mostly).
    bool isIdentity() const;
    Mat4 worldToLocal() const { return localToWorld().inverse(); }
    Mat4 localMatrix() const { return Mat4::trs(_localPosition, _localEuler, _localScale); }
    Vec3 transformPoint(Vec3 p) const { return localToWorld().transformPoint(p); }
    Vec3 inverseTransformPoint(Vec3 p) const { return worldToLocal().transformPoint(p); }
    Vec3 transformVector(Vec3 v) const { return localToWorld().transformVector(v); }

    /// Moves by `delta` in world space.
    void translate(Vec3 delta) { setPosition(position() + delta); }
    /// Turns about its own axes by the given Euler degrees.
    void rotate(Vec3 eulerDelta) { setLocalEulerAngles(_localEuler + eulerDelta); }

    /// Grows whenever the world placement of this transform changes (own or an ancestor's).
    uint64_t version() const { return _version; }

    /// Re-derives local values so that the world placement stays the same under a new parent.
    void keepWorld(const Mat4& world);
    void markDirty();

  private:
    GameObject* _owner;
    Vec3 _localPosition{0, 0, 0};
    Vec3 _localEuler{0, 0, 0};
    Vec3 _localScale{1, 1, 1};
    mutable Mat4 _world;
    mutable bool _dirty = true;
    mutable signed char _identity = -1;  // of the world matrix: 1 yes, 0 no, -1 not yet looked
    uint64_t _version = 1;
};

}  // namespace engine
