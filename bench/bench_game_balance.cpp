// Balance: the automatic player's scores over whole games at three timing noises (0, 40 and 80
// ms), 200 games each. Reported as mean and median score, and the share of baskets on fire.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "game_bench_support.h"

namespace {

// A game the bot would play on for ever (at 0 ms it rarely misses) is given up after 10 minutes.
constexpr float kMaxGameSeconds = 600;

// Takes the timing noise in ms and the number of games from the benchmark's arguments. One
// iteration plays all the games, and the counters describe the last iteration, so the registration
// below asks for exactly one.
void BM_AutoplayScores(benchmark::State& state) {
    const int skill = static_cast<int>(state.range(0));
    const int games = static_cast<int>(state.range(1));
    std::vector<int> scores;
    double seconds = 0;
    Hoopy::Autoplay::Record rec;
    for (auto _ : state) {
        // The seed is fixed for each noise level (1000, 1040 and 1080), so a run can be repeated
        // with the same seeds.
        bench::HeadlessGame g(skill, 1000 + static_cast<unsigned long long>(skill),
                              kMaxGameSeconds);
        long frames = 0;
        while (g.bot().record().gamesFinished < games) {
            g.frame();
            ++frames;
        }
        scores = g.bot().record().finishedScores;
        rec = g.bot().record();
        // Time inside the game at 60 frames a second, not time on the clock: 3,600 frames count as
        // 60 s however fast they ran.
        seconds = frames / 60.0;
    }
    std::vector<int> sorted = scores;
    std::sort(sorted.begin(), sorted.end());
    // The start value 0.0 makes the sum a double; an int 0 would add and cut off in whole numbers.
    const double mean =
        scores.empty() ? 0 : std::accumulate(scores.begin(), scores.end(), 0.0) / scores.size();
    // An even count has no middle element: for 200 scores this averages sorted[99] and
    // sorted[100].
    const double median = sorted.empty() ? 0
                          : sorted.size() % 2
                              ? sorted[sorted.size() / 2]
                              : 0.5 * (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]);
    state.counters["games"] = static_cast<double>(scores.size());
    state.counters["mean_score"] = mean;
    state.counters["median_score"] = median;
    // For 200 scores the tenth percentile is sorted[20] and the ninetieth sorted[180]. Both
    // indexes stay below the size for any list that is not empty.
    state.counters["p10_score"] = sorted.empty() ? 0 : sorted[sorted.size() / 10];
    state.counters["p90_score"] = sorted.empty() ? 0 : sorted[sorted.size() * 9 / 10];
    // At least 1, so that a run without baskets divides by one and not by zero. Being a double, it
    // also keeps the shares below from being whole-number divisions.
    const double baskets = std::max(1, rec.baskets);
    state.counters["fire_share"] = rec.fireScores / baskets;
    state.counters["clean_share"] = rec.cleanShots / baskets;
    state.counters["rim_share"] = rec.rimShots / baskets;
    state.counters["frame_share"] = rec.frameShots / baskets;
    state.counters["high_share"] = rec.highShots / baskets;
    state.counters["taps_per_basket"] = rec.jumps / baskets;
    state.counters["buzz_killers"] = rec.buzzKillers;
    state.counters["games_cut"] = rec.gamesCut;
    state.counters["shots_in"] =
        rec.shotsTaken ? rec.baskets / static_cast<double>(rec.shotsTaken) : 0;
    state.counters["seconds_per_basket"] = seconds / baskets;
    state.counters["game_seconds"] = scores.empty() ? 0 : seconds / scores.size();
}
BENCHMARK(BM_AutoplayScores)
    ->Args({0, 200})
    ->Args({40, 200})
    ->Args({80, 200})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
