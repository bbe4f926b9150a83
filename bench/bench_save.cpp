// Save-file cost against key count: the sync on pause and quit (serialize + atomic write with
// fsync), the serialization alone, and opening (read + parse) at start-up. A typical save holds
// about 150 keys; 10,000 shows how it scales.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/io/background_writer.h"
#include "platform/save/save_file.h"
#include "support/alloc_counter.h"

namespace {

// A folder on the same disk the tests use, removed at exit.
const std::string& benchFolder() {
    static struct Folder {
        std::string path;
        Folder() {
            const char* base = std::getenv("TMPDIR");
            path = std::string(base && *base ? base : "/tmp") + "/hoopland-bench-XXXXXX";
            if (!::mkdtemp(path.data())) path.clear();
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

// The shape of the game's save: mostly float stats, bool unlocks and toggles, a few slots, one
// 64-bit tick count and the dictionary an earlier version left.
void fill(platform::SaveFile& file, int keys) {
    file.set("hoopy_game-lastFreeGiftClaim", int64_t(638712345678901234));
    file.set("app_unlocks",
             platform::StringDict{{"ball_1", "1"}, {"ball_2", "1"}, {"ball_3", "1"}});
    for (int i = 2; i < keys; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0:
                file.set("app_stats-stat_" + n, float(i) * 1.5f);
                break;
            case 1:
                file.set("app_unlocks-ball_" + n, true);
                break;
            case 2:
                file.set("app_completed_missions-mission_" + n, i % 3 == 0);
                break;
            default:
                file.set("app_slots-slot_" + n, "ball_" + n);
                break;
        }
    }
}

void BM_SaveSync(benchmark::State& state) {
    platform::SaveFile file(benchFolder(), "bench_sync_" + std::to_string(state.range(0)));
    fill(file, int(state.range(0)));
    for (auto _ : state) {
        if (!file.sync()) state.SkipWithError("sync failed");
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = double(file.serialize().size());
}
BENCHMARK(BM_SaveSync)
    ->Arg(150)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// The main thread's share of a save at a game end once the fsyncs run on the writer's thread:
// serializing and handing the bytes over. The write itself is waited for outside the timing.
void BM_SaveSyncHandOff(benchmark::State& state) {
    engine::BackgroundWriter& writer = engine::fileWriter();
    writer.setSynchronous(false);
    platform::SaveFile file(benchFolder(), "bench_handoff_" + std::to_string(state.range(0)));
    fill(file, int(state.range(0)));
    for (auto _ : state) {
        if (!file.sync()) state.SkipWithError("sync failed");
        state.PauseTiming();
        if (!writer.drain()) state.SkipWithError("write failed");
        state.ResumeTiming();
    }
    writer.setSynchronous(true);
}
BENCHMARK(BM_SaveSyncHandOff)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SaveSerialize(benchmark::State& state) {
    platform::SaveFile file("", "bench_serialize");
    fill(file, int(state.range(0)));
    uint64_t allocations = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        std::string text = file.serialize();
        benchmark::DoNotOptimize(text.data());
        allocations = scope.count();
    }
    state.SetComplexityN(state.range(0));
    state.counters["allocs"] = double(allocations);
}
BENCHMARK(BM_SaveSerialize)
    ->Arg(150)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_SaveOpen(benchmark::State& state) {
    const std::string name = "bench_open_" + std::to_string(state.range(0));
    {
        platform::SaveFile file(benchFolder(), name);
        fill(file, int(state.range(0)));
        if (!file.sync()) state.SkipWithError("sync failed");
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        platform::SaveFile file(benchFolder(), name);
        benchmark::DoNotOptimize(file.size());
        allocations = scope.count();
    }
    state.SetComplexityN(state.range(0));
    state.counters["allocs"] = double(allocations);
}
BENCHMARK(BM_SaveOpen)
    ->Arg(150)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
