// Frame cost of a running session, with the automatic player at the controls: update and
// physics per frame (no drawing), heap allocations per frame, and the delay from a tap to the
// ball's new velocity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/input/input.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody_2d.h"
#include "game/play/ball_behaviour.h"
#include "game/play/hoopy_config.h"
#include "game/promo/trailers.h"
#include "game_bench_support.h"
#include "support/alloc_counter.h"
#include "support/figure.h"

namespace {

constexpr int kRepetitions = 5;

/// The median of one figure over the benchmark's repetitions: each run adds its value, and the
/// last one prints the line (the runs of one figure vary more between them than within).
class Median {
  public:
    /// Adds `value`; true when it was the last repetition's, with `median`, `low` and `high` set.
    bool add(double value, double& median, double& low, double& high) {
        _values.push_back(value);
        if (static_cast<int>(_values.size()) < kRepetitions) return false;
        std::vector<double> v = _values;
        std::sort(v.begin(), v.end());
        median = v[v.size() / 2];
        low = v.front();
        high = v.back();
        _values.clear();
        return true;
    }

  private:
    std::vector<double> _values;
};

/// Frames of play: the session runs, the bot taps, scores and loses; each iteration one frame
/// (its allocations; its time is the drawn benchmark's below).
void BM_SessionFrame(benchmark::State& state) {
    // Drawn into a 540x960 surface, as headless runs draw: the texts take their real path.
    bench::HeadlessGame g(40, 11, 0, true);
    g.runUntilPlaying();
    // Warm-up: the pools, caches and texts of a game reach their size.
    for (int i = 0; i < 60 * 60; ++i) g.frame();
    uint64_t frames = 0, allocations = 0, quietFrames = 0, quietWithAllocations = 0,
             quietAllocations = 0;
    uint64_t workerAllocations = 0;  // made meanwhile by other threads (a trailer being encoded)
    std::vector<uint64_t> perFrame;
    perFrame.reserve(1 << 20);
    uint64_t newGameMax = 0, gameEndMax = 0;
    uint64_t playFrames = 0, playFramesAllocating = 0;
    int lastGames = g.bot().record().gamesStarted;
    int lastBaskets = g.bot().record().baskets;
    int lastTaps = g.bot().record().taps;
    auto playing = [&] {
        const auto& inst = *g.session().Instance();
        return g.session().started() && !inst.has(Hoopy::HoopyInstance::Lost) &&
               !inst.has(Hoopy::HoopyInstance::TimedOut) && !(g.ads() && g.ads()->showing());
    };
    // HOOPLAND_TRACE_ALLOCATIONS=1 prints the call stack of each allocation in a frame of play,
    // and "FRAME-END quiet=..." after each: how to find what a quiet frame allocates.
    const bool trace = std::getenv("HOOPLAND_TRACE_ALLOCATIONS") != nullptr;
    for (auto _ : state) {
        const bool playingBefore = playing();
        bench::setAllocationTrace(trace && playingBefore);
        bench::AllocationScope scope;
        g.frame();
        // The frame's own allocations: those of the thread that runs it.
        const uint64_t n = scope.threadCount();
        bench::setAllocationTrace(false);
        allocations += n;
        workerAllocations += scope.count() - n;
        ++frames;
        // A quiet frame: the game under way before and after, no basket, no tap.
        const bool quiet = playingBefore && playing() && g.bot().record().baskets == lastBaskets &&
                           g.bot().record().taps == lastTaps;
        lastBaskets = g.bot().record().baskets;
        lastTaps = g.bot().record().taps;
        // The frame a new game starts in (the game's reset and its objects made anew).
        const bool playingAfter = playing();
        if (g.bot().record().gamesStarted != lastGames) newGameMax = std::max(newGameMax, n);
        // The frames of a game's end: the loss, the revive offer, the result screen (each frame
        // out of play that starts no new game).
        const bool newGame = g.bot().record().gamesStarted != lastGames;
        if (!playingAfter && !newGame) gameEndMax = std::max(gameEndMax, n);
        // Every frame of play: taps, baskets and score changes included.
        lastGames = g.bot().record().gamesStarted;
        if (playingBefore && playingAfter) {
            ++playFrames;
            playFramesAllocating += n > 0;
        }
        if (trace && playingBefore)
            std::fprintf(stderr, "FRAME-END quiet=%d allocations=%llu\n", quiet ? 1 : 0,
                         static_cast<unsigned long long>(n));
        if (quiet) {
            ++quietFrames;
            quietAllocations += n;
            quietWithAllocations += n > 0;
        }
    }
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / std::max<uint64_t>(1, frames);
    state.counters["allocs/quiet_frame"] =
        static_cast<double>(quietAllocations) / std::max<uint64_t>(1, quietFrames);
    state.counters["allocs/new_game_frame(max)"] = static_cast<double>(newGameMax);
    state.counters["worker_allocs/frame"] =
        static_cast<double>(workerAllocations) / std::max<uint64_t>(1, frames);
    state.counters["play_frames_allocating"] = static_cast<double>(playFramesAllocating);
    state.counters["allocs/game_end_frame(max)"] = static_cast<double>(gameEndMax);
    static Median quietMedian, overallMedian, newGameMedian, workerMedian, playMedian, endMedian;
    double quiet = 0, overall = 0, newGame = 0, worker = 0, low = 0, high = 0;
    double play = 0, playLow = 0, playHigh = 0, end = 0, endLow = 0, endHigh = 0, newLow = 0,
           newHigh = 0;
    playMedian.add(static_cast<double>(playFramesAllocating), play, playLow, playHigh);
    endMedian.add(static_cast<double>(gameEndMax), end, endLow, endHigh);
    quietMedian.add(static_cast<double>(quietAllocations) / std::max<uint64_t>(1, quietFrames),
                    quiet, low, high);
    overallMedian.add(static_cast<double>(allocations) / std::max<uint64_t>(1, frames), overall,
                      low, high);
    workerMedian.add(static_cast<double>(workerAllocations) / std::max<uint64_t>(1, frames), worker,
                     low, high);
    if (newGameMedian.add(static_cast<double>(newGameMax), newGame, newLow, newHigh)) {
        std::printf(
            "play frames that allocate on the frame's thread, medians of %d runs of %d frames: "
            "%.0f (%.0f to "
            "%.0f) of %llu (goal 0)\n",
            kRepetitions, 60 * 60 * 5, play, playLow, playHigh,
            static_cast<unsigned long long>(playFrames));
        std::printf(
            "allocations in a new-game frame / a game-end frame (largest of a run), medians of %d "
            "runs: "
            "%.0f (%.0f to %.0f) (goal <= 10) / %.0f (%.0f to %.0f) (goal <= 100)\n",
            kRepetitions, newGame, newLow, newHigh, end, endLow, endHigh);
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "median of %d runs (%.0f to %.0f), of %llu play frames", kRepetitions,
                      playLow, playHigh, static_cast<unsigned long long>(playFrames));
        bench::figure("play frames that allocate (18,000 frames, seed 11)", play, 0, detail);
        std::snprintf(detail, sizeof detail, "median of %d runs (%.0f to %.0f)", kRepetitions,
                      newLow, newHigh);
        bench::figure("allocations in a new-game frame", newGame, 10, detail);
        std::snprintf(detail, sizeof detail, "median of %d runs (%.0f to %.0f)", kRepetitions,
                      endLow, endHigh);
        bench::figure("allocations in a game-end frame", end, 100, detail);
        std::printf(
            "heap allocations (every malloc of the frame's thread), medians of %d runs: %.4f per "
            "quiet "
            "play frame (goal 0), %.3f per frame overall, %.0f in the largest new-game frame (goal "
            "<= 50); "
            "worker threads meanwhile %.3f per frame\n",
            kRepetitions, quiet, overall, newGame, worker);
    }
    state.counters["quiet_frames_allocating"] =
        static_cast<double>(quietWithAllocations) / std::max<uint64_t>(1, quietFrames);
}
BENCHMARK(BM_SessionFrame)
    ->Iterations(60 * 60 * 5)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

