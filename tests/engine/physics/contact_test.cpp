/*
 * Builds small scenes in a simulated 2D world and checks which collision and trigger callbacks
 * arrive, how often and in what order, as objects hit, overlap, move, switch layers, get disabled
 * or are destroyed. Recorders attached to the objects append "receiver:event:other" lines to the
 * fixture's one journal, the tests advance time with frames or runUntil, and then they compare the
 * journal's text. A Recorder writes its line before it runs the test's hook, so a hook that
 * destroys objects still leaves its own event behind. World and journal last for a whole test, so
 * loops over cases have to remove their objects and, where they compare whole journals, clear the
 * lines.
 */
#include <gtest/gtest.h>

#include "physics_test_support.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

struct ContactTest : PhysicsTest {
    /// A bouncy ball above a wide static floor.
    GameObject& bouncer() {
        // The ball's underside starts at 2.5 and the floor's top is at 0.5. A fall of 2 under 9.81
        // gravity ends at about 6.3 units/s, and bounciness 0.8 returns about 5. The velocity
        // thresholds in the bounce test rest on these numbers.
        auto& b = ball({0, 3}, 0.5f, "ball");
        b.getComponent<Collider2D>()->setBounciness(0.8f);
        return b;
    }
    GameObject& floor() { return box({0, 0}, {10, 1}, "floor"); }
};

TEST_F(ContactTest, ABounceReachesBothSidesOnceWithThePostSolverVelocity) {
    auto& b = bouncer();
    auto& f = floor();
    Vec2 velocityInCallback, normal, relative;
    int points = 0;
    Collider2D* other = nullptr;
    // Starts out non-null so that the later nullptr check can pass only if the callback really
    // wrote it.
    Rigidbody2D* otherBody = &rb(b);
    // The hook copies plain values out of the collision, because the checks run many frames after
    // the callback has returned.
    record(b).onEnter = [&](const Collision2D& c) {
        velocityInCallback = c.ownRigidbody->velocity();
        normal = c.contacts[0].normal;
        relative = c.relativeVelocity;
        points = c.contactCount;
        other = c.collider;
        otherBody = c.rigidbody;
    };
    record(f);
    // Until it has bounced and left the floor behind.
    ASSERT_TRUE(
        runUntil([&] { return journal.count("ball:exit:floor") == 1 && rb(b).velocity().y > 0; }));
    // A rebound at about 5 units/s stays in the air for roughly a second, so five more frames can
    // expose a repeated event without adding a second landing.
    frames(5);
    EXPECT_EQ(journal.of("ball"), "ball:enter:floor ball:exit:floor");
    EXPECT_EQ(journal.of("floor"), "floor:enter:ball floor:exit:ball");
    // Before the solver ran, this velocity would still be the fall, about -6.3, so a positive
    // value proves the order.
    EXPECT_GT(velocityInCallback.y, 2.0f) << "delivered after the solver answered the hit";
    EXPECT_NEAR(normal.y, 1.0f, 1e-3f) << "from the floor towards the ball";
    // Relative velocity is the other side's minus the receiver's: 0 - (-6.3) gives about +6.3.
    EXPECT_GT(relative.y, 3.0f) << "the floor rushes up at the falling ball";
    EXPECT_GE(points, 1);
    EXPECT_EQ(other, f.getComponent<Collider2D>());
    EXPECT_EQ(otherBody, nullptr) << "a collider without a rigid body has no body to report";
}

