/*
 * Checks the easing curves as plain functions from a time in 0 to 1 to a progress value, which may
 * overshoot in between. Some tests run over every curve, some compare single values with
 * hand-computed ones, and some use the relations between the in, out and in-out form of a family,
 * so that an error in one form shows against the others. The last test covers the default curve,
 * which is shared global state.
 */
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using engine::tween::Ease;
using engine::tween::evaluate;

namespace {

std::vector<Ease> allEases() {
    std::vector<Ease> all;
    // Relies on the enumerators running from 0 to kEaseCount - 1 without gaps.
    for (int i = 0; i < engine::tween::kEaseCount; ++i) all.push_back(static_cast<Ease>(i));
    return all;
}

// The three forms of one curve. Linear has no such forms and so is in no family.
struct Family {
    Ease in, out, inOut;
};
const Family kFamilies[] = {
    {Ease::InSine, Ease::OutSine, Ease::InOutSine},
    {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
    {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
    {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
    {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},
    {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
    {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},
    {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
    {Ease::InBack, Ease::OutBack, Ease::InOutBack},
    {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
};

}  // namespace

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOneExactlyAndClampsOutside) {
    for (Ease e : allEases()) {
        SCOPED_TRACE(engine::tween::easeName(e));
        EXPECT_EQ(evaluate(e, 0.0f), 0.0f);
        EXPECT_EQ(evaluate(e, 1.0f), 1.0f);
        EXPECT_EQ(evaluate(e, -0.5f), 0.0f);
        EXPECT_EQ(evaluate(e, 7.0f), 1.0f);
        // NaN compares false with everything, so a clamp made of plain comparisons could let it
        // through; it has to come out as 0.
        EXPECT_EQ(evaluate(e, std::numeric_limits<float>::quiet_NaN()), 0.0f);
        // No jump at the pinned ends: the formula itself must head for 0 and 1 (Circ is steep
        // there).
        EXPECT_NEAR(evaluate(e, 1e-6f), 0.0f, 0.01f);
        EXPECT_NEAR(evaluate(e, 1.0f - 1e-6f), 1.0f, 0.01f);
    }
}

TEST(Ease, MidValuesMatchTheirFormulas) {
    struct Case {
        Ease ease;
        float t, expected;
    };
    // The constant of the Back curves, which sets how far they overshoot: InBack at 0.5 gives
    // 0.3377 - 0.4254, about -0.088, below its start.
    const float back = 1.70158f;
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InSine, 2.0f / 3.0f, 0.5f},   // 1 - cos(pi/3)
        {Ease::OutSine, 1.0f / 3.0f, 0.5f},  // sin(pi/6)
        {Ease::InQuad, 0.25f, 0.0625f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InCirc, 0.6f, 0.2f},
        {Ease::OutCirc, 0.4f, 0.8f},
        {Ease::OutElastic, 0.1f, 1.25f},  // 2^-1 * sin(pi/6) + 1
        {Ease::InElastic, 0.9f, -0.25f},
        {Ease::InBack, 0.5f, (back + 1) * 0.125f - back * 0.25f},
        {Ease::OutBack, 0.5f, 1 - (back + 1) * 0.125f + back * 0.25f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::tween::easeName(c.ease));
        EXPECT_NEAR(evaluate(c.ease, c.t), c.expected, 1e-5f) << "t = " << c.t;
    }
}

TEST(Ease, InAndOutMirrorEachOtherAndInOutIsPointSymmetric) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(engine::tween::easeName(f.in));
        for (float t = 0.05f; t < 1.0f; t += 0.05f) {
            // An in curve is its out curve turned by half a turn: InQuad at 0.25 is 0.0625, and
            // OutQuad at 0.75 is 0.9375.
            EXPECT_NEAR(evaluate(f.in, t), 1.0f - evaluate(f.out, 1.0f - t), 1e-4f) << "t = " << t;
            EXPECT_NEAR(evaluate(f.inOut, t) + evaluate(f.inOut, 1.0f - t), 1.0f, 1e-4f)
                << "t = " << t;
        }
        EXPECT_NEAR(evaluate(f.inOut, 0.5f), 0.5f, 1e-5f);
    }
}

TEST(Ease, InOutIsTheInCurveCompressedIntoTheFirstHalf) {
    // Back and Elastic use their own constants for the in-out form, so they are not compressions.
    for (const Family& f : kFamilies) {
        if (f.in == Ease::InBack || f.in == Ease::InElastic) continue;
        SCOPED_TRACE(engine::tween::easeName(f.inOut));
        // Only the first half is compared, since the symmetry test covers the second. InOutQuad at
        // 0.25 is 0.125, half of InQuad at 0.5.
        for (float t = 0.05f; t < 0.5f; t += 0.05f)
            EXPECT_NEAR(evaluate(f.inOut, t), evaluate(f.in, 2.0f * t) / 2.0f, 1e-4f)
                << "t = " << t;
    }
}

TEST(Ease, DefaultIsOutQuadAndCanBeChanged) {
    EXPECT_EQ(engine::tween::defaultEase(), Ease::OutQuad);
    engine::tween::setDefaultEase(Ease::Linear);
    EXPECT_EQ(engine::tween::defaultEase(), Ease::Linear);
    // Put back because the default outlives the test, and later tests in the process would
    // otherwise ease linearly. The checks before it do not stop on failure, so this line is
    // reached.
    engine::tween::setDefaultEase(Ease::OutQuad);
    EXPECT_STREQ(engine::tween::easeName(Ease::InOutBounce), "InOutBounce");
    // A value outside the enumeration yields a placeholder and not a null pointer or a read past
    // the names.
    EXPECT_STREQ(engine::tween::easeName(static_cast<Ease>(99)), "?");
}
