// Colliders: finding their body, building their shapes, filters and surfaces, and their end.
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

// Colliders

Rigidbody2D* PhysicsSystem::findRigidbody(const Collider2D& c) const {
    // The search starts at the collider's own object and climbs, so the nearest body wins. A body
    // that is switched off still counts, and home then leaves the collider waiting for it; a dying
    // one is passed over, so that a body further up can take its place.
    for (const GameObject* o = &c.gameObject(); o; o = o->parent()) {
        for (size_t i = 0; i < o->componentCount(); ++i) {
            auto* rb = dynamic_cast<Rigidbody2D*>(o->componentAt(i));
            if (rb && rb->alive() && !rb->_dying) return rb;
        }
    }
    return nullptr;
}

// Null means the collider is attached to a Rigidbody2D that has no Box2D body yet, so callers must
// check.
b2Body* PhysicsSystem::bodyOf(const Collider2D& c) const {
    if (c._ownBody) return c._ownBody.get();
    return c._rb ? c._rb->_body.get() : nullptr;
}

// The slot doubles as the "registered" mark: -1 outside the list, otherwise the collider's index
// in it, which makes a second add harmless.
void PhysicsSystem::addCollider(Collider2D& c) {
    Impl& m = *_impl;
    if (c._slot >= 0) return;
    c._slot = static_cast<int>(m.colliders.size());
    m.colliders.push_back(&c);
    home(c);
}

void PhysicsSystem::removeCollider(Collider2D& c) {
    Impl& m = *_impl;
    if (c._slot < 0) return;
    // The loud unhome ends the contacts that exist now. Pairs parked in limbo by an earlier quiet
    // rebuild have no contact left to report their end, so purgeLimbo queues those exits.
    unhome(c, false);
    purgeLimbo(c);
    const size_t slot = static_cast<size_t>(c._slot);
    // Swap with the last entry: removing slot 1 of five moves the collider from slot 4 to slot 1
    // and tells it so. When this collider is itself the last, the line below writes its own old
    // slot back, so the -1 has to come after.
    m.colliders[slot] = m.colliders.back();
    m.colliders[slot]->_slot = static_cast<int>(slot);
    m.colliders.pop_back();
    c._slot = -1;
}

// Expects a collider that is new or has just been through unhome; otherwise it would stand twice
// in its body's list and weigh twice in refreshMass.
void PhysicsSystem::home(Collider2D& c) {
    Impl& m = *_impl;
    Rigidbody2D* rb = findRigidbody(c);
    // Hashes the addresses of the ancestors as they are at this search, so a different parent
    // chain can be told from the one that led to _rb.
    c._chainKey = chainKey(c.gameObject());
    c._rb = rb;
    c._bodyOnOwnObject = rb && &rb->gameObject() == &c.gameObject();
    if (rb) {
        rb->_colliders.push_back(&c);
        if (!rb->_body) return;  // waits for the body to be enabled
    } else {
        // With no Rigidbody2D to carry it, the collider gets a static body of its own, placed at
        // its transform.
        Transform& t = c.transform();
        Pose p = poseOf(t.localToWorld());
        if (!finite(p.position) || !std::isfinite(p.angle)) p = {};  // the shapes will be refused
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = toB2(p.position);
        def.angle = p.angle;
        c._ownBody.reset(m.world.CreateBody(&def));
        c._ownSync = {};
        c._ownSync.version = t.version();
        c._ownSync.position = p.position;
        c._ownSync.angle = p.angle;
        c._ownSync.worldZ = p.z;
        c._ownSync.mirror = p.mirror;
        c._ownPromoted = false;
    }
    // buildShapes hands _toBody to the shape builder, so it must be current before the call.
    c._toBody = toBodySpace(c);
    c._geometryVersion = c.transform().version();
    buildShapes(c, false, false);
}

// Shapes go before the own body: Box2D destroys a body's fixtures along with it, which would leave
// _fixtures naming dead ones. A quiet unhome parks the pairs so that a following home can pick
// them up without an exit and a new enter.
void PhysicsSystem::unhome(Collider2D& c, bool quiet) {
    dropShapes(c, quiet);
    c._ownBody.reset();
    if (Rigidbody2D* rb = c._rb) {
        std::erase(rb->_colliders, &c);
        c._rb = nullptr;
        c._bodyOnOwnObject = false;
        refreshMass(*rb);
    }
}

