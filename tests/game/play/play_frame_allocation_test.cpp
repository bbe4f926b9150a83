// A frame of play in which nothing happens (no tap, no basket, no loss) allocates nothing: every
// malloc of the thread running the frame counts, those inside the font, shaping and SDL libraries
// too. Frames are drawn, so the
// texts, sprites and particles take their real paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "framework/core/app.h"
#include "game/autoplay/autoplay.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "platform/ads/fake_ad_network.h"
#include "support/game_harness.h"

namespace {

using hoopland::test::GameHarness;

TEST(QuietFrames, PlayBetweenEventsAllocatesNothing) {
    hoopland::test::GameHarnessOptions o;
    o.renderWidth = 540;
    o.renderHeight = 960;
    GameHarness h(o);
    h.boot();
    Hoopy::Autoplay::Settings s;
    s.skillMs = 40;
    s.seed = 5;
    Hoopy::Autoplay::Autoplayer& bot = Hoopy::Autoplay::install(h.world(), s);
    auto* game = h.gameRoot()->getComponent<Hoopy::HoopyGame>();
    ASSERT_NE(game, nullptr);
    Hoopy::HoopySession& session = *game->Session();
    auto* ads = h.fake<platform::FakeAdNetwork>();
    auto playing = [&] {
        const auto& inst = *session.Instance();
        return session.started() && !inst.has(Hoopy::HoopyInstance::Lost) &&
               !inst.has(Hoopy::HoopyInstance::TimedOut) && !(ads && ads->showing());
    };
    ASSERT_TRUE(h.runUntil([&] { return session.started(); }, 60));
    // The first games let pools, caches and texts reach their size.
    for (int f = 0; f < 60 * 90; ++f) {
        h.frame();
        if (ads && ads->showing()) ads->finishVideo(true);
    }

    int quiet = 0, allocating = 0;
    const int gamesBefore = bot.record().gamesStarted;
    std::vector<std::string> examples;
    for (int f = 0; f < 60 * 60; ++f) {
        // Every ten seconds the player stops tapping until the game is lost: games end (a
        // revive, then the result screen) and new ones start within the window.
        if (f % 600 == 0) bot.enabled = false;
        if (session.Instance()->has(Hoopy::HoopyInstance::Lost)) bot.enabled = true;
        const auto before = bot.record();
        const bool playingBefore = playing();
        // HOOPLAND_TRACE_ALLOCATIONS=1 prints the call stack of every allocation of these frames
        // (sanitizer builds) and marks where each frame ends: how to find a new source.
        const bool trace = quiet < 3000 && playingBefore && std::getenv("HOOPLAND_TRACE_ALLOCATIONS");
        bench::setAllocationTrace(trace);
        bench::AllocationScope scope;
        h.frame();
        // The frame's own: worker threads (a trailer being encoded) allocate as they please.
        const uint64_t n = scope.threadCount();
        bench::setAllocationTrace(false);
        if (ads && ads->showing()) ads->finishVideo(true);
        const auto& after = bot.record();
        const bool isQuiet =
            playingBefore && playing() && after.baskets == before.baskets && after.taps == before.taps;
        if (trace) std::fprintf(stderr, "FRAME-END quiet=%d allocations=%d\n", isQuiet ? 1 : 0, static_cast<int>(n));
        if (!isQuiet) continue;
        ++quiet;
        if (n > 0) {
            ++allocating;
            if (examples.size() < 5) examples.push_back("frame " + std::to_string(f) + ": " + std::to_string(n));
        }
    }
    ASSERT_GT(quiet, 600) << "the bot should keep games going";
    ASSERT_GE(bot.record().gamesStarted - gamesBefore, 2) << "the window should see games start";
    std::string list;
    for (const auto& e : examples) list += "\n  " + e;
    EXPECT_EQ(allocating, 0) << allocating << " of " << quiet << " quiet frames allocated:" << list;
}

}  // namespace
