/*
 * Advances pooled tween records for one world and resolves the handles that name them. Each frame
 * `stage` passes game and real time to the pool, which steps its live records: a waiting one
 * counts down its delay and reads its start value, a running one writes an eased value, and the
 * last step writes the end value and runs the callback. A record that dies is only marked and its
 * generation raised, so handles go stale at once, while its slot is reused only after compaction.
 * Handle calls first look their system up in a registry of living ones, then match the generation.
 */
#include "engine/tween/tween_system.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/type_name.h"
#include "engine/tween/detail/pool.h"

namespace engine::tween {
namespace detail {
namespace {

// Same tolerance as the world's timers, so that a 0.25 s tween ends on the frame a 0.25 s wait
// does.
constexpr double kTimeEps = 1e-6;

// These kinds swing around the start value and come back to it, so they have no end value to head
// for: speed-based and relative settings do not apply to them.
bool isOscillation(Kind k) {
    return k == Kind::ShakePosition || k == Kind::ShakeScale || k == Kind::PunchScale ||
           k == Kind::ShakeValue;
}

Value read(Record& r) {
    if (r.kind == Kind::Generic || r.kind == Kind::ShakeValue) {
        return std::visit(
            [](auto& a) -> Value {
                // The empty alternative has no getter to call, yet the visitor must compile for it
                // too.
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::monostate>)
                    return Value{};
                else
                    return toValue(a.get());
            },
            r.access);
    }
    // `die` clears the object pointer, so callers must have a live record before they get here.
    const Transform& t = r.object->transform();
    switch (r.kind) {
        case Kind::Position:
            return toValue(t.position());
        case Kind::LocalPosition:
        case Kind::ShakePosition:
            return toValue(t.localPosition());
        case Kind::LocalScale:
        case Kind::ShakeScale:
        case Kind::PunchScale:
            return toValue(t.localScale());
        case Kind::Rotation:
            return toValue(t.eulerAngles());
        case Kind::LocalRotation:
            return toValue(t.localEulerAngles());
        case Kind::Generic:
        case Kind::ShakeValue:
            break;
    }
    return {};
}

// For the accessor kinds this runs a caller's setter, which may end this very tween; `finish`
// therefore checks `live` again after writing.
void write(Record& r, const Value& v) {
    if (r.kind == Kind::Generic || r.kind == Kind::ShakeValue) {
        std::visit(
            [&v](auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (!std::is_same_v<A, std::monostate>)
                    a.set(fromValue<std::decay_t<decltype(a.get())>>(v));
            },
            r.access);
        return;
    }
    Transform& t = r.object->transform();
    switch (r.kind) {
        case Kind::Position:
            t.setPosition(toVec3(v));
            break;
        case Kind::LocalPosition:
        case Kind::ShakePosition:
            t.setLocalPosition(toVec3(v));
            break;
        case Kind::LocalScale:
        case Kind::ShakeScale:
        case Kind::PunchScale:
            t.setLocalScale(toVec3(v));
            break;
        case Kind::Rotation:
            t.setEulerAngles(toVec3(v));
            break;
        case Kind::LocalRotation:
            t.setLocalEulerAngles(toVec3(v));
            break;
        case Kind::Generic:
        case Kind::ShakeValue:
            break;
    }
}

uint64_t splitmix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Keeps the top 24 bits and divides by 2^24. A float holds each such integer exactly, so the
// result lies in 0..1 and never rounds up to 1.
float unit(uint64_t& s) {
    return static_cast<float>(splitmix(s) >> 40) * (1.0f / 16777216.0f);
}

// Rewinding the generator to its seed makes the same waypoints come out again, which `shakeOffset`
// needs when it has to go back.
void shakeReset(Oscillation& o) {
    o.rng = o.seed;
    o.segment = 0;
    o.angle = 0;
    o.from = o.to = Vec2{};
}

// Moves to the next segment: from the last waypoint to a new one, or back home for the last.
void shakeAdvance(Oscillation& o) {
    o.from = o.to;
    ++o.segment;
    // With 5 segments, 1 to 4 lead to random waypoints and the 5th leads back to zero offset.
    if (o.segment >= o.segments) {
        o.to = Vec2{};
        return;
    }
    // The first direction is free; each later one is the opposite of the previous, give or take
    // `randomness`. With 90 the turn lies between 90 and 270 degrees.
    if (o.segment == 1)
        o.angle = unit(o.rng) * 360.0f;
    else
        o.angle += 180.0f + (unit(o.rng) * 2.0f - 1.0f) * o.randomness;
    // With 5 segments and fading, waypoints 1 to 4 get 4/4, 3/4, 2/4 and 1/4 of the strength. The
    // divisor cannot be 0: a single segment has already returned above.
    const float magnitude = o.fadeOut ? o.strength * static_cast<float>(o.segments - o.segment) /
                                            static_cast<float>(o.segments - 1)
                                      : o.strength;
    const float rad = o.angle * kDeg2Rad;
    o.to = Vec2{std::cos(rad), std::sin(rad)} * magnitude;
}

// Finds the segment for the progress and interpolates between its two waypoints. With 5 segments,
// 0.5 gives p = 2.5, so k = 3 and local = 0.5. At 1 the clamp keeps k at 5 and local becomes 1,
// which is home.
Vec2 shakeOffset(Oscillation& o, float p01) {
    const float p = p01 * static_cast<float>(o.segments);
    const int k = std::clamp(static_cast<int>(std::floor(p)) + 1, 1, o.segments);
    // An ease may run backwards, but waypoints are only generated forwards, so an earlier segment
    // is reached by replaying from the seed.
    if (k < o.segment) shakeReset(o);
    while (o.segment < k) shakeAdvance(o);
    const float local = std::clamp(p - static_cast<float>(k - 1), 0.0f, 1.0f);
    return o.from + (o.to - o.from) * local;
}

float punchFactor(const Oscillation& o, float p) {
    const float phase = p * static_cast<float>(o.segments);
    float f = std::sin(phase * kPi) * (1.0f - p);
    if (static_cast<int>(std::floor(phase)) % 2 == 1)
        f *= o.randomness;  // swings back past the start
    return f;
}

// Three dimensions give (1 << 3) - 1 = 7. A record whose mask differs from this drives only some
// of its components.
uint8_t fullMask(uint8_t dims) {
    return static_cast<uint8_t>((1u << dims) - 1u);
}

}  // namespace

std::string describe(const Tracked* target) {
    if (!target) return "(no target)";
    if (auto* go = dynamic_cast<const GameObject*>(target)) return fmt::format("'{}'", go->name());
    if (auto* c = dynamic_cast<const Component*>(target)) {
        const std::string type = shortTypeName(typeid(*c));
        // Only an attached component has an object to name; an active one surely is.
        if (c->alive() && c->isActiveAndEnabled())
            return fmt::format("'{}' ({})", c->gameObject().name(), type);
        return fmt::format("({})", type);
    }
    return fmt::format("({})", shortTypeName(typeid(*target)));
}

// Slots are reused, so the index alone does not identify a tween; the generation must match as
// well.
Record* Pool::lookup(uint32_t index, uint32_t generation) {
    if (index >= capacity()) return nullptr;
    Record& r = at(index);
    return r.generation == generation && r.live() ? &r : nullptr;
}

// Grows by whole blocks and leaves existing ones in place, so a `Record&` held during a step stays
// valid when a callback creates tweens.
void Pool::reserve(size_t records) {
    while (capacity() < records) {
        const uint32_t base = capacity();
        blocks.push_back(std::make_unique<Record[]>(kBlock));
        // Lowest index out first: the free list is a stack.
        for (uint32_t i = kBlock; i-- > 0;) freeList.push_back(base + i);
    }
    // Releases and appends never outgrow the pool, so steady frames never reallocate these.
    freeList.reserve(capacity());
    active.reserve(capacity());
}

Tween Pool::create(Tracked& target, Kind kind, float duration, Record*& out) {
    if (freeList.empty()) reserve(static_cast<size_t>(capacity()) + kBlock);
    const uint32_t index = freeList.back();
    freeList.pop_back();
    Record& r = at(index);
    const uint32_t generation = r.generation;
    // Clears whatever the slot's previous tween left behind, but carries the generation over;
    // resetting it could make an old handle match again.
    r = Record{};
    r.generation = generation;
    r.state = State::Waiting;
    r.kind = kind;
    r.ease = isOscillation(kind) ? Ease::Linear : defaultEase();
    r.target = &target;
    // `target` is a raw pointer and may dangle later; this token tells whether it still points to
    // a living object, so check it before using the pointer.
    r.life = target.lifeToken();
    r.duration = duration;
    active.push_back(index);
    out = &r;
    return Tween(&system, serial, index, generation);
}

// Reads the start value and derives the change from it. Returns false when the tween ended
// meanwhile, and the caller must then leave the record alone.
bool Pool::begin(Record& r) {
    r.start = read(r);
    if (!r.live()) return false;  // the getter ended it
    r.state = State::Running;
    r.elapsed = 0;
    if (isOscillation(r.kind)) {
        // Its own stream, from the world's seed and a count: drawing from the world's stream
        // would let a purely visual shake change the play that follows.
        uint64_t s = system.world().random().seedValue() ^ (++shakesBegun * 0xD1B54A32D192ED03ull);
        r.osc.seed = splitmix(s);
        shakeReset(r.osc);
        return true;
    }
    r.applied = Value{};
    double distance2 = 0;
    for (int c = 0; c < r.dims; ++c) {
        // Components outside the mask get no change and add nothing to the distance, so they do
        // not affect a speed-based duration.
        if (!(r.mask & (1u << c))) {
            r.change.v[c] = 0;
            continue;
        }
        // A start of 10 and a relative end of 5 give a change of 5 and an absolute end of 15.
        if (r.relative) {
            r.change.v[c] = r.end.v[c];
            r.end.v[c] = r.start.v[c] + r.change.v[c];
        } else {
            r.change.v[c] = r.end.v[c] - r.start.v[c];
        }
        distance2 += static_cast<double>(r.change.v[c]) * r.change.v[c];
    }
    if (r.speedBased) {
        if (!(r.duration > 0)) {  // refused when set; kept as a guard
            log::error(
                fmt::format("Tween of {}: speed must be above 0; killed", describe(r.target)));
            die(r);
            return false;
        }
        // Until here `duration` held the speed. A change of (3, 4, 0) at speed 2 has distance 5
        // and takes 2.5 s. With no distance the duration is 0 and `step` finishes at once.
        r.duration = std::sqrt(distance2) / r.duration;
    }
    return true;
}

void Pool::apply(Record& r, float t) {
    const float e = evaluate(r.ease, t);
    switch (r.kind) {
        case Kind::ShakePosition:
        case Kind::ShakeScale:
        case Kind::ShakeValue: {
            const Vec2 o = shakeOffset(r.osc, std::clamp(e, 0.0f, 1.0f));
            // Offset from the stored start, not from the current value, so each write replaces the
            // previous offset and the z component stays at its start.
            write(r, toValue(toVec3(r.start) + Vec3(o.x, o.y, 0.0f)));
            return;
        }
        case Kind::PunchScale:
            write(r, toValue(toVec3(r.start) +
                             r.osc.punch * punchFactor(r.osc, std::clamp(e, 0.0f, 1.0f))));
            return;
        default:
            break;
    }
    const bool partial = r.mask != fullMask(r.dims);
    // The setters take the whole value, so a per-axis tween reads the current one first and hands
    // the other axes back unchanged.
    Value out = (r.relative || partial) ? read(r) : Value{};
    for (int c = 0; c < r.dims; ++c) {
        if (!(r.mask & (1u << c))) continue;
        if (r.relative) {
            // Increments only, so that other tweens and code may change the value meanwhile.
            const float d = r.change.v[c] * e;
            // With a change of 10, an ease going from 0.3 to 0.5 makes d = 5 with 3 already
            // applied, so 2 is added. Smaller values of e take some back.
            out.v[c] += d - r.applied.v[c];
            r.applied.v[c] = d;
        } else {
            out.v[c] = r.start.v[c] + r.change.v[c] * e;
        }
    }
    write(r, out);
}

void Pool::applyFinal(Record& r) {
    if (isOscillation(r.kind)) {
        // Writes the stored start itself, so no rounding from the last offset remains.
        write(r, r.start);
        return;
    }
    const bool partial = r.mask != fullMask(r.dims);
    Value out = (r.relative || partial) ? read(r) : Value{};
    for (int c = 0; c < r.dims; ++c) {
        if (!(r.mask & (1u << c))) continue;
        if (r.relative) {
            // Adds only what is still missing: for a change of 10 with 9.5 applied, 0.5. What
            // others added meanwhile is kept.
            out.v[c] += r.change.v[c] - r.applied.v[c];
            r.applied.v[c] = r.change.v[c];
        } else {
            out.v[c] = r.end.v[c];  // exactly, not start + change
        }
    }
    write(r, out);
}

void Pool::finish(Record& r) {
    applyFinal(r);
    if (!r.live()) return;  // the setter ended it: no completion
    // The callback is moved out and the record dies before it runs. The callback thus sees an
    // inactive tween and may kill or create others, and clearing `onComplete` in `die` does not
    // destroy the function being run.
    std::function<void()> callback = std::move(r.onComplete);
    die(r);
    if (callback) callback();
}

void Pool::die(Record& r) {
    r.state = State::Dead;
    // Makes every existing handle stale right away, although the slot stays in `active` until
    // `compact` frees it.
    ++r.generation;
    r.onComplete = nullptr;
    r.life.reset();
    r.object = nullptr;
    dirty = true;
    // The accessors are released with the record: one of them may be running right now.
}

void Pool::kill(Record& r, bool complete) {
    if (!r.live()) return;
    // With the target gone there is nothing to write to, so even a completing kill drops the
    // callback.
    if (!complete || r.life.expired()) {
        die(r);
        return;
    }
    // A waiting tween has not read its start yet, and relative ends and per-kind state depend on
    // it. The getter may end the tween, hence the check.
    if (r.state == State::Waiting && !begin(r)) return;
    finish(r);
}

void Pool::step(Record& r, double dt) {
    if (r.state == State::Waiting) {
        if (r.delay > 0) {
            r.delay -= dt;
            if (r.delay > kTimeEps) return;
            // Time left over from the delay counts towards the tween: a delay of 0.1 and a frame
            // of 0.25 leave 0.15 for the first step.
            dt = std::max(0.0, -r.delay);
            r.delay = 0;
        }
        // Reached even when dt is 0, so an undelayed tween begins while time stands still.
        if (!begin(r)) return;
    } else if (dt <= 0) {
        return;  // paused: leave the value alone
    }
    r.elapsed += dt;
    // A duration of 0 ends here, which also keeps the division below from dividing by it.
    if (r.elapsed + kTimeEps >= r.duration)
        finish(r);
    else
        apply(r, static_cast<float>(r.elapsed / r.duration));
}

void Pool::update(double scaledDt, double unscaledDt) {
    updating = true;
    // Tweens made by callbacks from here on land beyond `n` and begin next frame.
    const size_t n = active.size();
    // By index, because a callback that creates a tween appends to `active` and would invalidate
    // iterators.
    for (size_t i = 0; i < n; ++i) {
        Record& r = at(active[i]);
        if (!r.live()) continue;
        if (r.life.expired()) {
            die(r);  // target destroyed: no end value, no callback
            continue;
        }
        step(r, r.unscaled ? unscaledDt : scaledDt);
    }
    // Must be cleared first: `compact` does nothing while it is set.
    updating = false;
    compact();
}

void Pool::compact() {
    if (!dirty || updating) return;
    size_t w = 0;
    // Moves the survivors forward without reordering them, so tweens keep running in creation
    // order. `w` never passes the read position, so no unread entry is overwritten.
    for (uint32_t index : active) {
        Record& r = at(index);
        if (r.state == State::Dead) {
            // Destroys the getter and setter along with what they captured, now that no step is
            // inside them.
            r.access = std::monostate{};
            r.state = State::Free;
            freeList.push_back(index);
        } else {
            active[w++] = index;
        }
    }
    active.resize(w);
    dirty = false;
}

// A null target matches every tween. Returns the tweens killed; those whose target was already
// destroyed die here uncounted.
int Pool::killAll(const Tracked* target, bool complete) {
    int count = 0;
    // Only the tweens that exist now: callbacks may create new ones for the same target.
    const size_t n = active.size();
    for (size_t i = 0; i < n; ++i) {
        Record& r = at(active[i]);
        if (!r.live() || (target && r.target != target)) continue;
        // A new object may occupy the address of a destroyed one, so an equal pointer can belong
        // to a tween of the former object.
        if (r.life.expired()) {
            die(r);
            continue;
        }
        kill(r, complete);
        ++count;
    }
    return count;
}

bool Pool::isTweening(const Tracked* target) const {
    for (uint32_t index : active) {
        const Record& r = at(index);
        if (r.live() && r.target == target && !r.life.expired()) return true;
    }
    return false;
}

// Counts one by one because `active` may still hold dead records and ones whose target is gone.
size_t Pool::activeCount() const {
    size_t count = 0;
    for (uint32_t index : active) {
        const Record& r = at(index);
        if (r.live() && !r.life.expired()) ++count;
    }
    return count;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// TweenSystem

namespace {
// The address alone is not enough: a later system may be built where a destroyed one was. The
// serial tells them apart.
struct Registered {
    const TweenSystem* system;
    uint32_t serial;
};
// Handles may outlive their world; they check here that their system still exists.
std::vector<Registered>& registry() {
    static std::vector<Registered> r;
    return r;
}
// Starts at 1, so the 0 in a default-constructed handle belongs to no system.
uint32_t gNextSerial = 1;
}  // namespace

// The pool's initializer reads `_serial`, so that member must stay declared before `_pool`.
TweenSystem::TweenSystem(World& world)
    : _world(world), _serial(gNextSerial++), _pool(std::make_unique<detail::Pool>(*this, _serial)) {
    registry().push_back({this, _serial});
}

// The entry goes before the members are destroyed, so a handle used while the pool is torn down
// already finds no system.
TweenSystem::~TweenSystem() {
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(),
                           [this](const Registered& e) { return e.system == this; }),
            r.end());
}

