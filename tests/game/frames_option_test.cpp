// `--frames` takes a bounded count, and the frame statistics of a run take the same memory
// whatever its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/command_line.h"
#include "app/frame_stats.h"

namespace {

TEST(FramesOption, IsBoundedInTheParser) {
    // Both bounds are tried from either side: 1 and 1000000000 pass, 0 and 1000000001 fail. The
    // longest value does not fit in 64 bits, and 12x begins with a good number, so a parser that
    // stops at the first bad character would let it through.
    const std::pair<const char*, bool> cases[] = {
        {"1", true},
        {"1000000000", true},
        {"1000000001", false},
        {"100000000000", false},
        {"0", false},
        {"-5", false},
        {"99999999999999999999999", false},
        {"12x", false},
    };
    for (const auto& [value, ok] : cases) {
        SCOPED_TRACE(value);
        hoopland::Options o;
        std::string error;
        EXPECT_EQ(hoopland::parseCommandLine({"--headless", "--frames", value}, o, error), ok)
            << error;
        if (!ok) {
            EXPECT_NE(error.find("--frames"), std::string::npos) << error;
        }
    }
}

TEST(FrameStats, MedianSlowestAndCountOverABudgetAsASortedListWouldGive) {
    std::vector<double> ms;
    // 37 shares no factor with 1000, so these 999 values are distinct and arrive unsorted, between
    // 0.5 and 13.487. With 250 and 17 added, the middle of the 1001 sorted values is 7.0.
    for (int i = 0; i < 999; ++i) ms.push_back(0.5 + (i * 37 % 1000) * 0.013);
    ms.push_back(250.0);  // beyond the histogram: still the slowest
    ms.push_back(17.0);
    hoopland::FrameStats stats;
    for (double m : ms) stats.add(m);
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(stats.count(), long(ms.size()));
    EXPECT_NEAR(stats.median(), sorted[sorted.size() / 2], 0.006);
    EXPECT_DOUBLE_EQ(stats.slowest(), 250.0);
    EXPECT_EQ(stats.over(), 2);
    EXPECT_EQ(hoopland::FrameStats().median(), 0.0);
}

}  // namespace