TEST_F(ContactTest, BouncinessComesFromTheColliderOverItsSharedMaterial) {
    auto rubber = std::make_shared<PhysicsMaterial2D>(PhysicsMaterial2D{0.4f, 0.9f});
    struct Case {
        const char* name;
        std::function<void(Collider2D&)> setup;
        bool bounces;
    };
    const Case cases[] = {
        {"default", [](Collider2D&) {}, false},
        {"material", [&](Collider2D& c) { c.setSharedMaterial(rubber); }, true},
        {"own value wins",
         [&](Collider2D& c) {
             c.setSharedMaterial(rubber);
             c.setBounciness(0);
         },
         false},
    };
    // Each case gets a fresh floor and ball and destroys both at the end, so no earlier ball lies
    // in the way of the next.
    for (const Case& c : cases) {
        auto& f = floor();
        auto& b = ball({0, 3});
        c.setup(*b.getComponent<Collider2D>());
        float highest = -1;
        bool landed = false;
        for (int i = 0; i < 120; ++i) {
            frames(1);
            // Only a clear upward speed counts as having landed. Without this the drop height of 3
            // would itself be taken as the highest point, and a case that never bounces keeps
            // highest at -1.
            if (rb(b).velocity().y > 0.5f) landed = true;
            if (landed) highest = std::max(highest, rb(b).position().y);
        }
        // A ball at rest has its centre at 1.0. With bounciness 0.9 the drop of 2 comes back as
        // about 2 * 0.81 = 1.6, a centre near 2.6, so 1.5 separates the two outcomes.
        EXPECT_EQ(highest > 1.5f, c.bounces) << c.name << ": " << highest;
        b.destroyImmediate();
        f.destroyImmediate();
    }
}

TEST_F(ContactTest, CallbacksReachTheColliderObjectAndItsRigidbodyObject) {
    auto& body = GameObject::create(world, "body");
    body.transform().setPosition({0, 3, 0});
    body.addComponent<Rigidbody2D>();
    // The collider sits on a child that has no rigid body of its own; it belongs to the body on
    // the parent.
    auto& child = GameObject::create(world, "child", &body);
    child.addComponent<CircleCollider2D>(0.5f);
    record(body);
    record(child);
    record(floor());
    // The floor is told about the object that holds the collider, so it names "child" and not
    // "body", while both of those objects hear the contact themselves.
    ASSERT_TRUE(runUntil([&] { return journal.count("floor:enter:child") == 1; }));
    EXPECT_EQ(journal.count("body:enter:floor"), 1);
    EXPECT_EQ(journal.count("child:enter:floor"), 1);
}

TEST_F(ContactTest, ABodyPassingThroughATriggerEntersStaysAndExits) {
    physics.setGravity({0, 0});
    auto& b = ball({-3, 0}, 0.25f);
    rb(b).setVelocity({6, 0});
    auto& gate = box({0, 0}, {1, 4}, "gate", true);
    record(b);
    record(gate);
    // 90 frames carry the ball 9 units, from -3 to about 6, well past the gate's far edge at 0.5.
    frames(90);
    EXPECT_EQ(journal.of("ball"), "ball:tenter:gate ball:stay:gate ball:texit:gate");
    EXPECT_EQ(journal.of("gate"), "gate:tenter:ball gate:stay:ball gate:texit:ball");
    // Overlapping for (1 + 0.5) / 6 s = 15 steps: a stay on each step after the enter.
    const int stays = journal.count("ball:stay:gate");
    // The bounds leave a little room for the steps on which the overlap begins and ends. The count
    // uses raw lines, since of() folds a run of stays into one.
    EXPECT_GE(stays, 13);
    EXPECT_LE(stays, 15);
    EXPECT_NEAR(rb(b).velocity().x, 6.0f, 1e-4f) << "a trigger does not push";
}

