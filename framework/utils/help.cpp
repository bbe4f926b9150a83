/*
 * Shared scene helpers that draw random values from the current world, measure what an object
 * shows, copy objects under a parent and move them along one axis. The bounds search prefers an
 * object's own renderer and goes down into its children only when that gives no width.
 */
#include "framework/utils/help.h"

#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace Brindle::Utils {

float Help::rand(float from, float to) {
    return engine::World::current()->random().range(from, to);
}

bool Help::rand(float truePrecent) {
    // The draw is whole, so fractions of a percent have no effect: 33.5 succeeds for 1 to 33, just
    // as 33 does. 0 never succeeds and 100 always does.
    const int draw = engine::World::current()->random().rangeIntInclusive(1, 100);
    return static_cast<float>(draw) <= truePrecent;
}

namespace {
bool rendererBounds(engine::GameObject& o, engine::Bounds& out) {
    if (auto* r = o.getComponent<engine::Renderer>()) {
        out = r->bounds();
        return true;
    }
    return false;
}
}  // namespace

engine::Bounds Help::getBounds(engine::GameObject& object, bool recursive) {
    engine::Bounds own;  // empty at the world origin
    rendererBounds(object, own);
    // Width along x alone decides whether the object's own bounds are enough; with zero width the
    // children are measured instead.
    if (!recursive || own.size.x != 0) return own;
    engine::Bounds b;
    // Starting at the object's position means a childless object without a renderer yields empty
    // bounds there, not at the world origin.
    b.center = object.transform().position();
    for (size_t i = 0; i < object.childCount(); ++i) {
        engine::GameObject& child = *object.child(i);
        engine::Bounds cb;
        // A child with a renderer contributes that renderer's bounds only; its own children are
        // searched just when it has none.
        if (!rendererBounds(child, cb)) cb = getBounds(child, true);
        b.encapsulate(cb);
    }
    return b;
}

engine::GameObject& Help::instantiate(const engine::Prefab& prefab, engine::GameObject& parent,
                                      bool activate, bool keepPos) {
    return engine::instantiate(parent.world(), prefab, &parent, activate, keepPos);
}

engine::GameObject& Help::instantiate(engine::GameObject& templateObject,
                                      engine::GameObject& parent, bool activate, bool keepPos) {
    return templateObject.clone(&parent, keepPos, activate);
}

void TransformExtensions::setX(engine::GameObject& o, float x) {
    engine::Vec3 p = o.transform().position();
    p.x = x;
    o.transform().setPosition(p);
}
void TransformExtensions::setY(engine::GameObject& o, float y) {
    engine::Vec3 p = o.transform().position();
    p.y = y;
    o.transform().setPosition(p);
}
void TransformExtensions::setZ(engine::GameObject& o, float z) {
    engine::Vec3 p = o.transform().position();
    p.z = z;
    o.transform().setPosition(p);
}

}  // namespace Brindle::Utils