void PhysicsSystem::dropShapes(Collider2D& c, bool quiet) {
    if (c._fixtures.empty()) return;
    Impl& m = *_impl;
    // Box2D wakes what touched the destroyed shapes, so resting bodies do not float.
    m.quietEnds = quiet;
    // Destroying a fixture calls endContact before this returns, and endContact reads quietEnds.
    // The flag is therefore raised for this one line only; left on, real separations would be
    // parked as well.
    c._fixtures.clear();
    m.quietEnds = false;
    // Box2D recomputes a body's mass from fixture densities when a fixture is destroyed, and these
    // are zero, so the mass has to be set again.
    if (c._rb) refreshMass(*c._rb);
}

// Undoes the body's position and rotation but not its scale or mirror, which a Box2D body cannot
// hold and the shapes must carry. With the body at (2, 0) turned 90 degrees (cs 0, sn 1) and the
// collider at (2, 3), dx is 0 and dy is 3, giving tx = 3 and ty = 0: three units along the body's
// own x axis.
detail::Affine2 PhysicsSystem::toBodySpace(const Collider2D& c) const {
    const Transform& bodyTransform = c._rb ? c._rb->transform() : c.transform();
    const Pose p = poseOf(bodyTransform.localToWorld());
    const Mat4& w = c.transform().localToWorld();
    const float cs = std::cos(p.angle), sn = std::sin(p.angle);
    detail::Affine2 a;
    a.a = cs * w.m[0][0] + sn * w.m[1][0];
    a.b = cs * w.m[0][1] + sn * w.m[1][1];
    a.c = -sn * w.m[0][0] + cs * w.m[1][0];
    a.d = -sn * w.m[0][1] + cs * w.m[1][1];
    const float dx = w.m[0][3] - p.position.x, dy = w.m[1][3] - p.position.y;
    a.tx = cs * dx + sn * dy;
    a.ty = -sn * dx + cs * dy;
    return a;
}

void PhysicsSystem::updateGeometry(Collider2D& c) {
    const detail::Affine2 a = toBodySpace(c);
    c._geometryVersion = c.transform().version();
    // When body and collider move together the relative placement stays the same and nothing is
    // rebuilt. _toBody keeps the placement last built, so small drifts add up against it until
    // they show. A refused collider tries again, as its new placement may give a usable shape.
    if (!c._refused && a.nearlyEquals(c._toBody)) return;
    c._toBody = a;
    buildShapes(c, true, true);
}

void PhysicsSystem::geometryChanged(Collider2D& c) {
    buildShapes(c, true, true);
}

void PhysicsSystem::triggerChanged(Collider2D& c) {
    // Solid and trigger contacts are different pairs: end the old ones for real.
    dropShapes(c, false);
    buildShapes(c, false, false);
}

