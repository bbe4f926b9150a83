#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/detail/physics_detail.h"

namespace engine {

class PhysicsSystem;
class Rigidbody2D;

/// Surface values that several colliders can share. They are read when a collider is given the
/// material and whenever its shapes are built; change the values, then assign it again.
struct PhysicsMaterial2D {
    float friction = 0.4f;
    float bounciness = 0.0f;
};

/// Base of the 2D colliders.
///
/// Attachment: a collider belongs to the Rigidbody2D on its own object or on the nearest ancestor
/// that has one. While that body is disabled the collider has no contacts. A collider with no
/// Rigidbody2D above it gets a static body of its own that follows its transform (it turns
/// kinematic the first time the transform moves, so that it pushes what it meets).
///
/// Geometry is given in the collider object's local space and placed through the transforms:
/// the object's placement relative to its body — offsets, rotations, scale and mirroring by a
/// negative scale or a 180 degree turn about x or y anywhere above it — moves the shape, and
/// polygon winding is restored after a mirror. A circle takes the larger of the two scale
/// factors. Non-uniform scale under a rotation is honoured for polygons and boxes (they become
/// parallelograms) but not for a dynamic body's own turn.
/// When the collider's object moves relative to its body (a tweened child), the shapes follow at
/// the next step without ending their contacts.
///
/// Degenerate geometry (zero or negative sizes, fewer than three distinct polygon points,
/// non-finite values, a zero scale) is refused with an error naming the object; the collider
/// then has no shapes until its geometry becomes valid again.
///
/// Triggers (isTrigger) report enter / stay / exit instead of colliding. Box2D only lets a
/// trigger meet a dynamic body: a trigger on a static or kinematic body is never entered by
/// another static or kinematic one.
class Collider2D : public Component {
  public:
    Collider2D();
    Collider2D(const Collider2D& o);
    ~Collider2D() override;

    bool isTrigger() const { return _isTrigger; }
    void setIsTrigger(bool trigger);

    /// Shape centre in the object's local space.
    Vec2 offset() const { return _offset; }
    void setOffset(Vec2 offset);

    /// Friction and bounciness (restitution): the collider's own value when set, else its
    /// material's, else 0.4 and 0.
    float friction() const;
    void setFriction(float friction);
    float bounciness() const;
    void setBounciness(float bounciness);
    const std::shared_ptr<PhysicsMaterial2D>& sharedMaterial() const { return _material; }
    void setSharedMaterial(std::shared_ptr<PhysicsMaterial2D> material);

    /// The Rigidbody2D this collider belongs to, or null when it has a body of its own.
    Rigidbody2D* attachedRigidbody() const { return _rb; }
    /// Number of Box2D shapes currently built (0 while disabled, waiting or refused).
    int shapeCount() const { return static_cast<int>(_fixtures.size()); }
    /// Whether a world point is inside one of the shapes (placed as of the last step or sync).
    bool overlapPoint(Vec2 worldPoint) const;
    /// World-space bounds of the shapes as of the last step or sync (empty, at the object's
    /// position, without shapes).
    Bounds bounds() const;

  protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    /// Emits the shapes in the object's local space; false (with builder.fail) when degenerate.
    virtual bool describe(detail::ShapeBuilder& builder) const = 0;
    /// The shapes must be rebuilt (a geometry setter was called).
    void geometryChanged();

  private:
    friend class PhysicsSystem;

    void surfaceChanged();

    // What every step and every contact looks at, first and together (a crowd's step otherwise
    // reads a cache line more of each collider): the id, the layer and the body owner share the
    // object's first cache line with its life token and object, which is all that contacts and
    // their delivery read. Declared before the fixtures, the own body outlives them.
    uint32_t _id;                   // unique per collider, names contact pairs
    int16_t _layer = -1;            // layer the filter was made for
    bool _bodyOnOwnObject = false;  // _rb sits on this collider's own object (delivery skips it)
    Rigidbody2D* _rb = nullptr;     // the body owner, also while it waits for that body
    detail::BodyPtr _ownBody;       // when no Rigidbody2D is above
    uint64_t _geometryVersion = 0;  // the transform version the shapes were built for

    // Settings.
    bool _isTrigger = false;
    Vec2 _offset;
    std::optional<float> _friction;
    std::optional<float> _bounciness;
    std::shared_ptr<PhysicsMaterial2D> _material;

    // Live state.
    PhysicsSystem* _system = nullptr;
    detail::BodySync _ownSync;
    bool _ownPromoted = false;  // the own body turned kinematic after it first moved
    std::vector<detail::FixturePtr> _fixtures;
    detail::Affine2 _toBody;  // local space to body space at that moment
    uint64_t _chainKey = 0;   // the ancestors the body owner was looked up under
    bool _refused = false;    // the last build was refused (logged once)
    int _slot = -1;           // index in the system's collider list
};

/// A circle of `radius` around the offset.
class CircleCollider2D : public Cloneable<CircleCollider2D, Collider2D> {
  public:
    CircleCollider2D() = default;
    explicit CircleCollider2D(float radius) : _radius(radius) {}
    float radius() const { return _radius; }
    void setRadius(float radius);

  protected:
    bool describe(detail::ShapeBuilder& builder) const override;

  private:
    float _radius = 0.5f;
};

/// A box of `size` centred on the offset, turned by `angle` degrees in the object's plane.
class BoxCollider2D : public Cloneable<BoxCollider2D, Collider2D> {
  public:
    BoxCollider2D() = default;
    explicit BoxCollider2D(Vec2 size) : _size(size) {}
    Vec2 size() const { return _size; }
    void setSize(Vec2 size);
    float angle() const { return _angle; }
    void setAngle(float degrees);

  protected:
    bool describe(detail::ShapeBuilder& builder) const override;

  private:
    Vec2 _size{1, 1};
    float _angle = 0;
};

/// A simple polygon (either winding), moved by the offset. Concave polygons and those with more
/// than eight corners are split into convex pieces; a self-crossing outline is refused.
class PolygonCollider2D : public Cloneable<PolygonCollider2D, Collider2D> {
  public:
    PolygonCollider2D() = default;
    explicit PolygonCollider2D(std::vector<Vec2> points) : _points(std::move(points)) {}
    const std::vector<Vec2>& points() const { return _points; }
    void setPoints(std::vector<Vec2> points);

  protected:
    bool describe(detail::ShapeBuilder& builder) const override;

  private:
    std::vector<Vec2> _points;
};

/// An open polyline of two-sided segments, moved by the offset. Segments shorter than Box2D's
/// tolerance are skipped; fewer than one usable segment is refused.
class EdgeCollider2D : public Cloneable<EdgeCollider2D, Collider2D> {
  public:
    EdgeCollider2D() = default;
    explicit EdgeCollider2D(std::vector<Vec2> points) : _points(std::move(points)) {}
    const std::vector<Vec2>& points() const { return _points; }
    void setPoints(std::vector<Vec2> points);

  protected:
    bool describe(detail::ShapeBuilder& builder) const override;

  private:
    std::vector<Vec2> _points{{-0.5f, 0}, {0.5f, 0}};
};

}  // namespace engine
