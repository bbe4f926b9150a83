#pragma once

// Internal to engine/tween: the pooled tween records and the pool that runs them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "engine/tween/tween.h"

namespace engine {
class GameObject;
}

namespace engine::tween::detail {

/// Up to four floats: every tweened value type fits (float, Vec2, Vec3, Color).
struct Value {
    float v[4] = {0, 0, 0, 0};
};

enum class Kind : uint8_t {
    Generic,
    Position,
    LocalPosition,
    LocalScale,
    Rotation,
    LocalRotation,
    ShakePosition,
    ShakeScale,
    PunchScale,
    ShakeValue,  // a shake through a getter and a setter
};

template <class T>
struct Access {
    std::function<T()> get;
    std::function<void(T)> set;
};
using Accessors =
    std::variant<std::monostate, Access<float>, Access<Vec2>, Access<Vec3>, Access<Color>>;

enum class State : uint8_t {
    Free,     // in the free list
    Waiting,  // created, not begun (delay running or first update pending)
    Running,
    Dead,  // ended; released when the pool next compacts
};

/// Shake and punch state. Shake waypoints are drawn lazily from a per-tween random stream, so
/// a shake of any length needs no storage of its own; going backwards (an ease that swings
/// back) replays the stream from its seed.
struct Oscillation {
    float strength = 0;
    float randomness = 0;  // degrees (shake) or elasticity (punch)
    int segments = 2;      // shake: segments of the path; punch: half swings
    bool fadeOut = true;
    Vec3 punch;
    uint64_t seed = 0;
    uint64_t rng = 0;
    int segment = 0;  // current segment, 1-based; 0 before the first
    float angle = 0;
    Vec2 from, to;
};

struct Record {
    uint32_t generation = 1;
    State state = State::Free;
    Kind kind = Kind::Generic;
    uint8_t dims = 1;  // components in use
    uint8_t mask = 1;  // components tweened (per-axis transform tweens)
    bool relative = false;
    bool speedBased = false;
    bool unscaled = false;
    Ease ease = Ease::OutQuad;
    const Tracked* target = nullptr;
    std::weak_ptr<char> life;
    GameObject* object = nullptr;  // transform tweens: the target as an object
    double delay = 0;
    double duration = 0;  // a speed until a speed-based tween begins
    double elapsed = 0;
    Value start, end, change, applied;
    Oscillation osc;
    Accessors access;
    std::function<void()> onComplete;

    bool live() const { return state == State::Waiting || state == State::Running; }
};

struct Pool {
    static constexpr uint32_t kBlock = 256;

    Pool(TweenSystem& system, uint32_t serial) : system(system), serial(serial) {}

    Record& at(uint32_t index) { return blocks[index / kBlock][index % kBlock]; }
    const Record& at(uint32_t index) const { return blocks[index / kBlock][index % kBlock]; }
    /// The live record a handle names, or null.
    Record* lookup(uint32_t index, uint32_t generation);
    uint32_t capacity() const { return static_cast<uint32_t>(blocks.size()) * kBlock; }
    void reserve(size_t records);

    /// A new waiting record for `target` with the default settings; appended to the update
    /// order, so that a tween made during the update begins next frame.
    Tween create(Tracked& target, Kind kind, float duration, Record*& out);

    void update(double scaledDt, double unscaledDt);
    void kill(Record& r, bool complete);
    int killAll(const Tracked* target, bool complete);
    bool isTweening(const Tracked* target) const;
    size_t activeCount() const;

    bool begin(Record& r);
    void step(Record& r, double dt);
    void apply(Record& r, float t);
    void applyFinal(Record& r);
    void finish(Record& r);
    void die(Record& r);
    void compact();

    TweenSystem& system;
    uint32_t serial;
    std::vector<std::unique_ptr<Record[]>> blocks;
    std::vector<uint32_t> freeList;
    std::vector<uint32_t> active;  // creation order
    bool dirty = false;            // active holds dead records
    bool updating = false;
    uint64_t shakesBegun = 0;  // numbers each shake's random stream
};

inline Value toValue(float f) {
    Value v;
    v.v[0] = f;
    return v;
}
inline Value toValue(Vec2 p) {
    Value v;
    v.v[0] = p.x;
    v.v[1] = p.y;
    return v;
}
inline Value toValue(Vec3 p) {
    Value v;
    v.v[0] = p.x;
    v.v[1] = p.y;
    v.v[2] = p.z;
    return v;
}
inline Value toValue(Color c) {
    Value v;
    v.v[0] = c.r;
    v.v[1] = c.g;
    v.v[2] = c.b;
    v.v[3] = c.a;
    return v;
}
inline Vec3 toVec3(const Value& v) {
    return {v.v[0], v.v[1], v.v[2]};
}

template <class T>
T fromValue(const Value& v);
template <>
inline float fromValue<float>(const Value& v) {
    return v.v[0];
}
template <>
inline Vec2 fromValue<Vec2>(const Value& v) {
    return {v.v[0], v.v[1]};
}
template <>
inline Vec3 fromValue<Vec3>(const Value& v) {
    return {v.v[0], v.v[1], v.v[2]};
}
template <>
inline Color fromValue<Color>(const Value& v) {
    return {v.v[0], v.v[1], v.v[2], v.v[3]};
}

/// "'Ball'" for an object, "'Ball' (SpriteRenderer)" for a component: names a target in logs.
std::string describe(const Tracked* target);

}  // namespace engine::tween::detail
