// Replays: how many recorded one-minute bot games a headless run replays per second without
// drawing, what recording costs a frame of play, and how large a minute's replay file is.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "app/host.h"
#include "app/replay.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/render_system.h"
#include "game/content/content_cache.h"
#include "game/scene/game_content.h"
#include "game/scene/replay_state.h"

namespace {

namespace fs = std::filesystem;
constexpr long kMinute = 3600;

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("hoopland-bench-replay-" + std::to_string(::getpid()));
        fs::create_directories(d / "cache");
        return d;
    }();
    return dir;
}

struct Cleanup {
    // Made first, so that the folder's name outlives this.
    Cleanup() { (void)folder(); }
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(folder(), ec);
    }
} cleanup;

hoopland::Content gameContent(bool draw) {
    hoopland::Content content = hoopland::gameContent();
    const std::string cache = (folder() / "cache").string();
    content.editBoot = [cache, draw](Hoopy::BootOptions& b) {
        b.cacheDir = cache;
        b.noDraw = b.noDraw || !draw;
    };
    return content;
}

/// Runs quietly (the host prints a summary line per run).
int runQuiet(const hoopland::Options& o, const hoopland::Content& c) {
    std::fflush(stdout);
    const int saved = ::dup(1);
    if (FILE* null = std::fopen("/dev/null", "w")) {
        ::dup2(::fileno(null), 1);
        std::fclose(null);
    }
    const int rc = hoopland::run(o, c);
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, 1);
        ::close(saved);
    }
    return rc;
}

/// The game's art is made once per process, in the loading screen's steps: one run first, so
/// that every measured run boots alike (and a replay matches its recording frame for frame).
void warmUp() {
    static const bool done = [] {
        hoopland::Options o;
        o.headless = true;
        o.frames = 120;
        o.logLevel = "error";
        o.saveDir = (folder() / "warm").string();
        runQuiet(o, gameContent(false));
        return true;
    }();
    (void)done;
}

hoopland::Options minuteOfPlay() {
    hoopland::Options o;
    o.headless = true;
    o.autoplay = true;
    o.frames = kMinute;
    o.seed = 5;
    o.logLevel = "error";
    return o;
}

const std::string& recordedMinute() {
    static const std::string path = [] {
        warmUp();
        hoopland::Options o = minuteOfPlay();
        o.recordPath = (folder() / "minute.replay").string();
        runQuiet(o, gameContent(false));
        return o.recordPath;
    }();
    return path;
}

void BM_ReplayMinuteNoDraw(benchmark::State& state) {
    const std::string file = recordedMinute();
    hoopland::Options o;
    o.headless = true;
    o.replayPath = file;
    o.logLevel = "error";
    const hoopland::Content content = gameContent(false);
    int failed = 0;
    for (auto _ : state) failed += runQuiet(o, content) != 0;
    if (failed) state.SkipWithError("a replay did not match");
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(file, ec));
}
BENCHMARK(BM_ReplayMinuteNoDraw)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same minute of play (with software drawing, as a player's headless run), plain (0),
// recorded (1) and keeping its replay as a window run does (2): the difference per frame is the
// recorder's cost.
void BM_MinuteOfPlay(benchmark::State& state) {
    const bool record = state.range(0) == 1;
    hoopland::Options o = minuteOfPlay();
    if (record) o.recordPath = (folder() / "bench.replay").string();
    o.keepReplay = state.range(0) == 2;
    const hoopland::Content content = gameContent(true);
    warmUp();
    double seconds = 0;
    int n = 0;
    for (auto _ : state) {
        // A recorded run plays on a fresh profile: the plain run gets one too, so that the two
        // differ by the recorder alone.
        const fs::path profile = folder() / ("plain-" + std::to_string(n++));
        if (!record) o.saveDir = profile.string();
        const auto t0 = std::chrono::steady_clock::now();
        runQuiet(o, content);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::error_code ec;
        fs::remove_all(profile, ec);
    }
    // Whole runs (start-up included) over their frames.
    state.counters["us/frame"] = seconds / static_cast<double>(state.iterations() * kMinute) * 1e6;
}
// The recorder's own work in a frame of play: the state digest it takes every 60 frames (the
// inputs and the step it notes each frame are a few stores), timed inside a recorded minute.
void BM_RecorderDigestPerFrame(benchmark::State& state) {
    warmUp();
    hoopland::Options o = minuteOfPlay();
    o.recordPath = (folder() / "digest.replay").string();
    hoopland::Content content = gameContent(false);
    double digestSeconds = 0, runSeconds = 0;
    auto text = content.stateText;
    content.stateText = [&digestSeconds, text](engine::World& w) {
        const auto t0 = std::chrono::steady_clock::now();
        std::string s = text(w);
        // The host hashes the text too.
        benchmark::DoNotOptimize(Hoopy::Content::ContentCache::checksum(s));
        digestSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return s;
    };
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        runQuiet(o, content);
        runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double frames = static_cast<double>(state.iterations() * kMinute);
    state.counters["digest_us/frame"] = digestSeconds / frames * 1e6;
    state.counters["run_us/frame"] = runSeconds / frames * 1e6;
}
BENCHMARK(BM_RecorderDigestPerFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MinuteOfPlay)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

// What a run that keeps its replay does each frame of play: note the step and the inputs (one
// tap in 30 frames, as brisk play) into reserved room.
void BM_KeptReplayNoteFrame(benchmark::State& state) {
    hoopland::ReplayFile r;
    r.reserveForPlay();
    std::vector<engine::InputSystem::Pending> tap(2), none;
    tap[0].pointer = tap[1].pointer = true;
    tap[0].p = {engine::PointerEvent::Type::Down, 0, {225, 400}};
    tap[1].p = {engine::PointerEvent::Type::Up, 0, {225, 400}};
    engine::Vec2 last{-1, -1};
    long frame = 0;
    for (auto _ : state) {
        ++frame;
        // A window's steps differ frame to frame.
        r.noteFrame(frame, 1.0 / 60 + (frame % 7) * 1e-5, {450, 800}, last,
                    frame % 30 ? none : tap);
        if (r.steps.size() + 4 >= r.steps.capacity() ||
            r.events.size() + 4 >= r.events.capacity()) {
            state.PauseTiming();
            r.steps.clear();
            r.events.clear();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(r.steps.data());
}
BENCHMARK(BM_KeptReplayNoteFrame);

}  // namespace

BENCHMARK_MAIN();