TEST_F(ContactTest, DisabledCollidersHaveNoContactsAndDisablingMidOverlapExitsOnce) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0}, 0.25f);
    auto& zone = box({0, 0}, {2, 2}, "zone", true);
    Collider2D& zc = *zone.getComponent<Collider2D>();
    // Disabled before the first frame, so the overlap that exists from the start must stay silent.
    zc.setEnabled(false);
    record(b);
    record(zone);
    frames(5);
    EXPECT_TRUE(journal.lines.empty());

    zc.setEnabled(true);
    frames(3);
    EXPECT_EQ(journal.count("ball:tenter:zone"), 1);
    zc.setEnabled(false);  // outside a step: the exit comes with the next step's callbacks
    frames(3);
    // Disabling a collider that is already off must not produce a second exit.
    zc.setEnabled(false);
    frames(3);
    EXPECT_EQ(journal.of("ball"), "ball:tenter:zone ball:stay:zone ball:texit:zone");
    EXPECT_EQ(journal.count("zone:texit:ball"), 1);
    EXPECT_EQ(physics.touchingPairCount(), 0);

    // A whole object going inactive ends its pairs the same way.
    zc.setEnabled(true);
    // Two frames let the pair form again; clearing the journal afterwards leaves only what the
    // deactivation causes.
    frames(2);
    journal.lines.clear();
    b.setActive(false);
    frames(2);
    EXPECT_EQ(journal.of("zone"), "zone:texit:ball");
    EXPECT_EQ(journal.of("ball"), "") << "an inactive object hears nothing";
}

TEST_F(ContactTest, ATriggerSwitchedOffInsideItsEnterCountsOnce) {
    physics.setGravity({0, 0});
    // The ball touches the star's left edge at x = -0.75, after about 19 frames, and 60 frames
    // take it to x = 2, out on the far side.
    auto& b = ball({-2, 0}, 0.25f);
    rb(b).setVelocity({4, 0});
    auto& star = box({0, 0}, {1, 1}, "star", true);
    int collected = 0;
    record(b).onTriggerEnter = [&](Collider2D& other) {
        ++collected;
        // Turns the collider off while its own enter is being delivered. Both sides must still get
        // one enter and one exit, with no stay between them.
        other.setEnabled(false);
    };
    record(star);
    frames(60);
    EXPECT_EQ(collected, 1);
    EXPECT_EQ(journal.of("ball"), "ball:tenter:star ball:texit:star")
        << "the exit follows in the same pass";
    EXPECT_EQ(journal.of("star"), "star:tenter:ball star:texit:ball");
}

TEST_F(ContactTest, DestroyingAnObjectInsideItsOwnContactCallbackIsSafe) {
    struct Case {
        const char* name;
        bool immediate;
    };
    // The same scene runs twice: once the ball goes at once, in the middle of the delivery, and
    // once it is only marked and lives on until later.
    for (const Case& c : {Case{"immediate", true}, Case{"deferred", false}}) {
        journal.lines.clear();
        auto& b = bouncer();
        auto& f = floor();
        // The weak handle turns empty when the ball is gone, which gives runUntil something to
        // wait for without touching a destroyed object.
        Weak<GameObject> ballHandle(&b);
        record(b).onEnter = [&, c](const Collision2D& col) {
            if (c.immediate)
                col.ownCollider->gameObject().destroyImmediate();
            else
                col.ownCollider->gameObject().destroy();
        };
        record(b, "ball2");  // a second receiver on the dying object
        record(f);
        ASSERT_TRUE(runUntil([&] { return !ballHandle; }, 300)) << c.name;
        frames(3);
        // The survivor hears a complete pair of events even though the ball ended inside its own
        // enter.
        EXPECT_EQ(journal.of("floor"), "floor:enter:ball floor:exit:ball") << c.name;
        EXPECT_EQ(journal.count("ball:enter:floor"), 1) << c.name;
        // Immediate destruction takes the second receiver away before its turn, so it hears
        // nothing. With deferred destruction the object is still whole during the delivery, and
        // ball2 gets its enter.
        EXPECT_EQ(journal.count("ball2:enter:floor"), c.immediate ? 0 : 1) << c.name;
        // An object on its way out is not told about the exit, whichever way it was destroyed.
        EXPECT_EQ(journal.count("ball:exit:floor") + journal.count("ball2:exit:floor"), 0)
            << c.name;
        EXPECT_EQ(physics.touchingPairCount(), 0) << c.name;
        // Without this the floor would still be there when the next case builds its own in the
        // same place.
        f.destroyImmediate();
        frames(1);
    }
}

