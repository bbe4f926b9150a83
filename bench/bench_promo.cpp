// The promotion's costs: a frame of the home screen while a 720x1280 clip plays in the panel
// (main thread and decode thread apart, with the process's peak memory), and the main thread's
// share of a 16 MB download.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "game/promo/cross_promo.h"
#include "game/promo/trailers.h"
#include "game_bench_support.h"
#include "platform/test_http_server.h"
#include "platform/video/video_encoder.h"
#include "platform/video/video_player.h"
#include "platform/web/web_requests.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's peak resident memory so far, in MB.
double peakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// One 720x1280 clip of three seconds at 30 frames a second, written once per process.
const std::string& clip() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() /
                         ("hoopland-bench-clip-" + std::to_string(::getpid()) + ".mp4"))
                            .string();
        std::string error;
        if (!platform::encodeClip(
                p, 720, 1280, 30, 90,
                [](int f, engine::Image& img) {
                    Hoopy::Promo::Trailers::drawFrame(0, f, img);
                    return true;
                },
                &error))
            throw std::runtime_error(error);
        std::atexit([] { std::filesystem::remove(clip()); });
        return p;
    }();
    return path;
}

// Home screen frames drawn into the 540x960 surface: arg 0 without a promotion, 1 with the
// clip playing in the panel.
void BM_HomeFrameWithVideo(benchmark::State& state) {
    const bool video = state.range(0) == 1;
    // Streamed from a loopback server, as a promotion's clip is.
    test::TestHttpServer server;
    {
        std::ifstream in(clip(), std::ios::binary);
        server.respond("/clip.mp4", test::TestHttpServer::Response(
                                        200, std::string(std::istreambuf_iterator<char>(in), {})));
    }
    const std::string file = server.url("/clip.mp4");
    bench::HeadlessGame game(40, 11, 0, true);
    game.bot().enabled = false;  // stay on the home screen
    if (video) {
        Brindle::Core::App::AppInstance()->config().put(
            "cross_promo", "{\"appName\":\"Bench\",\"videoUrl\":\"" + file + "\"}");
    }
    for (int i = 0; i < 120; ++i) {
        game.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the decoder start
    }
    auto* promo =
        Brindle::Core::App::AppInstance()->gameObject().getComponentInChildren<Hoopy::CrossPromo>(
            true);
    platform::VideoPlayer* player = promo ? promo->_videoPlayer.get() : nullptr;
    const long shownBefore = player ? player->framesShown() : 0;
    const double main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID),
                 all0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    int64_t frames = 0;
    for (auto _ : state) {
        game.frame();
        ++frames;
    }
    const double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    const double allCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0;
    state.counters["main_ms/frame"] = 1000 * mainCpu / double(std::max<int64_t>(1, frames));
    state.counters["other_threads_ms/frame"] =
        1000 * (allCpu - mainCpu) / double(std::max<int64_t>(1, frames));
    state.counters["video_frames_shown"] = double(player ? player->framesShown() - shownBefore : 0);
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_HomeFrameWithVideo)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A 16 MB download from a loopback server while frames run: the slowest frame's main-thread
// time (queue drain with the completion) and the download's wall time.
void BM_Download16MB(benchmark::State& state) {
    test::TestHttpServer server;
    server.respond(test::TestHttpServer::Response(200, std::string(size_t(16) << 20, 'x')));
    engine::MainThreadQueue queue;
    platform::CurlWebRequests web(queue);
    double slowest = 0, wall = 0;
    int64_t frames = 0, over = 0, downloads = 0;
    for (auto _ : state) {
        bool done = false;
        size_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        platform::WebLimits limits;
        limits.maxBodyBytes = size_t(16) << 20;
        web.get(server.url("/big"), limits, [&](platform::WebResponse r) {
            got = r.body.size();
            done = true;
        });
        while (!done) {
            const auto f0 = std::chrono::steady_clock::now();
            queue.drain();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0)
                    .count();
            slowest = std::max(slowest, ms);
            over += ms > 16.7 ? 1 : 0;
            ++frames;
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        ++downloads;
        if (got != (size_t(16) << 20)) state.SkipWithError("short download");
    }
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["frames_over_16.7ms"] = double(over);
    state.counters["download_ms"] = wall / double(std::max<int64_t>(1, downloads));
    state.counters["frames_during"] = double(frames) / double(std::max<int64_t>(1, downloads));
}
BENCHMARK(BM_Download16MB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
