#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "content_fixture.h"
#include "engine/audio/synth.h"
#include "game/content/music.h"
#include "game/content/sound_levels.h"
#include "game/content/sounds.h"

namespace {

using Hoopy::Content::sounds::kMaxPeak;

double mean(std::span<const float> s) {
    return std::accumulate(s.begin(), s.end(), 0.0) / s.size();
}
double rms(std::span<const float> s) {
    double sum = 0;
    for (float v : s) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / s.size());
}

TEST(ContentSound, EveryClipIsShortAudibleWithHeadroomAndClean) {
    auto& lib = content_test::library();
    const auto names = lib.clipNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        if (name.rfind("music/", 0) == 0) continue;  // loops, not effects: tested below
        SCOPED_TRACE(name);
        const engine::AudioClipPtr clip = lib.clip(name);
        ASSERT_TRUE(clip);
        ASSERT_FALSE(clip->empty());
        const auto s = clip->samples();
        EXPECT_EQ(clip->sampleRate(), engine::AudioClip::kDefaultSampleRate);
        EXPECT_GE(clip->duration(), 0.04);
        EXPECT_LE(clip->duration(), 1.5) << "effects are short";
        EXPECT_LE(clip->peak(), kMaxPeak + 1e-4f) << "headroom for overlapping sounds";
        // Clips are levelled by loudness, not by peak: a whistle is loud at a small peak.
        EXPECT_GT(Hoopy::Content::levels::loudness(s, clip->sampleRate()), -32.0) << "audible";
        EXPECT_GT(rms(s), 0.01) << "audible";
        EXPECT_LT(std::fabs(mean(s)), 2e-3) << "no DC offset";
        // No click at either end: the clip starts and stops at rest.
        EXPECT_LT(std::fabs(s.front()), 1e-3f);
        EXPECT_LT(std::fabs(s.back()), 1e-3f);
        float startJump = 0;
        for (size_t i = 1; i < 32; ++i) startJump = std::max(startJump, std::fabs(s[i] - s[i - 1]));
        EXPECT_LT(startJump, 0.1f) << "the first samples rise gently";
    }
}

TEST(ContentSound, TheThreeBouncesAreVariants) {
    auto& lib = content_test::library();
    const auto a = lib.clip("bounce_1"), b = lib.clip("bounce_2"), c = lib.clip("bounce_3");
    const auto same = [](const engine::AudioClipPtr& x, const engine::AudioClipPtr& y) {
        if (x->sampleCount() != y->sampleCount()) return false;
        for (size_t i = 0; i < x->sampleCount(); ++i)
            if (std::fabs((*x)[i] - (*y)[i]) > 1e-3f) return false;
        return true;
    };
    EXPECT_FALSE(same(a, b));
    EXPECT_FALSE(same(b, c));
    EXPECT_FALSE(same(a, c));
}

}  // namespace

namespace {

namespace levels = Hoopy::Content::levels;

// As heard in play (each clip at the volume the game plays it at): the sounds of play sit
// within 10 dB of each other, the clicks within 3 dB, and no clip spends more than a third of
// its energy below 300 Hz, where a phone's speaker plays next to nothing.
TEST(ContentSound, TheMixHeardInPlayIsEvenAndSitsWhereAPhonePlaysIt) {
    auto& lib = content_test::library();
    double playMin = 1e9, playMax = -1e9, clickMin = 1e9, clickMax = -1e9;
    for (const levels::Played& p : levels::played()) {
        SCOPED_TRACE(p.clip);
        const auto names = lib.clipNames();
        ASSERT_NE(std::find(names.begin(), names.end(), p.clip), names.end());
        const engine::AudioClipPtr clip = lib.clip(p.clip);
        const double heard =
            levels::loudness(clip->samples(), clip->sampleRate()) + 20 * std::log10(p.volume);
        if (p.kind == levels::Kind::Play) {
            playMin = std::min(playMin, heard);
            playMax = std::max(playMax, heard);
        } else if (p.kind == levels::Kind::Click) {
            clickMin = std::min(clickMin, heard);
            clickMax = std::max(clickMax, heard);
        }
    }
    EXPECT_LE(playMax - playMin, 10.0);
    EXPECT_LE(clickMax - clickMin, 3.0);
    for (const std::string& name : lib.clipNames()) {
        if (name.rfind("music/", 0) == 0) continue;  // the music's bass lives there: tested below
        SCOPED_TRACE(name);
        const engine::AudioClipPtr clip = lib.clip(name);
        EXPECT_LE(levels::lowShare(clip->samples(), clip->sampleRate()), 1.0 / 3);
    }
}

// The mix tells the story: a tap well under a basket, the fire basket's flare and the buzzer
// over the plain sounds of play, the warning tick and the star rain's hits under a basket.
TEST(ContentSound, TheBigMomentsAreLouderThanTheSmallOnes) {
    auto& lib = content_test::library();
    const auto heard = [&](const char* name) {
        for (const levels::Played& p : levels::played())
            if (std::string(p.clip) == name) {
                const auto clip = lib.clip(name);
                return levels::loudness(clip->samples(), clip->sampleRate()) +
                       20 * std::log10(p.volume);
            }
        ADD_FAILURE() << name << " is not in the table";
        return 0.0;
    };
    EXPECT_GE(heard("ball_in") - heard("jump"), 5.0);
    EXPECT_GE(heard("fire") - heard("ball_in"), 2.5);
    EXPECT_GE(heard("timeout"), heard("jump"));
    EXPECT_LT(heard("tick"), heard("ball_in"));
    EXPECT_LT(heard("star_hit"), heard("ball_in"));
    const auto names = lib.clipNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), "explosion"), names.end())
        << "a clip nothing plays is not made";
}

