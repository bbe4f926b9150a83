// The typed storages of the save file: a stat read and written the way the game does it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "framework/storage/persisted_file.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "support/alloc_counter.h"

namespace {

// Points the save folder at a scratch directory for as long as it lives. Declare it before the
// PersistedFile, as the benchmarks do: locals die in reverse order, so the file goes first, while
// its folder and the setting still exist.
struct Fixture {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "hoopland-bench-storage";
    Fixture() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Brindle::Core::setSaveFolder(dir.string());
    }
    ~Fixture() {
        Brindle::Core::setSaveFolder("");
        std::filesystem::remove_all(dir);
    }
};

void BM_StorageFloatGet(benchmark::State& state) {
    Fixture f;
    Brindle::Core::PersistedFile file("app_save");
    Brindle::Core::Storage<float> stats(file, "app_stats");
    // 150 keys are in place before timing starts; stat_75, read below, sits mid-range and holds
    // 75.
    for (int i = 0; i < 150; ++i) stats.set("stat_" + std::to_string(i), static_cast<float>(i));
    for (auto _ : state) benchmark::DoNotOptimize(stats.get("stat_75"));
}
BENCHMARK(BM_StorageFloatGet);

void BM_StorageFloatSet(benchmark::State& state) {
    Fixture f;
    Brindle::Core::PersistedFile file("app_save");
    Brindle::Core::Storage<float> stats(file, "app_stats");
    for (int i = 0; i < 150; ++i) stats.set("stat_" + std::to_string(i), static_cast<float>(i));
    float v = 0;
    // The value climbs 1, 2, 3 from pass to pass, so set is handed a changed number and not the
    // one already stored.
    for (auto _ : state) stats.set("stat_75", v += 1.0f);
}
BENCHMARK(BM_StorageFloatSet);

void BM_StorageIncrease(benchmark::State& state) {
    Fixture f;
    Brindle::Core::PersistedFile file("app_save");
    Brindle::Core::Storage<float> stats(file, "app_stats");
    // Nothing is stored beforehand, so the first pass meets a missing key and later ones the same
    // single key, unlike the 150-key storages above.
    for (auto _ : state) Brindle::Core::StorageExtensions::increase(stats, "games_played", 1);
}
BENCHMARK(BM_StorageIncrease);

}  // namespace

BENCHMARK_MAIN();
