// How loud every sound is as heard in play: each clip's loudness (small-speaker weighting,
// loudest 400 ms), the volume the game plays it at, the sum of both, its crest factor and the
// share of its energy below 300 Hz; then the spreads the mix aims at. The benchmark times the
// measure itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "game/content/sound_levels.h"
#include "game/content/sounds.h"

namespace {

namespace levels = Hoopy::Content::levels;

std::map<std::string, engine::AudioClipPtr> makeClips() {
    std::map<std::string, engine::AudioClipPtr> clips;
    for (const auto& job : Hoopy::Content::sounds::clipJobs()) clips[job.name] = job.make();
    return clips;
}

void printTable() {
    const auto clips = makeClips();
    std::printf("%-13s %6s %9s %9s %7s %7s\n", "clip", "volume", "clip dB", "heard dB", "crest", "<300Hz");
    double playMin = 1e9, playMax = -1e9, clickMin = 1e9, clickMax = -1e9, lowMax = 0;
    std::string lowMaxClip;
    for (const levels::Played& p : levels::played()) {
        auto it = clips.find(p.clip);
        if (it == clips.end()) {
            std::printf("%-13s missing\n", p.clip);
            continue;
        }
        const auto s = it->second->samples();
        const int rate = it->second->sampleRate();
        const double l = levels::loudness(s, rate);
        const double heard = l + 20.0 * std::log10(p.volume);
        const double low = levels::lowShare(s, rate);
        std::printf("%-13s %6.2f %9.1f %9.1f %7.1f %6.0f%%\n", p.clip, p.volume, l, heard, levels::crest(s, rate),
                    low * 100);
        if (p.kind == levels::Kind::Play) {
            playMin = std::min(playMin, heard);
            playMax = std::max(playMax, heard);
        }
        if (p.kind == levels::Kind::Click) {
            clickMin = std::min(clickMin, heard);
            clickMax = std::max(clickMax, heard);
        }
        if (low > lowMax) {
            lowMax = low;
            lowMaxClip = p.clip;
        }
    }
    // Clips the game makes but plays through no table entry: their make-up still counts.
    for (const auto& [name, clip] : clips) {
        bool listed = false;
        for (const levels::Played& p : levels::played()) listed = listed || name == p.clip;
        if (listed) continue;
        const double low = levels::lowShare(clip->samples(), clip->sampleRate());
        std::printf("%-13s %6s %9.1f %9s %7.1f %6.0f%%\n", name.c_str(), "-",
                    levels::loudness(clip->samples(), clip->sampleRate()), "-",
                    levels::crest(clip->samples(), clip->sampleRate()), low * 100);
        if (low > lowMax) {
            lowMax = low;
            lowMaxClip = name;
        }
    }
    std::printf("play sounds span %.1f dB (goal at most 10), clicks %.1f dB (goal at most 3), "
                "most energy below 300 Hz %.0f%% in %s (goal at most 33%%)\n",
                playMax - playMin, clickMax - clickMin, lowMax * 100, lowMaxClip.c_str());
}

void BM_MeasureEveryClip(benchmark::State& state) {
    const auto clips = makeClips();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [name, clip] : clips) sum += levels::loudness(clip->samples(), clip->sampleRate());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MeasureEveryClip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    printTable();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
