/*
 * Builds small scenes of game objects with box, circle, polygon and edge colliders, then checks
 * where the collider geometry lands in the world and which contact events it causes. The usual
 * path is to create the objects, register one with record(), step time with frames(), and then
 * query the collider or count entries in the journal. Those entries read object, event, other
 * object, with enter and exit for solid pairs and tenter and texit for triggers. Journal counts
 * add up over a test, so a later expectation of one enter and no exit also covers the earlier
 * steps. One test also calls the convex decomposition directly, before using the same outline
 * through a collider.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/detail/polygon_decomposition.h"
#include "physics_test_support.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

struct ColliderTest : PhysicsTest {};

// The centre has a tighter tolerance than the size because a skin of equal thickness on every side
// leaves the centre in place. It does widen each axis by twice its thickness, 2 * 0.01 = 0.02,
// which is the size tolerance.
void expectBounds(const Collider2D& c, Vec2 centre, Vec2 size, const char* what) {
    const Bounds b = c.bounds();
    EXPECT_NEAR(b.center.x, centre.x, 2e-3f) << what;
    EXPECT_NEAR(b.center.y, centre.y, 2e-3f) << what;
    EXPECT_NEAR(b.size.x, size.x, 2e-2f) << what;  // polygons carry Box2D's skin of 0.01
    EXPECT_NEAR(b.size.y, size.y, 2e-2f) << what;
}

TEST_F(ColliderTest, ShapesArePlacedThroughTheTransformsIncludingMirrors) {
    // The right basket of the game: a parent turned 180 degrees about y, children at +x.
    auto& basket = GameObject::create(world, "basket");
    // The half turn about y maps local +x to world -x, so the frame at local x = 2 lands at 5 - 2
    // = 3. The box offset of 0.5 is mirrored as well, which puts the centre at 2.5.
    basket.transform().setPosition({5, 1, 0});
    basket.transform().setLocalEulerAngles({0, 180, 0});
    auto& frame = GameObject::create(world, "frame", &basket);
    frame.transform().setLocalPosition({2, 0, 0});
    auto& box = frame.addComponent<BoxCollider2D>(Vec2{1, 3});
    box.setOffset({0.5f, 0});
    expectBounds(box, {5 - 2.5f, 1}, {1, 3}, "mirrored to -x, offset too");

    // A right triangle pointing to +x becomes one pointing to -x, with outward normals.
    auto& wedge = GameObject::create(world, "wedge", &basket);
    // The corners land at (5, 1), (3, 1) and (5, 2). Mirroring reverses their order from
    // counter-clockwise to clockwise, so the winding has to be turned back for the normals to face
    // outward. At x = 4.5 the slope is at y = 1 + 1.5 / 2 = 1.75, so the point at 1.25 is inside
    // and the downward ray hits at 1.75.
    auto& tri = wedge.addComponent<PolygonCollider2D>(std::vector<Vec2>{{0, 0}, {2, 0}, {0, 1}});
    EXPECT_TRUE(tri.overlapPoint({5 - 0.5f, 1.25f}));
    EXPECT_FALSE(tri.overlapPoint({5 + 0.5f, 1.25f}));
    const RaycastHit2D hit = physics.raycast({4.5f, 5}, {0, -1}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, &tri) << "rays only hit polygons wound the right way";
    EXPECT_NEAR(hit.point.y, 1.75f, 1e-3f) << "on the slope from (3, 1) to (5, 2)";
    EXPECT_GT(hit.normal.y, 0) << "facing the ray";

    // Scale: a circle takes the larger factor; a box stretches.
    auto& big = GameObject::create(world, "big");
    // A circle cannot become an ellipse, so radius 0.5 times the larger factor 3 gives 1.5, a
    // diameter of 3 on both axes. The box is on a child with no scale of its own, which shows that
    // the parent's scale is inherited.
    big.transform().setLocalScale({2, 3, 1});
    auto& circle = big.addComponent<CircleCollider2D>(0.5f);
    expectBounds(circle, {0, 0}, {3, 3}, "circle scaled by 3");
    auto& stretched = GameObject::create(world, "stretched", &big);
    auto& sbox = stretched.addComponent<BoxCollider2D>(Vec2{1, 1});
    expectBounds(sbox, {0, 0}, {2, 3}, "box scaled per axis");
}

TEST_F(ColliderTest, ACollidersGeometryFollowsItsObjectWithoutEndingContacts) {
    physics.setGravity({0, -9.81f});
    // A basket with a kinematic body; its rim is a child that tilts and slides inside it.
    auto& basket = GameObject::create(world, "basket");
    // The rim gets no body of its own, so its collider belongs to the basket's body. Moving the
    // rim therefore changes a shape's place within a body that itself stays still.
    basket.addComponent<Rigidbody2D>().setBodyType(RigidbodyType2D::Kinematic);
    auto& rim = GameObject::create(world, "rim", &basket);
    auto& rimBox = rim.addComponent<BoxCollider2D>(Vec2{4, 0.5f});
    // The rim's top is at 0.25 and the ball's radius is 0.5, so at 0.75 the ball starts just
    // touching.
    auto& b = ball({0, 0.75f}, 0.5f);
    record(b);
    frames(30);
    ASSERT_EQ(journal.count("ball:enter:rim"), 1);
    ASSERT_EQ(rimBox.attachedRigidbody(), basket.getComponent<Rigidbody2D>());

    // Ten steps of half a degree reach 5 degrees. A frame runs after each step, so a contact
    // dropped by any single reshaping would show up as an exit.
    for (int i = 1; i <= 10; ++i) {
        rim.transform().setLocalEulerAngles({0, 0, 0.5f * i});
        frames(1);
    }
    EXPECT_EQ(journal.count("ball:exit:rim"), 0) << "reshaped in place, the contact carried on";
    EXPECT_EQ(rimBox.shapeCount(), 1);
    // At 5 degrees the height of the bounds is 4 * sin + 0.5 * cos, about 0.85, which makes this
    // value about 0.09. An unturned box would give about 0.005 from the skin alone, well below the
    // threshold.
    const float tilt = std::atan2(rimBox.bounds().size.y - 0.5f, 4.0f);
    EXPECT_GT(tilt, 0.05f) << "the shape turned with its object";

    // Moving the rim 5 units away really separates the pair, so the exit that was absent during
    // the tilt must now arrive, exactly once.
    rim.transform().setLocalPosition({0, -5, 0});
    frames(2);
    EXPECT_FALSE(rimBox.overlapPoint({0, 0}));
    EXPECT_TRUE(rimBox.overlapPoint({0, -5}));
    EXPECT_EQ(journal.count("ball:exit:rim"), 1);
}

TEST_F(ColliderTest, AttachmentFollowsTheNearestRigidbodyAndMovesWithoutEndingContacts) {
    physics.setGravity({0, 0});
    // The circle sits at the centre of the zone for the whole test and nothing pulls on it. The
    // overlap never changes, so any enter or exit can come only from the change of attachment.
    auto& zoneObj = box({0, 0}, {2, 2}, "zone", true);
    auto& root = GameObject::create(world, "root");
    root.addComponent<Rigidbody2D>();
    auto& mid = GameObject::create(world, "mid", &root);
    auto& leaf = GameObject::create(world, "leaf", &mid);
    auto& c = leaf.addComponent<CircleCollider2D>(0.25f);
    // The search for a body passes over mid, which has none yet, and finds the one on root.
    EXPECT_EQ(c.attachedRigidbody(), root.getComponent<Rigidbody2D>());
    record(zoneObj);
    frames(2);
    ASSERT_EQ(journal.count("zone:tenter:leaf"), 1);

    // A nearer body takes the collider over; the pair carries on.
    auto& nearer = mid.addComponent<Rigidbody2D>();
    // Read before any frame runs, so the new attachment must already be visible by then.
    EXPECT_EQ(c.attachedRigidbody(), &nearer);
    frames(2);
    // Removing it hands the collider back to the one above.
    mid.destroyComponent(nearer);
    EXPECT_EQ(c.attachedRigidbody(), root.getComponent<Rigidbody2D>());
    frames(2);
    EXPECT_EQ(journal.count("zone:tenter:leaf"), 1);
    EXPECT_EQ(journal.count("zone:texit:leaf"), 0) << journal.of("zone");

    // Moving the collider out from under any body gives it a static body of its own, and a static
    // collider does not meet a static trigger: now the pair really ends.
    leaf.setParent(nullptr);
    frames(1);
    // A null result means that no Rigidbody2D owns the collider, yet its shape still exists, as
    // the count below shows.
    EXPECT_EQ(c.attachedRigidbody(), nullptr);
    EXPECT_EQ(c.shapeCount(), 1);
    EXPECT_EQ(journal.count("zone:texit:leaf"), 1);
}

TEST_F(ColliderTest, AStaticColliderThatStartsMovingKeepsItsContacts) {
    auto& ledge = box({0, 0}, {4, 0.5f}, "ledge");
    auto& b = ball({0, 0.75f}, 0.5f);
    record(b);
    frames(40);
    ASSERT_EQ(journal.count("ball:enter:ledge"), 1);
    // The position is read back on each pass, so the steps add up to a lift of 0.2. The ball,
    // resting at 0.75, should end near 0.95.
    for (int i = 0; i < 20; ++i) {
        const Vec3 p = ledge.transform().position();
        ledge.transform().setPosition({p.x, p.y + 0.01f, 0});
        frames(1);
    }
    EXPECT_EQ(journal.count("ball:exit:ledge"), 0);
    EXPECT_EQ(journal.count("ball:enter:ledge"), 1);
    EXPECT_GT(rb(b).position().y, 0.9f) << "lifted";

    // Turned like a shaken rim: the shape turns about the object's origin.
    for (int i = 1; i <= 10; ++i) {
        ledge.transform().setLocalEulerAngles({0, 0, 1.5f * i});
        frames(1);
    }
    const Bounds tilted = ledge.getComponent<Collider2D>()->bounds();
    const float a = 15 * kDeg2Rad;
    // The height of a turned box is width * sin + height * cos, here 1.035 + 0.483 = 1.518 at 15
    // degrees. The centre keeps the 0.2 gained by the lift, because the box is centred on the
    // origin it turns about.
    EXPECT_NEAR(tilted.size.y, 4 * std::sin(a) + 0.5f * std::cos(a), 0.03f);
    EXPECT_NEAR(tilted.center.y, 0.2f, 1e-3f);
}

TEST_F(ColliderTest, TurningATriggerSolidEndsOnePairKindAndStartsTheOther) {
    physics.setGravity({0, 0});
    auto& zone = box({0, 0}, {2, 2}, "zone", true);
    // The ball's lowest point is at 0.95 and the zone's top at 1, so they overlap by 0.05 from the
    // start, and without gravity they stay that way until the switch.
    auto& b = ball({0, 1.2f}, 0.25f);
    record(b);
    frames(1);
    zone.getComponent<Collider2D>()->setIsTrigger(false);
    frames(2);
    // Comparing the whole text fixes the order as well as the number of events: the trigger pair
    // must end before the solid one begins.
    EXPECT_EQ(journal.of("ball"), "ball:tenter:zone ball:texit:zone ball:enter:zone");
}

TEST_F(ColliderTest, DegenerateShapesAreRefusedWithTheObjectNamed) {
    // make builds a collider that cannot have a shape, and fix repairs that same collider in
    // place. The downcasts in fix are valid only because each one is paired with the make that
    // created that type.
    struct Case {
        const char* name;
        std::function<Collider2D&(GameObject&)> make;
        std::function<void(Collider2D&)> fix;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"ZeroCircle",
         [](GameObject& o) -> Collider2D& { return o.addComponent<CircleCollider2D>(0.0f); },
         [](Collider2D& c) { static_cast<CircleCollider2D&>(c).setRadius(1); }},
        {"NegativeCircle",
         [](GameObject& o) -> Collider2D& { return o.addComponent<CircleCollider2D>(-1.0f); },
         [](Collider2D& c) { static_cast<CircleCollider2D&>(c).setRadius(1); }},
        {"FlatBox",
         [](GameObject& o) -> Collider2D& {
             return o.addComponent<BoxCollider2D>(Vec2{0, 1});
         },
         [](Collider2D& c) {
             static_cast<BoxCollider2D&>(c).setSize({1, 1});
         }},
        {"NanOffset",
         [nan](GameObject& o) -> Collider2D& {
             // The circle is valid when added and is spoiled before the first frame, so this also
             // covers a setter that makes good geometry bad.
             auto& c = o.addComponent<CircleCollider2D>(1.0f);
             c.setOffset({nan, 0});
             return c;
         },
         [](Collider2D& c) {
             c.setOffset({0, 0});
         }},
        {"TwoPoints",
         [](GameObject& o) -> Collider2D& {
             return o.addComponent<PolygonCollider2D>(std::vector<Vec2>{{0, 0}, {1, 0}});
         },
         [](Collider2D& c) {
             static_cast<PolygonCollider2D&>(c).setPoints({{0, 0}, {1, 0}, {0, 1}});
         }},
        {"Collinear",
         [](GameObject& o) -> Collider2D& {
             return o.addComponent<PolygonCollider2D>(
                 std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}});
         },
         [](Collider2D& c) {
             static_cast<PolygonCollider2D&>(c).setPoints({{0, 0}, {1, 0}, {0, 1}});
         }},
        {"CrossedBowTie",
         [](GameObject& o) -> Collider2D& {
             // The edges (0, 0)-(1, 1) and (1, 0)-(0, 1) cross at (0.5, 0.5). The repair uses the
             // same four corners in an order that goes round the square.
             return o.addComponent<PolygonCollider2D>(
                 std::vector<Vec2>{{0, 0}, {1, 1}, {1, 0}, {0, 1}});
         },
         [](Collider2D& c) {
             static_cast<PolygonCollider2D&>(c).setPoints({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
         }},
        {"OnePointEdge",
         [](GameObject& o) -> Collider2D& {
             return o.addComponent<EdgeCollider2D>(std::vector<Vec2>{{0, 0}});
         },
         [](Collider2D& c) {
             static_cast<EdgeCollider2D&>(c).setPoints({{0, 0}, {1, 0}});
         }},
        {"ZeroLengthEdge",
         [](GameObject& o) -> Collider2D& {
             return o.addComponent<EdgeCollider2D>(std::vector<Vec2>{{1, 1}, {1, 1}});
         },
         [](Collider2D& c) {
             static_cast<EdgeCollider2D&>(c).setPoints({{0, 0}, {1, 0}});
         }},
        {"ZeroScale",
         [](GameObject& o) -> Collider2D& {
             // The circle itself is valid and only the transform flattens it, so the repair
             // changes the scale and calls no setter on the collider.
             o.transform().setLocalScale({0, 0, 1});
             return o.addComponent<CircleCollider2D>(1.0f);
         },
         [](Collider2D& c) {
             c.transform().setLocalScale({1, 1, 1});
         }},
    };
    for (const Case& c : cases) {
        auto& o = GameObject::create(world, c.name);
        o.addComponent<Rigidbody2D>();
        // Capturing starts before make, so a message logged while the component is being added is
        // counted too. Exactly one is expected after two frames, so the refusal must not be
        // repeated each frame.
        engine::log::Capture capture;
        Collider2D& col = c.make(o);
        frames(2);
        EXPECT_EQ(capture.count(std::string("'") + c.name + "'"), 1)
            << c.name << ": " << capture.text();
        EXPECT_EQ(col.shapeCount(), 0) << c.name;
        c.fix(col);
        frames(1);
        EXPECT_GE(col.shapeCount(), 1) << c.name << " builds once its geometry is valid";
        // Removes the object at once, so its repaired collider cannot touch those of the next
        // case.
        o.destroyImmediate();
    }
}

TEST_F(ColliderTest, ConcaveAndLargePolygonsAreSplitIntoConvexPieces) {
    struct Case {
        const char* name;
        std::vector<Vec2> outline;
        float area;
    };
    std::vector<Vec2> circle16;
    for (int i = 0; i < 16; ++i) circle16.push_back({std::cos(i * kPi / 8), std::sin(i * kPi / 8)});
    // Expected areas: the L is 2 * 2 - 1 = 3, the U is 3 * 3 less a notch of 1 * 2, and the 16-gon
    // is 16 triangles of half the sine of 22.5 degrees. The L is listed clockwise to show that the
    // pieces come out counter-clockwise either way. The cup below picks the U by its index, so it
    // must stay second.
    const Case cases[] = {
        {"L clockwise", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, 3.0f},
        {"U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 7.0f},
        {"16-gon", circle16, 16 * 0.5f * std::sin(kPi / 8)},
        {"square with collinear points", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, 4.0f},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<Vec2>> pieces;
        std::string error;
        ASSERT_TRUE(geometry::decomposeConvex(c.outline, 8, 0.0025f, pieces, error))
            << c.name << ": " << error;
        float total = 0;
        for (const auto& p : pieces) {
            EXPECT_LE(p.size(), 8u) << c.name;
            EXPECT_TRUE(geometry::isConvex(p)) << c.name;
            EXPECT_GT(geometry::signedArea(p), 0) << c.name << " pieces are counter-clockwise";
            total += geometry::signedArea(p);
        }
        EXPECT_NEAR(total, c.area, 1e-3f) << c.name << " pieces cover the outline exactly";
    }

    // Through a collider: a U-shaped cup holds a ball in its notch.
    auto& cup = GameObject::create(world, "cup");
    auto& poly = cup.addComponent<PolygonCollider2D>(cases[1].outline);
    EXPECT_GE(poly.shapeCount(), 2);
    // This point lies in the notch, which spans x from 1 to 2 above y = 1. A hull around the whole
    // outline would wrongly contain it.
    EXPECT_FALSE(poly.overlapPoint({1.5f, 2}));
    EXPECT_TRUE(poly.overlapPoint({0.5f, 2}));
    // The ball is 0.8 wide in a notch of width 1, and it comes to rest at the floor's height plus
    // its radius, 1 + 0.4.
    auto& b = ball({1.5f, 4}, 0.4f);
    frames(90);
    EXPECT_NEAR(rb(b).position().x, 1.5f, 0.05f);
    EXPECT_NEAR(rb(b).position().y, 1.4f, 0.05f) << "resting on the notch's floor";
}

TEST_F(ColliderTest, EdgesAreTwoSided) {
    auto& ground = GameObject::create(world, "ground");
    ground.addComponent<EdgeCollider2D>(std::vector<Vec2>{{-5, 0}, {0, 0}, {5, 0}});
    auto& above = ball({2, 1}, 0.25f, "above");
    auto& below = ball({-2, -1}, 0.25f, "below");
    // Negative gravity scale makes this ball rise against the underside, so both faces are tested
    // in one run. Each ball should stop one radius, 0.25, from the line on its own side.
    rb(below).setGravityScale(-1);
    frames(60);
    EXPECT_NEAR(rb(above).position().y, 0.25f, 0.03f);
    EXPECT_NEAR(rb(below).position().y, -0.25f, 0.03f);
}

}  // namespace