// Makes the fixtures match what the collider describes. allowInPlace lets existing fixtures be
// edited, which keeps their contacts; quiet applies when they must be replaced, and holds their
// pairs in limbo for the new shapes to reclaim. m.shapes is scratch space shared by all colliders
// and holds this one's shapes only until the next call.
void PhysicsSystem::buildShapes(Collider2D& c, bool allowInPlace, bool quiet) {
    Impl& m = *_impl;
    b2Body* body = bodyOf(c);
    if (!body) return;
    m.builder.reset(c._toBody, m.shapes);
    if (!c.describe(m.builder)) {
        // Logged once per run of refusals: the flag stays set until a description succeeds.
        if (!c._refused) {
            log::error(nameOf(c) + ": " + m.builder.error() + "; it has no physics shape");
            c._refused = true;
        }
        dropShapes(c, false);
        return;
    }
    c._refused = false;

    // Same shape kinds and corner counts: change them in place, so that contacts carry on.
    bool inPlace = allowInPlace && c._fixtures.size() == m.shapes.size() && !c._fixtures.empty();
    // Box2D picks a contact's collision routine from the two shape types when the contact is made,
    // so a fixture may not change kind under a live contact. The first mismatch ends the loop.
    for (size_t i = 0; inPlace && i < m.shapes.size(); ++i) {
        const ShapeDesc& d = m.shapes[i];
        const b2Shape* s = c._fixtures[i]->GetShape();
        switch (d.kind) {
            case ShapeDesc::Kind::Circle:
                inPlace = s->GetType() == b2Shape::e_circle;
                break;
            case ShapeDesc::Kind::Edge:
                inPlace = s->GetType() == b2Shape::e_edge;
                break;
            case ShapeDesc::Kind::Polygon: {
                if (s->GetType() != b2Shape::e_polygon) {
                    inPlace = false;
                    break;
                }
                // Set merges near points and takes the hull, so the corner count can come out
                // below d.count. Building a probe compares the count the fixture would really end
                // up with.
                b2PolygonShape probe;
                b2Vec2 pts[b2_maxPolygonVertices];
                for (int k = 0; k < d.count; ++k) pts[k] = toB2(d.points[k]);
                probe.Set(pts, d.count);
                inPlace = probe.m_count == static_cast<const b2PolygonShape*>(s)->m_count;
                break;
            }
        }
    }
    if (inPlace) {
        for (size_t i = 0; i < m.shapes.size(); ++i) {
            const ShapeDesc& d = m.shapes[i];
            b2Shape* s = c._fixtures[i]->GetShape();
            if (d.kind == ShapeDesc::Kind::Circle) {
                auto* cs = static_cast<b2CircleShape*>(s);
                cs->m_p = toB2(d.points[0]);
                cs->m_radius = d.radius;
            } else if (d.kind == ShapeDesc::Kind::Edge) {
                static_cast<b2EdgeShape*>(s)->SetTwoSided(toB2(d.points[0]), toB2(d.points[1]));
            } else {
                b2Vec2 pts[b2_maxPolygonVertices];
                for (int k = 0; k < d.count; ++k) pts[k] = toB2(d.points[k]);
                static_cast<b2PolygonShape*>(s)->Set(pts, d.count);
            }
        }
        // Same pose: refreshes the broad-phase boxes around the new shapes.
        body->SetTransform(body->GetPosition(), body->GetAngle());
    } else {
        dropShapes(c, quiet);
        b2FixtureDef fd;
        // A fixture with density would make Box2D reset the body's mass on creation; refreshMass
        // sets it instead.
        fd.density = 0;
        fd.friction = c.friction();
        fd.restitution = c.bounciness();
        fd.isSensor = c._isTrigger;
        const int layer = c.gameObject().layer();
        // The category is a 16-bit word, so layers 0 to 15 each have their own bit: layer 3 gives
        // 1 << 3 = 8.
        fd.filter.categoryBits = static_cast<uint16>(1u << layer);
        fd.filter.maskBits = Physics2D::collisionMask(layer);
        fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
        c._layer = static_cast<int16_t>(layer);
        for (const ShapeDesc& d : m.shapes) {
            // Locals are enough here, because CreateFixture clones the shape it is given.
            b2CircleShape circle;
            b2PolygonShape polygon;
            b2EdgeShape edge;
            switch (d.kind) {
                case ShapeDesc::Kind::Circle:
                    circle.m_p = toB2(d.points[0]);
                    circle.m_radius = d.radius;
                    fd.shape = &circle;
                    break;
                case ShapeDesc::Kind::Polygon: {
                    b2Vec2 pts[b2_maxPolygonVertices];
                    for (int k = 0; k < d.count; ++k) pts[k] = toB2(d.points[k]);
                    polygon.Set(pts, d.count);
                    fd.shape = &polygon;
                    break;
                }
                case ShapeDesc::Kind::Edge:
                    edge.SetTwoSided(toB2(d.points[0]), toB2(d.points[1]));
                    fd.shape = &edge;
                    break;
            }
            c._fixtures.emplace_back(body->CreateFixture(&fd));
        }
    }
    if (c._rb) refreshMass(*c._rb);
    // Waking a static body does nothing for those resting on it, so its neighbours are woken
    // instead.
    if (body->GetType() == b2_staticBody)
        wakeAround(body);
    else
        body->SetAwake(true);
}

