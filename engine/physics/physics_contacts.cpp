// Contacts: the pair table, what Box2D reports during a step, and delivering it afterwards.
#include "engine/physics/detail/physics_system_impl.h"

namespace engine {

// Helpers shared by the physics sources.
using namespace physics_impl;
using detail::finite;
using detail::fromB2;
using detail::PairEntry;
using detail::PendingEvent;
using detail::ShapeDesc;
using detail::toB2;

// ---------------------------------------------------------------------------------------------
// Pair table

namespace detail {

PairEntry* PairTable::find(uint64_t key) {
    const size_t mask = _slots.size() - 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
        if (_slots[i].key == key) return &_slots[i];
        if (_slots[i].key == 0) return nullptr;
    }
}

PairEntry& PairTable::insert(uint64_t key, bool trigger) {
    if ((_count + 1) * 2 > _slots.size()) grow();
    const size_t mask = _slots.size() - 1;
    size_t i = slotOf(key);
    while (_slots[i].key != 0) i = (i + 1) & mask;
    _slots[i] = PairEntry{};
    _info[i] = PairInfo{};
    _slots[i].key = key;
    _slots[i].trigger = trigger;
    ++_count;
    if (trigger) ++_triggers;
    return _slots[i];
}

void PairTable::setTrigger(PairEntry& e, bool trigger) {
    if (e.trigger == trigger) return;
    e.trigger = trigger;
    if (trigger)
        ++_triggers;
    else
        --_triggers;
}

void PairTable::erase(uint64_t key) {
    const size_t mask = _slots.size() - 1;
    size_t i = slotOf(key);
    while (_slots[i].key != key) {
        if (_slots[i].key == 0) return;
        i = (i + 1) & mask;
    }
    if (_slots[i].trigger) --_triggers;
    // Backward shift: pull later members of the probe run into the hole.
    for (size_t j = (i + 1) & mask; _slots[j].key != 0; j = (j + 1) & mask) {
        const size_t home = slotOf(_slots[j].key);
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        _slots[i] = _slots[j];
        _info[i] = _info[j];
        i = j;
    }
    _slots[i] = PairEntry{};
    _info[i] = PairInfo{};
    --_count;
}

void PairTable::grow() {
    std::vector<PairEntry> old(_slots.size() * 2);
    std::vector<PairInfo> oldInfo(old.size());
    old.swap(_slots);
    oldInfo.swap(_info);
    _count = 0;
    _triggers = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        if (old[i].key == 0) continue;
        PairEntry& e = insert(old[i].key, old[i].trigger);
        e = old[i];
        info(e) = oldInfo[i];
    }
}

}  // namespace detail

// Contacts

void PhysicsSystem::beginContact(b2Contact* contact) {
    Impl& m = *_impl;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = colliderOf(fa);
    Collider2D* cb = colliderOf(fb);
    if (!ca || !cb) return;
    const bool trigger = fa->IsSensor() || fb->IsSensor();
    const uint64_t key = detail::pairKey(ca->_id, cb->_id);
    const bool swapped = cb->_id < ca->_id;

    // The pair's slot is asked for first, and what an enter carries is worked out while it
    // arrives (a crowd's table lies outside the cache; a pair already touching, through another
    // shape, then wastes the little work done).
    m.pairs.prefetch(key);
    PendingEvent ev;
    {
        ev.kind = trigger ? PendingEvent::Kind::TriggerEnter : PendingEvent::Kind::CollisionEnter;
        ev.a = living(swapped ? cb : ca);
        ev.b = living(swapped ? ca : cb);
        b2Body* ba = (swapped ? fb : fa)->GetBody();
        b2Body* bb = (swapped ? fa : fb)->GetBody();
        b2Vec2 at = ba->GetWorldCenter();
        if (!trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            const int n = std::min(contact->GetManifold()->pointCount, 2);
            ev.pointCount = n;
            const Vec2 normal = swapped ? -fromB2(wm.normal) : fromB2(wm.normal);
            ev.normal = normal;
            for (int i = 0; i < n; ++i) {
                ev.points[i] = fromB2(wm.points[i]);
                ev.separations[i] = wm.separations[i];
            }
            if (n > 0) at = wm.points[0];
        }
        ev.velocityA = fromB2(ba->GetLinearVelocityFromWorldPoint(at));
        ev.velocityB = fromB2(bb->GetLinearVelocityFromWorldPoint(at));
    }
    auto queueEnter = [&] { m.events.push_back(ev); };

    if (PairEntry* e = m.pairs.find(key)) {
        if (!e->limbo) {
            ++e->count;
            return;
        }
        // Back after a rebuild: the pair never ended, unless it changed kind.
        e->limbo = false;
        e->count = 1;
        if (e->trigger != trigger) {
            PendingEvent ex;
            ex.kind =
                e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
            // Same key, same two colliders: the entry's own, in id order.
            ex.a = living(swapped ? cb : ca);
            ex.b = living(swapped ? ca : cb);
            m.events.push_back(std::move(ex));
            m.pairs.setTrigger(*e, trigger);
            m.pairs.info(*e).beganStep = _stepCount;
            queueEnter();
        }
        return;
    }
    PairEntry& e = m.pairs.insert(key, trigger);
    e.count = 1;
    detail::PairInfo& who = m.pairs.info(e);
    who.a = swapped ? cb : ca;
    who.b = swapped ? ca : cb;
    who.beganStep = _stepCount;
    queueEnter();
}