// A bounce is heard by its snap: a good part of its energy lies between 1 and 4 kHz.
TEST(ContentSound, ABounceHasItsAttackWhereTheEarPlacesAHit) {
    auto& lib = content_test::library();
    for (const char* name : {"bounce_1", "bounce_2", "bounce_3"}) {
        SCOPED_TRACE(name);
        const auto clip = lib.clip(name);
        engine::synth::Signal all{
            std::vector<float>(clip->samples().begin(), clip->samples().end()), clip->sampleRate()};
        // The first 30 ms, in the band.
        all.samples.resize(static_cast<size_t>(0.03 * clip->sampleRate()));
        engine::synth::Signal band = all;
        engine::synth::biquad(band, engine::synth::BiquadKind::HighPass, 1000.0f);
        engine::synth::biquad(band, engine::synth::BiquadKind::LowPass, 4000.0f);
        const double share = std::pow(engine::synth::rms(band) / engine::synth::rms(all), 2);
        EXPECT_GT(share, 0.2) << "of the attack's energy in 1-4 kHz";
    }
}

// Each loop is over a minute long and plays on into its own start: the step across the seam is
// no bigger than the steps inside the music, and its level is the same on both sides.
TEST(ContentMusic, TheLoopsAreLongAndSeamless) {
    auto& lib = content_test::library();
    for (const char* name : {"music/menu", "music/play"}) {
        SCOPED_TRACE(name);
        const engine::AudioClipPtr clip = lib.clip(name);
        ASSERT_EQ(clip->name(), name);
        EXPECT_GE(clip->duration(), 60.0);
        const auto s = clip->samples();
        std::vector<float> steps;
        for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::fabs(s[i] - s[i - 1]));
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
        const float usual = steps[steps.size() * 999 / 1000];
        EXPECT_LE(std::fabs(s.front() - s.back()), usual)
            << "the seam steps like the music around it";
        const size_t second = static_cast<size_t>(clip->sampleRate());
        EXPECT_NEAR(rms(s.first(second)), rms(s.last(second)), 0.5 * rms(s.first(second)));
        EXPECT_LE(clip->peak(), kMaxPeak);
        EXPECT_NEAR(Hoopy::Content::music::medianLoudness(s, clip->sampleRate()),
                    Hoopy::Content::music::kLevel, 0.5);
        EXPECT_LT(std::fabs(mean(s)), 1e-3) << "no offset";
        // The bass and the pads sit low, under the effects, but not so low that a phone loses
        // the music: at least a third of it is above 300 Hz.
        EXPECT_LE(levels::lowShare(s, clip->sampleRate()), 2.0 / 3);
    }
}

TEST(ContentSound, TheLoudnessMeasureReadsKnownSignals) {
    const int rate = 44100;
    auto sine = [&](float f, float amp, double seconds) {
        std::vector<float> s(static_cast<size_t>(seconds * rate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = amp * std::sin(6.2831853f * f * static_cast<float>(i) / rate);
        return s;
    };
    // A full-scale 1 kHz sine reads about 0 dB; half the amplitude 6 dB less.
    EXPECT_NEAR(levels::loudness(sine(1000, 1, 1), rate), 0.0, 1.0);
    EXPECT_NEAR(
        levels::loudness(sine(1000, 1, 1), rate) - levels::loudness(sine(1000, 0.5f, 1), rate),
        6.02, 0.1);
    // A sound shorter than the window reads quieter, as the ear hears it.
    EXPECT_LT(levels::loudness(sine(1000, 1, 0.1), rate), -5.0);
    // A deep tone is mostly lost on a small speaker, and counts as low energy.
    EXPECT_LT(levels::loudness(sine(80, 1, 1), rate), -15.0);
    EXPECT_GT(levels::lowShare(sine(80, 1, 1), rate), 0.9);
    EXPECT_LT(levels::lowShare(sine(2000, 1, 1), rate), 0.05);
}

}  // namespace