void PhysicsSystem::applyFilter(Collider2D& c) {
    const int layer = c.gameObject().layer();
    c._layer = static_cast<int16_t>(layer);
    b2Filter f;
    f.categoryBits = static_cast<uint16>(1u << layer);
    f.maskBits = Physics2D::collisionMask(layer);
    for (auto& fx : c._fixtures) {
        const b2Filter& old = fx->GetFilterData();
        // SetFilterData makes Box2D check the fixture's contacts again, so it is skipped when
        // neither word has changed.
        if (old.categoryBits != f.categoryBits || old.maskBits != f.maskBits) fx->SetFilterData(f);
    }
}

void PhysicsSystem::refreshSurface(Collider2D& c) {
    const float friction = c.friction(), restitution = c.bounciness();
    for (auto& f : c._fixtures) {
        f->SetFriction(friction);
        f->SetRestitution(restitution);
    }
    // Existing contacts mixed the old values when they began.
    if (b2Body* body = bodyOf(c)) {
        // The body's list also holds contacts of other colliders sharing the body; those are left
        // alone.
        for (b2ContactEdge* ce = body->GetContactList(); ce; ce = ce->next) {
            b2Contact* k = ce->contact;
            if (colliderOf(k->GetFixtureA()) != &c && colliderOf(k->GetFixtureB()) != &c) continue;
            k->ResetFriction();
            k->ResetRestitution();
        }
    }
}

// Goes by overlap of broad-phase boxes, so dynamic bodies that are merely close wake too.
// Returning true keeps the query going past the first hit.
void PhysicsSystem::wakeAround(b2Body* body) {
    struct Waker final : b2QueryCallback {
        bool ReportFixture(b2Fixture* f) override {
            if (f->GetBody()->GetType() == b2_dynamicBody) f->GetBody()->SetAwake(true);
            return true;
        }
    } waker;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i)
            _impl->world.QueryAABB(&waker, f->GetAABB(i));
}

void PhysicsSystem::purgeLimbo(const Collider2D& c) {
    Impl& m = *_impl;
    for (size_t i = 0; i < m.limbo.size();) {
        // A key can be stale, its pair already reclaimed or erased; such keys stay for
        // resolveLimbo to clear.
        PairEntry* e = m.pairs.find(m.limbo[i]);
        const detail::PairInfo* who = e ? &m.pairs.info(*e) : nullptr;
        if (e && e->limbo && (who->a == &c || who->b == &c)) {
            PendingEvent ev;
            ev.kind =
                e->trigger ? PendingEvent::Kind::TriggerExit : PendingEvent::Kind::CollisionExit;
            ev.a = living(who->a);
            ev.b = living(who->b);
            m.events.push_back(std::move(ev));
            // The event is filled in first because who points into the table, and erase shifts
            // entries. The last key then takes this place in the list, so i does not advance.
            m.pairs.erase(m.limbo[i]);
            m.limbo[i] = m.limbo.back();
            m.limbo.pop_back();
            continue;
        }
        ++i;
    }
}

void PhysicsSystem::colliderDestroyed(Collider2D& c) {
    Impl& m = *_impl;
    // Events name colliders by plain pointer, so from here on nothing may name this one: a
    // destroyed collider is normally disabled first, but one that still has its shapes gives them
    // up now, so that Box2D can report none of its contacts later (its memory goes at the frame's
    // end, or at once while the world shuts down).
    if (c._slot >= 0) removeCollider(c);
    if (m.delivering) {
        // Its memory outlives the delivery pass; the pass hands its exits over in order.
        m.dying.push_back(&c);
        return;
    }
    // Elsewhere, hand its pending exits over now, while it can still be named.
    ++m.flushDepth;
    // A callback may queue further events, so passes repeat until one finds nothing naming this
    // collider. Each event is marked done and moved out before its dispatch, since the vector may
    // grow meanwhile and a nested call must not deliver it twice.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < m.events.size(); ++i) {
            PendingEvent& e = m.events[i];
            if (e.done || (e.a != &c && e.b != &c)) continue;
            e.done = true;
            const PendingEvent taken = std::move(e);
            dispatch(taken);
            again = true;
        }
    }
    // Only the outermost call removes the done events; erasing in a nested one would shift the
    // indices the outer loops are still using.
    if (--m.flushDepth == 0) std::erase_if(m.events, [](const PendingEvent& e) { return e.done; });
}

// ---------------------------------------------------------------------------------------------

}  // namespace engine
