/*
 * Tests the tweens that move, scale, rotate, shake and punch a game object's transform. Each test
 * starts tweens, advances the world in fixed steps and compares the transform with values worked
 * out by hand. Plain tweens are checked midway and at their end; shakes, whose path is random, are
 * checked by bounds on their offsets and by their exact return to the start. The last tests fix
 * how shakes relate to the world's random numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "tween_fixture.h"

using namespace engine;
namespace tw = engine::tween;
using tween_test::expectNear;
using tween_test::TweenTest;

namespace {
// Sixty frames a second, the step on which the frame counts in the shake and punch tests are
// based.
constexpr double kFrame = 1.0 / 60.0;
}

// --- position and scale ------------------------------------------------------------------------

TEST_F(TweenTest, PerAxisTweensLeaveTheOtherAxesFreeForEachOther) {
    ball.transform().setPosition({1, 2, 3});
    tw::moveX(ball, -4, 0.5f);
    tw::moveY(ball, 6, 1.0f).setDelay(0.2f);
    tw::moveZ(ball, 0, 0.3f);
    // A frame here is 0.1 s, so 12 of them cover the longest tween, 0.2 s of delay plus 1 s. The
    // three tweens overlap in time, and one that wrote the whole vector would undo the others.
    frames(12);
    EXPECT_EQ(pos(), Vec3(-4, 6, 0));

    tw::scaleX(ball, 2, 0.5f);
    tw::scaleY(ball, 0.5f, 0.5f).setEase(tw::Ease::Linear);
    frames(2);
    // After 0.2 of 0.5 s the linear tween has done 40 percent of the way from 1 to 0.5, which is
    // 0.8.
    EXPECT_NEAR(localScale().y, 0.8f, 1e-5f);
    EXPECT_EQ(localScale().z, 1.0f);
    frames(3);
    EXPECT_EQ(localScale(), Vec3(2, 0.5f, 1));
}

TEST_F(TweenTest, WorldAndLocalMovesUnderAMovedParent) {
    auto& parent = GameObject::create(world, "Parent");
    parent.transform().setPosition({10, 0, 0});
    auto& child = GameObject::create(world, "Child", &parent);
    tw::move(child, {1, 1, 0}, 0.5f);
    frames(5);
    expectNear(child.transform().position(), {1, 1, 0});
    // World x of 1 under a parent at 10 is local x of -9.
    expectNear(child.transform().localPosition(), {-9, 1, 0});

    tw::localMove(child, {2, 0, 0}, 0.5f);
    // The delay equals the length of the move before it, which also writes y, so the two do not
    // compete for that axis.
    tw::localMoveY(child, 3, 0.5f).setDelay(0.5f);
    frames(10);
    expectNear(child.transform().position(), {12, 3, 0});
    tw::localMoveX(child, 0, 0.2f);
    frames(2);
    expectNear(child.transform().position(), {10, 3, 0});
}

TEST_F(TweenTest, UniformScaleSetsAllThreeAxes) {
    // The z scale starts at 0, so it reaches 0.7 only if the tween sets a target for each axis and
    // does not multiply the old scale.
    ball.transform().setLocalScale({0.25f, 0.25f, 0});
    tw::scale(ball, 0.7f, 0.7f);
    frames(7);
    EXPECT_EQ(localScale(), Vec3(0.7f, 0.7f, 0.7f));
}

// --- rotation ----------------------------------------------------------------------------------

TEST_F(TweenTest, RotationGoesAngleToAngleNeverTheShortWay) {
    // mid is the angle halfway through a linear tween, the plain average of from and to: 350 to 0
    // passes 175, whereas the short way would pass 355.
    struct Case {
        bool world;
        float from, to, mid;
    };
    const Case cases[] = {
        {false, 350, 0, 175},  // back through 175, not forward through 360
        {true, 350, 0, 175},   {false, 0, 350, 175},
        {false, 10, 370, 190},  // a full turn is a full turn
        {true, 15, 0, 7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.world ? "world " : "local ") << c.from << " -> " << c.to);
        // The rim has no parent, so its world and local angles agree and the local one can be read
        // for both kinds of tween.
        auto& rim = GameObject::create(world, "Rim");
        rim.transform().setLocalEulerAngles({0, 0, c.from});
        (c.world ? tw::rotate(rim, {0, 0, c.to}, 1.0f) : tw::localRotate(rim, {0, 0, c.to}, 1.0f))
            .setEase(tw::Ease::Linear);
        frames(5);
        EXPECT_NEAR(rim.transform().localEulerAngles().z, c.mid, 1e-3f);
        frames(5);
        // The end angle is kept as given: 370 stays 370 and does not wrap to 10.
        EXPECT_NEAR(rim.transform().localEulerAngles().z, c.to, 1e-3f);
    }
}

TEST_F(TweenTest, WorldRotationUnderARotatedParent) {
    auto& parent = GameObject::create(world, "Parent");
    parent.transform().setLocalEulerAngles({0, 0, 90});
    auto& child = GameObject::create(world, "Child", &parent);
    tw::rotate(child, {0, 0, 180}, 0.5f);
    frames(5);
    EXPECT_NEAR(child.transform().eulerAngles().z, 180.0f, 1e-3f);
    // The parent contributes 90 of the 180 degrees, leaving 90 for the child.
    EXPECT_NEAR(child.transform().localEulerAngles().z, 90.0f, 1e-3f);
}

TEST_F(TweenTest, RimKnockRotatesOutAndBackKeepingTheOtherAngles) {
    // A mirrored rim (turned 180 about y) tilts to 15 and springs back, both angle to angle.
    auto& rim = GameObject::create(world, "Rim");
    rim.transform().setLocalEulerAngles({0, 180, 0});
    int done = 0;
    const Vec3 e = rim.transform().localEulerAngles();
    // Passes the current x and y as targets, since the tween sets all three angles; zeros there
    // would undo the mirroring.
    tw::localRotate(rim, {e.x, e.y, 15}, 0.15f).onComplete([&] {
        const Vec3 now = rim.transform().localEulerAngles();
        // Started from within the completion callback of the first tween, so this also checks that
        // a tween may be created while others are being updated.
        tw::localRotate(rim, {now.x, now.y, 0}, 0.25f).onComplete([&] { ++done; });
    });
    world.advance(0.15, kFrame);
    EXPECT_NEAR(rim.transform().localEulerAngles().z, 15.0f, 1e-4f);
    // 0.3 s leaves a few frames to spare beyond the 0.25 s of the way back.
    world.advance(0.3, kFrame);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(rim.transform().localEulerAngles(), Vec3(0, 180, 0));
}

// --- shake and punch ---------------------------------------------------------------------------

namespace {

struct ShakeTrace {
    std::vector<Vec3> offsets;  // per frame, from the start value
    // Greatest distance in the x-y plane over frames from up to but not including to, cut off at
    // the recorded count; an empty range gives 0.
    float maxLength(size_t from, size_t to) const {
        float m = 0;
        for (size_t i = from; i < to && i < offsets.size(); ++i)
            m = std::max(m, offsets[i].xy().length());
        return m;
    }
};

template <class Read>
ShakeTrace trace(World& world, float seconds, Read read) {
    // Read before the first frame, so the tween has to be created before calling this and must not
    // have moved anything yet.
    const Vec3 start = read();
    ShakeTrace t;
    // Rounded, because a quotient such as 0.3 / (1/60) may come out just under 18 and plain
    // truncation would lose a frame.
    const int n = static_cast<int>(std::lround(seconds / kFrame));
    for (int i = 0; i < n; ++i) {
        world.frame(kFrame);
        t.offsets.push_back(read() - start);
    }
    return t;
}

}  // namespace

TEST_F(TweenTest, ShakeStaysWithinStrengthAndEndsExactlyAtTheStart) {
    struct Case {
        const char* name;
        bool scale;
        float duration, strength;
        int vibrato;
        float randomness;
        bool fadeOut;
    };
    const Case cases[] = {
        {"camera", false, 0.3f, 1.7f, 10, 90, true},
        {"timer", true, 5.0f, 0.05f, 10, 0, false},
        {"wild", false, 1.0f, 2.0f, 40, 180, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& o = GameObject::create(world, c.name);
        o.transform().setLocalPosition({1, 2, 3});
        o.transform().setLocalScale({1.5f, 1.5f, 0.5f});
        const Vec3 startPos = o.transform().localPosition();
        const Vec3 startScale = o.transform().localScale();
        int completed = 0;
        (c.scale ? tw::shakeScale(o, c.duration, c.strength, c.vibrato, c.randomness, c.fadeOut)
                 : tw::shakePosition(o, c.duration, c.strength, c.vibrato, c.randomness, c.fadeOut))
            .onComplete([&] { ++completed; });
        auto read = [&] {
            return c.scale ? o.transform().localScale() : o.transform().localPosition();
        };
        // The extra 0.1 s makes sure that the shake has ended by the last recorded frame.
        ShakeTrace t = trace(world, c.duration + 0.1f, read);
        EXPECT_EQ(completed, 1);
        // The small factor allows for float rounding only. The check after it keeps a shake that
        // never moves from passing.
        EXPECT_LE(t.maxLength(0, t.offsets.size()), c.strength * 1.0001f);
        EXPECT_GT(t.maxLength(0, t.offsets.size()), c.strength * 0.5f);  // it did shake
        for (const Vec3& d : t.offsets) EXPECT_EQ(d.z, 0.0f);            // the x-y plane only
        // Both properties are compared whichever was shaken, so a shake that touched the wrong one
        // would show too.
        EXPECT_EQ(o.transform().localPosition(), startPos);
        EXPECT_EQ(o.transform().localScale(), startScale);
    }
}

TEST_F(TweenTest, ShakeWithoutRandomnessSwingsBackAndForthVibratoTimesPerSecond) {
    tw::shakePosition(ball, 1.0f, 1.0f, 10, 0, false);
    ShakeTrace t = trace(world, 1.0f, [&] { return pos(); });
    // Ten segments: nine turning points, each opposite the previous, then home.
    const Vec2 axis = t.offsets[5].xy().normalized();  // frame 6 of 60 is the first turning point
    int crossings = 0;
    float previous = 0;
    for (const Vec3& d : t.offsets) {
        const Vec2 v = d.xy();
        // The cross product with the unit axis is the distance from the line through the start.
        EXPECT_NEAR(v.x * axis.y - v.y * axis.x, 0.0f, 1e-4f);  // all on one line
        const float along = Vec2::dot(v, axis);
        // Close to the start the sign is only rounding noise and would count false crossings, so
        // those frames are skipped.
        if (std::fabs(along) > 1e-3f) {
            if (previous != 0 && (along > 0) != (previous > 0)) ++crossings;
            previous = along;
        }
    }
    // Nine turning points on alternating sides have eight crossings between them; the way home
    // ends at the start and adds none.
    EXPECT_EQ(crossings, 8);
    EXPECT_NEAR(t.maxLength(0, t.offsets.size()), 1.0f, 1e-4f);
    // The last turning point is at frame 54, index 53, inside this range.
    EXPECT_GT(t.maxLength(48, 60), 0.9f);  // no fade-out: full strength to the last turn
}

TEST_F(TweenTest, FadingShakeShrinksTowardsTheEnd) {
    tw::shakePosition(ball, 1.0f, 1.0f, 10, 90, true);
    ShakeTrace t = trace(world, 1.0f, [&] { return pos(); });
    EXPECT_GT(t.maxLength(0, 20), 0.8f);
    // Covers the last 18 frames, from 0.7 s on, when most of the strength should have faded.
    EXPECT_LT(t.maxLength(42, 60), 0.35f);
}

TEST_F(TweenTest, KilledShakesEitherStayOrReturnHome) {
    ball.transform().setPosition({0, 5, 0});
    tw::Tween stays = tw::shakePosition(ball, 1.0f, 1.0f);
    world.advance(0.05, kFrame);
    stays.kill();
    const Vec3 where = pos();
    world.advance(0.2, kFrame);
    EXPECT_EQ(pos(), where);

    // The first shake was left displaced, so the object goes back to a known start before the
    // second.
    ball.transform().setPosition({0, 5, 0});
    tw::Tween home = tw::shakePosition(ball, 1.0f, 1.0f);
    world.advance(0.05, kFrame);
    EXPECT_NE(pos(), Vec3(0, 5, 0));
    // Killing with true finishes the tween first, and the end value of a shake is its start.
    home.kill(true);
    EXPECT_EQ(pos(), Vec3(0, 5, 0));
}

TEST_F(TweenTest, ShakesIgnoreSpeedBasedAndRelativeWithAWarning) {
    log::Capture capture;
    tw::Tween t = tw::shakeScale(ball, 0.5f, 0.1f).setSpeedBased().setRelative();
    // The warning names the object, so that the offending call can be found.
    EXPECT_TRUE(capture.contains("'Ball'"));
    world.advance(0.6, kFrame);
    // After 0.6 s the 0.5 s shake is over, so its duration was still taken as a time and not as a
    // speed.
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(localScale(), Vec3(1, 1, 1));
}

TEST_F(TweenTest, ShakeOfZeroDurationOrVibratoIsHarmless) {
    tw::shakePosition(ball, 0.0f, 1.0f);
    // Zero and negative vibrato leave no swing to divide the duration by; the scale must still end
    // at its start and not at NaN.
    tw::shakeScale(ball, 0.4f, 1.0f, 0);
    tw::punchScale(ball, {1, 1, 0}, 0.3f, -5);
    world.advance(0.5, kFrame);
    EXPECT_EQ(pos(), Vec3(0, 0, 0));
    EXPECT_EQ(localScale(), Vec3(1, 1, 1));
}

TEST_F(TweenTest, PunchBumpsTheScaleAndSettlesExactlyAtTheStart) {
    ball.transform().setLocalScale({2, 2, 2});
    int completed = 0;
    tw::punchScale(ball, {0.5f, 0.5f, 0}, 0.5f, 10, 0.5f).onComplete([&] { ++completed; });
    float highest = 0, lowest = 0;
    // 30 frames are exactly the 0.5 s of the punch, so completion must come on the last of them.
    for (int i = 0; i < 30; ++i) {
        world.frame(kFrame);
        highest = std::max(highest, localScale().x - 2);
        lowest = std::min(lowest, localScale().x - 2);
        // The punch has no z part, so z must hold in every frame, not just at the end.
        EXPECT_EQ(localScale().z, 2.0f);
    }
    EXPECT_GT(highest, 0.25f);
    EXPECT_LT(lowest, 0.0f);             // swings back past the start
    EXPECT_GT(lowest, -highest * 0.5f);  // by at most the elasticity's share
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(localScale(), Vec3(2, 2, 2));
}

TEST_F(TweenTest, ShakesOfTheSameSeedRepeat) {
    auto run = [](uint64_t seed) {
        // A new world for each run, so the seed is the only thing that differs between runs.
        World w;
        w.random().seed(seed);
        auto& o = GameObject::create(w, "Camera");
        tw::shakePosition(o, 0.3f, 1.7f);
        std::vector<Vec3> seen;
        for (int i = 0; i < 18; ++i) {
            w.frame(kFrame);
            seen.push_back(o.transform().position());
        }
        return seen;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

// A shake is a look: it must not draw from the stream the play's randomness comes from.
TEST_F(TweenTest, ShakesLeaveTheWorldsRandomStreamAlone) {
    World shaken, still;
    shaken.random().seed(7);
    still.random().seed(7);
    auto& o = GameObject::create(shaken, "Camera");
    tw::shakePosition(o, 0.3f, 1.7f);
    // The general form with its own getter and setter is checked as well; the setter throws the
    // values away, as only the use of random numbers matters here.
    tw::shake(
        o, [] { return Vec3(); }, [](Vec3) {}, 0.3f, 1.0f);
    for (int i = 0; i < 18; ++i) {
        shaken.frame(kFrame);
        // The still world runs the same frames, so whatever a frame itself might draw is drawn
        // from both streams.
        still.frame(kFrame);
    }
    // Compares the next number of each stream: a single extra draw by the shakes would have
    // shifted one against the other.
    EXPECT_EQ(shaken.random().generator()(), still.random().generator()());
}
