// Whole process: start the program headless until its first presented frame, and its peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/figure.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn is what carries the
// setenv calls below into the children.
extern char** environ;

namespace {

// The status is the raw one from wait4: 0 only for a normal exit with code 0, and still -1 when
// the program could not be started.
struct RunResult {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs args[0] as a path, without a PATH search, and waits for its end. The argv pointers point
// into the strings of args, which outlive the call.
RunResult runOnce(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    RunResult r;
    // The clock starts before the spawn and stops after the wait, so process creation, dynamic
    // linking and the program's own shutdown are all in the time.
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return r;
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this child alone; getrusage for all children would keep the largest
    // peak of any earlier run. Linux counts ru_maxrss in kilobytes.
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peakKb = usage.ru_maxrss;
    r.status = status;
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

/// Shared libraries the dynamic linker maps before `program` starts (what ldd lists, the kernel's
/// own vdso left out); libraries a program opens later are not among them.
int librariesAtStart(const char* program) {
    // With this variable set the glibc loader prints the libraries and exits without running the
    // program. The quotes keep a path with spaces in one piece.
    const std::string command = std::string("LD_TRACE_LOADED_OBJECTS=1 '") + program + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    int count = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, out))
        if (std::strstr(line, ".so") && !std::strstr(line, "linux-vdso")) ++count;
    pclose(out);
    return count;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Process start to the first headless frame, interleaved with the least SDL program (video up,
/// a 540x960 surface): the ratio of the medians.
void BM_BootToFirstFrameHeadless(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto tmp = std::filesystem::temp_directory_path();
    const std::string save = (tmp / "hoopland-bench-boot").string();
    // The generated-content cache of these runs stays out of the user's own.
    setenv("XDG_CACHE_HOME", (tmp / "hoopland-bench-boot-cache").c_str(), 1);
    // Emptied once, before the loop: the later runs find whatever the earlier ones saved.
    std::filesystem::remove_all(save);
    long peak = 0;
    std::vector<double> game, minimal;
    for (auto _ : state) {
        // The two programs take turns so that a drift in the machine's load falls on both medians
        // alike.
        RunResult m = runOnce({MINIMAL_SDL_PROGRAM});
        RunResult r = runOnce({HOOPLAND_BINARY, "--headless", "--frames", "1", "--save-dir", save,
                               "--log-level", "off"});
        if (r.status != 0 || m.status != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        // Only the game's run is reported as the iteration's time; the minimal program counts in
        // the ratio alone.
        state.SetIterationTime(r.seconds);
        game.push_back(r.seconds);
        minimal.push_back(m.seconds);
        peak = std::max(peak, r.peakKb);
    }
    std::filesystem::remove_all(save);
    std::filesystem::remove_all(tmp / "hoopland-bench-boot-cache");
    const double g = median(game), m = median(minimal);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    // For example 80 ms against 50 ms gives 1.6. The test avoids a division by zero when no run
    // was measured.
    state.counters["ratio_to_minimal_sdl"] = m > 0 ? g / m : 0;
    const int libs = librariesAtStart(HOOPLAND_BINARY),
              minimalLibs = librariesAtStart(MINIMAL_SDL_PROGRAM);
    state.counters["libraries_at_start"] = libs;
    std::printf(
        "start to first headless frame: %.1f ms, minimal SDL2 program %.1f ms, ratio %.2f (goal <= "
        "1.6)\n",
        g * 1e3, m * 1e3, m > 0 ? g / m : 0);
    std::printf("shared libraries mapped at start: %d (the minimal SDL2 program: %d)\n", libs,
                minimalLibs);
    char detail[160];
    std::sort(game.begin(), game.end());
    std::sort(minimal.begin(), minimal.end());
    std::snprintf(detail, sizeof detail,
                  "medians of %zu interleaved runs: %.1f ms (%.1f to %.1f) / %.1f ms (%.1f to "
                  "%.1f); %d libraries",
                  game.size(), g * 1e3, game.front() * 1e3, game.back() * 1e3, m * 1e3,
                  minimal.front() * 1e3, minimal.back() * 1e3, libs);
    bench::figure("start to first headless frame / minimal SDL2 program", m > 0 ? g / m : 0, 1.6,
                  detail);
}
// Manual time makes the library use SetIterationTime. The fixed, odd count gives the median a true
// middle, the 11th of 21 sorted times.
BENCHMARK(BM_BootToFirstFrameHeadless)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