/// The same frames drawn into a 540x960 software surface, as the headless runs draw them.
void BM_SessionFrameDrawn540x960(benchmark::State& state) {
    bench::HeadlessGame g(40, 11, 0, true);
    g.runUntilPlaying();
    // A first run encodes the house ad's trailers on a worker once; a player's later runs find
    // them on disk. Measured after that, the figure is the frame's own cost.
    Hoopy::Promo::Trailers::of(g.world()).waitUntilWritten();
    for (int i = 0; i < 60 * 20; ++i) g.frame();
    uint64_t frames = 0, allocations = 0;
    // The floor of a drawn frame: touching each pixel of the surface once, as one copy of it.
    constexpr size_t kPixels = 540 * 960;
    std::vector<uint32_t> from(kPixels, 0xFF336699u), to(kPixels);
    double ms = 0, copyMs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        const auto t0 = std::chrono::steady_clock::now();
        g.frame();
        const auto t1 = std::chrono::steady_clock::now();
        allocations += scope.count();
        std::memcpy(to.data(), from.data(), kPixels * sizeof(uint32_t));
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        copyMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ++frames;
        from[frames % kPixels] ^= 1;
    }
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / std::max<uint64_t>(1, frames);
    static Median perFrame, perCopy, ratio;
    double median = 0, low = 0, high = 0, copy = 0, copyLow = 0, copyHigh = 0, r = 0, rLow = 0,
           rHigh = 0;
    const double n = static_cast<double>(std::max<uint64_t>(1, frames));
    perCopy.add(copyMs / n, copy, copyLow, copyHigh);
    ratio.add(copyMs > 0 ? ms / copyMs : 0, r, rLow, rHigh);
    state.counters["ratio_to_frame_copy"] = copyMs > 0 ? ms / copyMs : 0;
    if (perFrame.add(ms / n, median, low, high)) {
        std::printf(
            "frame with software rendering at 540x960, autoplay: median %.3f ms of %d runs (%.3f "
            "to %.3f; "
            "goal <= 0.6 ms)\n",
            median, kRepetitions, low, high);
        std::printf(
            "drawn frame / one full-frame copy of the 540x960 surface (%.3f ms, %.3f to %.3f), "
            "interleaved: "
            "median %.2f (%.2f to %.2f) (goal <= 2.0)\n",
            copy, copyLow, copyHigh, r, rLow, rHigh);
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "median of %d runs (%.2f to %.2f); frame %.3f ms, copy %.3f ms", kRepetitions,
                      rLow, rHigh, median, copy);
        bench::figure("drawn frame / full-frame copy (540x960)", r, 2.0, detail);
    }
}
BENCHMARK(BM_SessionFrameDrawn540x960)
    ->Iterations(60 * 60)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

