#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

/// Building blocks for synthesized sound effects. Generators make a Signal; shapers (envelopes,
/// filters, effects, gain) change one in place; a finished Signal becomes a clip. Bad arguments
/// (a negative or non-finite duration, a sample rate out of range, signals of different rates
/// mixed together) throw std::invalid_argument naming the value; filter settings outside what
/// the rate can represent are pulled into range instead.
namespace engine::synth {

constexpr int kDefaultRate = AudioClip::kDefaultSampleRate;
/// Longest signal a generator makes; longer requests are taken for mistakes.
constexpr double kMaxSeconds = 600.0;

/// A mono signal under construction.
struct Signal {
    std::vector<float> samples;
    int sampleRate = kDefaultRate;

    size_t size() const { return samples.size(); }
    bool empty() const { return samples.empty(); }
    double duration() const { return static_cast<double>(samples.size()) / sampleRate; }
    float& operator[](size_t i) { return samples[i]; }
    float operator[](size_t i) const { return samples[i]; }
};

/// A value that moves from `from` to `to` over a signal's length: a frequency or a cutoff.
/// Exponential sweeps (the default) sound even to the ear; a plain number is a constant.
struct Sweep {
    enum class Curve { Linear, Exponential };
    float from = 440.0f;
    float to = 440.0f;
    Curve curve = Curve::Exponential;

    Sweep(float value) : from(value), to(value) {}  // NOLINT: a constant reads as a plain number
    Sweep(float from_, float to_, Curve curve_ = Curve::Exponential)
        : from(from_), to(to_), curve(curve_) {}
    /// The value at `u` of the way through (0..1). Exponential needs both ends above zero and
    /// falls back to linear otherwise.
    float at(double u) const;
    bool constant() const { return from == to; }
};

enum class Wave { Sine, Square, Saw, Triangle };

// ---- Generators ----------------------------------------------------------------------------

Signal silence(double seconds, int rate = kDefaultRate);
/// One oscillator, amplitude 1, starting at phase 0 (sine and triangle start at zero, rising).
/// Square and saw are band-limited (their steps are smoothed) so high notes do not alias.
/// `duty` is the square's high fraction (0.01..0.99).
Signal tone(Wave wave, Sweep frequency, double seconds, int rate = kDefaultRate, float duty = 0.5f);
/// Uniform white noise in -1..1; the same seed gives the same noise.
Signal whiteNoise(double seconds, uint32_t seed = 1, int rate = kDefaultRate);
/// Pink (1/f) noise, roughly -1..1: the rumble of fire, wind, crowds.
Signal pinkNoise(double seconds, uint32_t seed = 1, int rate = kDefaultRate);
/// Single-sample clicks of random sign and size (0.3..1) at random times, `perSecond` on
/// average: crackle once filtered or given a short decay.
Signal dust(double seconds, double perSecond, uint32_t seed = 1, int rate = kDefaultRate);

// ---- Envelopes (multiply in place) ---------------------------------------------------------

/// Attack to 1, decay to `sustain`, hold, and release to 0 at the signal's end. When the stages
/// are longer than the signal they are shortened in proportion.
struct Adsr {
    double attack = 0.005;
    double decay = 0.05;
    float sustain = 0.7f;
    double release = 0.1;
};
void applyAdsr(Signal& s, const Adsr& env);
/// Exponential decay reaching -60 dB after `t60` seconds, after a linear rise of `attack`
/// seconds (a few milliseconds keep a struck sound from clicking).
void applyDecay(Signal& s, double t60, double attack = 0.0);
void fadeIn(Signal& s, double seconds);
void fadeOut(Signal& s, double seconds);

// ---- Filters (in place) --------------------------------------------------------------------

/// One-pole filters: a gentle 6 dB per octave.
void lowPass(Signal& s, Sweep cutoff);
void highPass(Signal& s, Sweep cutoff);

enum class BiquadKind { LowPass, HighPass, BandPass };
/// Two-pole (12 dB per octave) filter; for band-pass the peak gain is 1 at the centre and a
/// higher `q` makes the band narrower. A swept cutoff is followed sample by sample.
void biquad(Signal& s, BiquadKind kind, Sweep cutoff, float q = 0.7071f);

// ---- Effects (in place; both lengthen the signal by their tail) -----------------------------

/// Repeats the sound every `delay` seconds, each repeat `feedback` (0..0.95) times the last,
/// added at `wet` level. The signal grows until the repeats fall below -60 dB.
void echo(Signal& s, double delay, float feedback, float wet = 0.5f);
/// A small room: parallel damped comb filters into all-pass diffusers. `t60` is the tail's
/// decay time, `damping` (0..1) darkens it, `wet` sets its level.
void reverb(Signal& s, double t60, float wet = 0.3f, float damping = 0.4f);

// ---- Combination and level -----------------------------------------------------------------

/// Adds `src` × `gain` into `dst` starting `offsetSeconds` in, lengthening `dst` as needed.
void mixInto(Signal& dst, const Signal& src, float gain = 1.0f, double offsetSeconds = 0.0);
/// `a` followed by `b`.
Signal concat(const Signal& a, const Signal& b);
/// Appends `src` to `dst`.
void append(Signal& dst, const Signal& src);
/// Multiplies sample by sample (ring modulation, or a custom envelope); the result is as long
/// as the shorter one.
void multiply(Signal& s, const Signal& by);
void gain(Signal& s, float factor);
/// Scales so that the largest absolute sample is `peak`; silence stays silent.
void normalize(Signal& s, float peak = 0.9f);
/// Soft saturation: tanh of the signal × `drive`, scaled so a full-scale peak stays full scale.
/// Adds grit to buzzers and blasts; a drive of 0 or less leaves the signal as it is.
void saturate(Signal& s, float drive);
/// Cuts leading and trailing samples quieter than `threshold`.
void trim(Signal& s, float threshold = 1e-4f);
/// Cuts or pads with silence to exactly `seconds`.
void setDuration(Signal& s, double seconds);

float peak(const Signal& s);
float rms(const Signal& s);

/// The finished sound as an immutable clip.
AudioClipPtr toClip(Signal s, std::string name);

}  // namespace engine::synth
