#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

#include "content_fixture.h"
#include "game/content/sounds.h"

namespace {

using Hoopy::Content::sounds::kMaxPeak;

double mean(std::span<const float> s) {
    return std::accumulate(s.begin(), s.end(), 0.0) / s.size();
}
double rms(std::span<const float> s) {
    double sum = 0;
    for (float v : s) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / s.size());
}

TEST(ContentSound, EveryClipIsShortAudibleWithHeadroomAndClean) {
    auto& lib = content_test::library();
    const auto names = lib.clipNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const engine::AudioClipPtr clip = lib.clip(name);
        ASSERT_TRUE(clip);
        ASSERT_FALSE(clip->empty());
        const auto s = clip->samples();
        EXPECT_EQ(clip->sampleRate(), engine::AudioClip::kDefaultSampleRate);
        EXPECT_GE(clip->duration(), 0.04);
        EXPECT_LE(clip->duration(), 1.5) << "effects are short";
        EXPECT_LE(clip->peak(), kMaxPeak + 1e-4f) << "headroom for overlapping sounds";
        EXPECT_GE(clip->peak(), 0.3f);
        EXPECT_GT(rms(s), 0.02) << "audible";
        EXPECT_LT(std::fabs(mean(s)), 2e-3) << "no DC offset";
        // No click at either end: the clip starts and stops at rest.
        EXPECT_LT(std::fabs(s.front()), 1e-3f);
        EXPECT_LT(std::fabs(s.back()), 1e-3f);
        float startJump = 0;
        for (size_t i = 1; i < 32; ++i) startJump = std::max(startJump, std::fabs(s[i] - s[i - 1]));
        EXPECT_LT(startJump, 0.1f) << "the first samples rise gently";
    }
}

TEST(ContentSound, TheThreeBouncesAreVariants) {
    auto& lib = content_test::library();
    const auto a = lib.clip("bounce_1"), b = lib.clip("bounce_2"), c = lib.clip("bounce_3");
    const auto same = [](const engine::AudioClipPtr& x, const engine::AudioClipPtr& y) {
        if (x->sampleCount() != y->sampleCount()) return false;
        for (size_t i = 0; i < x->sampleCount(); ++i)
            if (std::fabs((*x)[i] - (*y)[i]) > 1e-3f) return false;
        return true;
    };
    EXPECT_FALSE(same(a, b));
    EXPECT_FALSE(same(b, c));
    EXPECT_FALSE(same(a, c));
}

}  // namespace
