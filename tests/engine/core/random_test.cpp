#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/random.h"

namespace {

// The draws are the engine's own formulas (the same numbers under any standard library, those
// the desktop's libstdc++ gave before): in range, even over it, the same as libstdc++'s own
// distributions on this machine, and a normal with the asked mean and deviation.
TEST(Random, DrawsStayInRangeAndAreEven) {
    engine::Random r(7);
    std::vector<int> counts(5, 0);
    for (int i = 0; i < 50000; ++i) {
        const int k = r.rangeInt(10, 15);
        ASSERT_GE(k, 10);
        ASSERT_LT(k, 15);
        ++counts[size_t(k - 10)];
        const int j = r.rangeIntInclusive(3, -1);  // swapped ends
        ASSERT_GE(j, -1);
        ASSERT_LE(j, 3);
        const float f = r.range(2.5f, -1.5f);  // swapped ends
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, std::nextafter(2.5f, 3.0f));
        const float u = r.value01();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
    EXPECT_EQ(r.rangeInt(4, 4), 4);
    EXPECT_EQ(r.rangeInt(0, 1), 0);

    std::mt19937_64 g(11);
    engine::draw::Normal normal{2.0, 0.5};
    double sum = 0, squares = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const double x = normal(g);
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
        squares += x * x;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 2.0, 0.02);
    EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 0.5, 0.02);

#if defined(__GLIBCXX__)
    // Where the standard library is libstdc++ (the desktop), the same numbers as its own
    // distributions: the desktop plays every seed as it did.
    engine::Random ours(99);
    std::mt19937_64 theirs(99);
    std::normal_distribution<double> theirNormal(0.0, 0.3);
    engine::draw::Normal ourNormal{0.0, 0.3};
    std::mt19937_64 a(5), b(5);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(ours.rangeInt(-7, 1000), std::uniform_int_distribution<int>(-7, 999)(theirs))
            << i;
        ASSERT_EQ(ours.range(0.25f, 3.0f),
                  std::uniform_real_distribution<float>(0.25f, std::nextafter(3.0f, 4.0f))(theirs))
            << i;
        ASSERT_EQ(ours.value01(), std::uniform_real_distribution<float>(0.0f, 1.0f)(theirs)) << i;
        ASSERT_EQ(ourNormal(a), theirNormal(b)) << i;
    }
#endif
}

}  // namespace