/// From a touch on the play area to the ball's new velocity, in frames and physics steps.
void BM_TapToVelocity(benchmark::State& state) {
    bench::HeadlessGame g(40);
    g.bot().enabled = false;
    auto& input = g.world().system<engine::InputSystem>();
    auto& physics = g.world().system<engine::PhysicsSystem>();
    const engine::Vec2 at{270, 300};
    // Start a game (its first jump goes straight up) and let the ball fly.
    for (int tries = 0; tries < 300 && !g.session().started(); ++tries) {
        input.pushPointer({engine::PointerEvent::Type::Down, 1, at});
        g.frame();
        input.pushPointer({engine::PointerEvent::Type::Up, 1, at});
        for (int i = 0; i < 10; ++i) g.frame();
    }
    for (int i = 0; i < 30; ++i) g.frame();
    double frames = 0, steps = 0, taps = 0;
    for (auto _ : state) {
        Hoopy::BallBehaviour* ball = g.session().ball();
        const float wantX = ball->_mechanics.xForce() * ball->direction();
        const uint64_t step0 = physics.stepCount();
        input.pushPointer({engine::PointerEvent::Type::Down, 1, at});
        int f = 0;
        uint64_t firstStep = 0;
        while (f < 10) {
            g.frame();
            ++f;
            const engine::Vec2 v = ball->body()->velocity();
            if (std::abs(v.x - wantX) < 0.05f && v.y > ball->_mechanics.yForce() - 2.0f) {
                firstStep = physics.stepCount() - step0;
                break;
            }
        }
        input.pushPointer({engine::PointerEvent::Type::Up, 1, at});
        frames += f;
        steps += static_cast<double>(firstStep);
        ++taps;
        // Keep the ball in the air and the game going.
        for (int i = 0; i < 20; ++i) g.frame();
        if (g.session().Instance()->has(Hoopy::HoopyInstance::Lost) || !g.session().started()) {
            state.SkipWithError("the game ended during the measurement");
            break;
        }
    }
    state.counters["frames_to_velocity"] = frames / std::max(1.0, taps);
    state.counters["physics_steps_to_velocity"] = steps / std::max(1.0, taps);
}
BENCHMARK(BM_TapToVelocity)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
