/*
 * Starts tweens. Each starter checks its input, takes a record from the pool of the target's
 * world, fills in what to change and returns a handle; the values themselves change later, when
 * the pool updates. A refused call logs why and returns an empty Tween. The checks come before the
 * record is created, so a refusal leaves nothing in the pool. The kill and query functions at the
 * end look for an existing tween system and treat its absence as no tweens.
 */
#include "engine/tween/tween.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/tween/detail/pool.h"
#include "engine/tween/tween_system.h"

namespace engine::tween {
namespace {

using detail::Kind;
using detail::Record;
using detail::Value;

// One bit per component, bit c for component c, as stored in Record::mask.
constexpr uint8_t kX = 1, kY = 2, kZ = 4, kXYZ = 7;
// Keeps the segment count well inside int, because converting a float too large for int is
// undefined.
constexpr float kMaxSegments = 100000.0f;

// An object runs in its own world. Any other target has no world to ask here, so it gets the
// current one, and null when there is none.
TweenSystem* systemFor(Tracked& target) {
    if (auto* go = dynamic_cast<GameObject*>(&target)) return &TweenSystem::of(go->world());
    World* w = World::current();
    return w ? &TweenSystem::of(*w) : nullptr;
}

// Looks at the first `dims` components only; the rest of a Value is unused padding.
bool finite(const Value& v, int dims) {
    for (int c = 0; c < dims; ++c)
        if (!std::isfinite(v.v[c])) return false;
    return true;
}

// Checks what every tween needs and names the target when refusing.
TweenSystem* admit(Tracked& target, const char* what, float duration) {
    // Comes first so that a destroyed target never reaches systemFor, which asks an object for its
    // world. It is logged as a warning, the other refusals as errors.
    if (!target.alive()) {
        log::warning(fmt::format("tween::{} of a destroyed target {}; refused", what,
                                 detail::describe(&target)));
        return nullptr;
    }
    // The finite test also catches NaN, which `duration < 0` alone would let pass. A duration of 0
    // is accepted.
    if (!std::isfinite(duration) || duration < 0) {
        log::error(fmt::format(
            "tween::{} of {}: duration must be a finite number, not negative (got {}); refused",
            what, detail::describe(&target), duration));
        return nullptr;
    }
    TweenSystem* system = systemFor(target);
    if (!system)
        log::error(fmt::format("tween::{} of {}: no world to run in; refused", what,
                               detail::describe(&target)));
    return system;
}

// Shared by the move, scale and rotate starters. `mask` picks the axes to tween, while `end` is
// checked and stored with all three components.
Tween transformTween(GameObject& object, const char* what, Kind kind, Vec3 end, uint8_t mask,
                     float duration) {
    TweenSystem* system = admit(object, what, duration);
    if (!system) return {};
    const Value e = detail::toValue(end);
    if (!finite(e, 3)) {
        log::error(fmt::format("tween::{} of {}: end value is not a finite number; refused", what,
                               detail::describe(&object)));
        return {};
    }
    Record* r = nullptr;
    // `create` points `r` at the new record. The start value is not read here: the record is still
    // waiting, and its remaining settings are filled in before the pool's next update can begin
    // it.
    Tween t = system->pool().create(object, kind, duration, r);
    r->object = &object;
    r->dims = 3;
    r->mask = mask;
    r->end = e;
    return t;
}

// Vibrato counts segments per second: 10 over 0.5 s gives 5. Over 0.1 s it gives 1, which a
// minimum of 2 raises to 2. A negative vibrato counts as 0 and so also ends at the minimum. The
// clamp works on the float, before the conversion to int.
int segmentsFor(int vibrato, float duration, int minimum) {
    const float n = std::round(static_cast<float>(std::max(vibrato, 0)) * duration);
    return static_cast<int>(std::clamp(n, static_cast<float>(minimum), kMaxSegments));
}

// Unlike transformTween it stores no end value; the path comes from the oscillation settings.
Tween shakeTween(GameObject& object, const char* what, Kind kind, float duration, float strength,
                 int vibrato, float randomness, bool fadeOut) {
    TweenSystem* system = admit(object, what, duration);
    if (!system) return {};
    if (!std::isfinite(strength) || !std::isfinite(randomness)) {
        log::error(
            fmt::format("tween::{} of {}: strength and randomness must be finite numbers; refused",
                        what, detail::describe(&object)));
        return {};
    }
    Record* r = nullptr;
    Tween t = system->pool().create(object, kind, duration, r);
    r->object = &object;
    r->dims = 3;
    r->mask = kXYZ;
    // The sign of the strength is dropped, so -2 shakes exactly like 2. Randomness is an angle in
    // degrees, held to 0..180.
    r->osc.strength = std::fabs(strength);
    r->osc.randomness = std::clamp(randomness, 0.0f, 180.0f);
    r->osc.segments = segmentsFor(vibrato, duration, 2);
    r->osc.fadeOut = fadeOut;
    return t;
}

}  // namespace

// `type_identity_t` keeps the getter and setter out of type deduction, so T comes from `end` alone
// and plain lambdas can be passed; deducing T from a lambda would fail.
template <class T>
Tween to(Tracked& target, std::type_identity_t<std::function<T()>> get,
         std::type_identity_t<std::function<void(T)>> set, T end, float duration) {
    TweenSystem* system = admit(target, "to", duration);
    if (!system) return {};
    // Calling an empty std::function throws, so a missing accessor is refused here and not left to
    // fail during an update.
    if (!get || !set) {
        log::error(fmt::format("tween::to of {}: needs both a getter and a setter; refused",
                               detail::describe(&target)));
        return {};
    }
    const Value e = detail::toValue(end);
    // Counts components by size, which holds while T consists of nothing but floats: 1 for float,
    // 2 for Vec2, 4 for Color.
    constexpr int dims = sizeof(T) / sizeof(float);
    if (!finite(e, dims)) {
        log::error(fmt::format("tween::to of {}: end value is not a finite number; refused",
                               detail::describe(&target)));
        return {};
    }
    Record* r = nullptr;
    Tween t = system->pool().create(target, Kind::Generic, duration, r);
    r->access = detail::Access<T>{std::move(get), std::move(set)};
    r->dims = dims;
    // Sets the lowest `dims` bits, so all components are tweened: 3 gives 8 - 1 = 7 and 4 gives
    // 15.
    r->mask = static_cast<uint8_t>((1u << dims) - 1u);
    r->end = e;
    return t;
}

// The template's body is in this file, so callers elsewhere can link only to the types
// instantiated here. They are the same four that detail::Accessors can hold; a new type needs an
// entry in both, and its own toValue and fromValue.
template Tween to<float>(Tracked&, std::function<float()>, std::function<void(float)>, float,
                         float);
template Tween to<Vec2>(Tracked&, std::function<Vec2()>, std::function<void(Vec2)>, Vec2, float);
template Tween to<Vec3>(Tracked&, std::function<Vec3()>, std::function<void(Vec3)>, Vec3, float);
template Tween to<Color>(Tracked&, std::function<Color()>, std::function<void(Color)>, Color,
                         float);

Tween move(GameObject& o, Vec3 end, float d) {
    return transformTween(o, "move", Kind::Position, end, kXYZ, d);
}
// The zeros for y and z are fillers: the mask kX leaves those axes out. The other single-axis
// starters work the same way.
Tween moveX(GameObject& o, float x, float d) {
    return transformTween(o, "moveX", Kind::Position, {x, 0, 0}, kX, d);
}
Tween moveY(GameObject& o, float y, float d) {
    return transformTween(o, "moveY", Kind::Position, {0, y, 0}, kY, d);
}
Tween moveZ(GameObject& o, float z, float d) {
    return transformTween(o, "moveZ", Kind::Position, {0, 0, z}, kZ, d);
}

Tween localMove(GameObject& o, Vec3 end, float d) {
    return transformTween(o, "localMove", Kind::LocalPosition, end, kXYZ, d);
}
Tween localMoveX(GameObject& o, float x, float d) {
    return transformTween(o, "localMoveX", Kind::LocalPosition, {x, 0, 0}, kX, d);
}
Tween localMoveY(GameObject& o, float y, float d) {
    return transformTween(o, "localMoveY", Kind::LocalPosition, {0, y, 0}, kY, d);
}
Tween localMoveZ(GameObject& o, float z, float d) {
    return transformTween(o, "localMoveZ", Kind::LocalPosition, {0, 0, z}, kZ, d);
}

Tween scale(GameObject& o, Vec3 end, float d) {
    return transformTween(o, "scale", Kind::LocalScale, end, kXYZ, d);
}
Tween scale(GameObject& o, float s, float d) {
    return transformTween(o, "scale", Kind::LocalScale, {s, s, s}, kXYZ, d);
}
Tween scaleX(GameObject& o, float x, float d) {
    return transformTween(o, "scaleX", Kind::LocalScale, {x, 0, 0}, kX, d);
}
Tween scaleY(GameObject& o, float y, float d) {
    return transformTween(o, "scaleY", Kind::LocalScale, {0, y, 0}, kY, d);
}

Tween rotate(GameObject& o, Vec3 e, float d) {
    return transformTween(o, "rotate", Kind::Rotation, e, kXYZ, d);
}
Tween localRotate(GameObject& o, Vec3 e, float d) {
    return transformTween(o, "localRotate", Kind::LocalRotation, e, kXYZ, d);
}

Tween shakePosition(GameObject& o, float duration, float strength, int vibrato, float randomness,
                    bool fadeOut) {
    return shakeTween(o, "shakePosition", Kind::ShakePosition, duration, strength, vibrato,
                      randomness, fadeOut);
}

// The shake for a value that is not a transform. It sets the same oscillation fields as shakeTween
// but leaves `object` null, as the value is reached through the accessors; `target` supplies the
// world and the lifetime.
Tween shake(Tracked& target, std::function<Vec3()> get, std::function<void(Vec3)> set,
            float duration, float strength, int vibrato, float randomness, bool fadeOut) {
    TweenSystem* system = admit(target, "shake", duration);
    if (!system) return {};
    if (!get || !set) {
        log::error(fmt::format("tween::shake of {}: needs both a getter and a setter; refused",
                               detail::describe(&target)));
        return {};
    }
    if (!std::isfinite(strength) || !std::isfinite(randomness)) {
        log::error(fmt::format(
            "tween::shake of {}: strength and randomness must be finite numbers; refused",
            detail::describe(&target)));
        return {};
    }
    Record* r = nullptr;
    Tween t = system->pool().create(target, Kind::ShakeValue, duration, r);
    r->access = detail::Access<Vec3>{std::move(get), std::move(set)};
    r->dims = 3;
    r->mask = kXYZ;
    r->osc.strength = std::fabs(strength);
    r->osc.randomness = std::clamp(randomness, 0.0f, 180.0f);
    r->osc.segments = segmentsFor(vibrato, duration, 2);
    r->osc.fadeOut = fadeOut;
    return t;
}

Tween shakeScale(GameObject& o, float duration, float strength, int vibrato, float randomness,
                 bool fadeOut) {
    return shakeTween(o, "shakeScale", Kind::ShakeScale, duration, strength, vibrato, randomness,
                      fadeOut);
}

// Shares the oscillation record with the shakes, with other meanings: `randomness` holds the
// elasticity, 0..1, and `segments` counts half swings. Vibrato 10 over 0.5 s gives 5 of them, and
// there is at least one.
Tween punchScale(GameObject& o, Vec3 punch, float duration, int vibrato, float elasticity) {
    TweenSystem* system = admit(o, "punchScale", duration);
    if (!system) return {};
    if (!finite(detail::toValue(punch), 3) || !std::isfinite(elasticity)) {
        log::error(fmt::format(
            "tween::punchScale of {}: punch and elasticity must be finite numbers; refused",
            detail::describe(&o)));
        return {};
    }
    Record* r = nullptr;
    Tween t = system->pool().create(o, Kind::PunchScale, duration, r);
    r->object = &o;
    r->dims = 3;
    r->mask = kXYZ;
    r->osc.punch = punch;
    r->osc.randomness = std::clamp(elasticity, 0.0f, 1.0f);
    r->osc.segments = segmentsFor(vibrato, duration, 1);
    return t;
}

// Finds the world by the same rule as systemFor, so the tweens of a target that is not an object
// are looked for in the current world. Returns 0 when there is no world or no tween system.
int killAll(const Tracked& target, bool complete) {
    auto* go = dynamic_cast<const GameObject*>(&target);
    World* w = go ? &go->world() : World::current();
    TweenSystem* s = w ? w->findSystem<TweenSystem>() : nullptr;
    return s ? s->killAll(target, complete) : 0;
}

int completeAll(const Tracked& target) {
    return killAll(target, true);
}

bool isTweening(const Tracked& target) {
    auto* go = dynamic_cast<const GameObject*>(&target);
    World* w = go ? &go->world() : World::current();
    TweenSystem* s = w ? w->findSystem<TweenSystem>() : nullptr;
    return s && s->isTweening(target);
}

}  // namespace engine::tween
