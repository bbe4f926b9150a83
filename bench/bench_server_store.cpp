// The service's store at the size of a busy season, SQLite in a temporary folder: the board's
// reads (the top 50, a player's place far down the board, on a season's board and the all-time
// one), a verdict (the run's row and both boards), and pruning the bodies of finished runs.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/store.h"

namespace {

namespace fs = std::filesystem;
using hoopland::server::Store;

constexpr int64_t kJanuary = 1799539200;  // 2027-01-10T00:00:00Z
constexpr int kPlayers = 100000;
// A headless run's size; a window's minute is about 80 KB.
const std::string kBody(4096, 'r');

std::string installId(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%032x", i);
    return buf;
}

/// A store with kPlayers players, each with one verified run in January: made once. The rows
/// are written in one transaction beside the store (through it, each would be synced commits).
struct Filled {
    fs::path folder;
    std::unique_ptr<Store> store;
    int64_t next = 0;  // runs made so far, for fresh bodies
    Filled() {
        folder = fs::temp_directory_path() / ("hoopland-bench-store-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string path = (folder / "runs.db").string();
        store = hoopland::server::openSqliteStore(path);
        std::string sql = "BEGIN;";
        for (int i = 0; i < kPlayers; ++i) {
            const std::string id = installId(i), score = std::to_string((i * 7919) % 5000),
                              at = std::to_string(kJanuary + i), run = std::to_string(i + 1);
            sql += "INSERT INTO installs VALUES('" + id + "', '" + std::string(64, '0') +
                   "', 'Player', " + at + ");";
            sql +=
                "INSERT INTO runs(id, install_id, body, body_hash, status, score, submitted_at, "
                "finished_at, season) VALUES(" +
                run + ", '" + id + "', zeroblob(4096), 'fill " + run + "', 'verified', " + score +
                ", " + at + ", " + at + ", '2027-01');";
            sql += "INSERT INTO best VALUES('" + id + "', " + score + ", " + run + ", " + at + ");";
            sql += "INSERT INTO season_best VALUES('2027-01', '" + id + "', " + score + ", " + run +
                   ", " + at + ");";
        }
        // Into the database file, as a running service's checkpoints would have moved it.
        exec(path, sql + "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
        next = kPlayers;
    }
    static void exec(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "bench: %s\n", err ? err : "failed");
            std::abort();
        }
        sqlite3_close(db);
    }
    /// `n` runs of the first players, verified below every best (they hold no place).
    void finishedBelowTheBoard(int n, int64_t at) {
        std::string sql = "BEGIN;";
        for (int i = 0; i < n; ++i) {
            const std::string run = std::to_string(++next);
            sql +=
                "INSERT INTO runs(id, install_id, body, body_hash, status, score, submitted_at, "
                "finished_at, season) VALUES(" +
                run + ", '" + installId(i) + "', zeroblob(4096), 'fill " + run +
                "', 'verified', 0, " + std::to_string(at) + ", " + std::to_string(at) +
                ", '2027-01');";
        }
        exec((folder / "runs.db").string(), sql + "COMMIT;");
    }
    ~Filled() {
        store.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void play(int player, int64_t score, int64_t at) {
        bool duplicate = false;
        const std::string hash = "run " + std::to_string(++next);
        const int64_t id = store->enqueue(installId(player), kBody, hash, "2027-01", at, duplicate);
        store->claim(at, 60);
        store->finish(id, true, score, "", at);
    }
    static Filled& instance() {
        static Filled f;
        return f;
    }
};

void BM_TopOfASeason(benchmark::State& state) {
    Store& store = *Filled::instance().store;
    for (auto _ : state) benchmark::DoNotOptimize(store.top("2027-01", 50));
}
BENCHMARK(BM_TopOfASeason)->Unit(benchmark::kMicrosecond);

void BM_TopOfAllTime(benchmark::State& state) {
    Store& store = *Filled::instance().store;
    for (auto _ : state) benchmark::DoNotOptimize(store.top(hoopland::server::kAllTime, 50));
}
BENCHMARK(BM_TopOfAllTime)->Unit(benchmark::kMicrosecond);

// The rank is a count of the better entries: a player at the bottom of the board is the worst
// case.
void BM_AroundAPlayerFarDown(benchmark::State& state) {
    Store& store = *Filled::instance().store;
    const std::string far = installId(95000);  // the last of the players who scored 0
    for (auto _ : state) benchmark::DoNotOptimize(store.around(far, "2027-01", 2));
}
BENCHMARK(BM_AroundAPlayerFarDown)->Unit(benchmark::kMicrosecond);

// A run taken from the queue and verified: its row and both boards, each commit synced.
void BM_SubmitClaimAndVerify(benchmark::State& state) {
    Filled& f = Filled::instance();
    int player = 0;
    for (auto _ : state) f.play(player++ % kPlayers, 100, kJanuary + 40 * 86400);
}
BENCHMARK(BM_SubmitClaimAndVerify)->Unit(benchmark::kMicrosecond);

// Pruning the bodies of 1000 finished runs that hold no place, among the 100,000 that do: a
// whole pass (the hourly one), and one over what finished since the last pass (every second's).
void BM_Prune1000Runs(benchmark::State& state) {
    Filled& f = Filled::instance();
    const bool whole = state.range(0) == 1;
    int64_t at = kJanuary + 50 * 86400;
    for (auto _ : state) {
        state.PauseTiming();
        at += 10;
        f.finishedBelowTheBoard(1000, at);
        state.ResumeTiming();
        if (f.store->prune(at + 1, 0, whole ? 0 : at) < 1000) state.SkipWithError("nothing pruned");
    }
}
BENCHMARK(BM_Prune1000Runs)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("whole")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
