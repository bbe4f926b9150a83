/*
 * Runs tweens against a small world and checks what they write, when they end and whether their
 * callbacks run. A typical test starts a tween through the tw functions, steps the world in 0.1 s
 * frames, then reads the ball's transform or a local variable that the setter wrote. Absolute ends
 * are compared exactly, because a finished tween must land on its end value, while values in mid
 * course get a tolerance. The default ease is set by a free function that takes no world, so a
 * test that changes it has to put it back.
 */
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tween_fixture.h"

using namespace engine;
namespace tw = engine::tween;
using tween_test::expectNear;
using tween_test::TweenTest;

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
}

// --- progress, ends and callbacks ----------------------------------------------------------------

TEST_F(TweenTest, LinearMoveFollowsTimeAndLandsExactlyOnTheEnd) {
    std::vector<Vec3> seenAtCompletion;
    tw::Tween t = tw::move(ball, {10, -4, 0}, 1.0f).setEase(tw::Ease::Linear).onComplete([&] {
        seenAtCompletion.push_back(pos());
    });
    EXPECT_TRUE(t.isActive());
    EXPECT_TRUE(tw::isTweening(ball));

    // Three frames are 0.3 of the 1 s duration, so x is 10 * 0.3 = 3 and y is -4 * 0.3 = -1.2.
    frames(3);
    expectNear(pos(), {3, -1.2f, 0});
    frames(7);
    EXPECT_EQ(pos(), Vec3(10, -4, 0));  // exactly, not start + change * 1
    ASSERT_EQ(seenAtCompletion.size(), 1u);
    EXPECT_EQ(seenAtCompletion[0], Vec3(10, -4, 0));  // the final value is applied first
    EXPECT_FALSE(t.isActive());
    EXPECT_FALSE(tw::isTweening(ball));

    // Frames after the end must not raise the callback a second time.
    frames(5);
    EXPECT_EQ(seenAtCompletion.size(), 1u);
}

// Halfway through, OutQuad gives 1 - 0.5 * 0.5 = 0.75 and InQuad gives 0.5 * 0.5 = 0.25, so the
// two eases cannot be mistaken for each other.
TEST_F(TweenTest, UsesTheLibraryDefaultEaseUnlessToldOtherwise) {
    tw::moveX(ball, 1, 1.0f);  // OutQuad
    auto& other = GameObject::create(world, "Other");
    tw::moveX(other, 1, 1.0f).setEase(tw::Ease::InQuad);
    frames(5);
    EXPECT_NEAR(pos().x, 0.75f, 1e-4f);
    EXPECT_NEAR(other.transform().position().x, 0.25f, 1e-4f);

    tw::setDefaultEase(tw::Ease::Linear);
    auto& third = GameObject::create(world, "Third");
    tw::moveX(third, 1, 1.0f);
    // The default goes back before the third tween has had a frame. Reaching 0.5 rather than 0.75
    // therefore shows that the ease is fixed when the tween is created. Restoring it here also
    // keeps Linear from leaking into later tests.
    tw::setDefaultEase(tw::Ease::OutQuad);
    frames(5);
    EXPECT_NEAR(third.transform().position().x, 0.5f, 1e-4f);
}

// A zero duration must not lead to a division by zero or an immediate write: the value and the
// callback both wait for the next world frame.
TEST_F(TweenTest, ZeroDurationCompletesOnItsFirstUpdate) {
    int completed = 0;
    tw::scale(ball, 3.0f, 0.0f).onComplete([&] { ++completed; });
    EXPECT_EQ(localScale(), Vec3(1, 1, 1));  // nothing happens before the tween update
    frames(1);
    EXPECT_EQ(localScale(), Vec3(3, 3, 3));
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, GenericTweensDriveEveryValueTypeThroughGetterAndSetter) {
    float f = 2;
    Vec2 v2{0, 0};
    Vec3 v3{1, 1, 1};
    Color c = Color::white();
    tw::to(
        ball, [&] { return f; }, [&](float x) { f = x; }, 4.0f, 0.5f)
        .setEase(tw::Ease::Linear);
    // The two vector tweens keep the default ease, so only their exact ends are checked below, not
    // their values on the way.
    tw::to(
        ball, [&] { return v2; }, [&](Vec2 x) { v2 = x; }, Vec2{-1.2f, 0.5f}, 0.5f);
    tw::to(
        ball, [&] { return v3; }, [&](Vec3 x) { v3 = x; }, Vec3{0, 2, 3}, 0.5f);
    tw::to(
        ball, [&] { return c; }, [&](Color x) { c = x; }, Color{1, 0, 0, 0}, 1.0f)
        .setEase(tw::Ease::Linear);
    // After 0.2 s the float is 0.4 of the way from 2 to 4, which is 2.8. The colour takes 1 s, so
    // its falling channels have gone from 1 to 0.8.
    frames(2);
    EXPECT_NEAR(f, 2.8f, 1e-5f);
    EXPECT_NEAR(c.a, 0.8f, 1e-5f);
    EXPECT_NEAR(c.g, 0.8f, 1e-5f);
    frames(3);
    EXPECT_EQ(f, 4.0f);
    EXPECT_EQ(v2, Vec2(-1.2f, 0.5f));
    EXPECT_EQ(v3, Vec3(0, 2, 3));
    EXPECT_NEAR(c.a, 0.5f, 1e-5f);
    frames(5);
    EXPECT_EQ(c, Color(1, 0, 0, 0));
}

