// Cost of the audio callback's work: mixing 10 ms (441 frames) of stereo with N voices, with
// the main thread's per-frame work (replacing ended voices, releasing finished clips) around it.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/synth.h"
#include "support/alloc_counter.h"

namespace {

// Holds a mixer at a set number of voices and times one mix plus the upkeep that follows it. The
// clips are built once, before the loop, and shared by all voices; each iteration mixes, releases
// what has finished and then tops the voices up again for the next mix. Both halves are timed, but
// their heap allocations are counted apart.
constexpr size_t kFrames10ms = 441;

std::vector<engine::AudioClipPtr> makeClips() {
    using namespace engine::synth;
    std::vector<engine::AudioClipPtr> clips;
    for (int i = 0; i < 8; ++i) {
        // The first sweep value sets the clips apart: 200 for i = 0, up to 830 for i = 7.
        Signal s = tone(Wave::Saw, Sweep(200.0f + 90.0f * i, 120.0f), 0.6);
        applyDecay(s, 0.6, 0.002);
        clips.push_back(toClip(std::move(s), "voice"));
    }
    return clips;
}

void keepVoices(engine::Mixer& m, const std::vector<engine::AudioClipPtr>& clips, size_t voices,
                size_t& next) {
    // Pending requests count as voices, or a call made before they become active would start too
    // many. `next` carries on across calls: with 8 clips and 13 rates (0.75 to 1.35), a clip and
    // rate pair comes back only after 104 voices.
    for (size_t active = m.activeVoices() + m.pendingRequests(); active < voices; ++active, ++next)
        // Odd rates so that nearly every voice resamples.
        m.play(clips[next % clips.size()], 0.05f, 0.75f + 0.05f * static_cast<float>(next % 13));
}

void BM_Mix10ms(benchmark::State& state) {
    const size_t voices = static_cast<size_t>(state.range(0));
    const auto clips = makeClips();
    engine::Mixer mixer;
    std::vector<float> out(kFrames10ms * engine::Mixer::kChannels);
    size_t next = 0;
    keepVoices(mixer, clips, voices, next);
    // One untimed mix, so that the first mix's work stays out of the counters.
    mixer.mix(out.data(), kFrames10ms);

    uint64_t mixAllocations = 0, frameAllocations = 0, heard = 0;
    for (auto _ : state) {
        {
            bench::AllocationScope scope;
            mixer.mix(out.data(), kFrames10ms);
            mixAllocations += scope.count();
        }
        benchmark::DoNotOptimize(out.data());
        heard += mixer.activeVoices();
        bench::AllocationScope scope;
        mixer.releaseFinished();
        keepVoices(mixer, clips, voices, next);
        frameAllocations += scope.count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs_per_mix"] = static_cast<double>(mixAllocations) / n;
    state.counters["allocs_per_refill"] = static_cast<double>(frameAllocations) / n;
    state.counters["voices"] = static_cast<double>(heard) / n;
    // Each iteration mixes 0.01 s of audio, and kIsRate divides by the measured time: 1000
    // iterations in 0.1 s give 10 / 0.1 = 100.
    state.counters["realtime_x"] = benchmark::Counter(
        0.01 * n, benchmark::Counter::kIsRate);  // seconds of audio mixed per second
}
BENCHMARK(BM_Mix10ms)->Arg(1)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