TEST_F(ContactTest, DestroyingTheOtherObjectInsideACallbackEndsThePairInOrder) {
    auto& f = floor();  // first, so that it hears the contact before the ball does
    auto& b = bouncer();
    bool otherAliveOnExit = true;
    record(f);
    auto& r = record(b);
    // c.gameObject is the other side, so the ball destroys the floor while their shared contact is
    // still being reported.
    r.onEnter = [&](const Collision2D& c) { c.gameObject->destroyImmediate(); };
    // The exit passes a collider that is already destroyed but can still be asked whether it is
    // alive. Receivers of an exit must expect that.
    r.onExit = [&](const Collision2D& c) { otherAliveOnExit = c.collider->alive(); };
    ASSERT_TRUE(runUntil([&] { return journal.count("ball:exit:floor") == 1; }, 200));
    EXPECT_EQ(journal.of("ball"), "ball:enter:floor ball:exit:floor");
    // The floor heard its enter first and was then destroyed, so no exit is delivered to it.
    EXPECT_EQ(journal.of("floor"), "floor:enter:ball");
    EXPECT_FALSE(otherAliveOnExit) << "the exit still names the destroyed collider";
}

TEST_F(ContactTest, DestroyingAnObjectOutsideCallbacksHandsTheExitToTheSurvivor) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0}, 0.25f);
    auto& zone = box({0, 0}, {2, 2}, "zone", true);
    record(zone);
    frames(3);
    ASSERT_EQ(journal.count("zone:tenter:ball"), 1);
    b.destroyImmediate();  // between frames: the exit cannot wait for a step
    // No frame has run since the destruction, so the exit must have been delivered from within
    // destroyImmediate. The later frames then check that it is not sent again.
    EXPECT_EQ(journal.count("zone:texit:ball"), 1);
    frames(3);
    EXPECT_EQ(journal.count("zone:texit:ball"), 1);
}

// Events name colliders by plain pointer: an exit still waiting for the next step when its
// collider is destroyed (and its memory freed at the frame's end) must be handed over at the
// destruction, once, and never reach the freed collider later.
TEST_F(ContactTest, AnExitWaitingForTheNextStepIsHandedOverWhenItsColliderGoes) {
    struct Case {
        const char* name;
        // Takes the ball's collider away in two stages: the first leaves an exit pending, the
        // second destroys the collider before a step could deliver it.
        std::function<void(GameObject& ball)> end;
    };
    const Case cases[] = {
        {"collider disabled, then destroyed",
         [](GameObject& b) {
             auto* c = b.getComponent<Collider2D>();
             c->setEnabled(false);
             b.destroyComponent(*c);
         }},
        {"object deactivated, then destroyed at the frame's end",
         [](GameObject& b) {
             b.setActive(false);
             b.destroy();
         }},
        {"collider disabled, then its object destroyed",
         [](GameObject& b) {
             b.getComponent<Collider2D>()->setEnabled(false);
             b.destroyImmediate();
         }},
    };
    physics.setGravity({0, 0});
    for (const Case& c : cases) {
        journal.lines.clear();
        // The first case removes only the collider, so its ball stays in the world, but with no
        // shape it cannot touch anything in the cases that follow.
        auto& b = ball({0, 0}, 0.25f);
        record(b);
        auto& zone = box({0, 0}, {2, 2}, "zone", true);
        record(zone);
        frames(2);
        ASSERT_EQ(journal.count("zone:tenter:ball"), 1) << c.name;
        c.end(b);
        frames(3);  // the ball's memory goes with the first of these
        EXPECT_EQ(journal.count("zone:texit:ball"), 1) << c.name;
        EXPECT_EQ(physics.touchingPairCount(), 0) << c.name;
        zone.destroyImmediate();
        frames(1);
    }
}

