#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"

using namespace engine;

namespace {

// Equal samples make the output independent of the position inside the clip, so a changed value
// can only come from volume, gain, fading or a voice ending.
AudioClipPtr constant(float value, size_t n, int rate = 44100) {
    return AudioClip::make("const", std::vector<float>(n, value), rate);
}

// Left channel of `frames` mixed frames; checks that right equals left (voices are centred).
std::vector<float> mixMono(Mixer& m, size_t frames) {
    // The filler is far outside anything the tests expect, so a frame that mix() fails to
    // overwrite shows up as a wrong value and doesn't pass for silence.
    std::vector<float> out(frames * 2, -99.0f);
    m.mix(out.data(), frames);
    std::vector<float> left(frames);
    for (size_t i = 0; i < frames; ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
        left[i] = out[2 * i];
    }
    return left;
}

TEST(Mixer, VolumeScalesAndVoicesSumUntilEachClipEnds) {
    Mixer m;
    // The voices give 0.8 * 0.5 = 0.4 and 0.2 * 1.0 = 0.2, so the sum is 0.6 for 40 frames, then
    // 0.4 until frame 100. Both stay under the limiter's 0.9, which would otherwise alter the
    // sums.
    m.play(constant(0.8f, 100), 0.5f);
    m.play(constant(0.2f, 40), 1.0f);
    auto out = mixMono(m, 300);
    for (size_t i = 0; i < 40; ++i) ASSERT_FLOAT_EQ(out[i], 0.6f) << i;
    for (size_t i = 40; i < 100; ++i) ASSERT_FLOAT_EQ(out[i], 0.4f) << i;
    for (size_t i = 100; i < 300; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(m.activeVoices(), 0u);
}

TEST(Mixer, VoiceSpansManyMixCalls) {
    Mixer m;
    m.play(constant(0.25f, 1000));
    size_t heard = 0;
    // Ten calls cover 1280 frames, and the clip ends 104 frames into the eighth call (7 * 128 =
    // 896). A sample lost or repeated at a call boundary would change the count of exactly 1000.
    for (int call = 0; call < 10; ++call)
        for (float v : mixMono(m, 128)) heard += v == 0.25f;
    EXPECT_EQ(heard, 1000u);
}

// The rate r is the clip's rate over the mixer's, times the pitch: 22050 / 44100 * 2.0 = 1, which
// plays the samples unchanged.
struct RateCase {
    const char* name;
    std::vector<float> clip;
    int clipRate;
    float pitch;
    std::vector<float> expected;  // every frame until the voice ends
};

class MixerRate : public ::testing::TestWithParam<RateCase> {};

// Resampling reads between samples by linear interpolation, and a voice at rate r lasts
// ceil(n / r) frames. The clips are curved so that interpolation differs from picking samples.
TEST_P(MixerRate, InterpolatesLinearlyAndEndsOnTime) {
    const RateCase& c = GetParam();
    Mixer m;
    m.play(AudioClip::make(c.name, c.clip, c.clipRate), 1.0f, c.pitch);
    // Eight frames more than expected are mixed, to show that the voice really stops there and
    // leaves silence behind it.
    auto out = mixMono(m, c.expected.size() + 8);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << i;
    for (size_t i = c.expected.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0.0f) << i;
}

// Example "oneAndHalf": r = 1.5 reads positions 0, 1.5 and 3, giving 0, (0.1 + 0.4) / 2 = 0.25 and
// 0.9; position 4.5 is past the end, and ceil(4 / 1.5) = 3 frames. In "half" the last position,
// 2.5, has no right-hand neighbour, so the final sample 0.4 is held.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixerRate,
    ::testing::Values(
        RateCase{"double", {0, .1f, .2f, .3f, .4f, .5f, .6f, .7f}, 44100, 2.0f, {0, .2f, .4f, .6f}},
        RateCase{"doubleOdd", {0, .1f, .4f, .9f, .6f}, 44100, 2.0f, {0, .4f, .6f}},
        RateCase{"half", {0, .1f, .4f}, 44100, 0.5f, {0, .05f, .1f, .25f, .4f, .4f}},
        RateCase{"oneAndHalf", {0, .1f, .4f, .9f}, 44100, 1.5f, {0, .25f, .9f}},
        // A clip recorded at half the mixer's rate is stretched to keep its pitch.
        RateCase{"clipAtHalfRate", {0, .1f, .4f}, 22050, 1.0f, {0, .05f, .1f, .25f, .4f, .4f}},
        RateCase{"clipAtHalfRatePitched", {0, .1f, .4f, .9f}, 22050, 2.0f, {0, .1f, .4f, .9f}}),
    [](const auto& info) { return info.param.name; });

TEST(Mixer, VoiceCapDropsTheOldest) {
    MixerSettings s;
    s.maxVoices = 4;

    {  // Requests taken together: the oldest never sounds at all.
        Mixer m(s);
        // The volumes 0.01 to 0.06 tell the voices apart in the sum: 0.18 is 3 + 4 + 5 + 6
        // hundredths, so the first two requests were the ones dropped.
        for (int i = 1; i <= 6; ++i) m.play(constant(1.0f, 500), 0.01f * i);
        auto out = mixMono(m, 16);
        EXPECT_NEAR(out[0], 0.03f + 0.04f + 0.05f + 0.06f, 1e-6f);
        EXPECT_NEAR(out[15], 0.18f, 1e-6f);
    }
    {  // A voice already sounding fades out instead of clicking off.
        Mixer m(s);
        m.play(constant(1.0f, 5000), 0.4f);
        // Mixing a few frames turns the request into a sounding voice; without this it would be
        // dropped silently like those in the block above.
        mixMono(m, 10);
        for (int i = 0; i < 4; ++i) m.play(constant(1.0f, 5000), 0.01f);
        auto out = mixMono(m, Mixer::kFadeFrames + 20);
        EXPECT_GT(out[0], 0.3f);
        // The old voice may only get quieter over the fade. Once it is over, the four new voices
        // remain, 4 * 0.01 = 0.04.
        for (int i = 1; i < Mixer::kFadeFrames; ++i) EXPECT_LE(out[i], out[i - 1]) << i;
        EXPECT_NEAR(out.back(), 0.04f, 1e-6f);
        EXPECT_EQ(m.activeVoices(), 4u);
    }
}

TEST(Mixer, RequestsWaitingTooLongGiveWayToNewerOnes) {
    MixerSettings s;
    s.queueCapacity = 3;
    Mixer m(s);
    // Nothing is mixed between these calls, so the queue of three must discard requests 1 and 2.
    // The survivors have volumes 0.15, 0.2 and 0.25.
    for (int i = 1; i <= 5; ++i) m.play(constant(1.0f, 100), 0.05f * i);
    EXPECT_EQ(m.pendingRequests(), 3u);
    EXPECT_NEAR(mixMono(m, 1)[0], 0.15f + 0.2f + 0.25f, 1e-6f);
}

TEST(Mixer, LimiterHoldsALoudSumInRange) {
    Mixer m;  // threshold 0.9
    for (int i = 0; i < 32; ++i) m.play(constant(1.0f, 4410));
    for (float v : mixMono(m, 4410)) {
        ASSERT_LE(std::abs(v), 0.9f + 1e-6f);
        // The bound holds from the first frame on, so the limiter's gain has to be down already
        // when the loud sum starts.
        ASSERT_GE(v, 0.89f);  // turned down, not wrapped round or cut to zero
    }
}

TEST(Mixer, LimiterTurnsALoudSineDownWithoutFlatteningIt) {
    constexpr size_t n = 44100 / 2;
    std::vector<float> sine(n);
    // At 441 Hz a cycle is exactly 100 samples, so the clip holds whole cycles.
    for (size_t i = 0; i < n; ++i) sine[i] = std::sin(2.0 * M_PI * 441.0 * i / 44100.0);
    Mixer m;
    m.play(AudioClip::make("sine", sine), 3.0f);
    auto out = mixMono(m, n);
    float lo = 1e9f, hi = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_LE(std::abs(out[i]), 0.9f + 1e-6f) << i;
        // The first two cycles are left out to let the gain settle, and samples near zero because
        // dividing by them would magnify rounding errors.
        if (i > 200 && std::abs(sine[i]) > 0.3f) {  // the ratio is the gain the limiter applies
            float g = out[i] / (3.0f * sine[i]);
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    }
    // The sine peaks at 3.0, so holding it to 0.9 takes a gain of 0.9 / 3.0 = 0.3.
    EXPECT_NEAR(hi, 0.3f, 0.01f);
    EXPECT_LT(hi / lo, 1.03f) << "the gain moves within a cycle: the wave is being reshaped";
}

TEST(Mixer, LimiterRecoversAfterALoudBurst) {
    Mixer m;
    m.play(constant(1.0f, 200), 4.0f);
    mixMono(m, 22050);  // half a second: far beyond the release
    m.play(constant(0.5f, 100));
    auto out = mixMono(m, 100);
    // Exact equality asks that the gain has returned to 1 itself, not just close to it.
    EXPECT_EQ(out.front(), 0.5f);
    EXPECT_EQ(out.back(), 0.5f);
}

TEST(Mixer, MasterGainRampsToItsNewValue) {
    Mixer m;
    m.setMasterGain(0.5f);
    m.play(constant(0.8f, 2000));
    auto out = mixMono(m, 1000);
    // The settled level is 0.8 * 0.5 = 0.4. A louder first frame shows that the ramp starts from
    // the old gain even though it was changed before any mixing.
    EXPECT_GT(out[0], 0.4f);  // ramping down over the first block, not stepping
    EXPECT_FLOAT_EQ(out[999], 0.4f);
    for (size_t i = 1; i < 1000; ++i) ASSERT_LE(out[i], out[i - 1] + 1e-7f);
}

TEST(Mixer, StopAllEndsPlayingAndWaitingVoices) {
    Mixer m;
    m.play(constant(0.5f, 1000));
    mixMono(m, 10);
    // This request is still waiting while the first one already sounds, so stopAll() has to clear
    // both the queue and the voices. The very next frame must be zero, with no fade as for voices
    // over the cap.
    m.play(constant(0.5f, 1000));
    m.stopAll();
    auto out = mixMono(m, 64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(m.activeVoices(), 0u);
}

struct OddRequest {
    const char* name;
    AudioClipPtr clip;
    float volume;
    float pitch;
    float firstFrame;  // what the first mixed frame holds
};

TEST(Mixer, DegenerateRequestsAreHarmless) {
    const OddRequest cases[] = {
        {"null clip", nullptr, 1.0f, 1.0f, 0.0f},
        {"empty clip", AudioClip::make("e", {}), 1.0f, 1.0f, 0.0f},
        {"NaN volume", constant(0.5f, 10), NAN, 1.0f, 0.0f},
        {"negative volume", constant(0.5f, 10), -1.0f, 1.0f, 0.0f},
        {"NaN pitch plays as recorded", constant(0.5f, 10), 1.0f, NAN, 0.5f},
        {"zero pitch is slowed, not stuck", constant(0.5f, 10), 1.0f, 0.0f, 0.5f},
        {"huge pitch", constant(0.5f, 10), 1.0f, 1e30f, 0.5f},
        {"non-finite samples become silence",
         AudioClip::make("bad", {NAN, INFINITY, -INFINITY, 0.25f}), 1.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mixer for each case keeps one bad request from affecting the next.
        Mixer m;
        m.play(c.clip, c.volume, c.pitch);
        std::vector<float> out(2 * 4096);
        m.mix(out.data(), 4096);
        EXPECT_EQ(out[0], c.firstFrame);
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
    // The slowest rate still ends: 10 samples at 1/64 take 640 frames.
    Mixer m;
    m.play(constant(0.5f, 10), 1.0f, 0.0f);
    // Frame 640 is the first past the end, so 641 frames are enough to see the voice finish.
    mixMono(m, 641);
    EXPECT_EQ(m.activeVoices(), 0u);
}

TEST(Mixer, ClipsAreReleasedByThePlayingSideNotByTheMixer) {
    Mixer m;
    std::weak_ptr<const AudioClip> watch;
    {
        // The inner scope and the move leave the mixer holding the only strong reference, while
        // the weak pointer observes the clip without keeping it alive.
        auto clip = constant(0.5f, 64);
        watch = clip;
        m.play(std::move(clip));
    }
    mixMono(m, 128);  // the voice ends here
    mixMono(m, 128);  // and hands its clip back here
    EXPECT_FALSE(watch.expired()) << "the mixing side dropped the last reference";
    // Dropping the last reference frees the samples. That has to happen in this call, made by the
    // side that plays, and not inside mix().
    m.releaseFinished();
    EXPECT_TRUE(watch.expired());
}

TEST(Mixer, PlaysFromOneThreadWhileAnotherMixes) {
    Mixer m;
    auto clip = constant(0.01f, 300);
    std::atomic<bool> mixingStarted{false};
    std::atomic<bool> done{false};
    std::atomic<size_t> loudFrames{0};
    std::thread mixing([&] {
        std::vector<float> buf(2 * 256);
        auto mixOnce = [&] {
            m.mix(buf.data(), 256);
            size_t loud = 0;
            for (size_t i = 0; i < buf.size(); i += 2) {
                loud += buf[i] != 0.0f;
                // A failed ASSERT returns only from mixOnce(), so the mixing thread keeps running
                // and can still be joined.
                ASSERT_LE(std::abs(buf[i]), 0.9f + 1e-6f);
            }
            loudFrames += loud;
        };
        mixOnce();
        mixingStarted = true;
        while (!done.load()) mixOnce();
        // A 300-frame clip needs two calls of 256 frames; the further calls let the ended voices
        // hand their clips back.
        for (int i = 0; i < 9; ++i) mixOnce();  // take the last requests and play them out
    });
    // Both sides must really overlap: a fast player could otherwise finish before mixing begins.
    while (!mixingStarted.load()) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
        m.play(clip);
        // Finished clips are also collected while the other thread is mixing, so the hand-over is
        // exercised in both directions.
        if (i % 50 == 0) m.releaseFinished();
        if (i % 100 == 0) std::this_thread::yield();
    }
    // The order matters: the flag is set after the last play(), so the closing calls see every
    // request, and releaseFinished() runs after the join, when no more clips can be handed back.
    done = true;
    mixing.join();
    m.releaseFinished();
    EXPECT_GT(loudFrames.load(), 0u);
    EXPECT_EQ(m.activeVoices(), 0u);
    // Only the local pointer may remain. A higher count would mean that a queue entry, voice or
    // finished clip still holds a reference.
    EXPECT_EQ(clip.use_count(), 1) << "a clip reference was lost or kept";
}

}  // namespace

namespace {

// A loop that counts its samples: 0, 1, 2, ... n-1 (scaled), so where it plays is readable.
AudioClipPtr ramp(size_t n, float scale = 1e-3f, int rate = 44100) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = scale * static_cast<float>(i);
    return AudioClip::make("ramp", std::move(s), rate);
}

TEST(MixerMusic, ALoopPlaysOnIntoItsStartAndTheEffectsSumOverIt) {
    Mixer m;
    m.playMusic(ramp(100), 0.0f);
    auto out = mixMono(m, 250);
    for (size_t i = 0; i < 250; ++i)
        ASSERT_NEAR(out[i], 1e-3f * static_cast<float>(i % 100), 1e-6f) << i;
    // An effect on top: the two add.
    m.play(constant(0.5f, 10));
    out = mixMono(m, 10);
    EXPECT_NEAR(out[0], 0.5f + 1e-3f * 50, 1e-6f);

    // Half the mixer's rate: each sample is heard twice as long, the loop still wraps
    // between its last sample and its first (never a jump to silence).
    Mixer half;
    half.playMusic(ramp(4, 0.25f, 22050), 0.0f);
    out = mixMono(half, 12);
    const float want[] = {0,     0.125f, 0.25f, 0.375f, 0.5f,  0.625f,
                          0.75f, 0.375f, 0,     0.125f, 0.25f, 0.375f};
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(out[i], want[i], 1e-6f) << i;
}

TEST(MixerMusic, ANewLoopCrossfadesAndTheSameOneGoesOn) {
    Mixer m;
    m.playMusic(constant(0.5f, 1000), 0.0f);
    mixMono(m, 10);
    const AudioClipPtr next = constant(0.25f, 1000);
    m.playMusic(next, 100.0f / 44100);
    auto out = mixMono(m, 120);
    // The old loop goes down as the new comes up: the level moves straight from 0.5 to 0.25.
    EXPECT_NEAR(out[0], 0.5f, 0.01f);
    EXPECT_NEAR(out[50], 0.375f, 0.01f);
    for (size_t i = 100; i < 120; ++i) EXPECT_NEAR(out[i], 0.25f, 1e-6f) << i;
    for (size_t i = 1; i < 120; ++i)
        EXPECT_LE(std::fabs(out[i] - out[i - 1]), 0.01f) << "no step at " << i;

    m.playMusic(next, 1.0f);  // asked again: nothing to fade
    out = mixMono(m, 10);
    EXPECT_NEAR(out[9], 0.25f, 1e-6f);
    m.playMusic(nullptr, 10.0f / 44100);
    out = mixMono(m, 20);
    EXPECT_NEAR(out[19], 0.0f, 1e-6f);
    m.releaseFinished();
    EXPECT_EQ(next.use_count(), 1) << "the loop faded out is handed back";
}

// Loops asked for faster than they can fade: the last one asked for is heard, nothing is lost
// or freed by the mixing side.
TEST(MixerMusic, ManyLoopsInOneCrossfadeEndOnTheLastOne) {
    Mixer m;
    std::vector<AudioClipPtr> loops;
    for (int i = 0; i < 12; ++i) {
        loops.push_back(constant(0.01f * static_cast<float>(i + 1), 300));
        m.playMusic(loops.back(), 1.0f);
        mixMono(m, 16);
    }
    m.playMusic(loops.back(), 0.0f);
    const auto out = mixMono(m, 64);
    EXPECT_NEAR(out.back(), 0.12f, 0.02f);
    m.playMusic(nullptr, 0.0f);
    mixMono(m, 16);
    m.releaseFinished();
    for (const AudioClipPtr& l : loops) EXPECT_EQ(l.use_count(), 1);
}

TEST(MixerMusic, TheMusicGainSilencesOnlyTheMusic) {
    Mixer m;
    m.playMusic(constant(0.5f, 1000), 0.0f);
    m.setMusicGain(0.0f, 20.0f / 44100);
    m.play(constant(0.1f, 1000));
    auto out = mixMono(m, 40);
    EXPECT_GT(out[0], 0.55f);
    for (size_t i = 20; i < 40; ++i) EXPECT_NEAR(out[i], 0.1f, 1e-6f) << "the effect goes on alone";
    m.setMusicGain(1.0f, 0.0f);
    out = mixMono(m, 2);
    EXPECT_NEAR(out[1], 0.6f, 1e-6f);
}

TEST(MixerMusic, ADuckDipsTheMusicHoldsAndRecovers) {
    Mixer m;
    m.playMusic(constant(0.5f, 44100), 0.0f);
    const float dip = std::pow(10.0f, -5.0f / 20.0f);
    m.duckMusic(dip, 0.2f);
    auto out = mixMono(m, 44100);
    EXPECT_NEAR(out[static_cast<size_t>(0.15 * 44100)], 0.5f * dip, 0.005f)
        << "down within the attack, held";
    EXPECT_NEAR(out[static_cast<size_t>(0.2 * 44100 + Mixer::kDuckRelease * 44100)], 0.5f, 0.01f)
        << "back within the release";
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i] - out[i - 1]), 1e-3f) << "smooth at " << i;
}