// --- delay -------------------------------------------------------------------------------------

TEST_F(TweenTest, NothingMovesDuringTheDelayAndTheStartIsReadWhenItEnds) {
    // The delay takes five frames and the move ten. The callback belongs to the end of the move,
    // so it must still be silent when the delay runs out.
    int completed = 0;
    tw::moveX(ball, 10, 1.0f).setEase(tw::Ease::Linear).setDelay(0.5f).onComplete([&] {
        ++completed;
    });
    frames(3);
    EXPECT_EQ(pos().x, 0.0f);
    EXPECT_TRUE(tw::isTweening(ball));        // waiting counts as tweening
    ball.transform().setPosition({4, 0, 0});  // moved by someone else while the tween waits
    frames(2);                                // delay over; begins from 4
    EXPECT_NEAR(pos().x, 4.0f, 1e-4f);
    // Half of the way from 4 to 10 is 7. A start value read at creation would give 5 instead.
    frames(5);
    EXPECT_NEAR(pos().x, 7.0f, 1e-4f);
    EXPECT_EQ(completed, 0);
    frames(5);
    EXPECT_EQ(pos().x, 10.0f);
    EXPECT_EQ(completed, 1);
}

// The 0.05 s of overshoot is 5 % of the 1 s move to 10, hence 0.5. Dropping the remainder would
// make delayed tweens lag by up to a frame.
TEST_F(TweenTest, TimeLeftOverFromTheDelayAdvancesTheTweenInTheSameFrame) {
    tw::moveX(ball, 10, 1.0f).setEase(tw::Ease::Linear).setDelay(0.25f);
    frames(3);  // 0.3 s: 0.05 s past the delay
    EXPECT_NEAR(pos().x, 0.5f, 1e-3f);
}

// --- speed-based -------------------------------------------------------------------------------

TEST_F(TweenTest, SpeedBasedDurationIsDistanceOverSpeedMeasuredWhenTheTweenBegins) {
    int completed = 0;
    // With setSpeedBased the last argument is read as units per second instead of seconds.
    tw::move(ball, {3, 4, 0}, 2.0f)
        .setSpeedBased()
        .setEase(tw::Ease::Linear)
        .setDelay(0.2f)
        .onComplete([&] { ++completed; });
    ball.transform().setPosition({0, 1, 0});  // before it begins: the distance is now sqrt(9 + 9)
    frames(2);
    const float duration = std::sqrt(18.0f) / 2.0f;  // 2.12 s
    frames(10);
    expectNear(pos(), Vec3(0, 1, 0) + Vec3(3, 3, 0) * (1.0f / duration), 1e-3f);
    // Now 2.1 s have passed since the delay, just under 2.12 s, and the next frame crosses it.
    // Measured from the origin the distance would be 5 and the move would last 2.5 s, so it would
    // not complete here.
    frames(11);
    EXPECT_EQ(completed, 0);
    frames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(pos(), Vec3(3, 4, 0));
}

// Covering 90 degrees at 45 degrees per second takes 2 s, or twenty frames, and the halfway angle
// is 45.
TEST_F(TweenTest, SpeedBasedRotationUsesDegreesPerSecond) {
    tw::localRotate(ball, {0, 0, 90}, 45.0f).setSpeedBased().setEase(tw::Ease::Linear);
    frames(10);
    EXPECT_NEAR(ball.transform().localEulerAngles().z, 45.0f, 1e-3f);
    frames(10);
    EXPECT_EQ(ball.transform().localEulerAngles().z, 90.0f);
}