TEST_F(ContactTest, ADisabledRigidbodyEndsItsPairsAtTheNextStepUnlessItIsBackByThen) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0}, 0.25f);
    record(box({0, 0}, {2, 2}, "zone", true));
    frames(2);
    rb(b).setEnabled(false);
    // Off and on again with no step between: the pair must survive, without an exit and a second
    // enter.
    rb(b).setEnabled(true);
    frames(2);
    EXPECT_EQ(journal.of("zone"), "zone:tenter:ball zone:stay:ball") << "no flicker";
    rb(b).setEnabled(false);
    frames(1);
    EXPECT_EQ(journal.of("zone"), "zone:tenter:ball zone:stay:ball zone:texit:ball");
}

TEST_F(ContactTest, ASleepingBodyNoticesCollidersThatAppearMoveInOrGoAway) {
    auto& f = floor();
    // Placed exactly at rest, with its underside on the floor's top at 0.5, so that it soon falls
    // asleep.
    auto& b = ball({0, 1}, 0.5f);
    ASSERT_TRUE(runUntil([&] { return !rb(b).isAwake(); }, 300)) << "settles and sleeps";
    record(box({0, 1}, {2, 2}, "appearing", true));
    // Spans x from 4 to 6, clear of the ball, until it is moved on top of it.
    auto& mover = box({5, 1}, {2, 2}, "mover", true);
    record(mover);
    frames(2);
    EXPECT_EQ(journal.count("appearing:tenter:ball"), 1);
    // The new trigger may have woken the ball. Waiting for sleep again makes the mover meet a
    // sleeping body as well.
    ASSERT_TRUE(runUntil([&] { return !rb(b).isAwake(); }, 300));
    mover.transform().setPosition({0, 1, 0});  // jumps there: stays static
    frames(2);
    EXPECT_EQ(journal.count("mover:tenter:ball"), 1);

    f.getComponent<Collider2D>()->setEnabled(false);
    // Half a second of free fall is about 1.27 units, from 1 down to about -0.27. A ball left
    // hanging would still be at 1.
    frames(30);
    EXPECT_LT(rb(b).position().y, 0.0f) << "falls instead of floating";
}

TEST_F(ContactTest, ObjectsCreatedAndCollidersAddedInsideACallbackJoinTheNextStep) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0}, 0.25f);
    box({0, 0}, {2, 2}, "zone", true);
    GameObject* spawned = nullptr;
    record(b).onTriggerEnter = [&](Collider2D&) {
        // The spawned box overlaps the ball too, so its enter runs this same hook. Without the
        // guard each spawn would cause another.
        if (spawned) return;
        spawned = &box({0, 0}, {1, 1}, "spawned", true);
        record(*spawned);
    };
    // One step reports the zone and creates the box, a later one pairs the box with the ball.
    frames(4);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(journal.count("spawned:tenter:ball"), 1);
    EXPECT_EQ(journal.count("ball:tenter:spawned"), 1);
}

TEST_F(ContactTest, AKinematicBodyMovedByItsTransformCarriesWhatRestsOnIt) {
    auto& platform = GameObject::create(world, "platform");
    platform.addComponent<Rigidbody2D>().setBodyType(RigidbodyType2D::Kinematic);
    platform.addComponent<BoxCollider2D>(Vec2{6, 0.5f}).setFriction(1);
    // The platform's top is at 0.25, so a ball of radius 0.5 starts out resting on it.
    auto& b = ball({0, 0.75f}, 0.5f);
    b.getComponent<Collider2D>()->setFriction(1);
    rb(b).setFreezeRotation(true);  // slides with friction instead of rolling off
    frames(30);                     // settle
    const Vec2 start = rb(b).position();

    for (int i = 0; i < 60;
         ++i) {  // sideways by 1.5, then up by 1, set on the transform like a tween
        const Vec3 p = platform.transform().position();
        // 60 moves of 0.025 make 1.5 sideways, and this goes on during the second half, when 30
        // moves of 1/30 add the lift of 1.
        platform.transform().setPosition({p.x + 0.025f, i < 30 ? p.y : p.y + 1.0f / 30, 0});
        frames(1);
    }
    EXPECT_NEAR(platform.getComponent<Rigidbody2D>()->position().x, 1.5f, 1e-3f)
        << "the body follows its transform";
    // Friction needs a few steps to bring the ball up to speed; a teleporting platform would
    // leave it behind altogether.
    EXPECT_NEAR(rb(b).position().x - start.x, 1.5f, 0.2f) << "friction carried the ball along";
    EXPECT_NEAR(rb(b).position().y - start.y, 1.0f, 0.05f) << "and the platform lifted it";
    EXPECT_FLOAT_EQ(platform.getComponent<Rigidbody2D>()->velocity().x, 0.0f)
        << "following the transform is not a velocity the game set";
}

