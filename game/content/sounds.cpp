#include "game/content/sounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/synth.h"
#include "game/content/sound_levels.h"

namespace Hoopy::Content::sounds {
namespace {

using engine::synth::Adsr;
using engine::synth::BiquadKind;
using engine::synth::Signal;
using engine::synth::Sweep;
using engine::synth::Wave;
namespace synth = engine::synth;

constexpr float kTwoPi = 6.2831853f;
constexpr int kRate = synth::kDefaultRate;
// Below this a phone's speaker gives next to nothing: energy there is only headroom lost.
constexpr float kSpeakerCut = 140;

/// A struck or plucked note: an oscillator with a short rise and an exponential decay.
Signal note(Wave wave, Sweep freq, double seconds, double t60, double attack = 0.003,
            float duty = 0.5f) {
    Signal s = synth::tone(wave, freq, seconds, kRate, duty);
    synth::applyDecay(s, t60, attack);
    return s;
}

/// A bell: inharmonic partials that die away faster the higher they are.
Signal bell(float freq, double seconds, double t60) {
    static constexpr float kRatios[] = {1.0f, 2.0f, 2.76f, 5.4f};
    static constexpr float kLevels[] = {1.0f, 0.35f, 0.4f, 0.12f};
    Signal out = synth::silence(seconds);
    for (int i = 0; i < 4; ++i) {
        Signal p = note(Wave::Sine, freq * kRatios[i], seconds, t60 / (1 + 0.6 * i), 0.002);
        synth::mixInto(out, p, kLevels[i]);
    }
    return out;
}

/// A signal computed sample by sample.
template <class F>
Signal custom(double seconds, F&& f) {
    Signal s = synth::silence(seconds);
    for (size_t i = 0; i < s.size(); ++i) s[i] = f(static_cast<float>(i) / kRate);
    return s;
}

// The limiter starts bending this far below the peak ceiling.
constexpr float kKnee = 0.55f;
// The most the limiter may squash a clip's peaks (as a factor over the ceiling).
constexpr double kMaxSquash = 2.0;

/// Caps the signal at `ceiling` with a soft knee: quiet parts pass, peaks are rounded off. It
/// lowers the crest factor of hits so they can be loud without clipping.
void limit(Signal& s, float ceiling) {
    const float knee = ceiling * kKnee;
    const float room = ceiling - knee;
    for (float& v : s.samples) {
        const float a = std::fabs(v);
        if (a <= knee) continue;
        v = std::copysign(knee + room * std::tanh((a - knee) / room), v);
    }
}

/// The clip's loudness target (before its in-play volume), or none for clips the game does not
/// play through the table.
bool loudnessTarget(const std::string& name, double& target) {
    for (const levels::Played& p : levels::played()) {
        if (name != p.clip) continue;
        target = p.heard - 20.0 * std::log10(p.volume);
        return true;
    }
    return false;
}

/// Brings the clip to its loudness: gain towards the target, then the limiter; the limiter
/// takes some loudness back, so a few rounds close in on it. The limiter rounds off at most
/// kMaxSquash of the peaks: a hit squashed harder would sound broken, so it stays quieter.
void toLoudness(Signal& s, double target) {
    float peak = 0;
    for (float v : s.samples) peak = std::max(peak, std::fabs(v));
    if (!(peak > 0)) return;
    const double maxGain = kMaxSquash * kMaxPeak / peak;
    double gain = 1;
    Signal out = s;
    for (int round = 0; round < 5; ++round) {
        out.samples = s.samples;
        for (float& v : out.samples) v = static_cast<float>(v * gain);
        limit(out, kMaxPeak);
        const double now = levels::loudness(out.samples, out.sampleRate);
        if (std::fabs(target - now) < 0.2 || (gain >= maxGain && now < target)) break;
        gain = std::min(maxGain, gain * std::pow(10.0, (target - now) / 20.0));
    }
    s = std::move(out);
}

/// The shared last steps: nothing a phone's speaker cannot play, the clip's loudness, no DC,
/// clean edges, and headroom under the peak ceiling.
engine::AudioClipPtr finish(Signal s, const std::string& name, float level,
                            double fadeOutSeconds = 0.02) {
    synth::highPass(s, 24.0f);
    synth::biquad(s, BiquadKind::HighPass, kSpeakerCut);
    double target = 0;
    const bool measured = loudnessTarget(name, target);
    if (measured) toLoudness(s, target);
    // Long enough that a hit made loud still starts without a click.
    synth::fadeIn(s, 0.004);
    synth::fadeOut(s, std::min(fadeOutSeconds, s.duration() * 0.3));
    // What offset is left goes out under a smooth window, so the ends stay at rest.
    if (s.size() > 2) {
        const double n = static_cast<double>(s.size() - 1);
        double sum = 0, weights = 0;
        std::vector<float> w(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const double sn = std::sin(3.14159265358979 * i / n);
            w[i] = static_cast<float>(sn * sn);
            sum += s[i];
            weights += w[i];
        }
        const float k = static_cast<float>(sum / weights);
        for (size_t i = 0; i < s.size(); ++i) s[i] -= k * w[i];
    }
    if (!measured) {
        synth::normalize(s, std::min(level, kMaxPeak));
    } else {
        float peak = 0;
        for (float v : s.samples) peak = std::max(peak, std::fabs(v));
        if (peak > kMaxPeak) synth::normalize(s, kMaxPeak);
    }
    return synth::toClip(std::move(s), name);
}

engine::AudioClipPtr jump() {
    Signal whoosh = synth::pinkNoise(0.22, 3);
    synth::biquad(whoosh, BiquadKind::BandPass, Sweep(700, 2600), 1.1f);
    synth::applyAdsr(whoosh, Adsr{0.05, 0.06, 0.5f, 0.1});
    Signal pop = note(Wave::Sine, Sweep(260, 640), 0.12, 0.1, 0.002);
    Signal body = note(Wave::Triangle, Sweep(130, 320), 0.1, 0.07, 0.002);
    Signal out = synth::silence(0.24);
    synth::mixInto(out, whoosh, 0.9f);
    synth::mixInto(out, pop, 0.8f, 0.01);
    synth::mixInto(out, body, 0.35f, 0.01);
    return finish(std::move(out), "jump", 0.75f, 0.05);
}

engine::AudioClipPtr bounce(int variant) {
    // A rubber thump pitched where a phone speaker plays it, with the snap of the ball on the
    // floor on top: the attack sits at 1-4 kHz, where the ear places a hit, and the body stays
    // clean (it is made as quiet as it is heard, so nothing squashes it).
    static constexpr float kBase[] = {290, 326, 262};
    static constexpr float kSnap[] = {2300, 2700, 2000};
    const float f = kBase[variant % 3];
    Signal thump = note(Wave::Sine, Sweep(f * 1.5f, f * 0.7f), 0.2, 0.14, 0.0015);
    synth::saturate(thump, 1.5f);
    Signal rubber = note(Wave::Triangle, Sweep(f * 2.2f, f * 1.3f), 0.12, 0.07, 0.0015);
    Signal snap = synth::whiteNoise(0.03, 11 + variant);
    synth::biquad(snap, BiquadKind::BandPass, kSnap[variant % 3], 1.2f);
    synth::applyDecay(snap, 0.022, 0.0006);
    Signal knock = note(Wave::Sine, Sweep(kSnap[variant % 3] * 0.62f, kSnap[variant % 3] * 0.5f),
                        0.03, 0.025, 0.0006);
    // The ball's shell rings briefly after the hit: the ping that carries on a small speaker.
    Signal ping = note(Wave::Sine, f * 2.45f, 0.24, 0.22, 0.004);
    synth::mixInto(ping, note(Wave::Sine, f * 3.9f, 0.16, 0.1, 0.004), 0.4f);
    Signal out = synth::silence(0.24);
    // The snap's tone carries the attack without the spikes of noise.
    Signal tock = note(Wave::Sine, kSnap[variant % 3], 0.05, 0.04, 0.0008);
    synth::mixInto(tock, note(Wave::Sine, kSnap[variant % 3] * 1.48f, 0.04, 0.025, 0.0008), 0.5f);
    synth::mixInto(out, thump, 0.3f);
    synth::mixInto(out, rubber, 0.15f);
    synth::mixInto(out, ping, 0.8f);
    synth::mixInto(out, tock, 0.6f);
    synth::mixInto(out, snap, 0.8f);
    synth::mixInto(out, knock, 0.6f);
    return finish(std::move(out), "bounce_" + std::to_string(variant + 1), 0.8f, 0.04);
}

engine::AudioClipPtr rim() {
    static constexpr float kPartials[] = {523, 1372, 2214, 3390, 4161};
    static constexpr float kDecays[] = {0.55f, 0.38f, 0.26f, 0.18f, 0.12f};
    static constexpr float kLevels[] = {1.0f, 0.7f, 0.5f, 0.3f, 0.2f};
    Signal out = synth::silence(0.6);
    for (int i = 0; i < 5; ++i)
        synth::mixInto(out, note(Wave::Sine, kPartials[i], 0.6, kDecays[i], 0.001), kLevels[i]);
    Signal strike = synth::whiteNoise(0.02, 5);
    synth::biquad(strike, BiquadKind::BandPass, 3200.0f, 1.5f);
    synth::applyDecay(strike, 0.015, 0.0005);
    synth::mixInto(out, strike, 1.2f);
    Signal thud = note(Wave::Sine, Sweep(180, 110), 0.1, 0.08, 0.001);
    synth::mixInto(out, thud, 0.5f);
    synth::reverb(out, 0.4, 0.12f, 0.5f);
    synth::setDuration(out, 0.65);
    return finish(std::move(out), "rim", 0.7f, 0.08);
}

engine::AudioClipPtr ballIn() {
    Signal swish = synth::whiteNoise(0.45, 21);
    synth::biquad(swish, BiquadKind::BandPass, Sweep(4500, 1500), 0.8f);
    synth::biquad(swish, BiquadKind::LowPass, 8000.0f);
    // The strings flutter as the ball drags through them.
    Signal flutter =
        custom(0.45, [](float t) { return 0.75f + 0.25f * std::sin(kTwoPi * 26 * t); });
    synth::multiply(swish, flutter);
    synth::applyAdsr(swish, Adsr{0.035, 0.1, 0.55f, 0.25});
    Signal air = synth::pinkNoise(0.3, 8);
    synth::biquad(air, BiquadKind::BandPass, 4500.0f, 0.9f);
    synth::applyAdsr(air, Adsr{0.01, 0.08, 0.3f, 0.15});
    Signal out = synth::silence(0.46);
    synth::mixInto(out, swish, 1.0f);
    synth::mixInto(out, air, 0.35f);
    return finish(std::move(out), "ball_in", 0.7f, 0.08);
}

engine::AudioClipPtr score() {
    Signal out = synth::silence(0.28);
    Signal a = note(Wave::Square, 1318.5f, 0.12, 0.12, 0.002, 0.25f);
    Signal b = note(Wave::Square, 1975.5f, 0.2, 0.2, 0.002, 0.25f);
    synth::lowPass(a, 5000.0f);
    synth::lowPass(b, 5000.0f);
    synth::mixInto(out, a, 0.5f);
    synth::mixInto(out, note(Wave::Sine, 1318.5f, 0.12, 0.12, 0.002), 0.6f);
    synth::mixInto(out, b, 0.5f, 0.06);
    synth::mixInto(out, note(Wave::Sine, 1975.5f, 0.2, 0.2, 0.002), 0.6f, 0.06);
    return finish(std::move(out), "score", 0.65f, 0.05);
}

engine::AudioClipPtr fire() {
    // It bursts into flame at once (a fire basket must be louder than a plain one from its
    // first moment), then roars on.
    Signal burst = synth::whiteNoise(0.3, 30);
    synth::biquad(burst, BiquadKind::BandPass, Sweep(3200, 1200), 0.7f);
    synth::applyDecay(burst, 0.28, 0.004);
    Signal whump = note(Wave::Sine, Sweep(420, 190), 0.25, 0.2, 0.003);
    synth::saturate(whump, 2.0f);
    Signal roar = synth::pinkNoise(0.95, 31);
    synth::biquad(roar, BiquadKind::BandPass, Sweep(900, 2800), 0.8f);
    synth::applyAdsr(roar, Adsr{0.03, 0.25, 0.6f, 0.4});
    Signal rumble = synth::pinkNoise(0.95, 32);
    synth::biquad(rumble, BiquadKind::BandPass, Sweep(380, 760), 0.9f);
    synth::applyAdsr(rumble, Adsr{0.05, 0.2, 0.8f, 0.45});
    Signal crackle = synth::dust(0.95, 55, 33);
    synth::biquad(crackle, BiquadKind::BandPass, 3600.0f, 1.6f);
    synth::applyAdsr(crackle, Adsr{0.02, 0.2, 0.8f, 0.3});
    Signal riser = note(Wave::Triangle, Sweep(360, 900), 0.6, 2.0, 0.2);
    synth::applyAdsr(riser, Adsr{0.25, 0.1, 0.6f, 0.3});
    Signal out = synth::silence(0.95);
    synth::mixInto(out, burst, 0.9f);
    synth::mixInto(out, whump, 0.35f);
    synth::mixInto(out, roar, 1.0f);
    synth::mixInto(out, rumble, 0.5f);
    synth::mixInto(out, crackle, 3.0f);
    synth::mixInto(out, riser, 0.12f);
    return finish(std::move(out), "fire", 0.8f, 0.12);
}

engine::AudioClipPtr timeout() {
    Signal out = synth::silence(0.75);
    for (double start : {0.0, 0.38}) {
        // Two detuned saws beat against each other: the arena buzzer. Pitched where phone
        // speakers still play it.
        Signal buzz = synth::tone(Wave::Saw, 330.0f, 0.32);
        synth::mixInto(buzz, synth::tone(Wave::Saw, 346.0f, 0.32), 0.8f);
        synth::mixInto(buzz, synth::tone(Wave::Square, 165.0f, 0.32), 0.2f);
        synth::biquad(buzz, BiquadKind::LowPass, 3000.0f);
        synth::saturate(buzz, 2.2f);
        synth::applyAdsr(buzz, Adsr{0.008, 0.05, 0.85f, 0.05});
        synth::mixInto(out, buzz, 1.0f, start);
    }
    return finish(std::move(out), "timeout", 0.55f, 0.03);
}

engine::AudioClipPtr start() {
    // A short pea whistle: a high tone warbled by the pea, with breath around it.
    float phase = 0;
    Signal tone = custom(0.42, [&phase](float t) {
        const float trill = std::sin(kTwoPi * 38 * t);
        const float f = 2850 + 140 * trill + 300 * std::min(t / 0.05f, 1.0f);
        phase += kTwoPi * f / kRate;
        return std::sin(phase) * (0.8f + 0.2f * trill);
    });
    synth::applyAdsr(tone, Adsr{0.02, 0.05, 0.8f, 0.08});
    Signal breath = synth::whiteNoise(0.42, 41);
    synth::biquad(breath, BiquadKind::BandPass, 3000.0f, 2.0f);
    synth::applyAdsr(breath, Adsr{0.015, 0.05, 0.6f, 0.08});
    Signal out = synth::silence(0.45);
    synth::mixInto(out, tone, 0.7f);
    synth::mixInto(out, breath, 0.5f);
    return finish(std::move(out), "start", 0.6f, 0.05);
}

engine::AudioClipPtr star() {
    static constexpr float kNotes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
    Signal out = synth::silence(0.55);
    for (int i = 0; i < 4; ++i) {
        Signal n = note(Wave::Sine, kNotes[i], 0.3, 0.25, 0.002);
        synth::mixInto(n, note(Wave::Triangle, kNotes[i] * 2, 0.3, 0.12, 0.002), 0.2f);
        synth::mixInto(out, n, 0.8f, 0.065 * i);
    }
    synth::echo(out, 0.09, 0.3f, 0.25f);
    synth::setDuration(out, 0.75);
    return finish(std::move(out), "star", 0.7f, 0.1);
}

/// The interface's one click: a short falling blip with a woody tick on it. The clicks of the
/// menus are this same sound at different pitches, so they read as one family.
Signal uiClick(float pitch, uint32_t seed) {
    Signal out = synth::silence(0.08);
    synth::mixInto(out, note(Wave::Sine, Sweep(pitch * 1.45f, pitch), 0.06, 0.04, 0.001), 1.0f);
    synth::mixInto(out, note(Wave::Triangle, Sweep(pitch * 2.9f, pitch * 2.0f), 0.03, 0.02, 0.001),
                   0.2f);
    Signal tick = synth::whiteNoise(0.012, seed);
    synth::biquad(tick, BiquadKind::BandPass, 2600.0f, 1.2f);
    synth::applyDecay(tick, 0.01, 0.0005);
    synth::mixInto(out, tick, 0.4f);
    return out;
}

engine::AudioClipPtr navigation() {
    return finish(uiClick(1250, 51), "navigation", 0.45f, 0.02);
}

engine::AudioClipPtr success() {
    static constexpr float kRun[] = {784.0f, 1046.5f, 1318.5f};
    static constexpr float kChord[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
    Signal out = synth::silence(1.1);
    for (int i = 0; i < 3; ++i) {
        Signal n = note(Wave::Triangle, kRun[i], 0.25, 0.22, 0.003);
        synth::mixInto(n, note(Wave::Sine, kRun[i] * 2, 0.25, 0.15, 0.003), 0.25f);
        synth::mixInto(out, n, 0.6f, 0.1 * i);
    }
    for (float f : kChord) {
        Signal n = note(Wave::Triangle, f, 0.8, 0.75, 0.004);
        synth::mixInto(n, note(Wave::Sine, f * 2, 0.8, 0.4, 0.004), 0.2f);
        synth::mixInto(out, n, 0.35f, 0.3);
    }
    synth::reverb(out, 0.6, 0.15f, 0.5f);
    synth::setDuration(out, 1.2);
    return finish(std::move(out), "success", 0.75f, 0.15);
}

engine::AudioClipPtr giftOpen() {
    Signal out = synth::silence(1.0);
    synth::mixInto(out, bell(1318.5f, 0.9, 0.8), 0.6f);
    synth::mixInto(out, bell(1975.5f, 0.85, 0.8), 0.55f, 0.12);
    synth::mixInto(out, bell(2637.0f, 0.7, 0.6), 0.35f, 0.24);
    synth::echo(out, 0.11, 0.3f, 0.2f);
    synth::setDuration(out, 1.1);
    return finish(std::move(out), "gift_open", 0.7f, 0.15);
}

engine::AudioClipPtr rewardStart() {
    Signal rise = synth::tone(Wave::Triangle, Sweep(480, 1500), 0.35);
    synth::applyAdsr(rise, Adsr{0.05, 0.1, 0.7f, 0.1});
    Signal shimmer = synth::whiteNoise(0.4, 71);
    synth::biquad(shimmer, BiquadKind::BandPass, Sweep(3000, 7000), 1.2f);
    synth::applyAdsr(shimmer, Adsr{0.1, 0.1, 0.5f, 0.2});
    Signal out = synth::silence(0.62);
    synth::mixInto(out, rise, 0.5f);
    synth::mixInto(out, shimmer, 0.4f);
    static constexpr float kSparkles[] = {1568.0f, 2093.0f, 2637.0f};
    for (int i = 0; i < 3; ++i)
        synth::mixInto(out, note(Wave::Sine, kSparkles[i], 0.25, 0.2), 0.4f, 0.25 + 0.07 * i);
    return finish(std::move(out), "reward_start", 0.65f, 0.08);
}

engine::AudioClipPtr starHit() {
    Signal out = synth::silence(0.26);
    Signal a = note(Wave::Square, 987.8f, 0.06, 0.2, 0.001);
    synth::setDuration(a, 0.05);
    synth::fadeOut(a, 0.004);
    Signal b = note(Wave::Square, 1318.5f, 0.2, 0.18, 0.001);
    synth::mixInto(out, a, 0.5f);
    synth::mixInto(out, b, 0.5f, 0.05);
    synth::lowPass(out, 6000.0f);
    return finish(std::move(out), "star_hit", 0.55f, 0.05);
}

engine::AudioClipPtr spikesLost() {
    Signal out = synth::silence(0.85);
    Signal pop = synth::whiteNoise(0.06, 81);
    synth::biquad(pop, BiquadKind::BandPass, 1800.0f, 1.0f);
    synth::applyDecay(pop, 0.05, 0.001);
    synth::mixInto(out, pop, 0.8f);
    for (double at : {0.05, 0.33}) {
        const float from = at < 0.1 ? 392.0f : 330.0f;
        Signal womp = synth::tone(Wave::Saw, Sweep(from, from * 0.62f), 0.42);
        synth::mixInto(womp, synth::tone(Wave::Saw, Sweep(from * 1.006f, from * 0.624f), 0.42),
                       0.7f);
        synth::biquad(womp, BiquadKind::LowPass, Sweep(1600, 500), 0.9f);
        synth::applyAdsr(womp, Adsr{0.01, 0.1, 0.7f, 0.15});
        synth::mixInto(out, womp, 0.6f, at);
    }
    return finish(std::move(out), "spikes_lost", 0.7f, 0.1);
}

engine::AudioClipPtr buttonPress() {
    return finish(uiClick(1000, 52), "button", 0.5f, 0.02);
}

engine::AudioClipPtr page() {
    // Turning through the balls: the click a little higher.
    return finish(uiClick(1500, 91), "page", 0.45f, 0.02);
}

engine::AudioClipPtr tick() {
    // The countdown's warning: a dry woodblock on A, over the music's register and clear of
    // the effects' swish.
    Signal out = synth::silence(0.14);
    synth::mixInto(out, note(Wave::Sine, 1760.0f, 0.13, 0.11, 0.0008), 1.0f);
    synth::mixInto(out, note(Wave::Sine, 1760.0f * 2.76f, 0.06, 0.03, 0.0008), 0.35f);
    synth::mixInto(out, note(Wave::Triangle, 880.0f, 0.1, 0.08, 0.0008), 0.3f);
    Signal knock = synth::whiteNoise(0.01, 95);
    synth::biquad(knock, BiquadKind::BandPass, 3000.0f, 1.5f);
    synth::applyDecay(knock, 0.006, 0.0004);
    synth::mixInto(out, knock, 0.5f);
    return finish(std::move(out), "tick", 0.5f, 0.02);
}

engine::AudioClipPtr fireSweep() {
    // A blaze rushing across the screen: a rising band of noise with crackle, panned by nothing
    // but its rise and fall.
    Signal rush = synth::pinkNoise(1.0, 92);
    synth::biquad(rush, BiquadKind::BandPass, Sweep(600, 3200), 0.9f);
    synth::applyAdsr(rush, Adsr{0.18, 0.25, 0.6f, 0.45});
    Signal crackle = synth::dust(1.0, 70, 93);
    synth::biquad(crackle, BiquadKind::BandPass, 3800.0f, 1.5f);
    synth::applyAdsr(crackle, Adsr{0.1, 0.3, 0.7f, 0.4});
    Signal out = synth::silence(1.0);
    synth::mixInto(out, rush, 1.0f);
    synth::mixInto(out, crackle, 2.5f);
    return finish(std::move(out), "fire_sweep", 0.75f, 0.2);
}

engine::AudioClipPtr unlock() {
    // A rising fanfare of bells: something new is yours.
    static constexpr float kNotes[] = {784.0f, 1046.5f, 1318.5f, 1568.0f};
    Signal out = synth::silence(1.1);
    for (int i = 0; i < 4; ++i)
        synth::mixInto(out, bell(kNotes[i], 0.8, 0.6), i == 3 ? 0.6f : 0.45f, 0.08 * i);
    synth::reverb(out, 0.5, 0.12f, 0.4f);
    synth::setDuration(out, 1.1);
    return finish(std::move(out), "unlock", 0.7f, 0.15);
}

}  // namespace

std::vector<ClipJob> clipJobs() {
    return {
        {"jump", jump},
        {"bounce_1", [] { return bounce(0); }},
        {"bounce_2", [] { return bounce(1); }},
        {"bounce_3", [] { return bounce(2); }},
        {"rim", rim},
        {"ball_in", ballIn},
        {"score", score},
        {"fire", fire},
        {"timeout", timeout},
        {"start", start},
        {"star", star},
        {"navigation", navigation},
        {"success", success},
        {"gift_open", giftOpen},
        {"reward_start", rewardStart},
        {"star_hit", starHit},
        {"spikes_lost", spikesLost},
        {"button", buttonPress},
        {"page", page},
        {"fire_sweep", fireSweep},
        {"unlock", unlock},
        {"tick", tick},
    };
}

double squashOf(float finishedPeak) {
    const double knee = kMaxPeak * kKnee, room = kMaxPeak - knee;
    const double a = std::min<double>(std::fabs(finishedPeak), kMaxPeak - 1e-6);
    if (a <= knee) return 1.0;
    return (knee + room * std::atanh((a - knee) / room)) / a;
}

engine::AudioClipPtr placeholderClick() {
    Signal s = synth::tone(Wave::Sine, 1000.0f, 0.02);
    synth::applyDecay(s, 0.015, 0.001);
    return finish(std::move(s), "placeholder", 0.3f, 0.005);
}

}  // namespace Hoopy::Content::sounds