void PhysicsSystem::endContact(b2Contact* contact) {
    Impl& m = *_impl;
    Collider2D* ca = colliderOf(contact->GetFixtureA());
    Collider2D* cb = colliderOf(contact->GetFixtureB());
    if (!ca || !cb) return;
    const uint64_t key = detail::pairKey(ca->_id, cb->_id);
    PairEntry* e = m.pairs.find(key);
    if (!e || e->count <= 0) return;
    if (--e->count > 0) return;
    if (m.quietEnds) {
        if (!e->limbo) m.limbo.push_back(key);
        e->limbo = true;
        return;
    }
    // Same key, same two colliders as the entry's: named from the contact, in id order.
    const bool swapped = cb->_id < ca->_id;
    PendingEvent& ev = m.events.emplace_back();
    ev.kind = e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
    ev.a = living(swapped ? cb : ca);
    ev.b = living(swapped ? ca : cb);
    m.pairs.erase(key);
}

void PhysicsSystem::resolveLimbo() {
    Impl& m = *_impl;
    for (uint64_t key : m.limbo) {
        PairEntry* e = m.pairs.find(key);
        if (!e || !e->limbo || e->count > 0) continue;
        const detail::PairInfo& who = m.pairs.info(*e);
        PendingEvent ev;
        ev.kind = e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
        ev.a = living(who.a);
        ev.b = living(who.b);
        m.events.push_back(std::move(ev));
        m.pairs.erase(key);
    }
    m.limbo.clear();
}

// ---------------------------------------------------------------------------------------------
// Delivery

Collider2D* PhysicsSystem::resolve(Collider2D* c) const {
    if (!c || c->alive()) return c;
    // Destroyed during this delivery pass: still named until the pass ends.
    const Impl& m = *_impl;
    if (m.delivering && std::find(m.dying.begin(), m.dying.end(), c) != m.dying.end()) return c;
    return nullptr;
}

void PhysicsSystem::deliver() {
    Impl& m = *_impl;
    // The usual quiet step: nothing happened and no trigger pair can stay.
    if (m.events.empty() && m.pairs.triggers() == 0 && m.dying.empty() && !m.delivering) return;
    m.delivering = true;
    size_t i = 0;
    bool staysDone = false;
    for (;;) {
        // Callbacks may append (exits of colliders they switch off): index, and take the event
        // out before calling (a done event is not looked at again).
        while (i < m.events.size()) {
            if (m.events.size() >= kPrefetchFrom) {
                prefetchEvent(i + kPrefetchAhead, false);
                prefetchEvent(i + kPrefetchAhead / 2, true);
            }
            if (!m.events[i].done) {
                m.events[i].done = true;
                const PendingEvent e = std::move(m.events[i]);
                dispatch(e);
            }
            ++i;
        }
        if (staysDone) break;
        staysDone = true;
        m.stays.clear();
        if (m.pairs.triggers() > 0) {
            m.pairs.forEach([&](const PairEntry& p, const detail::PairInfo& who) {
                if (p.trigger && p.count > 0 && !p.limbo && who.beganStep < _stepCount)
                    m.stays.push_back({p.key, who.a, who.b});
            });
        }
        for (size_t k = 0; k < m.stays.size(); ++k) {
            const Impl::Stay s = m.stays[k];
            auto touching = [&] {
                const PairEntry* p = m.pairs.find(s.key);
                return p && p->count > 0 && !p->limbo;
            };
            // A pair that still touches has both colliders alive (ending a collider ends its
            // pairs).
            if (!touching()) continue;
            forEachReceiver(*s.a, [&](Component& r) { r.onTriggerStay2D(*s.b); });
            if (!touching()) continue;
            forEachReceiver(*s.b, [&](Component& r) { r.onTriggerStay2D(*s.a); });
        }
    }
    m.events.clear();
    m.dying.clear();
    m.delivering = false;
}

