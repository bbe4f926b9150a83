/*
 * Builds sounds as buffers of float samples and reshapes them in place. Generators turn a duration
 * into a sample count and fill a new buffer; envelopes, filters and effects then work on that
 * buffer, so the order of calls shapes the sound. Bad arguments throw through one helper before
 * samples change, while cutoffs, feedback and similar settings are clamped. Filters, echo and
 * reverb start from silent internal state on every call, so a sound filtered in pieces differs
 * from one filtered whole. Echo and reverb lengthen the buffer, and toClip hands the finished
 * samples to a clip.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

namespace engine::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kLn1000 = 6.907755278982137;  // -60 dB as a natural-log amplitude ratio
// Bounds the tail of echo and reverb whatever the feedback or decay time: at 48000 Hz, 480000
// samples at most.
constexpr double kMaxTailSeconds = 10.0;

[[noreturn]] void bad(const char* fn, const std::string& what) {
    throw std::invalid_argument(fmt::format("synth::{}: {}", fn, what));
}

void checkRate(int rate, const char* fn) {
    if (rate < 1 || rate > AudioClip::kMaxSampleRate)
        bad(fn, fmt::format("sample rate {} is outside 1..{}", rate, AudioClip::kMaxSampleRate));
}

// Stops NaN and infinities early: a NaN would pass through std::clamp and then stick in a filter's
// running state.
void checkFinite(double v, const char* what, const char* fn) {
    if (!std::isfinite(v)) bad(fn, fmt::format("{} {} is not a number", what, v));
}

/// Samples in `seconds`, refusing what cannot be a sound.
size_t samplesFor(double seconds, int rate, const char* fn) {
    checkRate(rate, fn);
    if (!std::isfinite(seconds) || seconds < 0.0)
        bad(fn, fmt::format("duration {} s is negative or not a number", seconds));
    // Tested before the multiplication and cast below, so the sample count stays small enough to
    // convert. Exactly kMaxSeconds is still accepted.
    if (seconds > kMaxSeconds)
        bad(fn, fmt::format("duration {} s is over {} s", seconds, kMaxSeconds));
    // Rounds to the nearest sample, so a very short duration can give an empty signal: 0.00001 s
    // at 44100 Hz is 0.44, hence 0.
    return static_cast<size_t>(std::llround(seconds * rate));
}

/// Samples in a shaping time (fade, stage of an envelope): never negative, never NaN.
double shapeSamples(double seconds, int rate, const char* what, const char* fn) {
    checkRate(rate, fn);
    if (!std::isfinite(seconds) || seconds < 0.0)
        bad(fn, fmt::format("{} {} s is negative or not a number", what, seconds));
    // Stays fractional and has no upper limit; callers compare it with the signal's length or the
    // sample index.
    return seconds * rate;
}

void checkSweep(const Sweep& s, const char* fn) {
    checkFinite(s.from, "start value", fn);
    checkFinite(s.to, "end value", fn);
}

void sameRate(Signal& dst, const Signal& src, const char* fn) {
    // An empty destination takes over the source's rate, so a default Signal can collect sounds of
    // another rate. Once it holds samples a mismatch throws, as nothing here resamples.
    if (dst.empty() && dst.sampleRate != src.sampleRate) dst.sampleRate = src.sampleRate;
    if (dst.sampleRate != src.sampleRate)
        bad(fn, fmt::format("sample rates differ ({} and {})", dst.sampleRate, src.sampleRate));
}

float clampCutoff(float hz, int rate) {
    // At 44100 Hz the range is 1 to 21609 Hz. Staying under half the rate keeps the biquad's w0
    // below pi, so its sine and alpha stay above zero.
    return std::clamp(hz, 1.0f, 0.49f * static_cast<float>(rate));
}

/// The swept value at sample i of n.
float sweepAt(const Sweep& s, size_t i, size_t n) {
    // Dividing by n - 1 puts the last sample exactly on `to`: with n = 5, i = 4 gives 1. A single
    // sample takes `from`, which avoids dividing by zero.
    return s.constant() ? s.from : s.at(n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
}

/// Deterministic noise source (splitmix64): the same seed always gives the same sound.
class Rng {
  public:
    explicit Rng(uint32_t seed) : _state(0x632BE59BD9B4E019ull ^ (uint64_t{seed} << 17) ^ seed) {}
    uint64_t next() {
        // The state only steps by a constant; the mixing below works on a copy and does not feed
        // back into it.
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 24 bits, which a float holds exactly. The largest result is 16777215 /
    // 16777216, so 1 itself is never returned.
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }  // [0,1)
    float bipolar() { return unit() * 2.0f - 1.0f; }

  private:
    uint64_t _state;
};

double frac(double x) {
    // Floor, not truncation, so negative input wraps upwards too: -0.25 gives 0.75.
    return x - std::floor(x);
}

/// Smooths the step of a sawtooth or square at phase 0 over one sample on each side.
double polyBlep(double t, double dt) {
    // `dt` is the phase step of one sample. Just after the wrap the correction climbs from -1 to
    // 0: dt 0.1 and t 0.05 give -0.25. A dt of 0 enters neither branch, so nothing divides by it.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        // Just before the wrap it climbs from 0 towards 1: dt 0.1 and t 0.95 give 0.25.
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

float Sweep::at(double u) const {
    u = std::clamp(u, 0.0, 1.0);
    // Both ends must be above zero for the ratio to have a real power. From 100 to 400, halfway is
    // 200 here and 250 on the linear path.
    if (curve == Curve::Exponential && from > 0.0f && to > 0.0f)
        return static_cast<float>(from * std::pow(static_cast<double>(to) / from, u));
    return static_cast<float>(from + (to - from) * u);
}

// ---- Generators ----------------------------------------------------------------------------

Signal silence(double seconds, int rate) {
    return Signal{std::vector<float>(samplesFor(seconds, rate, "silence"), 0.0f), rate};
}

// Accumulates a phase in 0..1 and reads the wave from it. Because the phase carries on from sample
// to sample, a frequency sweep bends the pitch without a jump in the wave.
Signal tone(Wave wave, Sweep frequency, double seconds, int rate, float duty) {
    const size_t n = samplesFor(seconds, rate, "tone");
    checkSweep(frequency, "tone");
    checkFinite(duty, "duty", "tone");
    const double high = std::clamp(static_cast<double>(duty), 0.01, 0.99);
    Signal out{std::vector<float>(n), rate};
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Cycles per sample: 440 Hz at 44100 Hz is about 0.01. A negative frequency counts as
        // positive, and the cap of 0.5 keeps polyBlep's two windows from overlapping.
        const double dt =
            std::min(std::abs(static_cast<double>(sweepAt(frequency, i, n))) / rate, 0.5);
        double v = 0.0;
        switch (wave) {
            case Wave::Sine:
                v = std::sin(kTwoPi * phase);
                break;
            case Wave::Square:
                // The rising step at phase 0 gets the correction added, the falling step at `high`
                // gets it subtracted. Adding 1 - high moves that second step to phase 0, where
                // polyBlep expects it.
                v = (phase < high ? 1.0 : -1.0) + polyBlep(phase, dt) -
                    polyBlep(frac(phase + 1.0 - high), dt);
                break;
            case Wave::Saw: {
                const double t = frac(phase + 0.5);  // starts at zero, rising
                v = 2.0 * t - 1.0 - polyBlep(t, dt);
                break;
            }
            case Wave::Triangle:
                // Phase 0 gives 4 * 0.25 - 1 = 0, phase 0.25 gives 1 and phase 0.75 gives -1. The
                // wave has corners but no steps, so it needs no polyBlep.
                v = 4.0 * std::abs(frac(phase + 0.75) - 0.5) - 1.0;
                break;
        }
        out.samples[i] = static_cast<float>(v);
        phase = frac(phase + dt);
    }
    return out;
}

Signal whiteNoise(double seconds, uint32_t seed, int rate) {
    Signal out{std::vector<float>(samplesFor(seconds, rate, "whiteNoise")), rate};
    Rng rng(seed);
    // One draw per sample, so with the same seed a longer noise begins with the samples of a
    // shorter one.
    for (float& s : out.samples) s = rng.bipolar();
    return out;
}

Signal pinkNoise(double seconds, uint32_t seed, int rate) {
    Signal out{std::vector<float>(samplesFor(seconds, rate, "pinkNoise")), rate};
    Rng rng(seed);
    // A sum of one-pole filtered white noise with poles spread over the audible range.
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& s : out.samples) {
        const double w = rng.bipolar();
        // The nearer a factor is to 1, the longer that pole remembers and the lower the
        // frequencies it adds.
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        // b6 is read before the next line replaces it, so it adds the previous sample's white
        // noise; swapping the lines would lose that delay.
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        s = static_cast<float>(std::clamp(pink * 0.2, -1.0, 1.0));
    }
    return out;
}

Signal dust(double seconds, double perSecond, uint32_t seed, int rate) {
    Signal out{std::vector<float>(samplesFor(seconds, rate, "dust"), 0.0f), rate};
    if (!std::isfinite(perSecond) || perSecond < 0.0)
        bad("dust", fmt::format("density {} per second is negative or not a number", perSecond));
    // The chance of a click at one sample: 441 per second at 44100 Hz is 0.01. A density at or
    // above the rate makes every sample a click.
    const double p = perSecond / rate;
    Rng rng(seed);
    for (float& s : out.samples) {
        // A silent sample uses one draw and a click three, so changing the density also changes
        // the sizes and signs of later clicks.
        if (rng.unit() >= p) continue;
        const float size = 0.3f + 0.7f * rng.unit();
        s = rng.unit() < 0.5f ? -size : size;
    }
    return out;
}

// ---- Envelopes -----------------------------------------------------------------------------

void applyAdsr(Signal& s, const Adsr& env) {
    const double n = static_cast<double>(s.size());
    double a = shapeSamples(env.attack, s.sampleRate, "attack", "applyAdsr");
    double d = shapeSamples(env.decay, s.sampleRate, "decay", "applyAdsr");
    double r = shapeSamples(env.release, s.sampleRate, "release", "applyAdsr");
    checkFinite(env.sustain, "sustain", "applyAdsr");
    // There is a floor but no ceiling: a sustain above 1 makes the decay stage rise.
    const double sustain = std::max(0.0f, env.sustain);
    // Stages of 1000, 500 and 500 samples on a signal of 1000 give k = 0.5, so they become 500,
    // 250 and 250 with no hold between them.
    if (const double total = a + d + r; total > n && total > 0) {
        const double k = n / total;
        a *= k;
        d *= k;
        r *= k;
    }
    // The release is placed from the end and reaches zero at index n, one past the last sample.
    // Stages of zero length fail the strict comparisons below, so no division by zero is reached.
    const double releaseStart = n - r;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i);
        double g;
        if (t < a)
            g = t / a;
        else if (t < a + d)
            g = 1.0 + (sustain - 1.0) * (t - a) / d;
        else if (t < releaseStart)
            g = sustain;
        else
            g = sustain * (1.0 - (t - releaseStart) / r);
        s.samples[i] *= static_cast<float>(g);
    }
}

void applyDecay(Signal& s, double t60, double attack) {
    if (!std::isfinite(t60) || t60 <= 0.0)
        bad("applyDecay", fmt::format("decay time {} s is not above zero", t60));
    const double a = shapeSamples(attack, s.sampleRate, "attack", "applyDecay");
    // The decay as one factor per sample: multiplied t60 * rate times, it comes to 0.001, which is
    // -60 dB.
    const double perSample = std::exp(-kLn1000 / (t60 * s.sampleRate));
    double g = 1.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i);
        // g waits at 1 during the attack, so the -60 dB point falls at attack + t60.
        if (t < a) {
            s.samples[i] *= static_cast<float>(t / a);
        } else {
            s.samples[i] *= static_cast<float>(g);
            g *= perSample;
        }
    }
}

void fadeIn(Signal& s, double seconds) {
    const double m = std::min(shapeSamples(seconds, s.sampleRate, "fade", "fadeIn"),
                              static_cast<double>(s.size()));
    // With m = 4 the gains are 0, 0.25, 0.5 and 0.75, and sample 4 keeps its level. When m is 0
    // the loop does not run, so nothing divides by it.
    for (size_t i = 0; i < s.size() && i < m; ++i) s.samples[i] *= static_cast<float>(i / m);
}

void fadeOut(Signal& s, double seconds) {
    const double m = std::min(shapeSamples(seconds, s.sampleRate, "fade", "fadeOut"),
                              static_cast<double>(s.size()));
    const size_t n = s.size();
    // Counts back from the end, so k = 0 silences the very last sample.
    for (size_t k = 0; k < n && k < m; ++k) s.samples[n - 1 - k] *= static_cast<float>(k / m);
}

// ---- Filters -------------------------------------------------------------------------------

namespace {
// y closes a fraction a of its gap to the input at every sample. That gives the low-passed signal,
// and the input minus it is the high-passed one, so both filters share this loop.
void onePole(Signal& s, const Sweep& cutoff, bool high, const char* fn) {
    checkRate(s.sampleRate, fn);
    checkSweep(cutoff, fn);
    const size_t n = s.size();
    double y = 0.0;
    double a = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // A constant cutoff needs its coefficient once; a sweep pays for an exponential at every
        // sample. 1000 Hz at 44100 Hz gives about 0.133.
        if (i == 0 || !cutoff.constant())
            a = 1.0 -
                std::exp(-kTwoPi * clampCutoff(sweepAt(cutoff, i, n), s.sampleRate) / s.sampleRate);
        const double x = s.samples[i];
        y += a * (x - y);
        s.samples[i] = static_cast<float>(high ? x - y : y);
    }
}
}  // namespace

void lowPass(Signal& s, Sweep cutoff) {
    onePole(s, cutoff, false, "lowPass");
}
void highPass(Signal& s, Sweep cutoff) {
    onePole(s, cutoff, true, "highPass");
}

void biquad(Signal& s, BiquadKind kind, Sweep cutoff, float q) {
    checkRate(s.sampleRate, "biquad");
    checkSweep(cutoff, "biquad");
    checkFinite(q, "q", "biquad");
    // The floor also catches zero and negative q, which would break the division for alpha.
    const double qq = std::max(0.05f, q);
    const size_t n = s.size();
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;  // transposed direct form II state
    for (size_t i = 0; i < n; ++i) {
        // A sweep replaces the coefficients while z1 and z2 carry over, so the output runs on
        // without restarting.
        if (i == 0 || !cutoff.constant()) {
            const double w0 =
                kTwoPi * clampCutoff(sweepAt(cutoff, i, n), s.sampleRate) / s.sampleRate;
            const double c = std::cos(w0);
            const double alpha = std::sin(w0) / (2.0 * qq);
            const double a0 = 1.0 + alpha;
            switch (kind) {
                case BiquadKind::LowPass:
                    // These weights add up so that a steady input passes at gain 1; in the other
                    // two kinds they add up to zero and block it.
                    b0 = b2 = (1.0 - c) / 2.0 / a0;
                    b1 = (1.0 - c) / a0;
                    break;
                case BiquadKind::HighPass:
                    b0 = b2 = (1.0 + c) / 2.0 / a0;
                    b1 = -(1.0 + c) / a0;
                    break;
                case BiquadKind::BandPass:
                    b0 = alpha / a0;
                    b1 = 0.0;
                    b2 = -alpha / a0;
                    break;
            }
            a1 = -2.0 * c / a0;
            a2 = (1.0 - alpha) / a0;
        }
        const double x = s.samples[i];
        const double y = b0 * x + z1;
        // Uses the old z2, so it must run before the next line overwrites it.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        s.samples[i] = static_cast<float>(y);
    }
}

// ---- Effects -------------------------------------------------------------------------------

void echo(Signal& s, double delay, float feedback, float wet) {
    const double d = shapeSamples(delay, s.sampleRate, "delay", "echo");
    checkFinite(feedback, "feedback", "echo");
    checkFinite(wet, "wet level", "echo");
    // At least one sample, so the rings below have a slot to index.
    const size_t step = std::max<size_t>(1, static_cast<size_t>(std::llround(d)));
    const double fb = std::clamp(static_cast<double>(feedback), 0.0, 0.95);
    const double w = std::clamp(static_cast<double>(wet), 0.0, 4.0);
    if (w <= 0.0 || s.empty()) return;
    // Repeats until the next one would be below -60 dB.
    size_t repeats = 1;
    // Wet 0.5 and feedback 0.5 give 8.97, rounded up to 9, so 10 repeats. The conditions keep the
    // logarithm finite and the quotient positive, as the cast to size_t needs.
    if (fb > 0.0 && w > 1e-3)
        repeats += static_cast<size_t>(std::ceil(std::log(1e-3 / w) / std::log(fb)));
    const size_t maxTail = static_cast<size_t>(kMaxTailSeconds * s.sampleRate);
    const size_t tail = std::min(maxTail, repeats * step);
    const size_t n = s.size();
    s.samples.resize(n + tail, 0.0f);
    // One delay's worth of the dry input and of the echo, in rings: a minute of music needs no
    // second copy of itself.
    std::vector<float> dryRing(step, 0.0f), echoRing(step, 0.0f);
    for (size_t i = 0, at = 0; i < s.size(); ++i) {
        // Both rings hold the values from `step` samples ago at `at`, so they are read before
        // being overwritten. With feedback 0.5 an impulse of 1 returns as 1, 0.5, 0.25, before `w`
        // scales it.
        const float e = i >= step ? static_cast<float>(dryRing[at] + fb * echoRing[at]) : 0.0f;
        const float dry = s.samples[i];
        dryRing[at] = dry;
        echoRing[at] = e;
        s.samples[i] = dry + static_cast<float>(w * e);
        at = at + 1 == step ? 0 : at + 1;
    }
}

void reverb(Signal& s, double t60, float wet, float damping) {
    if (!std::isfinite(t60) || t60 <= 0.0)
        bad("reverb", fmt::format("decay time {} s is not above zero", t60));
    checkRate(s.sampleRate, "reverb");
    checkFinite(wet, "wet level", "reverb");
    checkFinite(damping, "damping", "reverb");
    const double w = std::clamp(static_cast<double>(wet), 0.0, 4.0);
    const double damp = std::clamp(static_cast<double>(damping), 0.0, 0.99);
    if (w <= 0.0 || s.empty()) return;
    const int rate = s.sampleRate;
    const size_t n = s.size();
    const size_t tail = static_cast<size_t>(std::min(t60, kMaxTailSeconds) * rate);
    const size_t total = n + tail;
    s.samples.resize(total, 0.0f);

    // Mutually prime delays so the combs' echoes do not line up into a flutter.
    constexpr double kCombMs[] = {29.7, 37.1, 41.1, 43.7};
    constexpr double kAllPassMs[] = {5.0, 1.7};
    // A ring buffer as a delay line: slot() is both the oldest value and the place for the newest,
    // so a step reads, writes, then advances once.
    struct Delay {
        std::vector<double> buf;
        size_t at = 0;
        double gain = 0, low = 0;
        double& slot() { return buf[at]; }
        void advance() { at = at + 1 == buf.size() ? 0 : at + 1; }
    };
    const auto delayOf = [rate](double ms) {
        Delay d;
        d.buf.assign(std::max<size_t>(1, static_cast<size_t>(ms * 1e-3 * rate)), 0.0);
        return d;
    };
    Delay combs[4], allPasses[2];
    for (int k = 0; k < 4; ++k) {
        combs[k] = delayOf(kCombMs[k]);
        // The loss for one trip round the comb. At 29.7 ms and a t60 of 1 s it is about 0.81, and
        // the trips made in t60 multiply to 0.001.
        combs[k].gain = std::pow(10.0, -3.0 * (kCombMs[k] * 1e-3) / t60);
    }
    for (int k = 0; k < 2; ++k) allPasses[k] = delayOf(kAllPassMs[k]);
    // Sample by sample through every comb, then the all-passes: only the delay lines are held,
    // never a copy of the whole signal.
    for (size_t i = 0; i < total; ++i) {
        const double in = i < n ? s.samples[i] : 0.0;
        // Hides the parameter of the same name, whose clamped value is already in `w`.
        double wet = 0.0;
        for (Delay& c : combs) {
            const double out = c.slot();
            c.low = out * (1.0 - damp) + c.low * damp;  // high frequencies die sooner, like a room
            c.slot() = in + c.low * c.gain;
            wet += out * 0.25;
            c.advance();
        }
        for (Delay& a : allPasses) {
            constexpr double g = 0.7;
            // y needs the old slot value and the new slot needs y, so the order matters. The
            // second all-pass takes the first one's output.
            const double y = -g * wet + a.slot();
            a.slot() = wet + g * y;
            wet = y;
            a.advance();
        }
        s.samples[i] += static_cast<float>(w * wet);
    }
}

// ---- Combination and level -----------------------------------------------------------------

void mixInto(Signal& dst, const Signal& src, float g, double offsetSeconds) {
    // Comes first because it may change an empty destination's rate, which the offset below is
    // converted with.
    sameRate(dst, src, "mixInto");
    checkFinite(g, "gain", "mixInto");
    const size_t off = samplesFor(offsetSeconds, dst.sampleRate, "mixInto");
    // Grows but never shortens; a gap before the offset is filled with silence.
    if (dst.size() < off + src.size()) dst.samples.resize(off + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst.samples[off + i] += g * src.samples[i];
}

Signal concat(const Signal& a, const Signal& b) {
    Signal out = a;
    append(out, b);
    return out;
}

void append(Signal& dst, const Signal& src) {
    sameRate(dst, src, "append");
    dst.samples.insert(dst.samples.end(), src.samples.begin(), src.samples.end());
}

void multiply(Signal& s, const Signal& by) {
    sameRate(s, by, "multiply");
    if (s.size() > by.size()) s.samples.resize(by.size());
    for (size_t i = 0; i < s.size(); ++i) s.samples[i] *= by.samples[i];
}

void gain(Signal& s, float factor) {
    checkFinite(factor, "gain", "gain");
    for (float& v : s.samples) v *= factor;
}

void normalize(Signal& s, float target) {
    checkFinite(target, "peak", "normalize");
    const float p = peak(s);
    if (p <= 0.0f) return;
    // A peak of 0.45 and a target of 0.9 give a factor of 2. Silence returned above, before it
    // could divide by zero.
    gain(s, target / p);
}

void saturate(Signal& s, float drive) {
    checkFinite(drive, "drive", "saturate");
    if (drive <= 0.0f) return;
    // Brings an input of 1 back to 1. With drive 2, k is about 1.037 and 0.5 becomes about 0.79,
    // so quieter samples gain most.
    const float k = 1.0f / std::tanh(drive);
    for (float& v : s.samples) v = k * std::tanh(drive * v);
}

void trim(Signal& s, float threshold) {
    checkFinite(threshold, "threshold", "trim");
    auto loud = [&](float v) { return std::abs(v) >= threshold; };
    auto first = std::find_if(s.samples.begin(), s.samples.end(), loud);
    if (first == s.samples.end()) {
        s.samples.clear();
        return;
    }
    // base() points just past the last loud sample. The back is erased first, as erasing the front
    // would invalidate `last`; quiet stretches in the middle stay.
    auto last = std::find_if(s.samples.rbegin(), s.samples.rend(), loud).base();
    s.samples.erase(last, s.samples.end());
    s.samples.erase(s.samples.begin(), first);
}

void setDuration(Signal& s, double seconds) {
    s.samples.resize(samplesFor(seconds, s.sampleRate, "setDuration"), 0.0f);
}

float peak(const Signal& s) {
    float p = 0.0f;
    for (float v : s.samples) p = std::max(p, std::abs(v));
    return p;
}

float rms(const Signal& s) {
    if (s.empty()) return 0.0f;
    double sum = 0.0;
    // Summed in double so that small squares still count in a long signal.
    for (float v : s.samples) sum += static_cast<double>(v) * v;
    return static_cast<float>(std::sqrt(sum / s.size()));
}

// Takes the signal by value and moves its samples on, so a caller done with its signal can move it
// in and avoid a copy.
AudioClipPtr toClip(Signal s, std::string name) {
    return AudioClip::make(std::move(name), std::move(s.samples), s.sampleRate);
}

}  // namespace engine::synth
