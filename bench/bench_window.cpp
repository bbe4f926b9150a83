// Whole process, the window build under a virtual X server (Xvfb): peak memory and CPU per frame
// of 30 s of autoplay, presenting through our software renderer and through SDL's GPU renderer
// (which under Xvfb is Mesa's software OpenGL). Skipped when Xvfb is not installed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/figure.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    long peakKb = 0;
    double cpuSeconds = 0;
    int status = -1;
};

pid_t spawn(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

Run runToEnd(const std::vector<std::string>& args) {
    Run r;
    const pid_t pid = spawn(args, true);
    if (pid <= 0) return r;
    int status = 0;
    struct rusage u {};
    wait4(pid, &status, 0, &u);
    r.peakKb = u.ru_maxrss;
    r.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    r.status = status;
    return r;
}

/// A virtual X server on a free display for as long as it lives.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        for (int n = 91; n < 120; ++n) {
            const std::string number = std::to_string(n);
            std::string socket = "/tmp/.X11-unix/X", lock = "/tmp/.X", display = ":";
            socket += number;
            lock += number;
            lock += "-lock";
            display += number;
            if (fs::exists(socket) || fs::exists(lock)) continue;
            _pid =
                spawn({"Xvfb", display, "-screen", "0", "1024x1024x24", "-nolisten", "tcp"}, true);
            if (_pid <= 0) return;
            for (int i = 0; i < 100 && !fs::exists(socket); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            name = display;
            return;
        }
    }
    ~VirtualDisplay() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    std::string name;

  private:
    pid_t _pid = -1;
};

bool haveXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (fs::exists(fs::path(dir) / "Xvfb")) return true;
    return false;
}

void BM_WindowUnderXvfb(benchmark::State& state, const char* renderer) {
    if (!haveXvfb()) {
        state.SkipWithError("Xvfb is not installed (apt-get install xvfb)");
        return;
    }
    VirtualDisplay display;
    if (display.name.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    // Generated content goes to a cache of these runs (the short run fills it for the long one).
    const std::string cache = (fs::temp_directory_path() / "hoopland-bench-window-cache").string();
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    const std::string save = (fs::temp_directory_path() / "hoopland-bench-window").string();
    auto args = [&](int frames) {
        return std::vector<std::string>{
            HOOPLAND_BINARY, "--autoplay", "--renderer",  renderer,
            "--size",        "540x960",    "--frames",    std::to_string(frames),
            "--save-dir",    save,         "--log-level", "off"};
    };
    constexpr int kFrames = 30 * 60, kShort = 60;
    std::vector<double> peaksMb, frameMs;
    // A player's first run writes the house ad's trailers once, on a worker; every later run
    // finds them on disk. The figures are of such a later run, so a warm-up writes them first.
    fs::remove_all(save);
    auto trailersWritten = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(save) / "cache" / "trailers", ec))
            if (e.path().extension() == ".clip") ++n;
        return n >= 3;
    };
    for (int tries = 0; tries < 8 && !trailersWritten(); ++tries) runToEnd(args(20 * 60));
    for (auto _ : state) {
        const Run shortRun = runToEnd(args(kShort));
        const Run longRun = runToEnd(args(kFrames));
        if (shortRun.status != 0 || longRun.status != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        peaksMb.push_back(static_cast<double>(longRun.peakKb) / 1024.0);
        frameMs.push_back((longRun.cpuSeconds - shortRun.cpuSeconds) / (kFrames - kShort) * 1000.0);
    }
    fs::remove_all(save);
    fs::remove_all(cache);
    if (frameMs.empty()) return;
    // Real-time play differs from run to run: whether a game ends within the 30 s decides whether
    // a result screen opens the house ad's clip (and with it the video libraries).
    std::sort(peaksMb.begin(), peaksMb.end());
    std::sort(frameMs.begin(), frameMs.end());
    const double peak = peaksMb[peaksMb.size() / 2], cpu = frameMs[frameMs.size() / 2];
    state.counters["peak_MB"] = peak;
    state.counters["frame_cpu_ms"] = cpu;
    std::printf(
        "window under Xvfb, --renderer %s, medians of %zu runs: peak %.1f MB (%.1f to %.1f), %.2f "
        "ms of CPU "
        "per frame (%.2f to %.2f) (goal <= 64 MB, <= 2 ms)\n",
        renderer, frameMs.size(), peak, peaksMb.front(), peaksMb.back(), cpu, frameMs.front(),
        frameMs.back());
    if (std::string(renderer) == "soft") {
        char detail[120];
        std::snprintf(detail, sizeof detail,
                      "median of %zu runs (%.1f to %.1f MB), --renderer soft", peaksMb.size(),
                      peaksMb.front(), peaksMb.back());
        bench::figure("window build peak memory, 30 s of autoplay under Xvfb", peak, 64, detail,
                      true, " MB");
    }
}
BENCHMARK_CAPTURE(BM_WindowUnderXvfb, soft, "soft")
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_WindowUnderXvfb, gpu, "gpu")
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
