// Memory of a long headless run: 100,000 frames of autoplay drawn into a 540x960 software
// surface, the process's peak and resident memory at checkpoints. Its own program, so that no
// other benchmark's memory counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/promo/trailers.h"
#include "game_bench_support.h"
#include "support/alloc_counter.h"
#include "support/figure.h"

namespace {

/// A "VmHWM" or "VmRSS" line of /proc/self/status, in MB.
double statusMb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    // Where the status file cannot be opened, the result is 0 rather than an error: the run still
    // finishes, with its peak and resident figures at 0.
    if (!f) return 0;
    char line[256];
    double mb = 0;
    const size_t n = std::strlen(key);
    // The colon straight after the key makes the match exact. The kernel gives the value in kB, so
    // "VmRSS:  51200 kB" becomes 51200 / 1024 = 50 MB; strtod skips the blanks and stops at the
    // unit.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':')
            mb = std::strtod(line + n + 1, nullptr) / 1024.0;
    std::fclose(f);
    return mb;
}

void BM_MemoryOver100kDrawnFrames(benchmark::State& state) {
    constexpr int kFrames = 100000, kMinute = 60 * 60;
    for (auto _ : state) {
        bench::HeadlessGame g(40, 11, 0, true);
        struct Mark {
            int frame;
            double peak, rss, heap;
        };
        std::vector<Mark> marks;
        // rssLow starts far above a real reading, so the first sample replaces it.
        double rssAfterMinute = 0, rssLow = 1e9, rssHigh = 0;
        for (int f = 1; f <= kFrames; ++f) {
            g.frame();
            // Thirteen marks in all: frames 1000, 3600 and 99000, and the ten multiples of 10000.
            if (f == 1000 || f == kMinute || f % 10000 == 0 || f == 99000)
                marks.push_back({f, statusMb("VmHWM"), statusMb("VmRSS"),
                                 static_cast<double>(bench::liveHeapBytes()) / (1024.0 * 1024.0)});
            // kMinute (3600) must stay a multiple of 600: the baseline is set only by the sample
            // at that very frame. Otherwise rssAfterMinute would stay 0 and the whole resident
            // size would count as growth. As the baseline also enters rssHigh, the growth is at
            // least 0.
            if (f >= kMinute && f % 600 == 0) {
                const double rss = statusMb("VmRSS");
                if (f == kMinute) rssAfterMinute = rss;
                rssLow = std::min(rssLow, rss);
                rssHigh = std::max(rssHigh, rss);
            }
        }
        // The final peak is read only after this wait, so it can exceed the one marked at frame
        // 100000.
        Hoopy::Promo::Trailers::of(g.world()).waitUntilWritten();
        std::string line, heapLine;
        for (const Mark& m : marks) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "%s%d: %.1f", line.empty() ? "" : ", ", m.frame, m.peak);
            line += buf;
            // The heap in use beside the resident figure: growth of either, told apart.
            std::snprintf(buf, sizeof buf, "%s%d: %.1f/%.1f", heapLine.empty() ? "" : ", ", m.frame,
                          m.heap, m.rss);
            heapLine += buf;
        }
        const double peak = statusMb("VmHWM");
        state.counters["peak_MB"] = peak;
        // Growth runs to the highest sample, not the last, so a rise that falls back still counts.
        state.counters["rss_growth_after_minute_MB"] = rssHigh - rssAfterMinute;
        std::printf(
            "peak memory over %d drawn frames (540x960, headless): %.1f MB (goal <= 64 MB); peak "
            "at frame %s\n",
            kFrames, peak, line.c_str());
        std::printf("heap in use / resident at frame (MB): %s\n", heapLine.c_str());
        std::printf(
            "resident memory after the first minute: %.1f MB, then %.1f to %.1f MB, growth %.1f MB "
            "(goal: flat, within a few MB)\n",
            rssAfterMinute, rssLow, rssHigh, rssHigh - rssAfterMinute);
        bench::figure("peak memory over 100,000 drawn frames (540x960)", peak, 64, line.c_str(),
                      true, " MB");
        char detail[120];
        std::snprintf(detail, sizeof detail,
                      "resident %.1f MB at one minute, %.1f to %.1f MB after", rssAfterMinute,
                      rssLow, rssHigh);
        bench::figure("memory growth after the first minute", rssHigh - rssAfterMinute, 4, detail,
                      true, " MB");
    }
}
// VmHWM keeps the highest value of the whole process, so a second pass would start from the first
// one's peak.
BENCHMARK(BM_MemoryOver100kDrawnFrames)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