void PhysicsSystem::prefetchEvent(size_t i, bool objects) const {
    const Impl& m = *_impl;
    if (i >= m.events.size() || m.events[i].done) return;
    const PendingEvent& e = m.events[i];
    for (Collider2D* c : {e.a, e.b}) {
        if (!c) continue;
        if (!objects) {
            __builtin_prefetch(c);
        } else if (c->alive()) {
            // The object's component list, at its end, is what delivery walks.
            const GameObject& o = c->gameObject();
            __builtin_prefetch(reinterpret_cast<const char*>(&o + 1) - 1);
        }
    }
}

void PhysicsSystem::dispatch(const PendingEvent& e) {
    Collider2D* a = resolve(e.a);
    Collider2D* b = resolve(e.b);
    if (!a || !b) return;
    deliverSide(e, *a, *b, true);
    a = resolve(e.a);
    b = resolve(e.b);
    if (!a || !b) return;
    deliverSide(e, *b, *a, false);
}

template <class Fn>
void PhysicsSystem::forEachReceiver(Collider2D& own, Fn&& fn) {
    Impl& m = *_impl;
    // The own object is alive now (its collider is); the body's, when it is another one, may go
    // during the own object's callbacks.
    Weak<GameObject> bodyObject;
    if (Rigidbody2D* rb = own._rb;
        rb && !own._bodyOnOwnObject && rb->alive() && &rb->gameObject() != &own.gameObject())
        bodyObject = Weak<GameObject>(&rb->gameObject());
    const int depth = m.receiverDepth++;
    if (static_cast<size_t>(depth) >= m.receivers.size())
        m.receivers.resize(static_cast<size_t>(depth) + 1);
    // Looked up at each use: a nested delivery may grow the lists.
    auto receivers = [&]() -> std::vector<Weak<Component>>& {
        return m.receivers[static_cast<size_t>(depth)];
    };
    for (GameObject* o = &own.gameObject(); o; o = bodyObject.get(), bodyObject.reset()) {
        // An object holding only the collider (and its body) has no one to tell: its component
        // list is not read at all (props and crowds of plain bodies are most of the contacts).
        // A live collider is still in its object's list, so the count says who is there.
        if (const size_t n = o->componentCount();
            o == &own.gameObject() && own.alive() && (n == 1 || (n == 2 && own._bodyOnOwnObject)))
            continue;
        // The components as they are now; ones added by a callback hear the next event.
        receivers().clear();
        // The collider itself and its body hear nothing (their hooks are the empty defaults): no
        // handle to take for them.
        for (size_t i = 0; i < o->componentCount(); ++i)
            if (Component* c = o->componentAt(i); c && c != &own && c != own._rb && c->alive())
                receivers().emplace_back(c);
        for (size_t i = 0; i < receivers().size(); ++i) {
            Component* c = receivers()[i].get();
            if (c && c->isActiveAndEnabled()) fn(*c);
        }
    }
    --m.receiverDepth;
}

void PhysicsSystem::deliverSide(const PendingEvent& e, Collider2D& own, Collider2D& other,
                                bool ownIsA) {
    using Kind = PendingEvent::Kind;
    if (e.kind == Kind::TriggerEnter) {
        forEachReceiver(own, [&](Component& r) { r.onTriggerEnter2D(other); });
        return;
    }
    if (e.kind == Kind::TriggerExit) {
        forEachReceiver(own, [&](Component& r) { r.onTriggerExit2D(other); });
        return;
    }
    // Made when the first receiver hears it, before any of this side's callbacks run: a crowd's
    // contacts mostly have no one listening, and then the bodies are not looked at.
    Collision2D col;
    bool made = false;
    auto collision = [&]() -> const Collision2D& {
        if (made) return col;
        made = true;
        col.collider = &other;
        col.gameObject = &other.gameObject();
        col.rigidbody = other._rb && other._rb->alive() ? other._rb : nullptr;
        col.ownCollider = &own;
        col.ownRigidbody = own._rb && own._rb->alive() ? own._rb : nullptr;
        if (e.kind == Kind::CollisionEnter) {
            col.relativeVelocity = ownIsA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
            col.contactCount = e.pointCount;
            const Vec2 normal =
                ownIsA ? -e.normal : e.normal;  // from the other towards the receiver
            for (int i = 0; i < e.pointCount; ++i)
                col.contacts[i] = {e.points[i], normal, e.separations[i]};
        } else {
            const Vec2 vo = col.rigidbody ? col.rigidbody->velocity() : Vec2{};
            const Vec2 vs = col.ownRigidbody ? col.ownRigidbody->velocity() : Vec2{};
            col.relativeVelocity = vo - vs;
        }
        return col;
    };
    if (e.kind == Kind::CollisionEnter)
        forEachReceiver(own, [&](Component& r) { r.onCollisionEnter2D(collision()); });
    else
        forEachReceiver(own, [&](Component& r) { r.onCollisionExit2D(collision()); });
}

// ---------------------------------------------------------------------------------------------

}  // namespace engine
