/*
 * Supplies the table of clip volumes with their intended loudness, and measures sample buffers
 * against it. Each measure filters or scans a private copy, so the caller's samples stay
 * untouched. loudness() and weightedEnergy() share one weighting, while crest() runs the same
 * loudest-window search on unweighted samples. Apart from the table, nothing is kept between
 * calls.
 */
#include "game/content/sound_levels.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/synth.h"

namespace Hoopy::Content::levels {

namespace synth = engine::synth;

// The heard level already includes the volume, so a clip is made louder by what its volume takes
// off: jump at 0.5 loses 6 dB, and must measure about -19.8 to be heard at -25.8.
const std::vector<Played>& played() {
    static const std::vector<Played> table = {
        {"jump", Jump, Kind::Play, -25.8},
        {"bounce_1", Bounce, Kind::Play, -25.0},
        {"bounce_2", Bounce, Kind::Play, -25.0},
        {"bounce_3", Bounce, Kind::Play, -25.0},
        {"rim", Rim, Kind::Play, -24},
        {"ball_in", BallIn, Kind::Play, -19},
        {"score", Score, Kind::Play, -21},
        {"fire", Fire, Kind::Play, -16},
        {"timeout", Timeout, Kind::Play, -17},
        {"tick", Tick, Kind::Play, -24},
        {"start", Full, Kind::Play, -21},
        {"star", Full, Kind::Play, -21},
        {"spikes_lost", Full, Kind::Play, -20},
        {"success", Full, Kind::Play, -18},
        {"navigation", Full, Kind::Click, -27},
        {"button", ButtonClick, Kind::Click, -27},
        {"page", Full, Kind::Click, -27},
        {"gift_open", Full, Kind::Menu, -19},
        {"reward_start", RewardStart, Kind::Menu, -19},
        {"star_hit", StarHit, Kind::Menu, -25},
        {"fire_sweep", Full, Kind::Menu, -19},
        {"unlock", Full, Kind::Menu, -19},
    };
    return table;
}

namespace {

constexpr double kWindow = 0.4;
constexpr double kHop = 0.01;

synth::Signal copy(std::span<const float> s, int rate) {
    synth::Signal out;
    out.samples.assign(s.begin(), s.end());
    out.sampleRate = rate;
    return out;
}

/// A small speaker (nothing much below PhoneLowCut) and the ear's lift of the highs: two
/// high-pass poles at the cut-off, and a rise of about 4 dB above 2 kHz.
synth::Signal weighted(std::span<const float> s, int rate) {
    synth::Signal w = copy(s, rate);
    synth::biquad(w, synth::BiquadKind::HighPass, PhoneLowCut);
    // Copied after the first high-pass, so the highs go through both filters.
    synth::Signal highs = w;
    synth::biquad(highs, synth::BiquadKind::HighPass, 2000.0f);
    // Well above 2 kHz the sum nears 1.6 times the signal, which is the 4 dB.
    for (size_t i = 0; i < w.size(); ++i) w[i] += 0.6f * highs[i];
    return w;
}

/// The highest mean power over any window (the clip counted with silence around it).
double loudestWindowPower(const synth::Signal& s) {
    const size_t window = static_cast<size_t>(kWindow * s.sampleRate);
    // At least one sample, or the search below would never advance at very low rates.
    const size_t hop = std::max<size_t>(1, static_cast<size_t>(kHop * s.sampleRate));
    // prefix[i] is the energy of the first i samples, so a window costs one subtraction whatever
    // its length.
    std::vector<double> prefix(s.size() + 1, 0.0);
    for (size_t i = 0; i < s.size(); ++i)
        prefix[i + 1] = prefix[i] + static_cast<double>(s[i]) * s[i];
    double best = 0;
    const size_t last = s.size() > window ? s.size() - window : 0;
    for (size_t start = 0; start <= last; start += hop) {
        const size_t end = std::min(s.size(), start + window);
        // Divides by the full window even when the clip is shorter: 0.1 s of steady tone reads 6
        // dB below 0.4 s of it.
        best = std::max(best, (prefix[end] - prefix[start]) / static_cast<double>(window));
    }
    return best;
}

// The floor keeps silence finite, at -120 dB.
double db(double power) {
    return 10.0 * std::log10(std::max(power, 1e-12));
}

}  // namespace

double loudness(std::span<const float> samples, int rate) {
    // A full-scale sine has a mean power of 1/2: it reads 0 dB.
    return db(2.0 * loudestWindowPower(weighted(samples, rate)));
}

double weightedEnergy(std::span<const float> samples, int rate) {
    const synth::Signal w = weighted(samples, rate);
    double sum = 0;
    for (float v : w.samples) sum += static_cast<double>(v) * v;
    return sum;
}

double lowShare(std::span<const float> samples, int rate) {
    synth::Signal low = copy(samples, rate);
    // Run twice for a steeper slope, so less from above the cut-off counts as low.
    synth::biquad(low, synth::BiquadKind::LowPass, PhoneLowCut);
    synth::biquad(low, synth::BiquadKind::LowPass, PhoneLowCut);
    double all = 0, lows = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        all += static_cast<double>(samples[i]) * samples[i];
        lows += static_cast<double>(low[i]) * low[i];
    }
    return all > 0 ? lows / all : 0;
}

// A full-scale sine filling the window gives about 3 dB; silence gives 0, as both terms hit the
// floor.
double crest(std::span<const float> samples, int rate) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    const double power = loudestWindowPower(copy(samples, rate));
    return db(static_cast<double>(peak) * peak) - db(power);
}

}  // namespace Hoopy::Content::levels
