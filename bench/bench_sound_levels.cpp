// How loud every sound is as heard in play: each clip's loudness (small-speaker weighting,
// loudest 400 ms), the volume the game plays it at, the sum of both, its crest factor and the
// share of its energy below 300 Hz; then the spreads the mix aims at. Then three minutes of
// autoplay mixed offline, once with the music on and once with it off (same seed, same game):
// the silence in the mix, each clip's share of its energy, the loudness of each kind of event,
// the music under them, the limiter's work and the music loops' seams. The benchmark times the
// measure itself.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/mixer.h"
#include "framework/core/app.h"
#include "framework/storage/preferences.h"
#include "game/content/library.h"
#include "game/content/music.h"
#include "game/content/sound_levels.h"
#include "game/content/sounds.h"
#include "game_bench_support.h"

namespace {

namespace levels = Hoopy::Content::levels;

std::map<std::string, engine::AudioClipPtr> makeClips() {
    std::map<std::string, engine::AudioClipPtr> clips;
    for (const auto& job : Hoopy::Content::sounds::clipJobs()) clips[job.name] = job.make();
    return clips;
}

void printTable() {
    const auto clips = makeClips();
    std::printf("%-13s %6s %9s %9s %7s %7s %7s\n", "clip", "volume", "clip dB", "heard dB", "crest",
                "<300Hz", "squash");
    double squashMax = 1;
    std::string squashClip;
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
        const double squash = Hoopy::Content::sounds::squashOf(it->second->peak());
        std::printf("%-13s %6.2f %9.1f %9.1f %7.1f %6.0f%% %6.2fx\n", p.clip, p.volume, l, heard,
                    levels::crest(s, rate), low * 100, squash);
        if (squash > squashMax) {
            squashMax = squash;
            squashClip = p.clip;
        }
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
    std::printf(
        "play sounds span %.1f dB (goal at most 10), clicks %.1f dB (goal at most 3), "
        "most energy below 300 Hz %.0f%% in %s (goal at most 33%%); the hardest squashed peak "
        "%.2fx in %s\n",
        playMax - playMin, clickMax - clickMin, lowMax * 100, lowMaxClip.c_str(), squashMax,
        squashClip.empty() ? "none" : squashClip.c_str());
}

// ---- The offline mix of an autoplay session ------------------------------------------------

constexpr int kRate = engine::AudioClip::kDefaultSampleRate;
constexpr size_t kFramesPerTick = kRate / 60;  // one game frame of sound
constexpr double kMixSeconds = 180;

struct Play {
    std::string clip;
    float volume, pitch;
    size_t at;  // sample of the mix it started in
};
struct Session {
    std::vector<float> mono;  // the left channel (both are the same)
    std::vector<Play> plays;
    engine::Mixer::LimiterStats limiter;
};

/// Three minutes of the game played by the bot from its first launch, as the speaker gets it.
Session record(bool music) {
    bench::HeadlessGame g(40, 11);
    if (!music) Brindle::Core::App::AppInstance()->prefs().set("bg_enabled", false);
    auto& audio = g.world().system<engine::AudioSystem>();
    Session out;
    const size_t ticks = static_cast<size_t>(kMixSeconds * 60);
    out.mono.reserve(ticks * kFramesPerTick);
    std::vector<float> block(kFramesPerTick * 2);
    size_t seen = audio.nullDevice()->playCount();
    const auto stats0 = audio.mixer().limiterStats();
    for (size_t t = 0; t < ticks; ++t) {
        g.frame();
        engine::NullAudioDevice* dev = audio.nullDevice();
        const size_t count = dev->playCount();
        const auto& log = dev->records();
        for (size_t k = std::min(count - seen, log.size()); k > 0; --k) {
            const engine::PlayRecord& r = log[log.size() - k];
            out.plays.push_back({r.clip, r.volume, r.pitch, out.mono.size()});
        }
        seen = count;
        dev->pull(block);
        for (size_t i = 0; i < kFramesPerTick; ++i) out.mono.push_back(block[2 * i]);
    }
    const auto stats1 = audio.mixer().limiterStats();
    out.limiter = {stats1.frames - stats0.frames, stats1.limitedFrames - stats0.limitedFrames,
                   stats1.engagements - stats0.engagements};
    return out;
}

/// The plays of the clips `keep` accepts, mixed again on their own (no limiter), as the game's
/// mixer did: what they alone put into the mix.
template <class Keep>
std::vector<float> stem(const Session& s, size_t length, Keep&& keep) {
    engine::MixerSettings settings;
    settings.limiterThreshold = 1.0f;
    engine::Mixer mixer(settings);
    mixer.setMasterGain(1.0f);
    auto& lib = Hoopy::Content::Library::instance();
    std::vector<float> out(length), block(kFramesPerTick * 2);
    size_t next = 0;
    for (size_t at = 0; at < length; at += kFramesPerTick) {
        for (; next < s.plays.size() && s.plays[next].at <= at; ++next)
            if (keep(s.plays[next].clip))
                mixer.play(lib.clip(s.plays[next].clip), s.plays[next].volume, s.plays[next].pitch);
        mixer.mix(block.data(), kFramesPerTick);
        for (size_t i = 0; i < kFramesPerTick && at + i < length; ++i) out[at + i] = block[2 * i];
        mixer.releaseFinished();
    }
    return out;
}

/// Share of 100 ms windows that a 16-bit output would carry as digital silence.
double silenceShare(const std::vector<float>& s) {
    const size_t w = kRate / 10;
    size_t silent = 0, windows = 0;
    for (size_t i = 0; i + w <= s.size(); i += w, ++windows) {
        float peak = 0;
        for (size_t k = i; k < i + w; ++k) peak = std::max(peak, std::fabs(s[k]));
        silent += peak < 1.0f / 32768;
    }
    return windows ? static_cast<double>(silent) / windows : 0;
}

double loudnessAt(const std::vector<float>& s, size_t at, double seconds = 0.5) {
    const size_t end = std::min(s.size(), at + static_cast<size_t>(seconds * kRate));
    if (at >= end) return -120;
    return levels::loudness(std::span<const float>(s.data() + at, end - at), kRate);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// The kind of event a frame's plays make (the most telling clip decides).
std::string kindOf(const std::set<std::string>& clips) {
    static const std::pair<const char*, const char*> kOrder[] = {
        {"fire", "fire basket"},  {"ball_in", "basket"},   {"timeout", "buzzer"},
        {"success", "success"},   {"spikes_lost", "loss"}, {"start", "start whistle"},
        {"tick", "warning tick"}, {"star", "star"},        {"star_hit", "star rain"},
        {"rim", "rim"},           {"jump", "tap"},         {"bounce_1", "bounce"},
        {"bounce_2", "bounce"},   {"bounce_3", "bounce"},  {"navigation", "click"},
        {"button", "click"},      {"page", "click"}};
    for (const auto& [clip, kind] : kOrder)
        if (clips.contains(clip)) return kind;
    return "menu sound";
}

void printMix() {
    const Session on = record(true);
    const Session off = record(false);
    const size_t n = std::min(on.mono.size(), off.mono.size());
    bool same = on.plays.size() == off.plays.size();
    for (size_t i = 0; same && i < on.plays.size(); ++i) {
        // Within a frame: the second game's clock starts elsewhere, and a float countdown may
        // cross a tick a frame apart.
        const size_t a = on.plays[i].at, b = off.plays[i].at;
        same = on.plays[i].clip == off.plays[i].clip && (a > b ? a - b : b - a) <= kFramesPerTick;
        if (!same)
            std::printf("the plays part at %.2f s: %s (music on), %s at %.2f s (off)\n",
                        on.plays[i].at / double(kRate), on.plays[i].clip.c_str(),
                        off.plays[i].clip.c_str(), off.plays[i].at / double(kRate));
    }
    if (on.plays.size() != off.plays.size())
        std::printf("plays: %zu with music, %zu without\n", on.plays.size(), off.plays.size());
    std::printf("\n-- %g s of autoplay mixed offline (music on, then off: the effects %s)\n",
                kMixSeconds, same ? "played the same, each within a frame" : "played DIFFERENTLY");
    std::vector<float> music(n);
    for (size_t i = 0; i < n; ++i) music[i] = on.mono[i] - off.mono[i];
    float musicPeak = 0;
    for (float v : music) musicPeak = std::max(musicPeak, std::fabs(v));
    std::printf(
        "silence (100 ms windows of digital silence): %.1f%% with music on, %.1f%% with it off "
        "(goal with music on at most 5%%)\n",
        100 * silenceShare(on.mono), 100 * silenceShare(off.mono));

    // Each clip's share of the energy, from its plays mixed again alone.
    std::map<std::string, double> energy;
    std::set<std::string> names;
    for (const Play& p : on.plays) names.insert(p.clip);
    double effects = 0;
    for (const std::string& name : names) {
        const auto s = stem(on, n, [&](const std::string& c) { return c == name; });
        energy[name] = levels::weightedEnergy(s, kRate);
        effects += energy[name];
    }
    const double musicEnergy = musicPeak > 0 ? levels::weightedEnergy(music, kRate) : 0;
    std::printf("%-13s %6s %9s %9s\n", "clip", "plays", "of all", "of effects");
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [name, e] : energy) order.emplace_back(e, name);
    std::sort(order.rbegin(), order.rend());
    std::map<std::string, int> plays;
    for (const Play& p : on.plays) ++plays[p.clip];
    const double all = effects + musicEnergy;
    if (musicEnergy > 0)
        std::printf("%-13s %6s %8.1f%% %9s\n", "(music)", "-", 100 * musicEnergy / all, "-");
    for (const auto& [e, name] : order)
        std::printf("%-13s %6d %8.1f%% %8.1f%%\n", name.c_str(), plays[name], 100 * e / all,
                    100 * e / effects);
    double rainAlone = -120;
    if (names.contains("star_hit")) {
        const auto rain = stem(on, n, [](const std::string& c) { return c == "star_hit"; });
        rainAlone = levels::loudness(rain, kRate);
    }
    std::printf("the tap's share of the effects' energy %.1f%% (goal at most 20%%)\n",
                energy.contains("jump") ? 100 * energy["jump"] / effects : 0.0);

    // Events: the plays of one frame are one event; its loudness is the effects' alone.
    std::map<std::string, std::vector<double>> byKind;
    std::map<std::string, std::vector<double>>
        duckByKind;  // music level in the event over its usual level
    std::vector<double> musicWindows;
    for (size_t at = 0; at + kRate / 2 <= n; at += kRate / 2)
        musicWindows.push_back(loudnessAt(music, at));
    const double musicLevel = musicPeak > 0 ? median(musicWindows) : -120;
    std::vector<double> effectEvents;
    for (size_t i = 0; i < on.plays.size();) {
        std::set<std::string> clips;
        const size_t at = on.plays[i].at;
        for (; i < on.plays.size() && on.plays[i].at == at; ++i) clips.insert(on.plays[i].clip);
        const std::string kind = kindOf(clips);
        const double l = loudnessAt(off.mono, at);
        byKind[kind].push_back(l);
        if (kind != "click" && kind != "menu sound" && kind != "star rain")
            effectEvents.push_back(l);
        if (musicPeak > 0)
            duckByKind[kind].push_back(loudnessAt(music, at + kRate / 10, 0.4) - musicLevel);
    }
    std::printf("%-14s %6s %9s %15s %12s\n", "event", "count", "median dB", "range", "music dB");
    for (const auto& [kind, v] : byKind) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        if (musicPeak > 0)
            std::printf("%-14s %6zu %9.1f %7.1f..%-7.1f %+11.1f\n", kind.c_str(), v.size(),
                        median(v), *lo, *hi, median(duckByKind[kind]));
        else
            std::printf("%-14s %6zu %9.1f %7.1f..%-7.1f %12s\n", kind.c_str(), v.size(), median(v),
                        *lo, *hi, "-");
    }
    const auto med = [&](const char* k) { return byKind.contains(k) ? median(byKind[k]) : -120.0; };
    std::printf(
        "a basket over a tap %.1f dB (goal clearly above); a fire basket over a basket %.1f dB "
        "(goal at "
        "least 3); the buzzer over a tap %.1f dB (goal at least 0); the star rain alone at its "
        "loudest "
        "over a basket %.1f dB (goal at most 0)\n",
        med("basket") - med("tap"), med("fire basket") - med("basket"), med("buzzer") - med("tap"),
        rainAlone - med("basket"));
    const auto duck = [&](const char* k) {
        return duckByKind.contains(k) ? fmt::format("{:.1f}", -median(duckByKind[k]))
                                      : std::string("(none)");
    };
    if (musicPeak > 0)
        std::printf(
            "music %.1f dB, %.1f dB under the effects' events (goal 8 to 12); ducked %s dB under "
            "fire, "
            "%s under success, %s under the buzzer (goal 4 to 6)\n",
            musicLevel, median(effectEvents) - musicLevel, duck("fire basket").c_str(),
            duck("success").c_str(), duck("buzzer").c_str());
    else
        std::printf("music: none\n");
    const auto& lim = on.limiter;
    std::printf("limiter: engaged %llu times (%.1f a minute), on %.2f%% of the frames\n",
                static_cast<unsigned long long>(lim.engagements),
                lim.engagements / (kMixSeconds / 60),
                lim.frames ? 100.0 * lim.limitedFrames / lim.frames : 0.0);

