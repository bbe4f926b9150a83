// A long run's memory stays flat: after the first minute (pools, caches, atlases and the art
// shown so far at their size) the heap in use grows by no more than a few MB while games keep
// ending and starting, drawn at 540x960 as headless runs draw. Frames are counted, not timed;
// the heap is the allocator's own count of bytes in use, so the test means the same in a
// sanitizer build as in a release one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/support/alloc_counter.h"
#include "framework/core/object.h"
#include "game/autoplay/autoplay.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "game/promo/trailers.h"
#include "platform/ads/fake_ad_network.h"
#include "support/game_harness.h"

namespace {

using hoopland::test::GameHarness;

TEST(LongRun, HeapStaysFlatAfterTheFirstMinute) {
    Brindle::Core::Object<>::setDebugOverride(false);  // no development log lines kept
    hoopland::test::GameHarnessOptions o;
    o.renderWidth = 540;
    o.renderHeight = 960;
    GameHarness h(o);
    h.boot();
    Hoopy::Autoplay::Settings s;
    s.skillMs = 40;
    s.seed = 9;
    Hoopy::Autoplay::Autoplayer& bot = Hoopy::Autoplay::install(h.world(), s);
    auto* game = h.gameRoot()->getComponent<Hoopy::HoopyGame>();
    ASSERT_NE(game, nullptr);
    Hoopy::HoopySession& session = *game->Session();
    auto* ads = h.fake<platform::FakeAdNetwork>();
    // Every ten seconds the player stops tapping until the game is lost: the revive offer,
    // the result screen and a new game come round again and again.
    ASSERT_TRUE(h.runUntil([&] { return session.started(); }, 60));
    auto frame = [&](int f) {
        if (f % 600 == 599) bot.enabled = false;
        if (session.Instance()->has(Hoopy::HoopyInstance::Lost)) bot.enabled = true;
        h.frame();
        if (ads && ads->showing()) ads->finishVideo(true);
    };
    constexpr int kMinute = 60 * 60, kAfter = 90 * 60, kStep = 600;
    int f = 0;
    for (; f < kMinute; ++f) frame(f);
    // The trailers' writer works once a run, on its own thread: done with, it holds nothing.
    Hoopy::Promo::Trailers::of(h.world()).waitUntilWritten();
    const int gamesAtMinute = bot.record().gamesStarted;
    const uint64_t atMinute = bench::liveHeapBytes();
    uint64_t highest = atMinute;
    int highestFrame = f;
    for (; f < kMinute + kAfter; ++f) {
        frame(f);
        if ((f + 1) % kStep == 0) {
            const uint64_t now = bench::liveHeapBytes();
            if (now > highest) {
                highest = now;
                highestFrame = f + 1;
            }
        }
    }
    ASSERT_GE(bot.record().gamesStarted - gamesAtMinute, 2) << "games should end and start again";
    const double mb = 1.0 / (1024.0 * 1024.0);
    char detail[160];
    std::snprintf(detail, sizeof detail, "heap in use %.1f MB after a minute, %.1f MB at frame %d",
                  atMinute * mb, highest * mb, highestFrame);
    std::printf("%s\n", detail);
    EXPECT_LE((highest - atMinute) * mb, 4.0) << detail;
}

}  // namespace
