/*
 * Checks how a rigid body moves and how its pose travels between physics and the object's
 * transform. Each frame moves made in code are handed to the body, one step of 1/60 s is
 * simulated, and the result is written back to the transform. The tests set velocities, forces,
 * body types or transforms, run a known number of frames, and compare with values worked out by
 * hand from kDt. Others cover pausing, disabling, cloning and refused input. Bodies start with
 * mass 1 and gravity of 9.81 downwards unless a test changes them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "physics_test_support.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

// Must equal the frame time that the fixture's frames() uses, because the expected values are
// computed from it.
constexpr float kDt = 1.0f / 60.0f;

struct RigidbodyTest : PhysicsTest {};

TEST_F(RigidbodyTest, FallsTheDistanceGravitySaysAndWritesThePoseBack) {
    auto& b = ball({0, 10});
    b.transform().setPosition({0, 10, 3});  // the z of a drawn object must survive the write-back
    const int n = 60;
    frames(n);
    const float t = n * kDt;
    const float g = 9.81f;
    // Box2D integrates velocity first (semi-implicit Euler): y drops by g dt^2 n(n+1)/2.
    const float expectedDrop = g * kDt * kDt * n * (n + 1) / 2.0f;
    // For n = 60 the sum gives 9.81 * 1830 / 3600 = 4.987, so the ball should be near 5.013.
    EXPECT_NEAR(rb(b).position().y, 10 - expectedDrop, 1e-3f);
    // The textbook fall is 4.905. The stepwise result is about 0.08 larger, which fits within the
    // 2 percent allowed.
    EXPECT_NEAR(10 - rb(b).position().y, 0.5f * g * t * t, 0.02f * 0.5f * g * t * t);
    EXPECT_NEAR(rb(b).velocity().y, -g * t, 1e-3f);
    const Vec3 p = b.transform().position();
    EXPECT_FLOAT_EQ(p.y, rb(b).position().y);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    EXPECT_EQ(physics.stepCount(), static_cast<uint64_t>(n));
}

TEST_F(RigidbodyTest, GravityAndGravityScaleSetTheFall) {
    struct Case {
        Vec2 gravity;
        float scale;
        Vec2 velocityAfterOneSecond;
    };
    const Case cases[] = {
        {{0, -9.81f}, 1, {0, -9.81f}},
        {{0, -9.81f}, 0, {0, 0}},
        {{0, -9.81f}, 2, {0, -19.62f}},
        {{3, 0}, 1, {3, 0}},
    };
    // Gravity belongs to the world and carries over from case to case, so every case sets its own.
    // The expected velocity is gravity times scale times one second.
    for (const Case& c : cases) {
        physics.setGravity(c.gravity);
        auto& b = ball({0, 0});
        rb(b).setGravityScale(c.scale);
        frames(60);
        EXPECT_NEAR(rb(b).velocity().x, c.velocityAfterOneSecond.x, 1e-3f) << c.scale;
        EXPECT_NEAR(rb(b).velocity().y, c.velocityAfterOneSecond.y, 1e-3f) << c.scale;
        b.destroyImmediate();
    }
}

TEST_F(RigidbodyTest, NoStepsWhileTheTimeScaleIsZero) {
    auto& b = ball({0, 5});
    world.setTimeScale(0);
    // Frames still run while paused, but no simulation time passes.
    frames(30);
    EXPECT_EQ(physics.stepCount(), 0u);
    EXPECT_FLOAT_EQ(rb(b).position().y, 5.0f);
    world.setTimeScale(1);
    frames(1);
    // Exactly one step: the 30 paused frames must not have piled up time to catch up on.
    EXPECT_EQ(physics.stepCount(), 1u);
    EXPECT_LT(rb(b).position().y, 5.0f);
}

TEST_F(RigidbodyTest, AddForceLastsOneStepAndImpulseActsAtOnce) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0});
    Rigidbody2D& body = rb(b);
    body.setMass(2);
    // A force of 100 on a mass of 2 for 1/60 s adds 50 / 60 = 0.833 on each axis. Over the next
    // three frames the value must not grow.
    body.addForce({100, 100});
    frames(1);
    EXPECT_NEAR(body.velocity().x, 100 / 2.0f * kDt, 1e-4f);
    frames(3);
    EXPECT_NEAR(body.velocity().x, 100 / 2.0f * kDt, 1e-4f)
        << "the force was cleared after its step";
    EXPECT_NEAR(body.velocity().y, 100 / 2.0f * kDt, 1e-4f);

    body.addForce({4, 0}, ForceMode2D::Impulse);
    // Read without a frame in between: an impulse of 4 on a mass of 2 adds 2 at once.
    EXPECT_NEAR(body.velocity().x, 100 / 2.0f * kDt + 2.0f, 1e-4f);
}

TEST_F(RigidbodyTest, MassIsTheBodysWhateverTheShapeSize) {
    physics.setGravity({0, 0});
    for (float radius : {0.1f, 0.5f, 3.0f}) {
        auto& b = ball({0, 0}, radius);
        rb(b).setMass(3);
        rb(b).addForce({6, 0}, ForceMode2D::Impulse);
        // 6 / 3 = 2 for each radius. If the shape's area had a say in the mass, the three results
        // would differ.
        EXPECT_NEAR(rb(b).velocity().x, 2.0f, 1e-4f) << radius;
        b.destroyImmediate();
    }
}

TEST_F(RigidbodyTest, AngularVelocityIsInDegreesPerSecondAndTurnsTheTransform) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0});
    // Damping would slow the spin and spoil the exact angles expected below.
    rb(b).setAngularDamping(0);
    rb(b).setAngularVelocity(90);
    EXPECT_FLOAT_EQ(rb(b).angularVelocity(), 90.0f);
    frames(60);
    EXPECT_NEAR(rb(b).rotation(), 90.0f, 0.05f);
    EXPECT_NEAR(b.transform().localEulerAngles().z, 90.0f, 0.05f);
    // 240 frames in total make four seconds at 90 degrees per second. The angle has to read 360
    // and not wrap back to 0.
    frames(180);
    EXPECT_NEAR(b.transform().localEulerAngles().z, 360.0f, 0.2f)
        << "turns accumulate, angle to angle";
}

TEST_F(RigidbodyTest, FreezingAsKinematicKeepsThePoseAndTheSavedMotionComesBack) {
    auto& b = ball({0, 5});
    Rigidbody2D& body = rb(b);
    body.setVelocity({2, 3});
    // Lets gravity change the velocity first, from 3 to about 2.18 upwards, so the saved motion is
    // not just the value that was set.
    frames(5);
    const Vec2 at = body.position();
    const Vec2 moving = body.velocity();

    // The ball's freeze: kinematic, remember the motion, stop.
    body.setIsKinematic(true);
    EXPECT_TRUE(body.isKinematic());
    EXPECT_EQ(body.position(), at);
    EXPECT_NEAR(body.velocity().y, moving.y, 1e-5f) << "the motion stays readable after the switch";
    const Vec2 saved = body.velocity();
    // A kinematic body keeps moving by its velocity, so becoming kinematic does not stop it;
    // zeroing the velocity does.
    body.setVelocity({0, 0});
    frames(30);
    EXPECT_NEAR(body.position().x, at.x, 1e-5f);
    EXPECT_NEAR(body.position().y, at.y, 1e-5f) << "no gravity while kinematic";

    body.setIsKinematic(false);
    // The motion is restored after the body is dynamic again, and the next step adds one step of
    // gravity to it, about 0.16 downwards.
    body.setVelocity(saved);
    frames(1);
    EXPECT_NEAR(body.velocity().y, saved.y - 9.81f * kDt, 1e-3f);
    EXPECT_GT(body.position().x, at.x);
}

TEST_F(RigidbodyTest, KinematicBodyMovesByItsVelocity) {
    auto& b = ball({0, 0});
    rb(b).setBodyType(RigidbodyType2D::Kinematic);
    rb(b).setVelocity({1, 0});
    frames(60);
    EXPECT_NEAR(rb(b).position().x, 1.0f, 1e-3f);
    EXPECT_NEAR(b.transform().position().x, 1.0f, 1e-3f);
    // Gravity is still on in this test, yet it does not act on a kinematic body.
    EXPECT_FLOAT_EQ(rb(b).position().y, 0.0f);
}

TEST_F(RigidbodyTest, ADynamicBodyMovedByCodeJumpsThereAndKeepsItsVelocity) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0});
    rb(b).setVelocity({5, 0});
    frames(10);
    b.transform().setPosition({-20, 1, 0});  // a screen wrap
    frames(1);
    // The jump is taken over first and the step then adds 5 / 60, which gives about -19.917. The
    // jump itself must not show up as speed.
    EXPECT_NEAR(rb(b).position().x, -20 + 5 * kDt, 1e-4f);
    EXPECT_NEAR(rb(b).position().y, 1.0f, 1e-5f);
    EXPECT_NEAR(rb(b).velocity().x, 5.0f, 1e-4f);
}

// The write-back's own moves need no reshaping; any other change of the moving object's
// placement, made right after one, must still reshape the collider on it.
TEST_F(RigidbodyTest, AMovingBodysColliderIsReshapedWhenItsObjectIsScaledAfterTheWriteBack) {
    struct Case {
        const char* name;
        // Chooses whether the ball or its parent is scaled. A parent's change reaches the collider
        // only indirectly, through the ball's world placement.
        bool viaParent;
    };
    physics.setGravity({0, 0});
    for (const Case& c : {Case{"own scale", false}, Case{"parent's scale", true}}) {
        auto& holder = GameObject::create(world, "holder");
        auto& b = ball({0, 0}, 0.5f, "ball", &holder);
        rb(b).setVelocity({3, 0});
        auto& col = *b.getComponent<Collider2D>();
        // After these frames the newest change to the transform is physics' own write-back, which
        // is the state the scaling must not get lost in.
        frames(5);
        EXPECT_NEAR(col.bounds().size.x, 1.0f, 1e-3f) << c.name;
        (c.viaParent ? holder : b).transform().setLocalScale({2, 2, 1});
        frames(1);
        EXPECT_NEAR(col.bounds().size.x, 2.0f, 1e-3f) << c.name;
        // Six steps at 3 units/s make 0.3. When the parent is scaled, the ball's offset from it
        // doubles too, so the lower limit holds for both cases.
        EXPECT_GT(rb(b).position().x, 0.25f) << c.name << ": still moving";
        frames(3);
        EXPECT_NEAR(col.bounds().size.x, 2.0f, 1e-3f) << c.name << ": and stays so";
        // Destroying the parent takes the ball with it, so each case starts in an empty world.
        holder.destroyImmediate();
        frames(1);
    }
}

TEST_F(RigidbodyTest, AMoveRightAfterTheWriteBackIsFollowedBeforeAnythingReadsTheMatrix) {
    // The pose is written back without rebuilding the world matrix; moves made while it is
    // still stale (the object's own, then its parent's) must each reach the body.
    physics.setGravity({0, 0});
    auto& holder = GameObject::create(world, "holder");
    auto& b = ball({0, 0}, 0.5f, "ball", &holder);
    rb(b).setVelocity({6, 0});
    frames(5);
    b.transform().setLocalPosition({-10, 2, 0});
    b.transform().setLocalPosition({-12, 3, 0});  // a second move while the matrix is stale
    frames(1);
    // The second move wins over the first, and one step at 6 units/s adds 0.1: -11.9.
    EXPECT_NEAR(rb(b).position().x, -12 + 6 * kDt, 1e-4f);
    EXPECT_NEAR(rb(b).position().y, 3.0f, 1e-5f);
    // The ball's local height of 3 plus the parent's 4 gives the 7 expected below. x goes on from
    // where it was, now two steps past -12.
    holder.transform().setPosition({0, 4, 0});
    frames(1);
    EXPECT_NEAR(rb(b).position().y, 7.0f, 1e-4f) << "carried by the parent's move";
    EXPECT_NEAR(rb(b).position().x, -12 + 2 * 6 * kDt, 1e-4f);
    EXPECT_NEAR(b.transform().position().x, rb(b).position().x, 1e-5f);
    EXPECT_NEAR(b.transform().position().y, 7.0f, 1e-4f);
}

TEST_F(RigidbodyTest, ADisabledBodyLeavesTheWorldAndComesBackWithItsMotion) {
    physics.setGravity({0, 0});
    auto& b = ball({0, 0});
    rb(b).setVelocity({1, 2});
    frames(1);
    // Taken after a frame and compared as a difference, so the check does not depend on what else
    // the world holds.
    const int bodies = physics.bodyCount();
    rb(b).setEnabled(false);
    EXPECT_FALSE(rb(b).simulated());
    // No frame runs between the switch and the check: the body leaves at once, and returns at once
    // when enabled again.
    EXPECT_EQ(physics.bodyCount(), bodies - 1);
    EXPECT_EQ(b.getComponent<Collider2D>()->shapeCount(), 0) << "no body, no contacts";
    rb(b).setEnabled(true);
    EXPECT_TRUE(rb(b).simulated());
    EXPECT_EQ(b.getComponent<Collider2D>()->shapeCount(), 1);
    EXPECT_NEAR(rb(b).velocity().y, 2.0f, 1e-5f);
}

TEST_F(RigidbodyTest, AKinematicBodyCarriedByItsParentIsReleasedFromRest) {
    // The hanging ball: kinematic under a swinging hang point, then pushed once.
    auto& hang = GameObject::create(world, "hang");
    hang.transform().setPosition({0, 5, 0});
    auto& b = ball({0, 0}, 0.3f, "hanging", &hang);
    b.transform().setLocalPosition({0, -2, 0});
    rb(b).setIsKinematic(true);
    for (int i = 0; i < 30; ++i) {
        // One degree per frame makes 30 degrees, which swings the ball 2 below the hang point out
        // to x = 2 * sin(30) = 1.
        hang.transform().rotate({0, 0, 1});
        frames(1);
    }
    const Vec3 carried = b.transform().position();
    EXPECT_NEAR(carried.x, 2 * std::sin(30 * kDeg2Rad), 1e-4f);
    EXPECT_NEAR(rb(b).position().x, carried.x, 1e-4f) << "the body went where its transform went";
    EXPECT_NEAR(rb(b).position().y, carried.y, 1e-4f);
    EXPECT_EQ(rb(b).velocity(), Vec2(0, 0)) << "being carried is not a velocity";

    rb(b).setIsKinematic(false);
    rb(b).addForce({100, 100});
    frames(1);
    // The ball was carried at about 2 units/s along its arc. Any of that left over would show next
    // to the 100 / 60 = 1.667 from the force.
    EXPECT_NEAR(rb(b).velocity().x, 100 * kDt, 1e-3f);
    EXPECT_NEAR(rb(b).velocity().y, (100 - 9.81f) * kDt, 1e-3f);
    frames(10);
    // The parent is turned by 30 degrees, so the pose has to be converted into its frame before it
    // is stored as a local position.
    EXPECT_NEAR(b.transform().position().x, rb(b).position().x, 1e-4f)
        << "written back through the turned parent";
    EXPECT_NEAR(b.transform().position().y, rb(b).position().y, 1e-4f);
}

TEST_F(RigidbodyTest, ACopiedObjectGetsABodyAndShapesOfItsOwn) {
    auto& original = ball({0, 5}, 0.5f, "template");
    rb(original).setGravityScale(0.5f);
    rb(original).setVelocity({1, 0});
    original.getComponent<Collider2D>()->setBounciness(0.7f);
    // The template is switched off before any frame runs, so it should neither be simulated nor
    // fall. The copy is switched on separately.
    original.setActive(false);
    GameObject& copy = original.clone(nullptr);
    copy.setActive(true);
    copy.transform().setPosition({3, 5, 0});
    // Counted once the copy is active; running frames must not add or drop a body.
    const int bodies = physics.bodyCount();
    frames(30);
    EXPECT_EQ(physics.bodyCount(), bodies);
    EXPECT_TRUE(rb(copy).simulated());
    EXPECT_FALSE(rb(original).simulated());
    EXPECT_FLOAT_EQ(rb(copy).gravityScale(), 0.5f);
    EXPECT_FLOAT_EQ(copy.getComponent<Collider2D>()->bounciness(), 0.7f);
    // Half the gravity for half a second is about -2.45. The x of 3.5 below also shows that the
    // template's velocity came along with the copy.
    EXPECT_NEAR(rb(copy).velocity().y, -9.81f * 0.5f * 0.5f, 1e-3f);
    EXPECT_NEAR(rb(copy).position().x, 3.5f, 1e-3f);
    EXPECT_FLOAT_EQ(original.transform().position().y, 5.0f);
}

TEST_F(RigidbodyTest, NonFiniteValuesAreRefusedWithTheObjectNamed) {
    auto& b = ball({0, 0}, 0.5f, "Hoop");
    engine::log::Capture capture;
    const float nan = std::nanf("");
    // One bad component is enough to refuse the whole call.
    rb(b).setVelocity({nan, 0});
    rb(b).addForce({0, nan});
    rb(b).setMass(0);
    // One message for each refused call, a mass of zero included, and each has to name the object.
    EXPECT_EQ(capture.count("'Hoop'"), 3) << capture.text();
    frames(2);
    EXPECT_TRUE(std::isfinite(rb(b).position().x));
    // The refused mass leaves the previous value in place, here the default of 1.
    EXPECT_FLOAT_EQ(rb(b).mass(), 1.0f);
}

}  // namespace
