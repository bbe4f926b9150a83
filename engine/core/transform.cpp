#include "engine/core/transform.h"

#include "engine/core/game_object.h"

namespace engine {

void Transform::markDirty() {
    // A dirty transform always has dirty descendants, so the walk can stop there.
    if (_dirty) return;
    _dirty = true;
    ++_version;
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
        _world = p ? p->transform().localToWorld() * local : local;
        _dirty = false;
    }
    return _world;
}

void Transform::setPosition(Vec3 p) {
    GameObject* parent = _owner->parent();
    setLocalPosition(parent ? parent->transform().worldToLocal().transformPoint(p) : p);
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
