/*
 * Runs the analytics, ads, sound, music, haptics, rating and leaderboard services against fake
 * platform back ends and checks what arrives there. A test builds a ServiceHarness, adds the
 * services under test and calls boot(), whose optional callback fills the config and the
 * preferences before the services come up. Input then enters through the services' own calls or
 * through a changed preference or stat, and results are read from the harness's fakes, the null
 * audio device and the captured log. A rewarded video silences sound, music and haptics while it
 * is on screen, so the tests of those three add Ads as well.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "framework/game/game.h"
#include "framework/game/session.h"
#include "framework/services/ads.h"
#include "framework/services/analytics.h"
#include "framework/services/haptics.h"
#include "framework/services/leaderboards.h"
#include "framework/services/music.h"
#include "framework/services/rater.h"
#include "framework/services/sound.h"
#include "framework/storage/preferences.h"
#include "framework/storage/storage.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/dialogs/rating_dialog.h"
#include "platform/game_services/fake_game_services.h"
#include "platform/haptics/haptic_device.h"
#include "service_harness.h"

using namespace Brindle::Core;
using namespace Brindle::Services;
using platform::EventPayload;
using services_test::ServiceHarness;
namespace fs = std::filesystem;

namespace {

// ---- Analytics -------------------------------------------------------------------------------

constexpr const char* kSettingsWithKey = R"({"virtuals": [], "googleBundleId": "com.example.hoops",
                                              "attribution": {"apiKey": "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}})";

// One logged event fans out to four back ends, and the shared journal keeps them in the order of
// arrival. The form differs by target: engine and social get the typed payload, the app analytics
// gets text, so the int 3 arrives there as "3", and attribution gets no data beside the name.
TEST(AnalyticsService, AnEventReachesTheFourServicesInOrder) {
    ServiceHarness h(kSettingsWithKey);
    Analytics& analytics = h.add<Analytics>();
    h.boot();
    analytics.logEvent("revive_rv", "video_button", 3);

    EXPECT_EQ(h.fakes.journal.sequence(),
              (std::vector<std::string>{"engine:revive_rv", "social:revive_rv", "app:revive_rv",
                                        "attribution:revive_rv"}));
    const auto& r = h.fakes.journal.records;
    EXPECT_EQ(r[0].payload, (EventPayload{{"video_button", 3}}));
    EXPECT_EQ(r[1].payload, (EventPayload{{"video_button", 3}}));
    EXPECT_FALSE(r[1].valueToSum.has_value()) << "no value to sum";
    EXPECT_EQ(r[2].parameters, (platform::AppAnalytics::Parameters{{"video_button", "3"}}));
    EXPECT_FALSE(r[3].payload || r[3].parameters) << "the attribution service gets the name alone";
    // The client is looked up by the key, so this fails if the service started attribution with
    // anything but the apiKey in the settings. It is an ASSERT on a pointer that must exist, not a
    // comparison of its contents.
    ASSERT_NE(h.fakes.attribution->client("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), nullptr)
        << "reached through the key of the settings";
}

// Covers the ways to call logEvent and what each does to the payload. A call with a key or value
// argument yields a payload even when one of them is missing, while a call with the name alone
// yields none, and the optionals in the table keep these two apart.
TEST(AnalyticsService, PayloadsAreBuiltFromKeyAndValue) {
    ServiceHarness h(kSettingsWithKey);
    Analytics& analytics = h.add<Analytics>();
    h.boot();
    using Params = platform::AppAnalytics::Parameters;
    struct Case {
        const char* name;
        std::function<void()> send;
        // Nullopt here means that no payload may arrive, whereas EventPayload{} means that one
        // arrives with no entries. The two compare unequal, so a service that mixes them up fails.
        std::optional<EventPayload> payload;  // what the engine's analytics gets
        std::optional<Params> params;         // what the app analytics gets
    };
    // The app column shows how numbers turn into text: 1.5f gives "1.5", 0.1f gives "0.1" without
    // the digits of its binary rounding, and 2.0f gives "2" with no decimal point.
    const Case cases[] = {
        {"empty key: an empty payload, not none", [&] { analytics.logEvent("e", "", 5); },
         EventPayload{}, Params{}},
        {"no value: an empty payload", [&] { analytics.logEvent("e", "k", std::nullopt); },
         EventPayload{}, Params{}},
        {"float", [&] { analytics.logEvent("e", "session_duration", 1.5f); },
         EventPayload{{"session_duration", 1.5f}}, Params{{"session_duration", "1.5"}}},
        {"float in its shortest form", [&] { analytics.logEvent("e", "f", 0.1f); },
         EventPayload{{"f", 0.1f}}, Params{{"f", "0.1"}}},
        {"string", [&] { analytics.logEvent("e", "mission_id", std::string("mission_a")); },
         EventPayload{{"mission_id", std::string("mission_a")}},
         Params{{"mission_id", "mission_a"}}},
        {"two entries keep their order",
         [&] {
             analytics.logEvent("e",
                                EventPayload{{"session_duration", 2.0f}, {"session_score", 57}});
         },
         EventPayload{{"session_duration", 2.0f}, {"session_score", 57}},
         Params{{"session_duration", "2"}, {"session_score", "57"}}},
        {"no payload at all", [&] { analytics.logEvent("e"); }, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One harness serves the whole table, so the journal is emptied before each send.
        // Otherwise the count of four and the [0] lookups below would refer to an earlier case.
        h.fakes.journal.records.clear();
        c.send();
        // Stops the test on a wrong count, because the next lines index the first record of three
        // of the targets without checking that there is one.
        ASSERT_EQ(h.fakes.journal.records.size(), 4u);
        EXPECT_EQ(h.fakes.journal.of("engine")[0].payload, c.payload);
        EXPECT_EQ(h.fakes.journal.of("social")[0].payload, c.payload);
        EXPECT_EQ(h.fakes.journal.of("app")[0].parameters, c.params);
    }
}

// The editor flag is set after boot(), so the service has to look at it when an event is sent and
// not only while starting. The journal is not cleared here, which means that booting must not have
// logged anything either.
TEST(AnalyticsService, NothingIsSentInsideTheEditor) {
    ServiceHarness h(kSettingsWithKey);
    Analytics& analytics = h.add<Analytics>();
    h.boot();
    h.world.platform.editor = true;
    analytics.logEvent("revive_rv", "video_button", 1);
    analytics.logEvent("session_finish");
    EXPECT_TRUE(h.fakes.journal.records.empty());
}

/// A game root announcing its one session in its first start step.
struct PlainSession : Brindle::Game::Session {
    // The hooks stay empty because the test needs only what the base class does: keep the map and
    // raise the events that the analytics listens to.
    void onSessionReset() override {}
    void onSessionStart() override {}
    void onSessionPause() override {}
    void onSessionResume() override {}
    void onSessionFinish() override {}
};
struct AnnouncingGame : Brindle::Game::Game {
    Act<Brindle::Game::ISession*> onSessionReady;
    // Must be set before the first start step, since initialize() passes it to the listeners as it
    // is.
    PlainSession* session = nullptr;
    void subscribeSessionReady(const void* o,
                               std::function<void(Brindle::Game::ISession* const&)> fn) override {
        // Owner and the number 0 together identify the subscription. The removal below has to use
        // the same pair to find it.
        onSessionReady.add(o, 0, std::move(fn));
    }
    void unsubscribeSessionReady(const void* o) override { onSessionReady.remove(o, 0); }
    void initialize() override { onSessionReady.invoke(session); }
};

// Plays a short session for each case and checks the one event that finishing it sends. The
// service gets to know the session through onSessionReady and takes the score from the session's
// map under "score".
TEST(AnalyticsService, SessionFinishReportsDurationAndScore) {
    struct Case {
        const char* name;
        std::function<void(Map&)> fill;
        // Also decides the expected payload size: with a score there are two entries, without one
        // just the duration.
        std::optional<platform::EventValue> score;  // "session_score", when expected
    };
    // The float row pins down a corner of the map: 57.0f is found under the key but is not
    // converted to an int, so the fallback -1 is reported instead of 57 or of leaving the score
    // out.
    const Case cases[] = {
        {"no score: the duration alone", [](Map&) {}, std::nullopt},
        {"an integer score", [](Map& m) { m.put("score", 57); }, platform::EventValue(57)},
        {"a float score counts as present and reads as -1", [](Map& m) { m.put("score", 57.0f); },
         platform::EventValue(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHarness h(kSettingsWithKey);
        h.add<Analytics>();
        engine::GameObject& g = engine::GameObject::create(h.world, "Game", h.root);
        AnnouncingGame& game = g.addComponent<AnnouncingGame>();
        game.session =
            &engine::GameObject::create(h.world, "Session", &g).addComponent<PlainSession>();
        h.boot();
        h.frame();
        // Drops what was logged up to here, so that the single event expected below can only come
        // from the session played next.
        h.fakes.journal.records.clear();

        game.session->start();
        // The score goes in after start(), because starting gives the session a fresh Instance and
        // a value put in earlier would be lost with the old one.
        c.fill(*game.session->Instance());
        h.runSeconds(2.0);
        // Three seconds are run but only the first two at normal speed, so a duration near 2.0
        // proves that game time is measured. A wall-clock measure would give about 3.0 and miss
        // the tolerance of 0.02.
        h.world.setTimeScale(0);  // a paused session: no game time passes
        h.runSeconds(1.0);
        h.world.setTimeScale(1);
        game.session->finish();

        const auto events = h.fakes.journal.of("engine");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, "session_finish");
        const EventPayload& p = *events[0].payload;
        ASSERT_NE(p.find("session_duration"), nullptr);
        EXPECT_NEAR(std::get<float>(*p.find("session_duration")), 2.0f, 0.02f);
        EXPECT_EQ(p.size(), c.score ? 2u : 1u);
        if (c.score) {
            EXPECT_EQ(*p.find("session_score"), *c.score);
        }
    }
}

// ---- Rewarded video --------------------------------------------------------------------------

TEST(AdsService, WithoutAnAppKeyTheProviderExistsAndOffersNothing) {
    // No settings and no config entry are given, so the app key is missing. Callers still get a
    // provider they can use without a null check, and a show() on it stops before the ad network.
    ServiceHarness h;
    Ads& ads = h.add<Ads>();
    // Created before boot(), since the messages about the key are written while the service loads.
    engine::log::Capture capture;
    h.boot();
    EXPECT_TRUE(capture.contains("Ads: Invalid Ads AppKey"));
    EXPECT_FALSE(capture.contains("Ads Initialized"));
    ASSERT_NE(ads.video(), nullptr);
    EXPECT_FALSE(ads.video()->available());
    ads.video()->show("video_session_revive");
    EXPECT_TRUE(h.fakes.adNetwork->shows.empty());
    EXPECT_FALSE(h.fakes.adNetwork->initialized());
}

// Boots an Ads service with an app key. The member order matters: the harness comes first because
// the service and the network reference are taken from it, and the capture exists before the
// constructor body boots and logs.
struct AdsFixture : ::testing::Test {
    ServiceHarness h;
    Ads& ads = h.add<Ads>();
    platform::FakeAdNetwork& network = *h.fakes.adNetwork;
    engine::log::Capture capture;
    AdsFixture() {
        // The key is put in from the boot callback, so it is in the config by the time the service
        // loads and decides whether to initialise the network.
        h.boot([](App& a) { a.config().put(Ads::Settings::AppKey, "1a2b3c4d"); });
    }
};

TEST_F(AdsFixture, AValidKeyInitialisesTheNetworkWithDebugOutput) {
    EXPECT_EQ(network.appKey, "1a2b3c4d");
    EXPECT_TRUE(network.adaptersDebug);
    EXPECT_EQ(network.validateCount, 1);
    EXPECT_TRUE(capture.contains("Ads: Ads Initialized"));
    EXPECT_NE(ads.gameObject().find("AdEventReceiver"), nullptr)
        << "the receiver is a child of the service";
    EXPECT_TRUE(ads.video()->available());
}

// The placement name must come back exactly as passed, capitals included, and a show() without a
// name is rewarded as "DefaultRewardedVideo". The reward arrives before the close, so a listener
// on close can rely on it having been handed out.
TEST_F(AdsFixture, TheRewardCarriesThePlacementNameAsShown) {
    std::vector<std::string> events;
    IRewardedVideoProvider& video = *ads.video();
    video.subscribeOpen(this, [&] { events.push_back("open"); });
    video.subscribeReward(this, [&](const std::string& p) { events.push_back("reward " + p); });
    video.subscribeClose(this, [&] { events.push_back("close"); });
    video.show("Video_Shop_Balls_Try");
    network.finishVideo();
    video.show();
    network.finishVideo();
    EXPECT_EQ(events, (std::vector<std::string>{"open", "reward Video_Shop_Balls_Try", "close",
                                                "open", "reward DefaultRewardedVideo", "close"}));
    video.unsubscribeReward(this);
    events.clear();
    // Raises a reward directly, without a video around it. The open and close subscriptions are
    // still in place but have nothing to report, so an empty list speaks for the reward listener
    // alone.
    network.sendRewarded("video_shop_stars");
    EXPECT_EQ(events, std::vector<std::string>{}) << "an unsubscribed listener hears nothing";
}

// Fixes the order inside an opening: listeners run first and see the old total of 0, then the stat
// goes up to 1.
TEST_F(AdsFixture, OpeningCountsTheVideoAfterTellingTheListeners) {
    // Starts at -1 so that a listener that never ran cannot be mistaken for one that saw 0.
    float seenAtOpen = -1;
    ads.video()->subscribeOpen(this, [&] { seenAtOpen = h.app->stats().get("total_rv_shown"); });
    ads.video()->show("video_shop_stars");
    EXPECT_EQ(seenAtOpen, 0.0f);
    EXPECT_EQ(h.app->stats().get("total_rv_shown"), 1.0f);
    // This listener throws on every stat update. The second show must swallow that exception, and
    // the total still reaches 2 because the value is stored even though the listener failed.
    h.app->stats().onUpdate.add(this, 1,
                                [] { throw std::runtime_error("a failing stats listener"); });
    network.finishVideo();
    EXPECT_NO_THROW(ads.video()->show("video_shop_stars"))
        << "a failing count does not break the video";
    EXPECT_EQ(h.app->stats().get("total_rv_shown"), 2.0f);
}

// Here the network is initialised but has no video. The request still reaches it and is counted as
// refused, and no open event follows, so listeners such as the sound mute are not triggered for a
// video that never appears.
TEST_F(AdsFixture, AShowWithoutAVideoProducesNoEventAndPausesReachTheNetwork) {
    int events = 0;
    ads.video()->subscribeOpen(this, [&] { ++events; });
    network.setAvailable(false);
    EXPECT_FALSE(ads.video()->available());
    ads.video()->show("video_session_revive");
    EXPECT_EQ(events, 0);
    EXPECT_EQ(network.refusedShows, 1);
    h.world.broadcastApplicationPause(true);
    h.world.broadcastApplicationPause(false);
    EXPECT_EQ(network.pauses, (std::vector<bool>{true, false}));
}

// ---- Sound -----------------------------------------------------------------------------------

struct SoundFixture : ::testing::Test {
    // Boots with an ad key and with sound switched on, so that both reasons for silence, the
    // setting and a video, start out absent and a test can bring in one at a time.
    ServiceHarness h;
    Ads& ads = h.add<Ads>();
    Sound& sound = h.add<Sound>();
    // 441 samples are a hundredth of a second at 44100 per second. Most tests here only count
    // plays in the device's log, so the length hardly matters.
    engine::AudioClipPtr clip = engine::AudioClip::make("swish", std::vector<float>(441, 0.25f));
    SoundFixture() {
        h.boot([](App& a) {
            a.config().put(Ads::Settings::AppKey, "1a2b3c4d");
            a.prefs().set(SoundService::Enabled, true);
        });
    }
    const engine::PlayLog& plays() {
        return h.world.system<engine::AudioSystem>().nullDevice()->records();
    }
};

// A pitch given in PlayOptions sticks to the player: it is 1.2 for the plain play and for the one
// with only a volume. The volume does not stick, as the second play is back at 1.0.
TEST_F(SoundFixture, TheSettingSilencesAtOnceAndAPitchStays) {
    sound.play(clip, PlayOptions(0.5f, 1.2f));
    sound.play(clip);
    ASSERT_EQ(plays().size(), 2u);
    EXPECT_FLOAT_EQ(plays()[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(plays()[0].pitch, 1.2f);
    EXPECT_FLOAT_EQ(plays()[1].volume, 1.0f);
    EXPECT_FLOAT_EQ(plays()[1].pitch, 1.2f) << "the pitch stays for later sounds";
    sound.play(clip, 0.3f);
    EXPECT_FLOAT_EQ(plays().back().pitch, 1.2f);

    // The preference is changed while the app runs, and the next play must already obey it. The
    // log counts three plays before, three after the refused one and four once sound is on again.
    h.app->prefs().set(SoundService::Enabled, false);
    sound.play(clip);
    EXPECT_EQ(plays().size(), 3u) << "off: nothing";
    h.app->prefs().set(SoundService::Enabled, true);
    sound.play(clip);
    EXPECT_EQ(plays().size(), 4u) << "on again without a restart";
}

// The mute starts when the video opens and ends when it closes. A play during the video leaves no
// log entry and is not made up for later, so the count afterwards is one, not two.
TEST_F(SoundFixture, SilentWhileARewardedVideoIsOnScreen) {
    ads.video()->show("video_post_session_stars");
    sound.play(clip);
    EXPECT_TRUE(plays().empty());
    h.fakes.adNetwork->finishVideo();
    sound.play(clip);
    EXPECT_EQ(plays().size(), 1u);

    // With the setting off, closing a video must not unmute. This would fail if the service simply
    // switched sound on at the close instead of reading the setting.
    h.app->prefs().set(SoundService::Enabled, false);
    ads.video()->show("video_post_session_stars");
    h.fakes.adNetwork->finishVideo();
    sound.play(clip);
    EXPECT_EQ(plays().size(), 1u) << "after the video the setting rules again";
}

TEST_F(SoundFixture, SwitchingOffFadesOutWhatIsPlayingAndPitchedPlaysLeaveThePitch) {
    auto& audio = h.world.system<engine::AudioSystem>();
    // A full second at a steady 0.25, much longer than the fade, so a drop to zero can come only
    // from the fade and not from the clip running out.
    const engine::AudioClipPtr longOne =
        engine::AudioClip::make("roar", std::vector<float>(44100, 0.25f));
    sound.play(longOne);
    // Mixes a little first, so that the clip is already sounding when the setting changes.
    audio.nullDevice()->pull(100);
    h.app->prefs().set(SoundService::Enabled, false);
    // Pulls the length of the fade plus ten samples. The start must still be above 0.2, which
    // shows a fade and not a hard cut, and the value near the end must be exactly zero.
    const std::vector<float> out =
        audio.nullDevice()->pull(static_cast<size_t>(Sound::kMuteFade * 44100) + 10);
    EXPECT_GT(out[0], 0.2f);
    EXPECT_EQ(out[out.size() - 2], 0.0f) << "gone within the fade, not after the clip's second";

    h.app->prefs().set(SoundService::Enabled, true);
    sound.play(clip, PlayOptions(1.0f, 1.1f));
    // Gives its own volume and pitch for one play. The plain play after it must be back at 1.1,
    // the pitch set by the last PlayOptions, and not at 1.5.
    sound.playPitched(clip, 0.5f, 1.5f);
    sound.play(clip);
    ASSERT_GE(plays().size(), 3u);
    EXPECT_FLOAT_EQ(plays()[plays().size() - 2].pitch, 1.5f);
    EXPECT_FLOAT_EQ(plays().back().pitch, 1.1f)
        << "a pitched play leaves the player's pitch as it was";
}

// ---- Music -----------------------------------------------------------------------------------

struct MusicFixture : ::testing::Test {
    // Boots with an ad key and with both sound and music on. The clips hold constant levels, 0.2
    // for the loop and 0.1 for the effect, so the mixed level tells which of them are playing: 0.3
    // means both, 0.1 the effect alone.
    ServiceHarness h;
    Ads& ads = h.add<Ads>();
    Sound& sound = h.add<Sound>();
    Music& music = h.add<Music>();
    engine::AudioClipPtr loop = engine::AudioClip::make("loop", std::vector<float>(4410, 0.2f));
    engine::AudioClipPtr effect = engine::AudioClip::make("tap", std::vector<float>(44100, 0.1f));
    MusicFixture() {
        h.boot([](App& a) {
            a.config().put(Ads::Settings::AppKey, "1a2b3c4d");
            a.prefs().set(SoundService::Enabled, true);
            a.prefs().set(MusicService::Enabled, true);
        });
    }
    const engine::PlayLog& plays() {
        return h.world.system<engine::AudioSystem>().nullDevice()->records();
    }
    /// The level at the end of `seconds` of mixing.
    float levelAfter(double seconds) {
        // Pulling samples is what moves the mixer on, so a call both lets the time pass and reads
        // the level. Two calls in a row measure two successive stretches, not the same one twice.
        const auto out = h.world.system<engine::AudioSystem>().nullDevice()->pull(
            static_cast<size_t>(seconds * 44100));
        return out.empty() ? 0.0f : out[out.size() - 2];
    }
};

// Follows the mix through both settings: 0.2 for the loop, 0.3 with an effect, 0.1 once the music
// has faded, and 0.2 with a second effect on top of the first. This needs the one-second effect to
// outlast the music's fade.
TEST_F(MusicFixture, TheMusicSettingSilencesOnlyTheMusicAtOnce) {
    music.play(loop, 0.0f);
    EXPECT_NEAR(levelAfter(0.1), 0.2f, 1e-5f);
    sound.play(effect);
    EXPECT_NEAR(levelAfter(0.01), 0.3f, 1e-5f);

    h.app->prefs().set(MusicService::Enabled, false);
    EXPECT_TRUE(music.muted());
    EXPECT_NEAR(levelAfter(Music::kOffFade + 0.01), 0.1f, 1e-5f) << "the effect plays on alone";
    sound.play(effect);
    // Two effects and one loop have been played, yet the log holds two entries, so music does not
    // count among the logged plays.
    EXPECT_EQ(plays().size(), 2u);
    EXPECT_NEAR(levelAfter(0.01), 0.2f, 1e-5f);

    h.app->prefs().set(MusicService::Enabled, true);
    h.app->prefs().set(SoundService::Enabled, false);
    // The 0.2 is now the loop by itself. An effect still sounding after its setting went off would
    // lift the level to 0.3 or 0.4.
    EXPECT_NEAR(levelAfter(Music::kOnFade + 0.05), 0.2f, 1e-5f) << "sound off leaves the music";
}

TEST_F(MusicFixture, SilentDuringARewardedVideoAndTheLoopAskedForMeanwhileComesBack) {
    music.play(loop, 0.0f);
    // Called only to let the loop run for a moment before the video opens; the level is not
    // needed.
    levelAfter(0.05);
    ads.video()->show("video_post_session_stars");
    EXPECT_NEAR(levelAfter(0.1), 0.0f, 1e-6f);
    const engine::AudioClipPtr other =
        engine::AudioClip::make("other", std::vector<float>(4410, 0.4f));
    // Asking for a loop during a video changes current() at once but stays silent. When the video
    // closes, the level climbs to 0.4 and not 0.2, so the newer request wins over the loop that
    // was interrupted.
    music.play(other, 0.0f);
    EXPECT_EQ(music.current(), other);
    h.fakes.adNetwork->finishVideo();
    EXPECT_NEAR(levelAfter(Music::kOnFade + 0.05), 0.4f, 1e-5f);

    music.duck();
    // Turns decibels into a factor with 10^(dB/20). A value of -20 would give 0.1 and so a level
    // of 0.04; the expectation follows kDuckDb if that is tuned.
    EXPECT_NEAR(levelAfter(0.3), 0.4f * std::pow(10.0f, Music::kDuckDb / 20.0f), 1e-3f);
}

// ---- Haptics ---------------------------------------------------------------------------------

TEST(HapticsService, ImpactOnlyOnIosWithSupport) {
    struct Case {
        const char* name;
        engine::PlatformInfo::Kind kind;
        bool supported;
        bool vibrateFallback;
        size_t impacts;
        int vibrations;
    };
    // An impact needs both iOS and a device that supports it; the Android and desktop rows report
    // support and still get none. Where no impact is made, the caller's fallback flag decides
    // between one vibration and nothing, and the two never come together.
    const Case cases[] = {
        {"Android, no fallback: nothing", engine::PlatformInfo::Kind::Android, true, false, 0, 0},
        {"Android with fallback: vibration", engine::PlatformInfo::Kind::Android, true, true, 0, 1},
        {"iOS with impact support", engine::PlatformInfo::Kind::IOS, true, false, 1, 0},
        {"iOS without it, with fallback", engine::PlatformInfo::Kind::IOS, false, true, 0, 1},
        {"desktop", engine::PlatformInfo::Kind::Desktop, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHarness h;
        // Platform kind and impact support are set before boot(), so the service finds them in
        // place however early it reads them.
        h.world.platform.kind = c.kind;
        h.fakes.hapticDevice->impactSupported = c.supported;
        h.add<Ads>();
        Haptics& haptics = h.add<Haptics>();
        h.boot([](App& a) { a.prefs().set(Haptics::HapticsService::Enabled, true); });
        haptics.hap(Haptics::Strength::Light, c.vibrateFallback);
        EXPECT_EQ(h.fakes.hapticDevice->impacts.size(), c.impacts);
        EXPECT_EQ(h.fakes.hapticDevice->vibrations, c.vibrations);
        // Checks the strength only when an impact is expected, since the list is empty in the
        // other cases.
        if (c.impacts) {
            EXPECT_EQ(h.fakes.hapticDevice->impacts[0], platform::HapticDevice::Impact::Light);
        }
    }
}

// Haptics keeps its own copy of the setting, unlike sound and music, which follow a change at
// once. The impact count goes to 1 after the switch-off and then stays there, first because of the
// video and then because its close read the new value.
TEST(HapticsService, TheSettingIsReadAgainOnlyWhenAVideoCloses) {
    ServiceHarness h;
    h.world.platform.kind = engine::PlatformInfo::Kind::IOS;
    Ads& ads = h.add<Ads>();
    Haptics& haptics = h.add<Haptics>();
    h.boot([](App& a) {
        a.config().put(Ads::Settings::AppKey, "1a2b3c4d");
        a.prefs().set(Haptics::HapticsService::Enabled, true);
    });
    auto& device = *h.fakes.hapticDevice;
    h.app->prefs().set(Haptics::HapticsService::Enabled, false);
    haptics.hap(Haptics::Strength::Light, false);
    EXPECT_EQ(device.impacts.size(), 1u) << "switching off does not stop haptics yet";
    ads.video()->show("video_shop_stars");
    haptics.hap(Haptics::Strength::Light, false);
    haptics.vibrate();
    EXPECT_EQ(device.impacts.size(), 1u) << "muted during the video";
    EXPECT_EQ(device.vibrations, 0);
    h.fakes.adNetwork->finishVideo();
    haptics.hap(Haptics::Strength::Light, false);
    EXPECT_EQ(device.impacts.size(), 1u) << "the close read the setting: off";
}

// ---- Rating prompt ---------------------------------------------------------------------------

TEST(RaterService, PromptsOnceAtTheTenthGameAndWheneverAsked) {
    // The process id in the name keeps test runs in parallel apart, and removing the directory
    // first clears what an aborted run with the same id may have left. Old data there could hold
    // the toggle and suppress the prompt.
    fs::path save = fs::temp_directory_path() / ("hoopland-rater-" + std::to_string(::getpid()));
    fs::remove_all(save);
    {
        // The block ends this harness before the next one opens the same save directory, as
        // quitting and launching the app again would.
        ServiceHarness h(kSettingsWithKey, save);
        Rater& rater = h.add<Rater>();
        h.boot();
        platform::FakeRatingDialog& dialog = *h.fakes.ratingDialog;
        EXPECT_EQ(dialog.lastSetup.title, "Enjoy Playing?");
        EXPECT_EQ(dialog.lastSetup.message, "Rate us!");
        // The id at the end is the googleBundleId from the settings at the top of the file, so
        // changing it there breaks this line.
        EXPECT_EQ(dialog.lastSetup.rateUrl,
                  "https://play.google.com/store/apps/details?id=com.example.hoops");
        EXPECT_TRUE(dialog.lastSetup.systemReviewPrompt);

        // Pairs of games played and prompts expected in total so far. The second 9 shows that
        // repeating a value does not prompt, and the rows after the first 10 show that neither the
        // same count nor a higher one prompts again.
        const std::pair<float, size_t> steps[] = {{8, 0},  {9, 0},  {9, 0}, {10, 1},
                                                  {10, 1}, {11, 1}, {25, 1}};
        for (auto [games, shown] : steps) {
            h.app->stats().set("games_played", games);
            EXPECT_EQ(dialog.shown.size(), shown) << games << " games";
        }
        EXPECT_TRUE(h.app->toggles().get("rater_10gamesrate_showed"));
        const platform::RatingDialogTexts& t = dialog.shown[0];
        EXPECT_EQ(t.title, "Enjoy Playing?");
        EXPECT_EQ(t.rateButton, "Rate");
        EXPECT_EQ(t.postponeButton, "Later");
        EXPECT_EQ(t.rejectButton, "") << "no reject button";

        // Direct requests ignore the toggle that holds back the automatic prompt, so two calls
        // take the total from one to three.
        rater.show();
        rater.show();
        EXPECT_EQ(dialog.shown.size(), 3u) << "the rate button prompts every time";
    }
    {
        ServiceHarness h(kSettingsWithKey, save);  // a later launch keeps the toggle
        h.add<Rater>();
        h.boot();
        h.app->stats().set("games_played", 30.0f);
        EXPECT_TRUE(h.fakes.ratingDialog->shown.empty());
    }
    fs::remove_all(save);
}

// ---- Leaderboards ----------------------------------------------------------------------------

TEST(LeaderboardsService, SignsInOnLoadAndConfiguresOnlyWithAnId) {
    // Sign-in happens on load in both rounds, and only the configuration depends on the id. The
    // missing id is logged but does not keep the service from authenticating.
    for (const bool withId : {false, true}) {
        SCOPED_TRACE(withId ? "with an id" : "without an id");
        ServiceHarness h;
        h.add<Leaderboards>();
        engine::log::Capture capture;
        h.boot([&](App& a) {
            if (withId) a.config().put("leaderboards_id", "CgkIq8Tn7KQZEAIQAQ");
        });
        EXPECT_EQ(h.fakes.gameServices->authenticateCount, 1);
        EXPECT_TRUE(capture.contains("Leaderboards: onAuth() success:True"));
        EXPECT_EQ(capture.contains("Leaderboards: Missing Config: LeaderboardId"), !withId);
        EXPECT_EQ(h.fakes.gameServices->configureCount, withId ? 1 : 0);
        if (!withId) {
            // A smaller position in the captured text means an earlier line. If the config message
            // were absent, find() would return the largest value and this would pass, but the
            // check above already demands it.
            EXPECT_LT(capture.text().find("onAuth()"), capture.text().find("Missing Config"))
                << "the sign-in request comes first";
        }
    }
}

TEST(LeaderboardsService, ScoresArePostedOnlyWhileSignedIn) {
    ServiceHarness h;
    Leaderboards& boards = h.add<Leaderboards>();
    // Has to be set before boot(), because the service signs in while loading and would otherwise
    // be signed in already.
    h.fakes.gameServices->signInSucceeds = false;
    h.boot([](App& a) { a.config().put("leaderboards_id", "board"); });
    // Opened after boot(), so the sign-in messages of the load stay out and the text can be
    // compared with an empty string.
    engine::log::Capture capture;
    boards.reportScore(57);
    EXPECT_TRUE(h.fakes.gameServices->reported.empty());
    EXPECT_EQ(capture.text(), "") << "signed out: nothing, not even a log line";

    // Flips the state in the fake without a sign-in call, so the service must ask for it at each
    // report. The earlier score of 57 is not sent later: the only entry is 58.
    h.fakes.gameServices->signedIn = true;
    boards.reportScore(58);
    ASSERT_EQ(h.fakes.gameServices->reported.size(), 1u);
    EXPECT_EQ(h.fakes.gameServices->reported[0], (std::pair<int64_t, std::string>{58, "board"}));
    EXPECT_TRUE(capture.contains("Leaderboards: reportScore()58"));
    EXPECT_TRUE(capture.contains("Leaderboards: reportScore(): success:True"));
}

TEST(LeaderboardsService, ShowSignsInFirstAndOpensOnce) {
    ServiceHarness h;
    Leaderboards& boards = h.add<Leaderboards>();
    platform::FakeGameServices& gs = *h.fakes.gameServices;
    gs.signInSucceeds = false;
    h.boot([](App& a) { a.config().put("leaderboards_id", "board"); });
    engine::log::Capture capture;

    // From here the fake holds back its answer until completeSignIn(), which lets the test look at
    // the time in between, when the screen must still be closed.
    gs.answerSignInLater = true;
    boards.show();
    EXPECT_TRUE(gs.shown.empty());
    gs.completeSignIn(true);
    EXPECT_EQ(gs.shown, std::vector<std::string>{"board"});
    // The line appears twice for one show(), once for the call and once after the sign-in
    // succeeded, while the screen itself opened a single time.
    EXPECT_EQ(capture.count("Leaderboards: Showing Leaderboards, ID: board"), 2);

    gs.signedIn = false;  // a failed sign-in leaves the screen closed
    boards.show();
    gs.completeSignIn(false);
    EXPECT_EQ(gs.shown.size(), 1u);
}

// A show() that signs in and then tries again could go round for ever if the player is still
// signed out afterwards. The sign-in count may rise by just one.
TEST(LeaderboardsService, ASignInThatLeavesThePlayerSignedOutDoesNotLoop) {
    ServiceHarness h;
    Leaderboards& boards = h.add<Leaderboards>();
    platform::FakeGameServices& gs = *h.fakes.gameServices;
    gs.signInKeepsSignedOut = true;
    h.boot();
    // Taken after boot(), which has already signed in once on load, so that only the attempts of
    // show() are measured.
    const int before = gs.authenticateCount;
    boards.show();
    EXPECT_EQ(gs.authenticateCount, before + 1) << "one sign-in per show, then it gives up";
    EXPECT_TRUE(gs.shown.empty());
}

}  // namespace