    // The loops' seams: the jump from the last sample back to the first, next to the largest
    // jump between neighbours inside the loop.
    auto& lib = Hoopy::Content::Library::instance();
    bool anyLoop = false;
    for (const std::string& name : lib.clipNames()) {
        if (name.rfind("music/", 0) != 0) continue;
        anyLoop = true;
        const auto clip = lib.clip(name);
        const auto s = clip->samples();
        float inner = 0;
        for (size_t i = 1; i < s.size(); ++i) inner = std::max(inner, std::fabs(s[i] - s[i - 1]));
        std::printf("loop %-12s %.1f s at %d Hz: seam jump %.4f, largest jump inside %.4f\n",
                    name.c_str(), clip->duration(), clip->sampleRate(),
                    std::fabs(s.front() - s.back()), inner);
    }
    if (!anyLoop) std::printf("loops: none\n");
}

void BM_MeasureEveryClip(benchmark::State& state) {
    const auto clips = makeClips();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [name, clip] : clips)
            sum += levels::loudness(clip->samples(), clip->sampleRate());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MeasureEveryClip)->Unit(benchmark::kMillisecond);

// Making the two music loops: worker time at a cold start (and main-thread time in the browser,
// which has no workers).
void BM_MakeMusicLoops(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& job : Hoopy::Content::music::loopJobs())
            benchmark::DoNotOptimize(job.make());
}
BENCHMARK(BM_MakeMusicLoops)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    printTable();
    printMix();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
