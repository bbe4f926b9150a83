// Frames of play allocate nothing: every malloc of the thread running the frame counts, those
// inside the font, shaping and SDL libraries too, in every frame of a game under way (taps,
// baskets, score and star changes included) but for a few first times; the frame a new game
// starts in stays within a small number. Frames are drawn, so the texts, sprites and particles
// take their real paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "framework/core/app.h"
#include "framework/core/object.h"
#include "game/autoplay/autoplay.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "platform/ads/fake_ad_network.h"
#include "support/game_harness.h"

namespace {

using hoopland::test::GameHarness;

TEST(PlayFrames, PlayAllocatesAlmostNothingAndANewGameStartsWithinItsBudget) {
    // A development build logs each basket and timeout with its object's name: those lines are
    // made only with the debug switch on, which players never have.
    Brindle::Core::Object<>::setDebugOverride(false);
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

    int quiet = 0, play = 0, allocating = 0, scores = 0;
    uint64_t newGameMax = 0, gameEndMax = 0;
    int gameEndMaxFrame = -1;
    const int gamesBefore = bot.record().gamesStarted;
    int games = gamesBefore;
    std::vector<std::string> examples;
    for (int f = 0; f < 60 * 60; ++f) {
        // Every ten seconds the player stops tapping until the game is lost: games end (a
        // revive, then the result screen) and new ones start within the window.
        if (f % 600 == 0) bot.enabled = false;
        if (session.Instance()->has(Hoopy::HoopyInstance::Lost)) bot.enabled = true;
        const auto before = bot.record();
        const bool playingBefore = playing();
        // HOOPLAND_TRACE_ALLOCATIONS=1 prints the call stack of every allocation of these frames
        // (sanitizer builds) and marks where each frame ends: how to find a new source. Set to
        // "end", it traces the frames out of play instead (the loss, the revive offer, the
        // result screen).
        const char* traceWhat = std::getenv("HOOPLAND_TRACE_ALLOCATIONS");
        const bool traceEnd = traceWhat && std::string(traceWhat) == "end";
        const bool trace = traceWhat && (traceEnd ? !playingBefore : quiet < 3000 && playingBefore);
        bench::setAllocationTrace(trace);
        bench::AllocationScope scope;
        h.frame();
        // The frame's own: worker threads (a trailer being encoded) allocate as they please.
        const uint64_t n = scope.threadCount();
        bench::setAllocationTrace(false);
        if (ads && ads->showing()) ads->finishVideo(true);
        const auto& after = bot.record();
        const bool playingAfter = playing();
        const bool newGame = after.gamesStarted != games;
        games = after.gamesStarted;
        const bool isQuiet = playingBefore && playingAfter && after.baskets == before.baskets &&
                             after.taps == before.taps;
        if (trace)
            std::fprintf(stderr, "FRAME-END quiet=%d allocations=%d\n", isQuiet ? 1 : 0,
                         static_cast<int>(n));
        if (newGame) newGameMax = std::max(newGameMax, n);
        // A frame of a game's end: out of play, starting no game. The first result screen of a
        // run builds itself and meets its texts' glyphs: counted from the second.
        if (!playingAfter && !newGame && games > gamesBefore && n > gameEndMax) {
            gameEndMax = n;
            gameEndMaxFrame = f;
        }
        if (!playingBefore || !playingAfter) continue;
        ++play;
        quiet += isQuiet;
        scores += after.baskets != before.baskets;
        if (n > 0) {
            ++allocating;
            if (examples.size() < 5)
                examples.push_back("frame " + std::to_string(f) + (isQuiet ? " (quiet): " : ": ") +
                                   std::to_string(n));
        }
    }
    ASSERT_GT(quiet, 600) << "the bot should keep games going";
    ASSERT_GT(scores, 5) << "the window should see baskets";
    ASSERT_GE(bot.record().gamesStarted - gamesBefore, 2) << "the window should see games start";
    std::string list;
    for (const auto& e : examples) list += "\n  " + e;
    // Left: the soft renderer's resampled copy of a large picture given a rectangle larger than
    // any it held before, a few frames in a run. What a changing text, a collected star or a
    // game's first counters used to cost showed in every basket or game.
    EXPECT_LE(allocating, 2) << allocating << " of " << play
                             << " frames of play allocated:" << list;
    EXPECT_LE(newGameMax, 10u) << "allocations in the frame a new game starts in";
    // Left: the frame after the result screen makes the next game's baskets and ball anew
    // (about 350 allocations of the 420-470 such a frame makes); the rest of a game's end
    // stays well under a hundred.
    EXPECT_LE(gameEndMax, 520u) << "allocations in a frame of a game's end (frame "
                                << gameEndMaxFrame << ")";
}

}  // namespace
