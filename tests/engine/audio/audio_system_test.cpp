/*
 * Checks how sound requests travel from the audio system, or from a source component on a game
 * object, to the output device. Each test gets a fresh world whose audio system starts on the null
 * device, which records every play and mixes only when a test pulls frames. That lets the tests
 * compare records and exact sample values without sound hardware. Other tests swap the device and
 * check that pause state, records and requests follow the switch. The source tests extend the same
 * fixture with a game object, so their plays arrive in the same records.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/detail/sdl_audio_device.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "support/wait.h"

using namespace engine;

namespace {

// Constant samples make the mixed level simply value times volume, so expected output can be
// worked out by hand.
AudioClipPtr clip(const char* name, float value = 0.5f, size_t n = 100) {
    return AudioClip::make(name, std::vector<float>(n, value));
}

class AudioSystemTest : public ::testing::Test {
  protected:
    World world;
    AudioSystem& audio = world.system<AudioSystem>();
    // Usable only while the null device is current: after a switch to SDL, nullDevice() returns
    // null.
    NullAudioDevice& recorder() {
        NullAudioDevice* d = audio.nullDevice();
        EXPECT_NE(d, nullptr) << "not on the null device";
        return *d;
    }
};

TEST_F(AudioSystemTest, NullDeviceRecordsPlaysWithGameTimeAndMixesOnDemand) {
    EXPECT_EQ(audio.device().name(), "null");
    EXPECT_FALSE(audio.device().producesSound());
    world.advance(0.5);
    const double t = world.time().time;
    audio.play(clip("bounce", 0.5f, 100), 0.5f, 1.0f);
    audio.play(clip("rim", 0.1f, 100), 1.0f, 2.0f);

    auto& r = recorder().records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].clip, "bounce");
    EXPECT_EQ(r[0].volume, 0.5f);
    EXPECT_EQ(r[0].pitch, 1.0f);
    EXPECT_DOUBLE_EQ(r[0].time, t);
    EXPECT_EQ(r[1].clip, "rim");
    EXPECT_EQ(r[1].pitch, 2.0f);
    EXPECT_EQ(recorder().count("rim"), 1u);

    auto out = recorder().pull(120);
    // Output is interleaved stereo, so frame f has its left sample at 2 * f. Here 0.5 * 0.5 from
    // the bounce plus 0.1 * 1.0 from the rim gives 0.35.
    EXPECT_FLOAT_EQ(out[0], 0.35f);           // both voices, left
    // At pitch 2 the rim's 100 samples last 50 frames, so frame 60 holds only the bounce's 0.25;
    // by frame 110 the bounce's 100 frames are over too.
    EXPECT_FLOAT_EQ(out[2 * 60 + 1], 0.25f);  // the rim at pitch 2 is over, right
    EXPECT_EQ(out[2 * 110], 0.0f);
}

TEST_F(AudioSystemTest, GameTimeOfARecordFollowsTheTimeScale) {
    world.setTimeScale(0.5f);
    world.advance(1.0);
    audio.play(clip("buzzer"));
    EXPECT_NEAR(recorder().records().back().time, 0.5, 1e-9);
}

TEST_F(AudioSystemTest, PlayWithoutAClipWarnsAndRecordsNothing) {
    log::Capture logs;
    audio.play(nullptr);
    EXPECT_TRUE(logs.contains("without a clip"));
    EXPECT_EQ(recorder().playCount(), 0u);
}

TEST_F(AudioSystemTest, FinishedClipsAreReleasedAtTheEndOfAFrame) {
    // A weak pointer sees when the clip is freed without keeping it alive; the inner scope drops
    // the test's own reference.
    std::weak_ptr<const AudioClip> watch;
    {
        auto c = clip("swish", 0.5f, 10);
        watch = c;
        audio.play(c);
    }
    // The first pull plays all 10 samples and ends the voice, the second lets the mixer hand the
    // clip back. Neither may free it: that is left to the end of the frame.
    recorder().pull(64);
    recorder().pull(64);
    EXPECT_FALSE(watch.expired());
    world.frame(1.0 / 60);
    EXPECT_TRUE(watch.expired());
}

TEST_F(AudioSystemTest, FallsBackToTheNullDeviceWhenSdlCannotOpen) {
    // Played before the failed switch, so that the last check can show the existing records
    // survive it.
    audio.play(clip("before"));
    log::Capture logs;
    const int errors = log::errorCount();
    SdlAudioSettings settings;
    settings.device = "no-such-device";
    EXPECT_FALSE(audio.useSdlDevice(settings));
    EXPECT_TRUE(logs.contains("no-such-device")) << logs.text();
    EXPECT_TRUE(logs.contains("null device")) << logs.text();
    EXPECT_EQ(log::errorCount(), errors) << "a missing sound card is not an error of the game";
    EXPECT_EQ(audio.device().name(), "null");
    audio.play(clip("star"));
    EXPECT_EQ(recorder().count("star"), 1u);
    EXPECT_EQ(recorder().count("before"), 1u) << "the record was lost in the switch";
}

// A platform's own device (the page's audio worklet) takes over; one made while the game is in
// the background starts paused, and play requests reach it.
TEST_F(AudioSystemTest, APlatformsOwnDeviceTakesOverPausedWhenTheGameIs) {
    struct Device final : AudioDevice {
        std::vector<bool> pauses;
        int plays = 0;
        std::string_view name() const override { return "own"; }
        bool producesSound() const override { return true; }
        void setPaused(bool p) override { pauses.push_back(p); }
        void played(const AudioClip&, float, float, double) override { ++plays; }
    };
    audio.setPaused(true);
    auto own = std::make_unique<Device>();
    // Taken before the move, because the audio system owns the device afterwards.
    Device& device = *own;
    audio.useDevice(std::move(own));
    EXPECT_EQ(audio.device().name(), "own");
    EXPECT_EQ(device.pauses, std::vector<bool>{true});
    audio.setPaused(false);
    EXPECT_EQ(device.pauses, (std::vector<bool>{true, false}));
    audio.play(clip("star"));
    EXPECT_EQ(device.plays, 1);
    audio.useDevice(nullptr);  // nothing to switch to: it stays
    EXPECT_EQ(audio.device().name(), "own");
}

TEST_F(AudioSystemTest, SdlDeviceCallbackPullsFromTheMixer) {
    if (!audio.useSdlDevice())
        GTEST_SKIP() << "no SDL audio driver here (set SDL_AUDIODRIVER=dummy)";
    EXPECT_TRUE(audio.device().producesSound());
    EXPECT_EQ(audio.nullDevice(), nullptr);
    audio.play(clip("jump", 0.5f, 441));  // 10 ms
    // Mixing runs in SDL's callback, so the test has to wait for it. Both conditions are needed:
    // before the callback takes the request there are no active voices either.
    test::waitFor(
        [&] { return audio.mixer().pendingRequests() == 0 && audio.mixer().activeVoices() == 0; });
    EXPECT_EQ(audio.mixer().pendingRequests(), 0u) << "the callback never took the request";
    EXPECT_EQ(audio.mixer().activeVoices(), 0u);
    audio.setPaused(true);
    audio.useNullDevice();
    EXPECT_EQ(audio.device().name(), "null");
}

// Members initialise in order after the base, so the world exists before the object and the object
// before its source.
class AudioSourceTest : public AudioSystemTest {
  protected:
    GameObject& object = GameObject::create(world, "sound");
    AudioSource& source = object.addComponent<AudioSource>();
};

TEST_F(AudioSourceTest, PitchAndVolumeStayForLaterOneShots) {
    auto a = clip("a"), b = clip("b");
    source.volume = 0.8f;
    source.pitch = 1.2f;
    source.playOneShot(a, 0.5f);
    source.playOneShot(b);
    source.pitch = 1.0f;
    source.playOneShot(a);

    auto& r = recorder().records();
    ASSERT_EQ(r.size(), 3u);
    // 0.8 from the source times 0.5 from the call. The next record is back at 0.8, so a one-shot's
    // scale does not stick to the source.
    EXPECT_FLOAT_EQ(r[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(r[0].pitch, 1.2f);
    EXPECT_EQ(r[1].clip, "b");
    EXPECT_FLOAT_EQ(r[1].volume, 0.8f);
    EXPECT_FLOAT_EQ(r[1].pitch, 1.2f);
    EXPECT_FLOAT_EQ(r[2].pitch, 1.0f);
}

TEST_F(AudioSourceTest, OneShotsOverlapAtTheSourcePitch) {
    source.pitch = 2.0f;
    source.playOneShot(clip("a", 0.25f, 100));
    source.playOneShot(clip("b", 0.25f, 100));
    auto out = recorder().pull(60);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 49], 0.5f);
    EXPECT_EQ(out[2 * 50], 0.0f);  // 100 samples at rate 2
}

TEST_F(AudioSourceTest, MutedOrInactiveSourcesPlayNothing) {
    auto a = clip("a");
    source.mute = true;
    source.playOneShot(a);
    EXPECT_EQ(recorder().playCount(), 0u);
    source.mute = false;
    source.playOneShot(a);
    EXPECT_EQ(recorder().playCount(), 1u);

    // Capturing starts after the muted play, so the two warnings counted come from the inactive
    // object and the disabled component.
    log::Capture logs;
    object.setActive(false);
    source.playOneShot(a);
    object.setActive(true);
    source.setEnabled(false);
    source.playOneShot(a);
    EXPECT_EQ(recorder().playCount(), 1u);
    EXPECT_EQ(logs.count("cannot play 'a'"), 2) << logs.text();
}

TEST_F(AudioSourceTest, CopiesKeepTheSettings) {
    source.pitch = 1.5f;
    source.volume = 0.3f;
    source.clip = clip("net");
    GameObject& copy = object.clone(nullptr);
    auto* s = copy.getComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pitch, 1.5f);
    EXPECT_EQ(s->volume, 0.3f);
    // Only the copy plays, so the record's clip and volume show what the clone carried over.
    s->play();
    ASSERT_EQ(recorder().records().size(), 1u);
    EXPECT_EQ(recorder().records()[0].clip, "net");
    EXPECT_FLOAT_EQ(recorder().records()[0].volume, 0.3f);
}

}  // namespace
