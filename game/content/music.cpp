#include "game/content/music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/synth.h"
#include "game/content/sound_levels.h"

namespace Hoopy::Content::music {
namespace {

namespace synth = engine::synth;
using synth::BiquadKind;
using synth::Signal;
using synth::Wave;

float midiHz(int note) {
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
}

/// Deterministic choices, so that every build makes the same loops.
class Dice {
  public:
    explicit Dice(uint32_t seed) : _s(seed * 2654435761u + 1) {}
    uint32_t next() {
        _s ^= _s << 13;
        _s ^= _s >> 17;
        _s ^= _s << 5;
        return _s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

  private:
    uint32_t _s;
};

/// A chord: its root (for the bass) and the notes of the pad.
struct Chord {
    int root;
    int notes[3];
};
// Voiced close together around middle C, where they stay under the effects.
constexpr Chord Am{45, {57, 60, 64}};
constexpr Chord F{41, {57, 60, 65}};
constexpr Chord C{48, {55, 60, 64}};
constexpr Chord G{43, {55, 59, 62}};
constexpr Chord Em{40, {55, 59, 64}};
constexpr Chord Dm{38, {57, 62, 65}};
constexpr Chord E{40, {56, 59, 64}};

/// One loop under construction: buses that wrap around at the loop's length, so whatever runs
/// past the end sounds over the start, as it would when the loop comes round.
class Loop {
  public:
    /// The longest tails the bus effects add (an echo's and a reverb's, each at most 10 s).
    static constexpr double kEffectTails = 20.0;
    Loop(double bpm, int bars)
        : _beat(60.0 / bpm), _length(static_cast<size_t>(std::llround(bars * 4 * _beat * kRate))) {
        for (auto& b : _bus) b.assign(_length, 0.0f);
    }
    enum Bus { Pad, Bass, Keys, Drums, Buses };
    double beat() const { return _beat; }
    size_t length() const { return _length; }

    void add(Bus bus, const Signal& s, double beats, float gain) {
        auto& out = _bus[bus];
        const size_t at = static_cast<size_t>(std::llround(beats * _beat * kRate)) % _length;
        for (size_t i = 0; i < s.size(); ++i) out[(at + i) % _length] += gain * s[i];
    }

    /// A bus through `shape` as it sounds in the loop's steady state: the end of the loop is
    /// run through first, so filters and echoes are already ringing when the start comes.
    template <class Shape>
    void shapeBus(Bus bus, Shape&& shape) {
        auto& b = _bus[bus];
        const size_t lead = std::min(_length, static_cast<size_t>(4.0 * kRate));
        Signal s;
        s.sampleRate = kRate;
        // Room for the effects' tails too: growing a minute of samples would copy it.
        s.samples.reserve(lead + _length + static_cast<size_t>(kEffectTails * kRate));
        s.samples.insert(s.samples.end(), b.end() - static_cast<std::ptrdiff_t>(lead), b.end());
        s.samples.insert(s.samples.end(), b.begin(), b.end());
        shape(s);
        // An effect that lengthens the signal (the reverb's tail) wraps round like the notes.
        for (size_t i = 0; i < _length; ++i) b[i] = s.samples[lead + i];
        for (size_t i = lead + _length; i < s.size(); ++i) b[(i - lead) % _length] += s.samples[i];
    }

    std::vector<float> mixdown(const float (&gains)[Buses]) const {
        std::vector<float> out(_length, 0.0f);
        for (int b = 0; b < Buses; ++b)
            for (size_t i = 0; i < _length; ++i) out[i] += gains[b] * _bus[b][i];
        return out;
    }