TEST(Mixer, FadingOutTheEffectsTakesItsTimeAndSparesTheMusic) {
    Mixer m;
    m.playMusic(constant(0.2f, 1000), 0.0f);
    m.play(constant(0.5f, 44100));
    mixMono(m, 10);
    m.play(constant(0.5f, 44100));  // waiting when the fade is asked: never heard
    m.fadeOutEffects(100.0f / 44100);
    auto out = mixMono(m, 120);
    EXPECT_NEAR(out[0], 0.7f, 0.01f);
    EXPECT_NEAR(out[50], 0.45f, 0.01f) << "half way down";
    for (size_t i = 1; i < 100; ++i) EXPECT_LE(out[i], out[i - 1] + 1e-6f) << i;
    for (size_t i = 100; i < 120; ++i) EXPECT_NEAR(out[i], 0.2f, 1e-6f) << "the music goes on";
    EXPECT_EQ(m.activeVoices(), 0u);
}

TEST(Mixer, OneClipSoundsInAFewVoicesAtMost) {
    MixerSettings s;
    s.maxVoicesPerClip = 3;
    Mixer m(s);
    const AudioClipPtr star = constant(0.1f, 20000);
    for (int i = 0; i < 3; ++i) m.play(star);
    mixMono(m, 10);
    m.play(constant(0.05f, 20000));  // another clip does not count against it
    m.play(star);
    auto out = mixMono(m, Mixer::kFadeFrames + 10);
    EXPECT_NEAR(out[0], 0.45f, 1e-3f) << "the oldest of the star's voices starts fading";
    EXPECT_NEAR(out.back(), 0.35f, 1e-6f) << "three of the star, one of the other";
    EXPECT_EQ(m.activeVoices(), 4u);
}

// Pitch is the playback rate of one voice: twice the rate is an octave up and half as long, and
// two voices of one clip keep their own rates.
TEST(Mixer, EachVoiceKeepsItsOwnPitch) {
    Mixer m;
    const AudioClipPtr r = ramp(200);
    m.play(r, 1.0f, 2.0f);
    m.play(r, 1.0f, 0.5f);
    auto out = mixMono(m, 400);
    EXPECT_NEAR(out[10], 1e-3f * (20 + 5), 1e-6f);
    EXPECT_NEAR(out[150], 1e-3f * 75, 1e-6f) << "the fast one has ended";
    EXPECT_NEAR(out[399], 1e-3f * 199.5f, 1e-3f);
}

}  // namespace
