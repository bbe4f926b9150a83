/*
 * Turns collider settings into shape descriptions in body space and passes changes on to the
 * physics system. A concrete collider's describe checks its own numbers, then hands local geometry
 * to a ShapeBuilder, which maps it through the transform given to reset and either appends
 * descriptions or stores a reason for refusal. Setters notify PhysicsSystem only while the
 * collider holds a slot in its list. The queries overlapPoint and bounds read the live Box2D
 * fixtures instead of the settings, so a new setting shows there only once the fixtures carry it.
 */
#include "engine/physics/collider_2d.h"

#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/physics/detail/box2d_bridge.h"
#include "engine/physics/detail/polygon_decomposition.h"
#include "engine/physics/physics_system.h"

namespace engine {

using detail::finite;
using detail::toB2;

namespace {

// Ids start at 1 because the increment comes first. PairTable marks an empty slot with key 0, and
// pairKey puts the lower id in the upper half, so ids 1 and 2 give 0x0000000100000002 and no real
// pair looks empty.
uint32_t nextColliderId() {
    static uint32_t next = 0;
    return ++next;
}

std::string describeVec(Vec2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%g, %g)", static_cast<double>(v.x), static_cast<double>(v.y));
    return buf;
}

std::string describeFloat(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ShapeBuilder

namespace detail {

// Must run before any shape call: the builder keeps a pointer to `out`, which has to outlive the
// building, and shapeCount counts what that vector holds.
void ShapeBuilder::reset(const Affine2& toBody, std::vector<ShapeDesc>& out) {
    _m = toBody;
    _out = &out;
    _out->clear();
    _error.clear();
}

// Returns false so that callers can refuse and return in one statement. Shapes already appended
// stay in the output, so the return value marks a refusal, not an empty list.
bool ShapeBuilder::fail(std::string reason) {
    _error = std::move(reason);
    return false;
}

bool ShapeBuilder::circle(Vec2 centre, float radius) {
    const Vec2 p = _m.apply(centre);
    // The lengths of the matrix columns are the scales along local x and y, positive even under a
    // mirror. Scales 2 and 3 with radius 0.5 give r = 1.5.
    const float sx = std::hypot(_m.a, _m.c), sy = std::hypot(_m.b, _m.d);
    const float r = radius * std::max(sx, sy);
    if (!finite(p) || !std::isfinite(r)) return fail("its placement is not finite");
    if (r <= 1e-6f) return fail("its scale collapses the circle");
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Circle;
    d.count = 1;
    d.points[0] = p;
    d.radius = r;
    _out->push_back(d);
    return true;
}

bool ShapeBuilder::polygon(const std::vector<Vec2>& points) {
    _mapped.clear();
    for (Vec2 p : points) {
        const Vec2 q = _m.apply(p);
        if (!finite(q)) return fail("its placement is not finite");
        _mapped.push_back(q);
    }
    // The determinant is the factor by which the map scales areas; near zero, finite corners still
    // fall onto a line or a point.
    if (std::fabs(_m.determinant()) <= 1e-12f) return fail("its scale collapses the shape");
    std::string why;
    // Winding is restored here: pieces come back counter-clockwise whatever a mirror did.
    if (!geometry::decomposeConvex(_mapped, b2_maxPolygonVertices, kWeld, _pieces, why))
        return fail(why);
    for (auto& piece : _pieces) {
        ShapeDesc d;
        d.kind = ShapeDesc::Kind::Polygon;
        d.count = static_cast<int>(piece.size());
        for (int i = 0; i < d.count; ++i) d.points[i] = piece[static_cast<size_t>(i)];
        _out->push_back(d);
    }
    return true;
}

// Expects the corners counter-clockwise in local space, the order BoxCollider2D emits.
bool ShapeBuilder::quad(const Vec2 (&corners)[4]) {
    Vec2 q[4];
    for (int i = 0; i < 4; ++i) {
        q[i] = _m.apply(corners[i]);
        if (!finite(q[i])) return fail("its placement is not finite");
    }
    // Sides too short to keep apart go the general way, which welds or refuses them.
    for (int i = 0; i < 4; ++i)
        if ((q[(i + 1) % 4] - q[i]).length() <= 4 * kWeld) {
            // Passes the unmapped corners, because polygon applies the transform itself; handing
            // over `q` would apply it twice.
            _quad.assign(corners, corners + 4);
            return polygon(_quad);
        }
    // Long sides don't prove an area: a box flattened along its diagonal passes the side check
    // above and is caught here.
    if (std::fabs(_m.determinant()) <= 1e-12f) return fail("its scale collapses the shape");
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Polygon;
    d.count = 4;
    // Counter-clockwise whatever a mirror did.
    const bool flipped = _m.determinant() < 0;
    // A mirror reverses the winding, so reading the corners as 3, 2, 1, 0 turns it back.
    for (int i = 0; i < 4; ++i) d.points[i] = q[flipped ? 3 - i : i];
    _out->push_back(d);
    return true;
}

// True means "not refused", not "a shape was added". The length is measured after mapping, so the
// object's scale decides whether a segment is kept.
bool ShapeBuilder::edge(Vec2 a, Vec2 b) {
    const Vec2 p = _m.apply(a), q = _m.apply(b);
    if (!finite(p) || !finite(q)) return fail("its placement is not finite");
    if ((q - p).length() < kMinEdge) return true;  // too short for Box2D; the rest may do
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Edge;
    d.count = 2;
    d.points[0] = p;
    d.points[1] = q;
    _out->push_back(d);
    return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Collider2D

Collider2D::Collider2D() : _id(nextColliderId()) {}

// Copies the settings and shares the material, but takes a fresh id and leaves the live state at
// its defaults: no system, slot -1, no fixtures. The copy gets its own through onEnable.
Collider2D::Collider2D(const Collider2D& o)
    : Component(o),
      _id(nextColliderId()),
      _isTrigger(o._isTrigger),
      _offset(o._offset),
      _friction(o._friction),
      _bounciness(o._bounciness),
      _material(o._material) {}

Collider2D::~Collider2D() = default;

void Collider2D::setIsTrigger(bool trigger) {
    if (trigger == _isTrigger) return;
    _isTrigger = trigger;
    // The slot is -1 outside the system's list; the flag is then just stored.
    if (_system && _slot >= 0) _system->triggerChanged(*this);
}

void Collider2D::setOffset(Vec2 offset) {
    _offset = offset;
    geometryChanged();
}

// An own value of 0 still counts as set: after setFriction(0), a material with 0.8 has no effect.
float Collider2D::friction() const {
    return _friction.value_or(_material ? _material->friction : 0.4f);
}

// Non-finite input keeps the previous value, and negative input becomes 0.
void Collider2D::setFriction(float friction) {
    if (!std::isfinite(friction)) return;
    _friction = std::max(0.0f, friction);
    surfaceChanged();
}

float Collider2D::bounciness() const {
    return _bounciness.value_or(_material ? _material->bounciness : 0.0f);
}

// There is no upper limit, so 1.5 is kept as it is.
void Collider2D::setBounciness(float bounciness) {
    if (!std::isfinite(bounciness)) return;
    _bounciness = std::max(0.0f, bounciness);
    surfaceChanged();
}

// Own friction or bounciness set on the collider continues to hide the new material's value.
void Collider2D::setSharedMaterial(std::shared_ptr<PhysicsMaterial2D> material) {
    _material = std::move(material);
    surfaceChanged();
}

void Collider2D::surfaceChanged() {
    if (_system && _slot >= 0) _system->refreshSurface(*this);
}

// The geometry setters call this without comparing old and new values, so setting the same size
// again also notifies the system.
void Collider2D::geometryChanged() {
    if (_system && _slot >= 0) _system->geometryChanged(*this);
}

bool Collider2D::overlapPoint(Vec2 worldPoint) const {
    if (!finite(worldPoint)) return false;
    // Box2D's edge shapes have no inside, so they fail this test for every point.
    for (auto& f : _fixtures)
        if (f->TestPoint(toB2(worldPoint))) return true;
    return false;
}

Bounds Collider2D::bounds() const {
    Bounds b;
    bool any = false;
    for (auto& f : _fixtures) {
        const b2Shape* shape = f->GetShape();
        for (int32 i = 0; i < shape->GetChildCount(); ++i) {
            b2AABB box;
            shape->ComputeAABB(&box, f->GetBody()->GetTransform(), i);
            Bounds piece;
            piece.setMinMax({box.lowerBound.x, box.lowerBound.y, 0},
                            {box.upperBound.x, box.upperBound.y, 0});
            // The first box replaces `b` instead of growing it, which keeps the default Bounds'
            // own position out of the result.
            if (any)
                b.encapsulate(piece);
            else
                b = piece;
            any = true;
        }
    }
    if (!any) b.center = transform().position();
    return b;
}

void Collider2D::onEnable() {
    _system = &world().system<PhysicsSystem>();
    _system->addCollider(*this);
}

// Leaves _system set, so onDestroy can still reach the system after a disable.
void Collider2D::onDisable() {
    if (_system) _system->removeCollider(*this);
}

// A collider that was never enabled has no system and nothing to hand over.
void Collider2D::onDestroy() {
    if (_system) _system->colliderDestroyed(*this);
}

// ---------------------------------------------------------------------------------------------
// Shapes

void CircleCollider2D::setRadius(float radius) {
    _radius = radius;
    geometryChanged();
}

bool CircleCollider2D::describe(detail::ShapeBuilder& b) const {
    if (!std::isfinite(_radius) || _radius <= 0)
        return b.fail("radius " + describeFloat(_radius) + " is not positive");
    if (!finite(offset())) return b.fail("offset " + describeVec(offset()) + " is not finite");
    return b.circle(offset(), _radius);
}

void BoxCollider2D::setSize(Vec2 size) {
    _size = size;
    geometryChanged();
}

void BoxCollider2D::setAngle(float degrees) {
    _angle = degrees;
    geometryChanged();
}

// Turns the box around its offset, not around the object's origin. With size (2, 1), angle 90 and
// no offset, corner (-1, -0.5) lands at about (0.5, -1).
bool BoxCollider2D::describe(detail::ShapeBuilder& b) const {
    if (!finite(_size) || _size.x <= 0 || _size.y <= 0)
        return b.fail("size " + describeVec(_size) + " is not positive");
    if (!finite(offset()) || !std::isfinite(_angle)) return b.fail("offset or angle is not finite");
    const float c = std::cos(_angle * kDeg2Rad), s = std::sin(_angle * kDeg2Rad);
    const float hx = _size.x * 0.5f, hy = _size.y * 0.5f;
    const Vec2 o = offset();
    const Vec2 k[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    Vec2 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {o.x + c * k[i].x - s * k[i].y, o.y + s * k[i].x + c * k[i].y};
    return b.quad(corners);
}

void PolygonCollider2D::setPoints(std::vector<Vec2> points) {
    _points = std::move(points);
    geometryChanged();
}

bool PolygonCollider2D::describe(detail::ShapeBuilder& b) const {
    if (_points.size() < 3)
        return b.fail("a polygon needs at least three points, it has " +
                      std::to_string(_points.size()));
    if (!finite(offset())) return b.fail("offset " + describeVec(offset()) + " is not finite");
    std::vector<Vec2> pts;
    pts.reserve(_points.size());
    for (Vec2 p : _points) {
        if (!finite(p)) return b.fail("point " + describeVec(p) + " is not finite");
        // The offset is added before the builder maps the point, so the object's scale and
        // rotation act on it too.
        pts.push_back(p + offset());
    }
    return b.polygon(pts);
}

void EdgeCollider2D::setPoints(std::vector<Vec2> points) {
    _points = std::move(points);
    geometryChanged();
}

bool EdgeCollider2D::describe(detail::ShapeBuilder& b) const {
    if (_points.size() < 2)
        return b.fail("an edge needs at least two points, it has " +
                      std::to_string(_points.size()));
    if (!finite(offset())) return b.fail("offset " + describeVec(offset()) + " is not finite");
    for (Vec2 p : _points)
        if (!finite(p)) return b.fail("point " + describeVec(p) + " is not finite");
    // n points give n - 1 segments; the last point is not joined to the first.
    for (size_t i = 0; i + 1 < _points.size(); ++i)
        if (!b.edge(_points[i] + offset(), _points[i + 1] + offset())) return false;
    // Segments that are too short are skipped without an error, so only the count reveals that
    // none was left.
    if (b.shapeCount() == 0) return b.fail("no segment is long enough");
    return true;
}

}  // namespace engine
