#pragma once

// Private to engine/physics sources: the only header that includes Box2D.

#include <box2d/box2d.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "engine/physics/detail/physics_detail.h"

namespace engine {
class Collider2D;
}

namespace engine::detail {

inline b2Vec2 toB2(Vec2 v) {
    return {v.x, v.y};
}
inline Vec2 fromB2(const b2Vec2& v) {
    return {v.x, v.y};
}
inline bool finite(float v) {
    return std::isfinite(v);
}
inline bool finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

/// Points closer than this are one point to Box2D's polygon builder.
constexpr float kWeld = 0.5f * b2_linearSlop;
/// Shorter segments are refused by Box2D's edge code.
constexpr float kMinEdge = b2_linearSlop;

/// One Box2D shape in body space.
struct ShapeDesc {
    enum class Kind : uint8_t { Circle, Polygon, Edge };
    Kind kind = Kind::Circle;
    int count = 0;  // polygon corners (counter-clockwise), 2 for an edge, 1 for a circle's centre
    Vec2 points[b2_maxPolygonVertices];
    float radius = 0;
};

/// Receives a collider's shapes in its object's local space, maps them into body space and checks
/// them before anything reaches Box2D.
class ShapeBuilder {
  public:
    void reset(const Affine2& toBody, std::vector<ShapeDesc>& out);

    bool circle(Vec2 centre, float radius);
    /// Any simple polygon; split into convex pieces when needed.
    bool polygon(const std::vector<Vec2>& points);
    bool edge(Vec2 a, Vec2 b);
    /// A convex quadrilateral (a box), without the general polygon's splitting: re-enabling or
    /// moving a box builds nothing on the heap.
    bool quad(const Vec2 (&corners)[4]);
    /// Refuses the whole collider with a reason.
    bool fail(std::string reason);

    const std::string& error() const { return _error; }
    size_t shapeCount() const { return _out->size(); }

  private:
    Affine2 _m;
    std::vector<ShapeDesc>* _out = nullptr;
    std::string _error;
    std::vector<Vec2> _mapped;
    std::vector<Vec2> _quad;  // a box that goes the general way
    std::vector<std::vector<Vec2>> _pieces;
};

/// Collider pairs that touch now, counted over their Box2D contacts (a collider made of several
/// shapes can touch another with more than one). Open addressing, so that steady steps reuse
/// the same storage. The slots hold only what a contact's begin and end look at (16 bytes, so a
/// crowd's table stays in cache); who the pair is lives alongside, at the same index.
struct PairEntry {
    uint64_t key = 0;  // 0: empty slot
    int32_t count = 0;
    bool trigger = false;
    bool limbo = false;  // lost every contact during a rebuild; re-checked after the next step
};

struct PairInfo {
    Collider2D* a = nullptr;  // the collider with the lower id
    Collider2D* b = nullptr;
    uint64_t beganStep = 0;
};

class PairTable {
  public:
    PairTable() {  // 256 touching pairs before it grows
        _slots.resize(512);
        _info.resize(512);
    }
    PairEntry* find(uint64_t key);
    /// Asks early for the slot where `key` is looked up first.
    void prefetch(uint64_t key) const { __builtin_prefetch(&_slots[slotOf(key)]); }
    /// Inserts a fresh entry for a key that is not present.
    PairEntry& insert(uint64_t key, bool trigger);
    PairInfo& info(const PairEntry& e) { return _info[static_cast<size_t>(&e - _slots.data())]; }
    void setTrigger(PairEntry& e, bool trigger);
    void erase(uint64_t key);
    size_t size() const { return _count; }
    /// Entries that are trigger pairs (lets steps without any skip the stay scan).
    size_t triggers() const { return _triggers; }
    template <class F>
    void forEach(F&& f) {
        for (size_t i = 0; i < _slots.size(); ++i)
            if (_slots[i].key != 0) f(_slots[i], _info[i]);
    }

  private:
    size_t slotOf(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (_slots.size() - 1);
    }
    void grow();

    std::vector<PairEntry> _slots;
    std::vector<PairInfo> _info;
    size_t _count = 0;
    size_t _triggers = 0;
};

inline uint64_t pairKey(uint32_t idA, uint32_t idB) {
    const uint32_t lo = idA < idB ? idA : idB, hi = idA < idB ? idB : idA;
    return (static_cast<uint64_t>(lo) << 32) | hi;
}

/// A contact or trigger change waiting for delivery after the step.
struct PendingEvent {
    enum class Kind : uint8_t { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit };
    Kind kind = Kind::CollisionEnter;
    bool done = false;
    // a: the lower id. Plain pointers, not handles: an event never outlives its colliders' memory,
    // because a collider's destruction hands its events over (PhysicsSystem::colliderDestroyed)
    // or, inside the delivery pass, keeps its memory to the pass's end; null when the collider
    // was no longer alive when the event was made.
    Collider2D* a = nullptr;
    Collider2D* b = nullptr;
    Vec2 velocityA, velocityB;
    int pointCount = 0;
    Vec2 points[2];
    float separations[2] = {0, 0};
    Vec2 normal;  // from a towards b
};

}  // namespace engine::detail