TEST_F(TweenTest, SpeedZeroIsRefusedWithAnErrorNamingTheTarget) {
    log::Capture capture;
    int completed = 0;
    // Zero is a legal duration but not a legal speed, so the tween is refused once it becomes
    // speed-based. The onComplete that follows acts on a dead handle and must not register
    // anything that runs later.
    tw::Tween t = tw::moveX(ball, 5, 0.0f).setSpeedBased().onComplete([&] { ++completed; });
    EXPECT_FALSE(t.isActive());
    EXPECT_TRUE(capture.contains("'Ball'"));
    EXPECT_TRUE(capture.contains("speed"));
    frames(3);
    EXPECT_EQ(pos().x, 0.0f);
    EXPECT_EQ(completed, 0);
}

// The ball is already at the target, so the distance and the derived duration are both 0. The
// tween still counts as completed and runs its callback on the first frame.
TEST_F(TweenTest, SpeedBasedWithNothingToCoverCompletesAtOnce) {
    int completed = 0;
    tw::move(ball, {0, 0, 0}, 3.0f).setSpeedBased().onComplete([&] { ++completed; });
    frames(1);
    EXPECT_EQ(completed, 1);
}

// --- degenerate input --------------------------------------------------------------------------

TEST_F(TweenTest, BadArgumentsAreRefusedWithAnErrorNamingTheTarget) {
    // Each case holds a factory rather than a finished tween, so that the error is logged while
    // that case's own capture is alive and can be counted separately.
    struct Case {
        const char* what;
        std::function<tw::Tween()> make;
    };
    float value = 0;
    const Case cases[] = {
        {"NaN end",
         [&] {
             return tw::move(ball, {kNaN, 0, 0}, 1);
         }},
        {"infinite end",
         [&] { return tw::scaleY(ball, std::numeric_limits<float>::infinity(), 1); }},
        {"NaN generic end",
         [&] {
             return tw::to(
                 ball, [&] { return value; }, [&](float v) { value = v; }, kNaN, 1.0f);
         }},
        {"negative duration",
         [&] {
             return tw::localMove(ball, {1, 1, 1}, -1);
         }},
        {"NaN duration",
         [&] {
             return tw::rotate(ball, {0, 0, 10}, kNaN);
         }},
        {"NaN shake strength", [&] { return tw::shakePosition(ball, 1, kNaN); }},
        {"NaN punch",
         [&] {
             return tw::punchScale(ball, {kNaN, 0, 0}, 1);
         }},
        {"missing setter",
         [&] {
             return tw::to<float>(
                 ball, [&] { return value; }, nullptr, 1.0f, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log::Capture capture;
        tw::Tween t = c.make();
        EXPECT_FALSE(t.isActive());
        // Exactly one message per refused call: a bad argument must be neither silent nor reported
        // twice.
        EXPECT_EQ(capture.count("'Ball'"), 1) << capture.text();
    }
    // Run some frames to show that no refused tween was left behind to write a NaN or a partial
    // value.
    frames(2);
    EXPECT_EQ(pos(), Vec3(0, 0, 0));
    EXPECT_EQ(localScale(), Vec3(1, 1, 1));
    EXPECT_EQ(value, 0.0f);
}

TEST_F(TweenTest, ABadDelayIsIgnoredWithAnError) {
    log::Capture capture;
    // Each bad delay logs its own error and leaves the tween without a delay, which is why the 0.5
    // s move is done after five frames.
    tw::Tween t = tw::moveX(ball, 1, 0.5f).setDelay(kNaN).setDelay(-2);
    EXPECT_EQ(capture.count("'Ball'"), 2);
    EXPECT_TRUE(t.isActive());
    frames(5);
    EXPECT_EQ(pos().x, 1.0f);
}

TEST_F(TweenTest, DefaultAndStaleHandlesAreHarmless) {
    // A default-constructed handle refers to no tween. The whole chain of setters must still be
    // callable on it, and so must kill.
    tw::Tween none;
    EXPECT_FALSE(none.isActive());
    none.setDelay(1)
        .setEase(tw::Ease::InBack)
        .setSpeedBased()
        .setRelative()
        .setUnscaled()
        .onComplete([] {});
    none.kill(true);

    int firstCompleted = 0;
    tw::Tween first = tw::moveX(ball, 1, 0.0f).onComplete([&] { ++firstCompleted; });
    frames(1);
    // Its pooled record is reused by the next tween; the old handle must not reach it.
    int secondCompleted = 0;
    tw::Tween second = tw::moveX(ball, 5, 1.0f).onComplete([&] { ++secondCompleted; });
    EXPECT_FALSE(first.isActive());
    // If the stale handle reached the second tween, kill would finish it at once and setDelay(3)
    // would hold it past the ten frames below. The extra callback must not be stored either, so
    // firstCompleted stays at 1.
    first.kill(true);
    first.setDelay(3).onComplete([&] { ++firstCompleted; });
    EXPECT_TRUE(second.isActive());
    frames(10);
    EXPECT_EQ(firstCompleted, 1);
    EXPECT_EQ(secondCompleted, 1);
    EXPECT_EQ(pos().x, 5.0f);
}

// Uses plain TEST because the world has to be destroyed inside the test body while the handle
// lives on, which a fixture member would not allow.
TEST(TweenHandle, OutlivingItsWorldIsHarmless) {
    tw::Tween t;
    {
        World world;
        auto& o = GameObject::create(world, "o");
        t = tw::moveX(o, 1, 1);
        EXPECT_TRUE(t.isActive());
    }
    EXPECT_FALSE(t.isActive());
    t.setEase(tw::Ease::Linear).kill(true);
}

// --- relative ----------------------------------------------------------------------------------

TEST_F(TweenTest, RelativeEndIsAddedToTheStartValue) {
    // The start is y = 5 when the delay ends, so the end is 5 - 2 = 3. A start read at creation
    // would give 0. The x value shows that moveY leaves the other axes alone.
    ball.transform().setPosition({1, 2, 0});
    tw::moveY(ball, -2, 0.5f).setRelative().setDelay(0.2f);
    ball.transform().setPosition({1, 5, 0});  // the start is read when the delay ends
    frames(7);
    EXPECT_NEAR(pos().y, 3.0f, 1e-5f);
    EXPECT_EQ(pos().x, 1.0f);
}

// After 0.3 s the linear tween has added 1.5 * 0.6 = 0.9 and the OutQuad one 1 - 0.7 * 0.7 = 0.51,
// so x is about 3.41. At the end x is 2 + 1.5 + 1 = 4.5, y is 3.5 and z is 2.5.
TEST_F(TweenTest, RelativeTweensOnTheSamePropertyAddUp) {
    ball.transform().setLocalScale({2, 2, 2});
    tw::scale(ball, Vec3{1.5f, 1.5f, 1.5f}, 0.5f).setRelative().setEase(tw::Ease::Linear);
    tw::scale(ball, Vec3{1, 0, -1}, 1.0f).setRelative();
    frames(3);
    // Halfway through the first and a bit into the second: both contributions are there.
    EXPECT_GT(localScale().x, 2.0f + 0.9f + 0.3f);
    frames(7);
    expectNear(localScale(), {4.5f, 3.5f, 2.5f});
}

TEST_F(TweenTest, RelativeTweenKeepsChangesMadeByOthersMeanwhile) {
    tw::moveX(ball, 2, 1.0f).setRelative().setEase(tw::Ease::Linear);
    frames(5);
    // The tween has added 1 so far and the jump makes it 11. The second half adds the other 1,
    // giving 12, so a relative tween must add its change step by step instead of writing start
    // plus progress.
    ball.transform().translate({10, 0, 0});
    frames(5);
    EXPECT_NEAR(pos().x, 12.0f, 1e-4f);
}

// --- kill --------------------------------------------------------------------------------------

TEST_F(TweenTest, KillWithoutCompletingLeavesTheValueAndNeverRunsTheCallback) {
    int completed = 0;
    tw::Tween t =
        tw::moveX(ball, 10, 1.0f).setEase(tw::Ease::Linear).onComplete([&] { ++completed; });
    frames(4);
    t.kill();
    EXPECT_FALSE(t.isActive());
    frames(10);
    EXPECT_NEAR(pos().x, 4.0f, 1e-4f);
    EXPECT_EQ(completed, 0);
}

// The callback records the position it sees, which proves that the end value is written before it
// runs. The second kill finds an inactive handle and must do nothing.
TEST_F(TweenTest, KillWithCompletingJumpsToTheEndAndRunsTheCallbackOnce) {
    int completed = 0;
    float seen = 0;
    tw::Tween t = tw::moveX(ball, 10, 1.0f).onComplete([&] {
        ++completed;
        seen = pos().x;
    });
    frames(2);
    t.kill(true);
    EXPECT_EQ(pos().x, 10.0f);
    EXPECT_EQ(seen, 10.0f);
    t.kill(true);
    frames(10);
    EXPECT_EQ(completed, 1);
}

// No frame is run here: kill(true) alone skips the 5 s delay, reads the start of 1 and adds 2.
// Without that read there would be no base for the relative end.
TEST_F(TweenTest, CompletingATweenThatHasNotBegunReadsItsStartFirst) {
    ball.transform().setPosition({0, 1, 0});
    tw::Tween t = tw::moveY(ball, 2, 1.0f).setRelative().setDelay(5);
    t.kill(true);
    EXPECT_EQ(pos().y, 3.0f);
}

TEST_F(TweenTest, KillAllStopsOnlyTheTargetsTweensAndCountsThem) {
    auto& other = GameObject::create(world, "Other");
    int completed = 0;
    tw::moveX(ball, 10, 1.0f).onComplete([&] { ++completed; });
    // This tween is still in its delay when killAll runs, and it counts towards the 2 all the
    // same.
    tw::scale(ball, 2.0f, 1.0f).setDelay(1).onComplete([&] { ++completed; });
    tw::moveX(other, 10, 1.0f).setEase(tw::Ease::Linear);
    frames(2);
    const float x = pos().x;
    EXPECT_EQ(tw::killAll(ball), 2);
    EXPECT_FALSE(tw::isTweening(ball));
    EXPECT_TRUE(tw::isTweening(other));
    EXPECT_EQ(tw::killAll(ball), 0);
    frames(10);
    EXPECT_EQ(pos().x, x);
    EXPECT_EQ(localScale(), Vec3(1, 1, 1));
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(other.transform().position().x, 10.0f);
}

// Both callbacks run inside completeAll, in the order the tweens were created, even though the
// second one is still waiting out its delay.
TEST_F(TweenTest, CompleteAllFinishesEveryTweenOfTheTarget) {
    std::vector<std::string> order;
    tw::moveX(ball, 3, 1.0f).onComplete([&] { order.push_back("move"); });
    tw::scale(ball, 2.0f, 1.0f).setDelay(2).onComplete([&] { order.push_back("scale"); });
    frames(1);
    EXPECT_EQ(tw::completeAll(ball), 2);
    EXPECT_EQ(pos().x, 3.0f);
    EXPECT_EQ(localScale(), Vec3(2, 2, 2));
    EXPECT_EQ(order, (std::vector<std::string>{"move", "scale"}));
}

// Tweens are matched by the exact target they were given. Killing those of the object must leave a
// tween on one of its components running, although the component lives on that object.
TEST_F(TweenTest, TweensOfAComponentTargetAreSeparateFromThoseOfItsObject) {
    auto& holder = ball.addComponent<Component>();
    float alpha = 1;
    tw::to(
        holder, [&] { return alpha; }, [&](float a) { alpha = a; }, 0.0f, 1.0f);
    tw::moveX(ball, 1, 1.0f);
    EXPECT_EQ(tw::killAll(ball), 1);
    EXPECT_TRUE(tw::isTweening(holder));
    frames(10);
    EXPECT_EQ(alpha, 0.0f);
}

// --- destroyed targets -------------------------------------------------------------------------

TEST_F(TweenTest, ADestroyedTargetEndsItsTweensWithoutCompleting) {
    // The callbacks capture locals of one loop pass by reference, so the tweens must be gone
    // before the pass ends. The final activeCount check confirms that none remain.
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "immediate" : "deferred");
        auto& star = GameObject::create(world, "Star");
        int completed = 0;
        float value = 0;
        tw::Tween moving = tw::moveY(star, 1, 1.0f).onComplete([&] { ++completed; });
        tw::to(
            star, [&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f)
            .onComplete([&] { ++completed; });
        frames(3);
        const float seen = value;
        if (immediate)
            star.destroyImmediate();
        else
            star.destroy();  // at the end of the frame: this frame's tween update still runs
        frames(1);
        // Only the immediate case can expect an unchanged value, since the deferred one still gets
        // one more tween update before the object goes.
        if (immediate) {
            EXPECT_EQ(value, seen);
        }
        EXPECT_FALSE(moving.isActive());
        moving.kill(true);  // must not touch the dead object
        const float frozen = value;
        frames(10);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(value, frozen);
        EXPECT_LT(value, 1.0f);
    }
    EXPECT_EQ(tweens().activeCount(), 0u);
}

TEST_F(TweenTest, ATweenOfADestroyedComponentDies) {
    auto& holder = ball.addComponent<Component>();
    float alpha = 1;
    int completed = 0;
    tw::Tween t = tw::to(
                      holder, [&] { return alpha; }, [&](float a) { alpha = a; }, 0.0f, 1.0f)
                      .onComplete([&] { ++completed; });
    frames(2);
    ball.destroyComponent(holder);
    // Checked before any further frame: destroying the component ends its tween at once, not at
    // the next update.
    EXPECT_FALSE(t.isActive());
    frames(10);
    EXPECT_EQ(completed, 0);
    EXPECT_GT(alpha, 0.0f);
}

// The refusal happens at creation, and the log still has to give the name of the object that is
// gone.
TEST_F(TweenTest, TweeningADestroyedObjectIsRefused) {
    auto& gone = GameObject::create(world, "Gone");
    gone.destroyImmediate();
    log::Capture capture;
    EXPECT_FALSE(tw::moveX(gone, 1, 1).isActive());
    EXPECT_TRUE(capture.contains("'Gone'"));
}

// --- callbacks that change the world -----------------------------------------------------------

TEST_F(TweenTest, ACallbackMayKillItsSiblingsWhoseCallbacksThenNeverRun) {
    std::vector<std::string> ran;
    // Declared before the first tween because its callback captures the handle by reference. It is
    // filled in below, before any frame can run that callback.
    tw::Tween sibling;
    tw::moveX(ball, 1, 0.3f).onComplete([&] {
        ran.push_back("first");
        sibling.kill();
        tw::killAll(ball);  // includes itself: already ended, not counted
    });
    sibling = tw::moveY(ball, 1, 0.3f).onComplete([&] { ran.push_back("sibling"); });
    frames(5);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_LT(pos().y, 1.0f);  // the sibling stopped where it was, one frame short
}

TEST_F(TweenTest, ACallbackMayCompleteItsSiblingsAndTheyRunOnce) {
    std::vector<std::string> ran;
    tw::moveX(ball, 1, 0.3f).onComplete([&] {
        ran.push_back("first");
        // The tween whose callback is running has already ended, so only the sibling is counted.
        // The sibling must then be skipped by the rest of the same update, or its callback would
        // run twice.
        EXPECT_EQ(tw::completeAll(ball), 1);
    });
    tw::moveY(ball, 1, 0.3f).onComplete([&] { ran.push_back("second"); });
    frames(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(pos(), Vec3(1, 1, 0));
}

// The target disappears in the middle of an update while a sibling tween is still due. That
// sibling must end without a callback. The checks do not use pos(), since the ball no longer
// exists.
TEST_F(TweenTest, ACallbackMayDestroyItsTarget) {
    int otherCompleted = 0;
    tw::scale(ball, 0.0f, 0.3f).onComplete([&] { ball.destroyImmediate(); });
    tw::moveY(ball, 1, 0.3f).onComplete([&] { ++otherCompleted; });
    frames(5);
    EXPECT_EQ(otherCompleted, 0);
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(TweenTest, ATweenCreatedByACallbackBeginsOnTheNextFrame) {
    // Chained steps, as a hiding basket does: each step starts when the previous completes.
    std::vector<float> atChain;
    tw::moveX(ball, 1, 0.2f).onComplete([&] {
        atChain.push_back(pos().x);
        tw::moveX(ball, 2, 0.0f).onComplete([&] { atChain.push_back(pos().x); });
    });
    frames(2);
    EXPECT_EQ(atChain, std::vector<float>{1.0f});
    EXPECT_EQ(pos().x, 1.0f);  // the zero-length follow-up has not run in the same frame
    frames(1);
    EXPECT_EQ(atChain, (std::vector<float>{1.0f, 2.0f}));
}

// Each lap lasts no time, so starting the follow-up in the same update would never end. Deferring
// it to the next frame gives exactly one lap per frame.
TEST_F(TweenTest, RestartingFromACallbackLoopsWithoutRunningAwayInOneFrame) {
    int laps = 0;
    std::function<void()> lap = [&] {
        ++laps;
        tw::moveX(ball, 0, 0.0f).onComplete(lap);
    };
    tw::moveX(ball, 0, 0.0f).onComplete(lap);
    frames(4);
    EXPECT_EQ(laps, 4);
    // The pending tween's callback refers to locals of this test, while the world belongs to the
    // fixture and outlives them, so the loop is stopped here.
    tw::killAll(ball);
}

TEST_F(TweenTest, CompletingAChainFinishesTheCurrentStepAndLeavesTheNextRunning) {
    // A pulse: out, then back from the callback. Completing it must not chase the chain forever.
    int outs = 0;
    std::function<void()> pulse = [&] {
        ++outs;
        // An odd count means the outward step has just ended, so the next goes back to 1. An even
        // count goes out to 1.7 again.
        tw::scale(ball, outs % 2 ? 1.0f : 1.7f, 0.15f).onComplete(pulse);
    };
    tw::scale(ball, 1.7f, 0.15f).onComplete(pulse);
    EXPECT_EQ(tw::completeAll(ball), 1);
    EXPECT_EQ(outs, 1);
    EXPECT_EQ(localScale(), Vec3(1.7f, 1.7f, 1.7f));
    EXPECT_TRUE(tw::isTweening(ball));
    // Two frames are 0.2 s, enough for the 0.15 s step back to 1. Its callback starts another
    // outward step, but that has no update yet, so the scale still reads 1.
    frames(2);
    EXPECT_EQ(localScale(), Vec3(1, 1, 1));
    tw::killAll(ball);
}

TEST_F(TweenTest, AnEnterThatStopsTheLeaveKeepsTheLeavesCallbackFromRunning) {
    // A basket: leaving (after a delay) and entering again before it is gone.
    int left = 0, entered = 0;
    tw::moveX(ball, 10, 0.7f).setDelay(0.4f).onComplete([&] { ++left; });
    // At 0.6 s the leave is 0.2 s past its delay and already moving. Left alone it would complete
    // at 1.1 s, well within the frames that follow.
    frames(6);
    EXPECT_EQ(tw::killAll(ball), 1);
    tw::moveX(ball, -1, 0.7f).onComplete([&] { ++entered; });
    frames(10);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(pos().x, -1.0f);
}

// --- time --------------------------------------------------------------------------------------

TEST_F(TweenTest, NothingMovesWhileTheTimeScaleIsZero) {
    // By the time the scale drops to zero, x is at 2 and y, one frame behind because of its delay,
    // is at 1. The single frame after resuming takes them to 3 and 2, so the pause costs neither
    // of them any progress.
    tw::moveX(ball, 10, 1.0f).setEase(tw::Ease::Linear);
    tw::moveY(ball, 10, 1.0f).setDelay(0.1f).setEase(tw::Ease::Linear);
    frames(2);
    const Vec3 before = pos();
    world.setTimeScale(0);
    frames(20);
    EXPECT_EQ(pos(), before);
    world.setTimeScale(1);
    frames(1);
    expectNear(pos(), {3, 2, 0});
}

TEST_F(TweenTest, SlowMotionSlowsTweensAndTheirDelays) {
    world.setTimeScale(0.6f);
    int completed = 0;
    tw::moveX(ball, 6, 0.6f).setEase(tw::Ease::Linear).setDelay(0.3f).onComplete([&] {
        ++completed;
    });
    frames(5);  // 0.3 s of game time: the delay has just passed
    EXPECT_NEAR(pos().x, 0.0f, 1e-4f);
    // Each frame adds 0.1 * 0.6 = 0.06 s of game time. Five frames are 0.3 s, half of the 0.6 s
    // move, so x is 3. The move needs ten in all, which puts its end on the fifteenth frame.
    frames(5);
    EXPECT_NEAR(pos().x, 3.0f, 1e-3f);
    frames(4);
    EXPECT_EQ(completed, 0);
    frames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(pos().x, 6.0f);
}

TEST_F(TweenTest, UnscaledTweensRunOnRealTime) {
    world.setTimeScale(0);
    // Both the delay and the move must count real time. After four frames 0.2 s of the 0.5 s move
    // has passed, so x is 0.4, and three more frames reach the end.
    tw::moveX(ball, 1, 0.5f).setUnscaled().setDelay(0.2f).setEase(tw::Ease::Linear);
    frames(4);
    EXPECT_NEAR(pos().x, 0.4f, 1e-4f);
    frames(3);
    EXPECT_EQ(pos().x, 1.0f);
}
