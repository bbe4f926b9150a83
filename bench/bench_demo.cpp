// The engine showcase without drawing: frame cost and heap allocations of steady frames (balls
// bouncing, particles, the animated star, the widgets).
#include <benchmark/benchmark.h>

#include <string>

#include "app/demo.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/boot/boot.h"
#include "support/alloc_counter.h"

namespace {

void BM_DemoFrame(benchmark::State& state) {
    engine::log::setLevel(engine::log::Level::Error);
    Hoopy::BootOptions o;
    o.width = 450;
    o.height = 800;
    o.content = [](engine::World& w, std::string& err) { return hoopland::prepareDemo(w, err); };
    Hoopy::Boot boot(std::move(o));
    std::string error;
    if (!boot.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::World& world = boot.world();
    // The box fills up to its cap of balls; after that the scene repeats itself.
    for (int i = 0; i < 60 * 30; ++i) world.frame(1.0 / 60);
    uint64_t frames = 0, allocations = 0, allocatingFrames = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        world.frame(1.0 / 60);
        allocations += scope.count();
        allocatingFrames += scope.count() > 0;
        ++frames;
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["allocating_frames"] =
        static_cast<double>(allocatingFrames) / static_cast<double>(frames);
}
BENCHMARK(BM_DemoFrame)
    ->Iterations(60 * 60)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
