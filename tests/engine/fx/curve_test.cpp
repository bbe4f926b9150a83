/*
 * Samples curves and gradients between, on and outside their keys, and with no keys, where a
 * fallback or opaque white comes back.
 */
#include <gtest/gtest.h>

#include "engine/fx/curve.h"

using namespace engine;

TEST(CurveTest, EvaluatesBetweenKeysAndHoldsOutsideThem) {
    // Keys given out of order, with a step at 0.5 (two keys at one time).
    const Curve c{{1.0f, 0.0f}, {0.5f, 2.0f}, {0.0f, 1.0f}, {0.5f, 4.0f}};
    struct Case {
        float t, expected;
    };
    // Once sorted, the keys at 0.5 keep their given order, 2 then 4: just below 0.5 the value
    // nears 2, at 0.5 it is 4, and 0.75 lies halfway from 4 to 0. Times outside 0 to 1 give the
    // end keys.
    const Case cases[] = {
        {-1, 1}, {0, 1}, {0.25f, 1.5f}, {0.4999f, 1.9998f}, {0.5f, 4}, {0.75f, 2}, {1, 0}, {3, 0},
    };
    for (const Case& k : cases) EXPECT_NEAR(c.evaluate(k.t), k.expected, 1e-3f) << "t=" << k.t;

    EXPECT_FLOAT_EQ(Curve().evaluate(0.3f, 7.0f), 7.0f) << "an empty curve answers its fallback";
    EXPECT_FLOAT_EQ((Curve{{0.2f, 3.0f}}.evaluate(0.9f)), 3.0f) << "one key is a constant";
}

TEST(GradientTest, ColourAndAlphaKeysInterpolateOnTheirOwn) {
    const Gradient g({{0, Color(1, 0, 0)}, {1, Color(0, 0, 1)}}, {{0, 1}, {0.5f, 1}, {1, 0}});
    const Color quarter = g.evaluate(0.25f);
    EXPECT_NEAR(quarter.r, 0.75f, 1e-5f);
    EXPECT_NEAR(quarter.b, 0.25f, 1e-5f);
    EXPECT_NEAR(quarter.a, 1.0f, 1e-5f);
    // Alpha runs from 1 at 0.5 to 0 at 1, so 0.75 gives 0.5 whatever the colour keys do.
    const Color late = g.evaluate(0.75f);
    EXPECT_NEAR(late.r, 0.25f, 1e-5f);
    EXPECT_NEAR(late.a, 0.5f, 1e-5f);
    EXPECT_EQ(g.evaluate(2.0f), Color(0, 0, 1, 0));

    EXPECT_EQ(Gradient().evaluate(0.5f), Color::white()) << "no keys: white, opaque";
    const Color onlyAlpha = Gradient({}, {{0, 0}, {1, 1}}).evaluate(0.5f);
    EXPECT_EQ(onlyAlpha, Color(1, 1, 1, 0.5f));
    const Color between = Gradient::between(Color(0, 0, 0, 1), Color(1, 1, 1, 0)).evaluate(0.5f);
    EXPECT_EQ(between, Color(0.5f, 0.5f, 0.5f, 0.5f));
}