  private:
    double _beat;
    size_t _length;
    std::vector<float> _bus[Buses];
};

Signal decaying(Wave w, float hz, double seconds, double t60, double attack) {
    Signal s = synth::tone(w, hz, seconds, kRate);
    synth::applyDecay(s, t60, attack);
    return s;
}

/// A soft held chord tone: two detuned saws, slow to rise and to fade.
Signal padTone(int note, double seconds) {
    const float f = midiHz(note);
    Signal s = synth::tone(Wave::Saw, f, seconds, kRate);
    synth::mixInto(s, synth::tone(Wave::Saw, f * 1.005f, seconds, kRate), 0.8f);
    synth::mixInto(s, synth::tone(Wave::Triangle, f * 0.5f, seconds, kRate), 0.5f);
    synth::applyAdsr(s, {0.35, 0.4, 0.75f, 0.6});
    return s;
}

/// A round bass note; a little drive gives it harmonics a small speaker can play.
Signal bassNote(int note, double seconds) {
    const float f = midiHz(note);
    Signal s = synth::tone(Wave::Triangle, f, seconds, kRate);
    synth::mixInto(s, synth::tone(Wave::Sine, f * 2, seconds, kRate), 0.35f);
    synth::saturate(s, 1.8f);
    synth::applyAdsr(s, {0.008, 0.12, 0.6f, std::min(0.12, seconds * 0.4)});
    return s;
}

/// A plucked key: a bright start that mellows as it dies away.
Signal pluck(int note, double t60) {
    const float f = midiHz(note);
    Signal s = decaying(Wave::Triangle, f, t60 * 0.9, t60, 0.004);
    synth::mixInto(s, decaying(Wave::Sine, f * 2, t60 * 0.5, t60 * 0.35, 0.003), 0.3f);
    synth::fadeOut(s, 0.03);
    return s;
}

Signal kick() {
    Signal s = synth::tone(Wave::Sine, synth::Sweep(170, 58), 0.22, kRate);
    synth::applyDecay(s, 0.2, 0.002);
    synth::saturate(s, 1.5f);
    Signal click = synth::whiteNoise(0.01, 7, kRate);
    synth::biquad(click, BiquadKind::BandPass, 1200.0f, 1.0f);
    synth::applyDecay(click, 0.008, 0.0005);
    synth::mixInto(s, click, 0.15f);
    synth::fadeOut(s, 0.02);
    return s;
}

Signal hat(uint32_t seed, double t60) {
    Signal s = synth::whiteNoise(t60 * 1.2, seed, kRate);
    synth::biquad(s, BiquadKind::HighPass, 6500.0f, 0.9f);
    synth::applyDecay(s, t60, 0.001);
    synth::fadeOut(s, 0.005);
    return s;
}

Signal clap(uint32_t seed) {
    Signal s = synth::whiteNoise(0.16, seed, kRate);
    synth::biquad(s, BiquadKind::BandPass, 1100.0f, 0.8f);
    synth::applyDecay(s, 0.12, 0.002);
    synth::mixInto(s, decaying(Wave::Triangle, 190.0f, 0.1, 0.08, 0.002), 0.4f);
    synth::fadeOut(s, 0.01);
    return s;
}

/// A phrase over a chord: notes of the chord and of the A minor scale near the last one, so the
/// line moves in small steps.
int nextMelodyNote(Dice& dice, int last, const Chord& chord, int low, int high) {
    static constexpr int kScale[] = {0, 2, 3, 5, 7, 8, 10};  // A natural minor, from A
    std::vector<int> choices;
    for (int n = low; n <= high; ++n) {
        const int degree = ((n - 57) % 12 + 12) % 12;
        bool inScale = false;
        for (int d : kScale) inScale = inScale || d == degree;
        bool inChord = false;
        for (int c : chord.notes) inChord = inChord || (c - n) % 12 == 0;
        if (!inScale || std::abs(n - last) > 5) continue;
        choices.push_back(n);
        if (inChord) {
            choices.push_back(n);  // chord tones twice as likely
            choices.push_back(n);
        }
    }
    return choices.empty()
               ? last
               : choices[static_cast<size_t>(dice.below(static_cast<int>(choices.size())))];
}

std::vector<float> finishLoop(Loop& loop, const float (&gains)[Loop::Buses], double lowPass) {
    loop.shapeBus(Loop::Pad,
                  [](Signal& s) { synth::biquad(s, BiquadKind::LowPass, 1300.0f, 0.6f); });
    loop.shapeBus(Loop::Keys, [lowPass](Signal& s) {
        synth::biquad(s, BiquadKind::LowPass, static_cast<float>(lowPass), 0.7f);
        synth::echo(s, 0.375, 0.28f, 0.22f);
        synth::reverb(s, 1.4, 0.25f, 0.5f);
    });
    loop.shapeBus(Loop::Pad, [](Signal& s) { synth::reverb(s, 1.8, 0.3f, 0.55f); });
    std::vector<float> out = loop.mixdown(gains);
    // Nothing a phone cannot play, no offset: high-passed in the loop's steady state too.
    Signal s;
    s.sampleRate = kRate;
    const size_t lead = std::min(out.size(), static_cast<size_t>(2.0 * kRate));
    s.samples.assign(out.end() - static_cast<std::ptrdiff_t>(lead), out.end());
    s.samples.insert(s.samples.end(), out.begin(), out.end());
    synth::biquad(s, BiquadKind::HighPass, 90.0f, 0.7f);
    std::copy(s.samples.begin() + static_cast<std::ptrdiff_t>(lead), s.samples.end(), out.begin());
    const double now = medianLoudness(out, kRate);
    const float g = static_cast<float>(std::pow(10.0, (kLevel - now) / 20.0));
    for (float& v : out) v *= g;
    return out;
}

engine::AudioClipPtr menuLoop() {
    // 84 beats a minute, 24 bars: 68.6 s before it comes round.
    const Chord sections[3][8] = {
        {Am, F, C, G, Am, F, G, G}, {F, G, Em, Am, F, G, Am, Am}, {Dm, Am, F, C, Dm, F, E, E}};
    Loop loop(84, 24);
    Dice dice(24);
    int melody = 69;
    for (int sec = 0; sec < 3; ++sec) {
        for (int bar = 0; bar < 8; ++bar) {
            const Chord& ch = sections[sec][bar];
            const double at = (sec * 8 + bar) * 4.0;
            const double barSeconds = 4 * loop.beat();
            for (int n : ch.notes) loop.add(Loop::Pad, padTone(n, barSeconds + 0.6), at, 0.22f);
            // The bass on the first and third beats, root then fifth.
            loop.add(Loop::Bass, bassNote(ch.root, 2 * loop.beat() * 0.95), at, 0.5f);
            loop.add(Loop::Bass, bassNote(ch.root + (bar % 2 ? 7 : 12), 2 * loop.beat() * 0.95),
                     at + 2, 0.42f);
            // A slow arpeggio of the chord, its pattern new in every section.
            static constexpr int kPatterns[3][8] = {
                {0, 1, 2, 1, 0, 2, 1, 2}, {2, 1, 0, 1, 2, 0, 1, 0}, {0, 2, 1, 2, 0, 1, 2, 1}};
            for (int e = 0; e < 8; ++e) {
                if (sec == 0 && e % 2 == 1 && bar % 4 == 3) continue;
                const int n = ch.notes[kPatterns[sec][e]] + 12;
                loop.add(Loop::Keys, pluck(n, 0.7), at + e * 0.5, e % 2 ? 0.16f : 0.22f);
            }
            // A melody in the second and third sections: a few long notes a bar.
            if (sec >= 1) {
                for (double b = 0; b < 4; b += (dice.chance(50) ? 1.0 : 2.0)) {
                    if (dice.chance(20)) continue;
                    melody = nextMelodyNote(dice, melody, ch, 64, 79);
                    loop.add(Loop::Keys, pluck(melody, 1.2), at + b, 0.3f);
                }
            }
        }
    }
    const float gains[Loop::Buses] = {1.0f, 0.9f, 1.0f, 0.0f};
    return engine::AudioClip::make("music/menu", finishLoop(loop, gains, 2200), kRate);
}

engine::AudioClipPtr playLoop() {
    // 112 beats a minute, 32 bars: 68.6 s before it comes round.
    const Chord sections[4][8] = {{Am, F, C, G, Am, F, C, G},
                                  {F, G, Am, Am, F, G, E, E},
                                  {Dm, Am, F, C, Dm, Am, E, E},
                                  {Am, F, C, G, F, G, E, E}};
    Loop loop(112, 32);
    Dice dice(112);
    int melody = 72;
    const Signal kk = kick();
    const Signal cl = clap(5);
    const Signal hatShort = hat(9, 0.03), hatOpen = hat(10, 0.12);
    for (int sec = 0; sec < 4; ++sec) {
        for (int bar = 0; bar < 8; ++bar) {
            const Chord& ch = sections[sec][bar];
            const double at = (sec * 8 + bar) * 4.0;
            for (int n : ch.notes)
                loop.add(Loop::Pad, padTone(n, 4 * loop.beat() + 0.5), at, 0.14f);
            // The bass drives in eighths, the octave on the off-beats.
            for (int e = 0; e < 8; ++e) {
                if (sec == 2 && bar % 2 == 1 && e == 7) continue;
                const int n = ch.root + (e % 2 ? 12 : 0) + (sec == 3 && e == 6 ? 7 : 0);
                loop.add(Loop::Bass, bassNote(n, 0.5 * loop.beat() * 0.8), at + e * 0.5,
                         e % 2 ? 0.32f : 0.42f);
            }
            // Drums: kick on one and three (and a push before three now and then), claps on two
            // and four, hats in eighths that open up in the last section.
            loop.add(Loop::Drums, kk, at, 0.55f);
            loop.add(Loop::Drums, kk, at + 2, 0.5f);
            if (bar % 4 == 3 || dice.chance(25)) loop.add(Loop::Drums, kk, at + 1.5, 0.35f);
            if (sec > 0 || bar >= 4) {
                loop.add(Loop::Drums, cl, at + 1, 0.28f);
                loop.add(Loop::Drums, cl, at + 3, 0.28f);
            }
            for (int e = 0; e < 8; ++e) {
                const bool open = sec == 3 && e % 2 == 1;
                loop.add(Loop::Drums, open ? hatOpen : hatShort, at + e * 0.5,
                         e % 2 ? 0.16f : 0.1f);
            }
            // Keys: a running arpeggio; its pattern turns over every section.
            static constexpr int kPatterns[4][8] = {{0, 1, 2, 1, 0, 1, 2, 1},
                                                    {0, 2, 1, 2, 0, 2, 1, 2},
                                                    {2, 1, 0, 1, 2, 1, 0, 1},
                                                    {0, 1, 2, 0, 1, 2, 0, 1}};
            for (int e = 0; e < 8; ++e) {
                if (sec == 1 && e == 7 && bar % 2) continue;
                const int n = ch.notes[kPatterns[sec][e]] + (e >= 4 && sec >= 2 ? 12 : 0);
                loop.add(Loop::Keys, pluck(n, 0.35), at + e * 0.5, e % 2 ? 0.12f : 0.17f);
            }
            // A lead line in the second and fourth sections.
            if (sec == 1 || sec == 3) {
                for (double b = 0; b < 4; b += (dice.chance(60) ? 0.5 : 1.0)) {
                    if (dice.chance(25)) continue;
                    melody = nextMelodyNote(dice, melody, ch, 67, 81);
                    loop.add(Loop::Keys, pluck(melody, 0.6), at + b, 0.22f);
                }
            }
        }
    }
    const float gains[Loop::Buses] = {1.0f, 0.9f, 1.0f, 0.8f};
    return engine::AudioClip::make("music/play", finishLoop(loop, gains, 2600), kRate);
}

}  // namespace

double medianLoudness(std::span<const float> samples, int rate) {
    const size_t w = static_cast<size_t>(rate) / 2;
    std::vector<double> l;
    for (size_t at = 0; at + w <= samples.size(); at += w)
        l.push_back(levels::loudness(samples.subspan(at, w), rate));
    if (l.empty()) return levels::loudness(samples, rate);
    std::sort(l.begin(), l.end());
    return l[l.size() / 2];
}

namespace {
/// A loop under construction holds its four buses and their effects' copies, tens of MB for a
/// minute of music: the workers make one loop at a time, so that start-up's peak holds one.
std::mutex g_loopMaking;
template <engine::AudioClipPtr (*Make)()>
engine::AudioClipPtr oneAtATime() {
    std::lock_guard lock(g_loopMaking);
    return Make();
}
}  // namespace

std::vector<sounds::ClipJob> loopJobs() {
    return {{"music/menu", oneAtATime<menuLoop>}, {"music/play", oneAtATime<playLoop>}};
}

}  // namespace Hoopy::Content::music