TEST_F(ContactTest, ATweenedColliderWithoutRigidbodyPushesLikeAKinematicOne) {
    physics.setGravity({0, 0});
    auto& b = ball({1, 0}, 0.5f);
    auto& pusher = box({-1, 0}, {1, 1}, "pusher");
    for (int i = 0; i < 60; ++i) {
        const Vec3 p = pusher.transform().position();
        // 0.05 per frame is 3 units/s. After 60 frames the box's right face is at 2.5, which puts
        // a ball of radius 0.5 that is pushed ahead near 3.
        pusher.transform().setPosition({p.x + 0.05f, 0, 0});
        frames(1);
    }
    EXPECT_GT(rb(b).position().x, 2.4f) << "pushed ahead of the box";
    EXPECT_GT(rb(b).velocity().x, 1.0f);
}

TEST_F(ContactTest, TheCollisionMatrixDecidesWhichLayersMeet) {
    // Layer names and the collision matrix are static state shared by all tests; the fixture
    // resets them before and after each one.
    ASSERT_TRUE(Physics2D::defineLayer(8, "Ball"));
    ASSERT_TRUE(Physics2D::defineLayer(9, "Ghost"));
    auto& b = ball({0, 2});
    b.setLayer(Physics2D::layerFromName("Ball"));
    auto& f = floor();
    f.setLayer(9);
    Physics2D::ignoreLayerCollision(8, 9);
    record(b);
    // One second of free fall is about 5 units, so the ball ends near -3 when the floor does not
    // stop it.
    frames(60);
    EXPECT_TRUE(journal.lines.empty());
    EXPECT_LT(rb(b).position().y, -1.0f) << "fell through";

    // The false argument lifts the ignore again, and the ball is put back above the floor for a
    // second fall that must land.
    Physics2D::ignoreLayerCollision(8, 9, false);
    b.transform().setPosition({0, 2, 0});
    ASSERT_TRUE(runUntil([&] { return journal.count("ball:enter:floor") == 1; }, 120));

    // Moving the floor to an ignored layer at run time ends the contact.
    Physics2D::ignoreLayerCollision(8, 0);
    // The ball is on layer 8, which now ignores layer 0, so this change alone has to end a contact
    // that already exists.
    f.setLayer(0);
    frames(2);
    EXPECT_EQ(journal.count("ball:exit:floor"), 1);
}

TEST_F(ContactTest, TriggersOnlyMeetDynamicBodies) {
    auto& zone = box({0, 0}, {2, 2}, "zone", true);
    auto& k = ball({0, 0}, 0.25f, "kinematic");
    // The zone has no rigid body and counts as static, so making the ball kinematic leaves the
    // pair without a dynamic side.
    rb(k).setBodyType(RigidbodyType2D::Kinematic);
    record(zone);
    frames(3);
    EXPECT_TRUE(journal.lines.empty()) << "Box2D pairs nothing without a dynamic body";
    rb(k).setIsKinematic(false);
    // The ball is dynamic now but falls less than 0.003 in one step, so it is still inside the
    // zone when the pair is reported.
    frames(1);
    EXPECT_EQ(journal.count("zone:tenter:kinematic"), 1);
}

}  // namespace