TweenSystem& TweenSystem::of(World& world) {
    return world.system<TweenSystem>();
}

// Only compares the pointer and never follows it, since a handle may carry the address of a system
// that is gone.
TweenSystem* TweenSystem::find(const TweenSystem* system, uint32_t serial) {
    if (!system) return nullptr;
    for (const Registered& e : registry())
        if (e.system == system && e.serial == serial) return const_cast<TweenSystem*>(e.system);
    return nullptr;
}

void TweenSystem::stage(Stage stage) {
    if (stage != Stage::Tweens) return;
    _pool->update(_world.time().deltaTime, _world.time().unscaledDeltaTime);
}

int TweenSystem::killAll(const Tracked& target, bool complete) {
    return _pool->killAll(&target, complete);
}
int TweenSystem::killAll(bool complete) {
    return _pool->killAll(nullptr, complete);
}
bool TweenSystem::isTweening(const Tracked& target) const {
    return _pool->isTweening(&target);
}
size_t TweenSystem::activeCount() const {
    return _pool->activeCount();
}
void TweenSystem::reserve(size_t records) {
    _pool->reserve(records);
}

// ---------------------------------------------------------------------------------------------
// Tween handle

detail::Record* Tween::record() const {
    // The system must exist before its pool is asked, and the target must live for the record to
    // count. After a non-null result the callers may use `_system` directly.
    TweenSystem* s = TweenSystem::find(_system, _serial);
    if (!s) return nullptr;
    detail::Record* r = s->_pool->lookup(_index, _generation);
    return r && !r->life.expired() ? r : nullptr;
}

