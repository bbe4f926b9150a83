// Queries: ray casts and overlaps against layers.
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

// Queries

Rigidbody2D* RaycastHit2D::rigidbody() const {
    // Null after a miss too, so a caller may ask without testing the hit first.
    return collider ? collider->attachedRigidbody() : nullptr;
}

namespace {

// The filter shared by the ray cast and the overlap queries, run on each fixture Box2D reports.
// With a mask of layer 3 only (bits 8), an object on layer 5 (bit 32) is refused, since 8 & 32 is
// 0.
bool accepts(b2Fixture* f, LayerMask mask, bool hitTriggers) {
    const Collider2D* c = colliderOf(f);
    // The object's layer now, even when it changed since the last step refiltered the shapes.
    if (!c || !mask.contains(c->gameObject().layer())) return false;
    return hitTriggers || !f->IsSensor();
}

}  // namespace

RaycastHit2D PhysicsSystem::raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                                    bool hitTriggers) const {
    RaycastHit2D hit;
    if (!finite(origin) || !finite(direction) || !std::isfinite(distance) || distance <= 0)
        return hit;
    const float len = direction.length();
    // Guards the division below, which scales the direction to the ray's length: direction (3, 4)
    // has length 5, so a distance of 10 ends the ray at origin + (6, 8).
    if (len <= 1e-12f) return hit;
    const Vec2 end = origin + direction * (distance / len);
    // Rounding can swallow a short ray far from the origin: at x = 1e8 a float cannot tell x + 1
    // from x. Written as a negation so that NaN is turned away as well.
    if (!((end - origin).lengthSquared() > 0)) return hit;  // Box2D refuses zero-length rays
    struct Nearest final : b2RayCastCallback {
        LayerMask mask;
        bool hitTriggers = true;
        RaycastHit2D* hit = nullptr;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n,
                            float fraction) override {
            // -1 tells Box2D to skip this fixture and keep the ray's current length, so a filtered
            // collider never hides one behind it.
            if (!accepts(f, mask, hitTriggers)) return -1;
            // Box2D reports fixtures in no set order. Each accepted one overwrites the last, and
            // the clipping below makes the final one written the nearest.
            hit->collider = colliderOf(f);
            hit->point = fromB2(p);
            hit->normal = fromB2(n);
            hit->fraction = fraction;
            return fraction;  // clip: only nearer hits can follow
        }
    } cb;
    cb.mask = mask;
    cb.hitTriggers = hitTriggers;
    cb.hit = &hit;
    _impl->world.RayCast(&cb, toB2(origin), toB2(end));
    // A fraction of 0.25 on a ray of 20 gives 5; after a miss the fraction is still 0, and so is
    // the distance.
    hit.distance = hit.fraction * distance;
    return hit;
}

RaycastHit2D PhysicsSystem::raycast(Vec2 origin, Vec2 direction, float distance,
                                    std::string_view layerName, bool hitTriggers) const {
    const int layer = Physics2D::layerFromName(layerName);
    // Layer -1 would only give an empty mask and a silent miss; stopping here gets the mistake
    // logged.
    if (layer < 0) {
        log::error("PhysicsSystem::raycast: no physics layer is named '" + std::string(layerName) +
                   "'");
        return {};
    }
    return raycast(origin, direction, distance, LayerMask::layer(layer), hitTriggers);
}

Collider2D* PhysicsSystem::overlapPoint(Vec2 point, LayerMask mask, bool hitTriggers) const {
    if (!finite(point)) return nullptr;
    struct Query final : b2QueryCallback {
        b2Vec2 p;
        LayerMask mask;
        bool hitTriggers = true;
        Collider2D* found = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            // The box query yields candidates by bounding box only, so the exact test decides.
            // True continues the search, false ends it at the first match, which need not be the
            // nearest or topmost.
            if (!accepts(f, mask, hitTriggers) || !f->TestPoint(p)) return true;
            found = colliderOf(f);
            return false;
        }
    } q;
    q.p = toB2(point);
    q.mask = mask;
    q.hitTriggers = hitTriggers;
    b2AABB box;
    // The margin only widens the candidate search; TestPoint still uses the exact point.
    box.lowerBound = q.p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = q.p + b2Vec2(1e-4f, 1e-4f);
    _impl->world.QueryAABB(&q, box);
    return q.found;
}

int PhysicsSystem::overlapCircleAll(Vec2 centre, float radius, std::vector<Collider2D*>& out,
                                    LayerMask mask, bool hitTriggers) const {
    if (!finite(centre) || !std::isfinite(radius) || radius <= 0) return 0;
    struct Query final : b2QueryCallback {
        b2CircleShape circle;
        b2Transform xf;
        LayerMask mask;
        bool hitTriggers = true;
        std::vector<Collider2D*>* out = nullptr;
        size_t first = 0;
        bool ReportFixture(b2Fixture* f) override {
            if (!accepts(f, mask, hitTriggers)) return true;
            Collider2D* c = colliderOf(f);
            // A collider may own several fixtures, hence the search for duplicates. It starts at
            // `first`, so entries the caller already had are neither checked nor changed.
            if (std::find(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(), c) !=
                out->end())
                return true;
            const b2Shape* s = f->GetShape();
            // A chain shape has one child per segment, and b2TestOverlap compares a single child
            // at a time.
            for (int32 i = 0; i < s->GetChildCount(); ++i) {
                if (b2TestOverlap(&circle, 0, s, i, xf, f->GetBody()->GetTransform())) {
                    out->push_back(c);
                    break;
                }
            }
            return true;
        }
    } q;
    q.circle.m_radius = radius;
    // The circle keeps its default local centre of (0, 0), so this transform alone places it.
    q.xf.Set(toB2(centre), 0);
    q.mask = mask;
    q.hitTriggers = hitTriggers;
    q.out = &out;
    q.first = out.size();
    b2AABB box;
    box.lowerBound = toB2(centre) - b2Vec2(radius, radius);
    box.upperBound = toB2(centre) + b2Vec2(radius, radius);
    _impl->world.QueryAABB(&q, box);
    return static_cast<int>(out.size() - q.first);
}

Collider2D* PhysicsSystem::overlapCircle(Vec2 centre, float radius, LayerMask mask,
                                         bool hitTriggers) const {
    std::vector<Collider2D*> found;
    // Gathers every overlap, then keeps the first one reported, not the closest to the centre.
    overlapCircleAll(centre, radius, found, mask, hitTriggers);
    return found.empty() ? nullptr : found.front();
}

}  // namespace engine
