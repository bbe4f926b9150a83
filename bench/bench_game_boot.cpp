// Start of the game to an interactive home screen (the tap area live, the application started),
// with the frames drawn into a 540x960 software surface and paced as a window paces them: each
// frame takes at least 1/60 s. Once with an empty content cache (everything generated), once
// with the cache the first run left. Each boot runs in a fresh process (this program started
// again), since generated content is made once per process.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/text.h"
#include "framework/core/app.h"
#include "game/boot/boot.h"
#include "game/play/tap_capture.h"
#include "support/figure.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// False until the app object exists, has reached Started and has at least one TapCapture beneath
// it. The null check has to come first, since this is asked from before the first frame on.
bool homeInteractive() {
    auto* a = Brindle::Core::App::AppInstance();
    if (!a || !a->Instance()->has(Brindle::Core::App::States::Started)) return false;
    std::vector<Hoopy::TapCapture*> taps;
    a->gameObject().getComponentsInChildren(taps);
    return !taps.empty();
}

/// One boot in this process: prints "<frames> <seconds>" on stdout.
int childBoot(const std::string& cacheDir, const std::string& saveDir) {
    // Taken before the options and the Boot are made, so their cost is part of the result.
    const auto t0 = Clock::now();
    engine::log::setLevel(engine::log::Level::Error);
    Hoopy::BootOptions o;
    o.display = Hoopy::BootOptions::Display::Surface;
    o.fontPath = engine::TextRenderer::kDefaultFontPath;
    o.services = Hoopy::BootOptions::Services::Fake;
    o.saveDir = saveDir;
    o.cacheDir = cacheDir;
    Hoopy::Boot boot(std::move(o));
    std::string error;
    if (!boot.start(error)) return 1;
    engine::World& w = boot.world();
    double paced = std::chrono::duration<double>(Clock::now() - t0).count();
    int frames = 0;
    // The cap of 3,000 frames, 50 s at 60 a second, ends a boot that never gets home; reaching it
    // makes the exit code 1.
    while (!homeInteractive() && frames < 3000) {
        const auto f0 = Clock::now();
        w.frame(1.0 / 60.0);
        ++frames;
        // Pacing is added up, not slept: a frame of 5 ms counts as 16.7 ms, one of 40 ms as 40 ms.
        paced += std::max(1.0 / 60.0, std::chrono::duration<double>(Clock::now() - f0).count());
    }
    std::printf("%d %.6f\n", frames, paced);
    std::fflush(stdout);
    boot.quit();
    return frames < 3000 ? 0 : 1;
}

// Starts this program again as a child and reads its one line of output through a pipe. The two
// results may be used only when this returns true: the child was spawned, exited with 0 and
// printed both numbers.
bool bootOnce(const std::string& cacheDir, int& frames, double& seconds) {
    // Emptied before and after, so that each boot starts without a save; the content cache is the
    // caller's to keep or clear.
    const std::string save =
        (fs::temp_directory_path() / ("hoopland-bench-home-" + std::to_string(getpid()))).string();
    fs::remove_all(save);
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    // Four arguments, the count that main() checks for before it takes the child's path.
    std::vector<std::string> args = {"/proc/self/exe", "--child-boot", cacheDir, save};
    // Points into the strings of args, which must stay unchanged until the spawn; the null pointer
    // ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's write end must be closed before reading, or read() would never report the end
    // of the output and the loop below would hang.
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = -1;
    // Waits only after the pipe is drained, so the child cannot be stuck writing, and only if
    // there is a child to wait for.
    if (rc == 0) waitpid(pid, &status, 0);
    fs::remove_all(save);
    return rc == 0 && status == 0 && std::sscanf(out.c_str(), "%d %lf", &frames, &seconds) == 2;
}

void BM_StartToInteractiveHome(benchmark::State& state, bool warm) {
    const std::string cache =
        (fs::temp_directory_path() / ("hoopland-bench-cache-" + std::to_string(getpid()))).string();
    fs::remove_all(cache);
    int frames = 0;
    double seconds = 0;
    // One boot outside the measurement, so each measured one finds the cache filled. The cold case
    // clears the directory before each boot instead.
    if (warm && !bootOnce(cache, frames, seconds)) {  // fills the cache
        state.SkipWithError("the game did not boot");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        if (!warm) fs::remove_all(cache);
        if (!bootOnce(cache, frames, seconds)) {
            state.SkipWithError("the game did not boot");
            break;
        }
        // Reports the child's own paced seconds, which leave out the spawn, the shutdown and the
        // clearing of directories.
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    fs::remove_all(cache);
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["frames"] = frames;
    // With 5 boots the median is the third smallest time; the frame count is that of the last
    // boot.
    std::printf("start to interactive home, %s cache: median %.3f s, %d frames (goal <= 0.7 s)\n",
                warm ? "warm" : "cold", times[times.size() / 2], frames);
    if (warm) {
        char detail[120];
        std::snprintf(detail, sizeof detail,
                      "median of %zu boots (%.3f to %.3f s), warm content cache", times.size(),
                      times.front(), times.back());
        bench::figure("start to interactive home", times[times.size() / 2], 0.7, detail, true,
                      " s");
    }
}
BENCHMARK_CAPTURE(BM_StartToInteractiveHome, cold_cache, false)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToInteractiveHome, warm_cache, true)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before anything else and inherited by the children through environ, so SDL needs neither
    // a screen nor a sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Must come before the benchmarks run: a child that went on to them would start children of
    // its own.
    if (argc == 4 && std::strcmp(argv[1], "--child-boot") == 0) return childBoot(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
