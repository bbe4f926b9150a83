/*
 * Checks the synthesis functions by measuring the signals they make, since exact samples are
 * rarely known in advance. A test generates a Signal, lets envelopes, filters or effects change it
 * in place, and then measures pitch, level or length with the helpers at the top. Low sample rates
 * such as 1000 are used where single samples are checked, so that an index reads as milliseconds.
 * Another test feeds in nonsense and inspects the exception text. The closing examples chain the
 * operations into whole sounds, which can be written out as WAV files to listen to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/audio/synth.h"
#include "engine/audio/wav.h"

using namespace engine;
using namespace engine::synth;

namespace {

// Amplitude of the component at `hz` (Goertzel), over samples [from, to).
double amplitudeAt(const Signal& s, double hz, size_t from = 0, size_t to = SIZE_MAX) {
    // The default end means the whole signal. The range must not be empty, because the result is
    // divided by its length.
    to = std::min(to, s.size());
    const double w = 2.0 * M_PI * hz / s.sampleRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        // The recurrence is a resonator tuned to w: input at that frequency builds up in s1 and
        // s2, while other frequencies largely cancel.
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The last two states give the squared magnitude of the component without any complex
    // arithmetic.
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // Rounding can push a power near zero below it, which would make the square root NaN. A sine
    // of amplitude 1 over N samples has magnitude N / 2, so the factor 2 / N turns it back into 1.
    return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(to - from);
}

// Frequency from rising zero crossings over samples [from, to).
double measuredHz(const Signal& s, size_t from, size_t to) {
    int crossings = 0;
    // Counting only upward crossings gives one per cycle. One crossing more or less shifts the
    // result by sampleRate / (to - from), 10 Hz for 4410 samples at 44100, so short windows need
    // wide tolerances.
    for (size_t i = from + 1; i < to; ++i) crossings += s[i - 1] < 0.0f && s[i] >= 0.0f;
    return crossings * static_cast<double>(s.sampleRate) / static_cast<double>(to - from);
}

float rmsOf(const Signal& s, double fromSec, double toSec) {
    Signal part;
    part.sampleRate = s.sampleRate;
    const size_t a = static_cast<size_t>(fromSec * s.sampleRate);
    // Only the end is limited to the signal, so fromSec must lie within it.
    const size_t b = std::min(s.size(), static_cast<size_t>(toSec * s.sampleRate));
    part.samples.assign(s.samples.begin() + a, s.samples.begin() + b);
    return rms(part);
}

// Writes the example sounds where a developer asked for them, to listen to.
void dumpForListening(const Signal& s, const std::string& name) {
    // With the variable unset nothing is written, so an ordinary run leaves no files behind.
    if (const char* dir = std::getenv("HOOPLAND_AUDIO_DUMP_DIR"))
        writeWav(std::filesystem::path(dir) / (name + ".wav"), s.samples, s.sampleRate);
}

TEST(SynthOscillators, EveryWaveHasItsPitchAndFullLevel) {
    // The fundamental of each full-scale wave has a known amplitude (its Fourier series).
    const struct {
        Wave wave;
        double fundamental;
    } cases[] = {{Wave::Sine, 1.0},
                 {Wave::Square, 4.0 / M_PI},
                 {Wave::Saw, 2.0 / M_PI},
                 {Wave::Triangle, 8.0 / (M_PI * M_PI)}};
    for (const auto& c : cases) {
        const Wave w = c.wave;
        SCOPED_TRACE(static_cast<int>(w));
        // One second at 441 Hz holds whole cycles of 100 samples, so the measurement doesn't leak
        // into other frequencies. 600 Hz is not a harmonic of 441 and should be almost empty.
        Signal s = tone(w, 441.0f, 1.0);
        EXPECT_EQ(s.size(), 44100u);
        EXPECT_NEAR(measuredHz(s, 0, s.size()), 441.0, 1.0);
        EXPECT_NEAR(amplitudeAt(s, 441.0), c.fundamental, 0.02);
        EXPECT_LT(amplitudeAt(s, 600.0), 0.02);
        EXPECT_GT(peak(s), 0.95f);
        EXPECT_LT(peak(s), 1.1f);
    }
    // These waves start at zero, so a sound made from them doesn't begin with a step, which would
    // be heard as a click.
    EXPECT_NEAR(tone(Wave::Sine, 441.0f, 0.01)[0], 0.0f, 1e-6f);
    EXPECT_NEAR(tone(Wave::Triangle, 441.0f, 0.01)[0], 0.0f, 1e-6f);
    EXPECT_NEAR(tone(Wave::Saw, 441.0f, 0.01)[0], 0.0f, 1e-6f);
}

TEST(SynthOscillators, BandLimitedStepsAliasLessThanNaiveOnes) {
    // A 3 kHz square's 15th harmonic (45 kHz) folds back to 44.1 - 45 => 900 Hz, below the
    // fundamental, where no harmonic should be.
    Signal s = tone(Wave::Square, 3000.0f, 1.0);
    // The comparison wave takes its sign straight from the phase, so its edges fall on whole
    // samples although a cycle is 14.7 samples long.
    Signal naive{std::vector<float>(44100), 44100};
    for (size_t i = 0; i < naive.size(); ++i)
        naive[i] = std::fmod(i * 3000.0 / 44100.0, 1.0) < 0.5 ? 1.0f : -1.0f;
    // The naive wave's 15th harmonic has an amplitude of about 4 / (15 * pi) = 0.085, so the limit
    // is near 0.042.
    EXPECT_LT(amplitudeAt(s, 900.0), 0.5 * amplitudeAt(naive, 900.0));
}

TEST(SynthOscillators, SweepsFollowTheirCurve) {
    // Halfway through, an exponential sweep is at the geometric mean, sqrt(200 * 800) = 400, and a
    // linear one at the arithmetic mean, (200 + 800) / 2 = 500.
    struct Case {
        Sweep::Curve curve;
        double middleHz;
    } cases[] = {{Sweep::Curve::Exponential, 400.0}, {Sweep::Curve::Linear, 500.0}};
    for (const Case& c : cases) {
        Signal s = tone(Wave::Sine, Sweep(200.0f, 800.0f, c.curve), 2.0);
        // The pitch keeps moving inside each 0.1 s window: the linear sweep climbs from 200 to 230
        // Hz here, averaging 215. The tolerances leave room for that.
        EXPECT_NEAR(measuredHz(s, 0, 4410), 200.0, 20.0);
        EXPECT_NEAR(measuredHz(s, 44100 - 2205, 44100 + 2205), c.middleHz, 20.0);
        EXPECT_NEAR(measuredHz(s, s.size() - 4410, s.size()), 800.0, 30.0);
    }
}

TEST(SynthNoise, IsRepeatableBoundedAndColoured) {
    Signal w = whiteNoise(1.0, 7);
    // The seed alone decides the samples: the same one must repeat them exactly and another one
    // must not.
    EXPECT_EQ(w.samples, whiteNoise(1.0, 7).samples);
    EXPECT_NE(w.samples, whiteNoise(1.0, 8).samples);
    EXPECT_LE(peak(w), 1.0f);
    // Samples spread evenly over -1 to 1 have an rms of 1 / sqrt(3), about 0.577.
    EXPECT_NEAR(rms(w), 1.0f / std::sqrt(3.0f), 0.02f);

    // Sample-to-sample change measures brightness: white noise changes as much as it is loud,
    // pink noise far less.
    auto roughness = [](const Signal& s) {
        Signal d = s;
        // The loop runs backwards so that each difference uses a neighbour that is still
        // unchanged. It stops at index 1, since the first sample has no predecessor.
        for (size_t i = d.size(); i-- > 1;) d[i] -= d[i - 1];
        return rms(d) / rms(s);
    };
    Signal p = pinkNoise(1.0, 7);
    EXPECT_LE(peak(p), 1.0f);
    EXPECT_GT(rms(p), 0.05f);
    // Differences of independent samples have twice the variance, so white noise should come out
    // near sqrt(2) = 1.41.
    EXPECT_GT(roughness(w), 1.3f);
    EXPECT_LT(roughness(p), 0.8f);
}

TEST(SynthNoise, DustClicksAtTheRequestedDensity) {
    Signal d = dust(2.0, 200.0, 3);
    int clicks = 0;
    for (float v : d.samples)
        if (v != 0.0f) {
            ++clicks;
            EXPECT_GE(std::abs(v), 0.3f);
            EXPECT_LE(std::abs(v), 1.0f);
        }
    // Two seconds at 200 clicks per second make 400 on average. The clicks are random, so the
    // count may stray; 60 is three times sqrt(400).
    EXPECT_NEAR(clicks, 400, 60);
}

TEST(SynthEnvelopes, AdsrPassesThroughItsStages) {
    Signal s{std::vector<float>(1000, 1.0f), 1000};
    // At 1000 samples per second the attack ends at sample 100, the decay reaches 0.5 at 200 and
    // the release starts at 800. Sample 150 is halfway from 1 to 0.5, so 0.75, and sample 900
    // halfway from 0.5 to 0, so 0.25.
    applyAdsr(s, Adsr{0.1, 0.1, 0.5f, 0.2});
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[50], 0.5f);
    EXPECT_FLOAT_EQ(s[100], 1.0f);
    EXPECT_FLOAT_EQ(s[150], 0.75f);
    EXPECT_FLOAT_EQ(s[500], 0.5f);
    EXPECT_FLOAT_EQ(s[900], 0.25f);
    EXPECT_LT(s[999], 0.01f);

    // Stages longer than the sound are squeezed into it: it still rises and ends silent.
    Signal shortOne{std::vector<float>(100, 1.0f), 1000};
    // The stages add up to 0.4 s but the sound lasts 0.1 s, so each shrinks to a quarter: the
    // attack now peaks at sample 25 instead of 100.
    applyAdsr(shortOne, Adsr{0.1, 0.1, 0.5f, 0.2});
    EXPECT_FLOAT_EQ(shortOne[25], 1.0f);
    EXPECT_LT(shortOne[99], 0.05f);
}

TEST(SynthEnvelopes, DecayAndFades) {
    Signal s{std::vector<float>(44100, 1.0f), 44100};
    // The 0.01 s attack takes 441 samples, and the decay is counted from its end: after 0.5 s, or
    // 22050 samples, the level is down 60 dB, a factor of 0.001.
    applyDecay(s, 0.5, 0.01);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[441], 1.0f, 1e-3f);
    EXPECT_NEAR(s[441 + 11025], 0.0316f, 1e-3f);  // -30 dB halfway to -60
    EXPECT_NEAR(s[441 + 22050], 0.001f, 1e-4f);

    Signal f{std::vector<float>(100, 1.0f), 1000};
    fadeIn(f, 0.01);
    // The fade covers the last 20 samples and reaches zero on the final one, so sample 89 has a
    // gain of (99 - 89) / 20 = 0.5.
    fadeOut(f, 0.02);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_FLOAT_EQ(f[5], 0.5f);
    EXPECT_EQ(f[50], 1.0f);
    EXPECT_EQ(f[99], 0.0f);
    EXPECT_FLOAT_EQ(f[89], 0.5f);
}

// A sine at passHz must keep more than 0.9 of its level, and one at stopHz must fall below
// stopAtMost.
struct FilterCase {
    const char* name;
    std::function<void(Signal&)> filter;
    float passHz, stopHz;
    double stopAtMost;
};

TEST(SynthFilters, PassTheirBandAndStopTheRest) {
    // The limits follow the slopes: a one-pole filter falls in proportion to frequency, 500 /
    // 10000 = 0.05, and a second-order one with its square, (100 / 1000)^2 = 0.01. The band-pass
    // needs two rows because it has to stop tones on both sides, here two octaves away.
    const FilterCase cases[] = {
        {"one-pole low", [](Signal& s) { lowPass(s, 500.0f); }, 50, 10000, 0.1},
        {"one-pole high", [](Signal& s) { highPass(s, 500.0f); }, 10000, 20, 0.1},
        {"biquad low", [](Signal& s) { biquad(s, BiquadKind::LowPass, 1000.0f); }, 100, 10000,
         0.02},
        {"biquad high", [](Signal& s) { biquad(s, BiquadKind::HighPass, 1000.0f); }, 10000, 100,
         0.02},
        {"band below", [](Signal& s) { biquad(s, BiquadKind::BandPass, 1000.0f, 4.0f); }, 1000, 250,
         0.1},
        {"band above", [](Signal& s) { biquad(s, BiquadKind::BandPass, 1000.0f, 4.0f); }, 1000,
         4000, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool pass : {true, false}) {
            const float hz = pass ? c.passHz : c.stopHz;
            Signal s = tone(Wave::Sine, hz, 1.0);
            c.filter(s);
            const double level = amplitudeAt(s, hz, 22050);  // past the filter's settling
            if (pass)
                EXPECT_GT(level, 0.9) << hz;
            else
                EXPECT_LT(level, c.stopAtMost) << hz;
        }
    }
}

TEST(SynthFilters, SweptCutoffDarkensOverTime) {
    Signal s = whiteNoise(1.0, 5);
    biquad(s, BiquadKind::LowPass, Sweep(8000.0f, 300.0f), 0.7071f);
    // The 5000 Hz component lies under the cutoff in the first 0.2 s and far above it in the last
    // 0.2 s.
    EXPECT_GT(amplitudeAt(s, 5000.0, 0, 8820), 8.0 * amplitudeAt(s, 5000.0, 35280, 44100));
}

TEST(SynthEffects, EchoRepeatsAtTheDelayUntilInaudible) {
    Signal s{std::vector<float>(10, 0.0f), 1000};
    // A single impulse turns the output into a picture of the echo pattern, since anything else
    // that is not zero must be a repeat.
    s[0] = 1.0f;
    echo(s, 0.1, 0.5f, 1.0f);
    EXPECT_EQ(s[0], 1.0f);
    // The first repeat comes back at the full level of 1.0, and the 0.5 feedback halves each one
    // after it.
    EXPECT_FLOAT_EQ(s[100], 1.0f);
    EXPECT_FLOAT_EQ(s[200], 0.5f);
    EXPECT_FLOAT_EQ(s[300], 0.25f);
    EXPECT_EQ(s[150], 0.0f);
    // 0.5^10 < 1e-3: ten repeats after the first, each 100 samples.
    EXPECT_EQ(s.size(), 10u + 1100u);
}

TEST(SynthEffects, ReverbAddsADecayingTail) {
    Signal s{std::vector<float>(4410, 0.0f), 44100};
    s[0] = 1.0f;
    reverb(s, 1.0, 0.5f);
    // The tail is added to the sound's own length: 4410 samples are 0.1 s, plus 1.0 s.
    EXPECT_NEAR(s.duration(), 1.1, 1e-3);
    EXPECT_EQ(s[0], 1.0f);  // the dry sound is untouched where the tail has not begun
    const float early = rmsOf(s, 0.03, 0.13), late = rmsOf(s, 0.9, 1.0);
    EXPECT_GT(early, 0.0f);
    // The windows lie 0.87 s apart, so a 60 dB per second decay gives about 52 dB, a factor near
    // 400; 100 leaves a margin. The small floor avoids dividing by zero.
    EXPECT_GT(early / std::max(late, 1e-9f), 100.0f);  // roughly 60 dB per second of tail
    EXPECT_LT(peak(s), 1.5f);
}

TEST(SynthCombination, MixConcatAndLevels) {
    Signal a{std::vector<float>(10, 0.5f), 1000}, b{std::vector<float>(5, 0.25f), 1000};
    Signal m = a;
    // The 0.008 s offset is 8 samples, so b covers samples 8 to 12 and the target grows from 10 to
    // 13. Sample 8 holds 0.5 + 2 * 0.25 = 1.0, while sample 12, past the end of a, holds only the
    // added 0.5.
    mixInto(m, b, 2.0f, 0.008);
    EXPECT_EQ(m.size(), 13u);
    EXPECT_FLOAT_EQ(m[7], 0.5f);
    EXPECT_FLOAT_EQ(m[8], 1.0f);
    EXPECT_FLOAT_EQ(m[12], 0.5f);
    EXPECT_EQ(concat(a, b).size(), 15u);
    EXPECT_FLOAT_EQ(concat(a, b)[10], 0.25f);

    Signal empty;  // an empty signal takes the rate of what is added to it
    append(empty, a);
    EXPECT_EQ(empty.sampleRate, 1000);

    Signal r = a;
    multiply(r, b);
    // A product exists only where both signals do, so the result is cut to the shorter one.
    EXPECT_EQ(r.size(), 5u);
    EXPECT_FLOAT_EQ(r[0], 0.125f);

    normalize(m, 0.9f);
    EXPECT_FLOAT_EQ(peak(m), 0.9f);
    Signal quiet = silence(0.01, 1000);
    // Silence has no peak to scale by, and has to stay silence rather than become a division by
    // zero.
    normalize(quiet);
    EXPECT_EQ(peak(quiet), 0.0f);

    Signal sat{{1.0f, 0.5f, -1.0f, 0.0f}, 1000};
    // Saturation lifts the middle levels but keeps full scale where it is and treats both signs
    // alike, so the sound gets denser without exceeding 1.
    saturate(sat, 3.0f);
    EXPECT_FLOAT_EQ(sat[0], 1.0f);
    EXPECT_GT(sat[1], 0.9f);
    EXPECT_FLOAT_EQ(sat[2], -1.0f);

    Signal t{{0.0f, 0.0f, 0.2f, 0.0f, -0.3f, 0.00001f, 0.0f}, 1000};
    // Only the ends are cut: the zero between the two loud samples stays, and 0.00001 is small
    // enough to count as silence.
    trim(t);
    EXPECT_EQ(t.samples, (std::vector<float>{0.2f, 0.0f, -0.3f}));
    // Three samples become five, the new ones filled with zeros.
    setDuration(t, 0.005);
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(t[4], 0.0f);
}

TEST(SynthArguments, NonsenseIsRefusedWithTheValueNamed) {
    Signal s = silence(0.1);
    Signal other = silence(0.1, 22050);
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* mentions;
    } cases[] = {
        {"negative duration", [] { tone(Wave::Sine, 440.0f, -1.0); }, "-1"},
        {"NaN duration", [] { whiteNoise(NAN); }, "nan"},
        {"endless", [] { pinkNoise(1e9); }, "1000000000 s is over"},
        {"zero rate", [] { silence(1.0, 0); }, "sample rate 0"},
        {"NaN frequency", [] { tone(Wave::Saw, Sweep(NAN, 100.0f), 0.1); }, "nan"},
        {"zero decay", [&] { applyDecay(s, 0.0); }, "decay time 0"},
        {"negative fade", [&] { fadeOut(s, -0.5); }, "-0.5"},
        {"rates differ", [&] { mixInto(s, other); }, "44100 and 22050"},
        {"negative density", [] { dust(1.0, -3.0); }, "-3"},
        {"broken signal rate",
         [] {
             // The signal is put together by hand, because silence() would refuse a rate of 0
             // before the filter could see it.
             Signal bad{{0.0f}, 0};
             lowPass(bad, 100.0f);
         },
         "sample rate 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            // Reached only if the call returned normally. An exception of another type isn't
            // caught here and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            // Searching backwards from position 0 can match only at the start, so this asks that
            // the message begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("synth::", 0), 0u) << e.what();
        }
    }
    // Filter settings out of range are pulled in, not refused.
    Signal n = whiteNoise(0.1);
    // The frequency is far above half the sample rate and the resonance is negative. Used as
    // given, such values could make a recursive filter grow without bound, hence the check for
    // finite samples.
    biquad(n, BiquadKind::BandPass, 1e6f, -3.0f);
    lowPass(n, -50.0f);
    for (float v : n.samples) ASSERT_TRUE(std::isfinite(v));
}

// A struck metal rim: inharmonic partials that ring and fade, with a short bright click.
Signal rimClank() {
    Signal out = silence(0.5);
    // The partials stand at about 1 : 2.56 : 4.26, not at whole multiples. The higher ones are
    // quieter and die sooner, which leaves the lowest ringing alone at the end.
    const float partials[] = {620.0f, 1587.0f, 2641.0f};
    const float levels[] = {1.0f, 0.5f, 0.3f};
    const double rings[] = {0.45, 0.3, 0.2};
    for (int i = 0; i < 3; ++i) {
        Signal p = tone(Wave::Sine, partials[i], 0.5);
        applyDecay(p, rings[i], 0.001);
        mixInto(out, p, levels[i]);
    }
    Signal click = whiteNoise(0.01, 11);
    biquad(click, BiquadKind::HighPass, 3000.0f);
    applyDecay(click, 0.01);
    mixInto(out, click, 0.3f);
    // Levelling comes last because the parts can add up to well over 1 before it.
    normalize(out, 0.9f);
    return out;
}

TEST(SynthExamples, RimClankRingsAtItsLowestPartialAndDies) {
    Signal s = rimClank();
    dumpForListening(s, "example_rim_clank");
    EXPECT_NEAR(s.duration(), 0.5, 1e-9);
    EXPECT_FLOAT_EQ(peak(s), 0.9f);
    double bestHz = 0, best = 0;
    // The scan moves in 10 Hz steps, so 620 Hz itself is measured, and the tolerance allows one
    // step to either side.
    for (double hz = 200; hz <= 4000; hz += 10)
        if (double a = amplitudeAt(s, hz); a > best) best = a, bestHz = hz;
    EXPECT_NEAR(bestHz, 620.0, 15.0);
    // 1100 Hz lies between the first two partials, where a clean ring has little energy.
    EXPECT_GT(amplitudeAt(s, 1587.0), 5.0 * amplitudeAt(s, 1100.0));  // a partial, not a smear
    EXPECT_GT(rmsOf(s, 0.0, 0.05), 30.0f * rmsOf(s, 0.45, 0.5));
    AudioClipPtr clip = toClip(std::move(s), "rim");
    EXPECT_EQ(clip->name(), "rim");
    EXPECT_NEAR(clip->duration(), 0.5, 1e-9);
}

// A net swish: noise through a band that slides down, swelling and fading.
TEST(SynthExamples, SwishSlidesDownInPitch) {
    Signal s = whiteNoise(0.35, 21);
    biquad(s, BiquadKind::BandPass, Sweep(6000.0f, 1500.0f), 1.5f);
    applyAdsr(s, Adsr{0.04, 0.08, 0.6f, 0.15});
    reverb(s, 0.2, 0.15f);
    normalize(s, 0.8f);
    dumpForListening(s, "example_swish");
    EXPECT_NEAR(s.duration(), 0.55, 1e-3);
    EXPECT_FLOAT_EQ(peak(s), 0.8f);
    // The dry noise lasts 0.35 s, so a quarter is 3858 samples; the reverb tail after it is left
    // out of the comparison.
    const size_t q = static_cast<size_t>(0.35 * 44100 / 4);
    auto brightness = [&](size_t from, size_t to) {
        // A ratio of two bands in the same window cancels the envelope's loudness, so only the
        // position of the sliding band counts.
        return amplitudeAt(s, 5000.0, from, to) / amplitudeAt(s, 1800.0, from, to);
    };
    EXPECT_GT(brightness(0, q), 2.0 * brightness(3 * q, 4 * q));
}

}  // namespace
