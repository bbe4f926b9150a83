// Frames of the ball collection drawn into a 540x960 software surface (update and render):
// while its list scrolls from page to page, and while a reward of 50 stars flies into the
// counter; with the heap allocations of each frame once the screen is built. Compare with
// BM_SessionFrameDrawn540x960 of bench_game_frames (a frame of play, drawn the same way).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/scroll_snap_pager.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "game/progression/constants.h"
#include "game/progression/stars_rewarder.h"
#include "game/screens/hoopy_screen.h"
#include "game_bench_support.h"
#include "support/alloc_counter.h"

namespace {

struct Collection {
    bench::HeadlessGame g{40, 11, 0, true};
    engine::GameObject* screens = nullptr;
    engine::ui::ScrollSnapPager* pager = nullptr;
    Hoopy::StarsRewarder* rewarder = nullptr;

    Collection() {
        g.bot().enabled = false;
        auto* root = Brindle::Core::App::AppInstance()->gameObject().find("HoopyGame");
        screens = root->find("Screens");
        // The first launch's welcome plays out, then the screen opens and settles.
        for (int i = 0; i < 60 * 6; ++i) g.frame();
        screens->getComponent<Hoopy::HoopyScreen>()->GotoCustomize();
        for (int i = 0; i < 60 * 3; ++i) g.frame();
        pager =
            screens->find("Menu/Customize/BallList")->getComponent<engine::ui::ScrollSnapPager>();
        rewarder = screens->find("Menu/StarsRewarder")->getComponent<Hoopy::StarsRewarder>();
    }
};

/// The list glides page after page, there and back, each iteration one frame.
void BM_BallsScreenScrolling540x960(benchmark::State& state) {
    Collection c;
    int direction = 1;
    auto keepMoving = [&] {
        if (c.pager->moving()) return;
        if (c.pager->currentPage() >= c.pager->pageCount() - 1) direction = -1;
        if (c.pager->currentPage() <= 0) direction = 1;
        c.pager->goToPage(c.pager->currentPage() + direction);
    };
    // Warm-up: one pass over every page draws every tile once.
    for (int i = 0; i < 60 * 30; ++i) {
        keepMoving();
        c.g.frame();
    }
    uint64_t frames = 0, allocations = 0;
    for (auto _ : state) {
        keepMoving();
        bench::AllocationScope scope;
        c.g.frame();
        allocations += scope.count();
        ++frames;
    }
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / std::max<uint64_t>(1, frames);
}
BENCHMARK(BM_BallsScreenScrolling540x960)
    ->Iterations(60 * 20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

/// A reward of 50 stars flies into the counter again and again (each iteration one frame of the
/// flight; the start of each reward is outside the timing).
void BM_BallsScreenRewardFlight540x960(benchmark::State& state) {
    Collection c;
    Brindle::Core::App& app = *Brindle::Core::App::AppInstance();
    int framesLeft = 0;
    auto next = [&] {
        if (framesLeft > 0) return;
        Brindle::Core::StorageExtensions::increase(app.currencies(),
                                                   Hoopy::Constants::Currencies::Stars, 50);
        c.rewarder->checkStars();
        framesLeft = 60 * 4;
    };
    for (int i = 0; i < 60 * 8; ++i, --framesLeft) {
        next();
        c.g.frame();
    }
    uint64_t frames = 0, allocations = 0;
    for (auto _ : state) {
        if (framesLeft <= 0) {
            state.PauseTiming();
            next();
            state.ResumeTiming();
        }
        bench::AllocationScope scope;
        c.g.frame();
        allocations += scope.count();
        ++frames;
        --framesLeft;
    }
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / std::max<uint64_t>(1, frames);
}
BENCHMARK(BM_BallsScreenRewardFlight540x960)
    ->Iterations(60 * 16)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
