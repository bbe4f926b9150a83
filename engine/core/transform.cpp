#include "engine/core/transform.h"

#include "engine/core/game_object.h"

namespace engine {
namespace {

/// Parents at the origin, unturned and unscaled, are the common case (scene roots, holders):
/// their children skip the matrix product and the inverse, with the same numbers.
bool isIdentityMatrix(const Mat4& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

}  // namespace

void Transform::markDirty() {
    // Every change moves the version, also while the matrix is already stale: so a reader may
    // note the version without rebuilding the matrix (a body writing its pose back) and still
    // see the next change.
    ++_version;
    // A dirty transform always has dirty descendants, so the walk can stop there.
    if (_dirty) return;
    _dirty = true;
    for (size_t i = 0; i < _owner->childCount(); ++i) _owner->child(i)->transform().markDirty();
}

void Transform::setLocalPosition(Vec3 p) {
    _localPosition = p;
    markDirty();
}

void Transform::setLocalEulerAngles(Vec3 e) {
    _localEuler = e;
    markDirty();
}

void Transform::setLocalScale(Vec3 s) {
    _localScale = s;
    markDirty();
}

const Mat4& Transform::localToWorld() const {
    if (_dirty) {
        Mat4 local = localMatrix();
        GameObject* p = _owner->parent();
        _world = p && !p->transform().isIdentity() ? p->transform().localToWorld() * local : local;
        _dirty = false;
        _identity = -1;
    }
    return _world;
}

bool Transform::isIdentity() const {
    const Mat4& w = localToWorld();
    if (_identity < 0) _identity = isIdentityMatrix(w) ? 1 : 0;
    return _identity == 1;
}

void Transform::setPosition(Vec3 p) {
    GameObject* parent = _owner->parent();
    if (parent && !parent->transform().isIdentity())
        p = parent->transform().worldToLocal().transformPoint(p);
    setLocalPosition(p);
}

Vec3 Transform::eulerAngles() const {
    Vec3 t, e, s;
    localToWorld().decompose(t, e, s);
    return e;
}

void Transform::setEulerAngles(Vec3 e) {
    GameObject* parent = _owner->parent();
    if (!parent) {
        setLocalEulerAngles(e);
        return;
    }
    Vec3 pt, pe, ps;
    parent->transform().localToWorld().decompose(pt, pe, ps);
    Mat4 local = Mat4::rotation(pe).inverse() * Mat4::rotation(e);
    setLocalEulerAngles(eulerFromRotation(local));
}

Vec3 Transform::lossyScale() const {
    Vec3 t, e, s;
    localToWorld().decompose(t, e, s);
    return s;
}

void Transform::keepWorld(const Mat4& world) {
    GameObject* parent = _owner->parent();
    Mat4 local = parent ? parent->transform().worldToLocal() * world : world;
    local.decompose(_localPosition, _localEuler, _localScale);
    _dirty = false;  // force the walk so that descendants are re-derived too
    markDirty();
}

}  // namespace engine