bool Tween::isActive() const {
    return record() != nullptr;
}

Tween& Tween::setDelay(float seconds) {
    detail::Record* r = record();
    if (!r) return *this;
    if (!std::isfinite(seconds) || seconds < 0) {
        log::error(fmt::format(
            "Tween of {}: delay must be a finite number of seconds, not negative (got {}); "
            "ignored",
            detail::describe(r->target), seconds));
        return *this;
    }
    if (r->state != detail::State::Waiting) {
        log::warning(fmt::format("Tween of {}: delay set after it began; ignored",
                                 detail::describe(r->target)));
        return *this;
    }
    r->delay = seconds;
    return *this;
}

Tween& Tween::setEase(Ease ease) {
    // The ease is evaluated afresh each step, so changing it midway makes the value jump to the
    // new curve at the same elapsed time.
    if (detail::Record* r = record()) r->ease = ease;
    return *this;
}

Tween& Tween::setSpeedBased(bool speedBased) {
    detail::Record* r = record();
    if (!r) return *this;
    if (r->state != detail::State::Waiting) {
        log::warning(fmt::format("Tween of {}: speed-based set after it began; ignored",
                                 detail::describe(r->target)));
        return *this;
    }
    if (speedBased && detail::isOscillation(r->kind)) {
        log::warning(fmt::format("Tween of {}: shakes and punches cannot be speed-based; ignored",
                                 detail::describe(r->target)));
        return *this;
    }
    // Written as a negation so that NaN is refused too.
    if (speedBased && !(r->duration > 0)) {
        log::error(fmt::format("Tween of {}: speed must be above 0 (got {}); killed",
                               detail::describe(r->target), r->duration));
        // Dies without an end value or callback; further calls chained on this handle find no
        // record and do nothing.
        _system->_pool->die(*r);
        return *this;
    }
    r->speedBased = speedBased;
    return *this;
}

Tween& Tween::setRelative(bool relative) {
    detail::Record* r = record();
    if (!r) return *this;
    if (r->state != detail::State::Waiting) {
        log::warning(fmt::format("Tween of {}: relative set after it began; ignored",
                                 detail::describe(r->target)));
        return *this;
    }
    if (detail::isOscillation(r->kind)) return *this;  // shakes are offsets already
    r->relative = relative;
    return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
    // Replaces an earlier callback; an empty function simply means none runs.
    if (detail::Record* r = record()) r->onComplete = std::move(fn);
    return *this;
}

Tween& Tween::setUnscaled(bool unscaled) {
    if (detail::Record* r = record()) r->unscaled = unscaled;
    return *this;
}

void Tween::kill(bool complete) {
    if (detail::Record* r = record()) _system->_pool->kill(*r, complete);
}

}  // namespace engine::tween
