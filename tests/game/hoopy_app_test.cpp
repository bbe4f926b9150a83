/*
 * Boots the application root with faked outside services and checks what a launch leaves behind:
 * stars, preferences, unlocks, the chosen ball, the calls the fakes received and the log. A test
 * puts its settings edits and scripted fakes into the harness options, boots, then reads the
 * results through app() and fakes(). What has to outlive a launch goes through the save folder, so
 * the migration tests write the old store there before a boot or between a quit and the next boot.
 * One test runs the desktop services instead and reads the analytics file they write; the last one
 * checks which subscriber rewards which video placement.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "framework/services/ads.h"
#include "framework/services/platform_setup.h"
#include "framework/services/rewarded_video.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/preferences.h"
#include "framework/storage/storage.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/app/hoopy_app.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/analytics/fake_analytics.h"
#include "platform/game_services/fake_game_services.h"
#include "platform/remote_config/fake_remote_config.h"
#include "platform/save/save_file.h"
#include "support/game_harness.h"

using hoopland::test::GameHarness;
using hoopland::test::GameHarnessOptions;
namespace fs = std::filesystem;

namespace {

/// The application layer alone (the root, its services, a stand-in game) through the harness.
GameHarnessOptions appLayer(GameHarnessOptions o = {}) {
    // Set after the caller has filled in the options, so a test names only what it changes and
    // appOnly holds whatever was passed.
    o.appOnly = true;
    return o;
}

// Has to match the attribution key of the settings. Tests find the fake client by it and also
// check that this text is absent from the log and the analytics file; with an outdated value those
// absence checks would still pass and prove nothing.
constexpr const char* kAttributionKey = "5MF7N478JYGKVK4OFC1GOLHK4URGEBAC";
constexpr const char* kDesktopAdKey = "95fe3210";

// Replaces the first occurrence only. It throws when the text is absent, because an edit that
// silently did nothing would leave the test running on the unchanged settings.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    if (at == std::string::npos) throw std::runtime_error("settings text not found: " + from);
    return s.replace(at, from.size(), to);
}

/// Seeds the earlier versions' store (default.json of the save folder) with `unlocks`.
void seedOldStore(const fs::path& saveDir, const std::function<void(platform::SaveFile&)>& fill) {
    platform::SaveFile old(saveDir.string(), "default");
    fill(old);
    // A fatal assertion leaves only this helper; the calling test records the failure and carries
    // on.
    ASSERT_TRUE(old.sync());
}

// Walks the balls of the pool and not the stored unlocks, so a stored id without a ball adds
// nothing. The false passed to get() is the answer for a ball that was never stored.
size_t unlockedBalls(Hoopy::HoopyApp& app) {
    size_t n = 0;
    for (auto* ball : app.pool().get<Hoopy::Virtuals::Ball>())
        n += app.unlocks().get(ball->id(), false) ? 1 : 0;
    return n;
}

TEST(HoopyApp, FirstLaunchOfAReleaseBuild) {
    // The deep link has to be in the fake before boot(), since the launch itself asks for it.
    GameHarness h(appLayer({.scriptFakes = [](Brindle::Services::FakePlatform& f) {
        f.attribution->deepLink = platform::DeepLinkData{{"campaign_id", "spring_sale"}};
    }}));
    std::vector<std::string> prefOrder;
    h.boot();
    Hoopy::HoopyApp& app = h.app();
    EXPECT_TRUE(app.Instance()->has("started"));
    EXPECT_EQ(app.currencies().get("stars"), 200.0f);
    for (const char* pref : {"sfx_enabled", "bg_enabled", "haptics_enabled"})
        EXPECT_TRUE(app.prefs().get(pref)) << pref;
    EXPECT_TRUE(app.unlocks().get("ball_1", false));
    EXPECT_EQ(unlockedBalls(app), 1u);
    EXPECT_EQ(app.slots().get("ball"), "ball_1");
    EXPECT_TRUE(app.toggles().get("launched"));

    auto& f = h.fakes();
    EXPECT_EQ(f.socialAppEvents->activations, 1) << "the launch is reported";
    ASSERT_NE(f.attribution->client(kAttributionKey), nullptr)
        << "connected with the key of the settings";
    EXPECT_EQ(f.attribution->client(kAttributionKey)->connects, 1);
    // A property is named after its deep link key with attribution_ in front. Comparing the whole
    // map also fails on a property too many.
    EXPECT_EQ(f.appAnalytics->userProperties,
              (std::map<std::string, std::string>{{"attribution_campaign_id", "spring_sale"}}))
        << "only the key the deep link held";
}

TEST(HoopyApp, FirstLaunchOfADebugBuildGivesTheDebugRewards) {
    GameHarness h(appLayer({.editSettingsText = [](std::string s) {
        return replaced(s, "\"isDebug\": false", "\"isDebug\": true");
    }}));
    engine::log::Capture capture;
    h.boot();
    // The 200 stars of a first launch plus the 1000 of debugRewardStars in the settings.
    EXPECT_EQ(h.app().currencies().get("stars"), 1200.0f);
    EXPECT_EQ(unlockedBalls(h.app()), 25u);
    EXPECT_TRUE(capture.contains("HoopyApp: DEBUG: Unlocking all balls"));
}

TEST(HoopyApp, ALaterLaunchKeepsTheChosenBallAndUnlocksTheFirstAgain) {
    GameHarness h(appLayer());
    h.boot();
    h.app().slots().set("ball", "ball_5");
    // An unlock is saved under the store's name, a dash and the ball's id. With the entry deleted,
    // the unlock checked after the relaunch can only come from the second launch.
    h.app().AppSave().DeleteKey("app_unlocks-ball_1");
    h.relaunch();
    EXPECT_EQ(h.app().slots().get("ball"), "ball_5");
    EXPECT_TRUE(h.app().unlocks().get("ball_1", false));
    EXPECT_EQ(h.app().currencies().get("stars"), 200.0f) << "no second first launch";
    // One and not two, because the counters belong to the fakes of the current launch.
    EXPECT_EQ(h.fakes().socialAppEvents->activations, 1);
}

TEST(HoopyApp, TheOldStoreIsMigratedOnce) {
    GameHarness h(appLayer());
    seedOldStore(h.saveDir(), [](platform::SaveFile& f) {
        // The value "anything" unlocks ball_5 just as "True" unlocks ball_7: being listed is what
        // counts. ball_7 is written first here, yet the log has to name ball_5 first.
        f.set("app_unlocks", platform::StringDict{{"ball_7", "True"}, {"ball_5", "anything"}});
    });
    engine::log::Capture capture;
    h.boot();
    EXPECT_TRUE(h.app().unlocks().get("ball_5", false));
    EXPECT_TRUE(h.app().unlocks().get("ball_7", false));
    EXPECT_TRUE(capture.contains("HoopyApp: MigrateOldVersions"));
    EXPECT_TRUE(capture.contains("HoopyApp: Migrating Unlock: ball_5 | anything"));
    EXPECT_LT(capture.text().find("ball_5 |"), capture.text().find("ball_7 |"))
        << "in the dictionary's order";
    EXPECT_TRUE(h.app().prefs().get(Hoopy::HoopyApp::kMigrationFlag));

    // The old store is read during a boot, so the second seed must go in between two launches.
    // ball_9 is new to it, which makes a repeated migration visible.
    h.quit();
    seedOldStore(h.saveDir(), [](platform::SaveFile& f) {
        f.set("app_unlocks", platform::StringDict{{"ball_9", "True"}});
    });
    // Drops the first launch's lines, which do hold "Migrating Unlock", so the absence check below
    // speaks of the second launch alone.
    capture.clear();
    h.boot();
    EXPECT_FALSE(h.app().unlocks().get("ball_9", false)) << "the migration does not run again";
    EXPECT_FALSE(capture.contains("Migrating Unlock"));
}

TEST(HoopyApp, MigratedUnlocksAreOnDiskBeforeTheFlagIsSet) {
    GameHarness h(appLayer());
    seedOldStore(h.saveDir(), [](platform::SaveFile& f) {
        f.set("app_unlocks", platform::StringDict{{"ball_5", "True"}});
    });
    h.boot();
    // Once the flag is set, later launches skip the migration, so an unlock held only in memory at
    // this point could not be recovered from the old store.
    ASSERT_TRUE(h.app().prefs().get(Hoopy::HoopyApp::kMigrationFlag));
    // No pause or quit yet: a crash now must not lose the migrated unlock.
    std::ifstream in(h.saveDir() / "app_save.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"app_unlocks-ball_5\": {\"bool\": true}"), std::string::npos)
        << text.str();
}

TEST(HoopyApp, AMigrationThatFailsIsRetriedAtTheNextLaunch) {
    GameHarness h(appLayer());
    // The entry has the right name but the wrong type: one plain string where the migration
    // expects a dictionary.
    seedOldStore(h.saveDir(),
                 [](platform::SaveFile& f) { f.set("app_unlocks", std::string("ball_5,ball_7")); });
    engine::log::Capture capture;
    h.boot();
    EXPECT_TRUE(capture.contains("HoopyApp: Error migrating old versions: \"app_unlocks\" in "));
    EXPECT_TRUE(capture.contains("is a string, not a dictionary of strings"));
    EXPECT_FALSE(h.app().prefs().get(Hoopy::HoopyApp::kMigrationFlag)) << "the flag stays off";
    EXPECT_FALSE(h.app().unlocks().get("ball_5", false));

    // Since the flag stayed off, the second boot reads the corrected store. Had the failure set
    // it, ball_5 would stay locked however well the store was repaired.
    h.quit();
    seedOldStore(h.saveDir(), [](platform::SaveFile& f) {
        f.set("app_unlocks", platform::StringDict{{"ball_5", "True"}});
    });
    h.boot();
    EXPECT_TRUE(h.app().unlocks().get("ball_5", false));
    EXPECT_TRUE(h.app().prefs().get(Hoopy::HoopyApp::kMigrationFlag));
}

TEST(HoopyApp, EachPlatformGetsItsOwnKeys) {
    struct Case {
        engine::PlatformInfo::Kind kind;
        const char* adKey;
        const char* leaderboardId;
    };
    const Case cases[] = {
        {engine::PlatformInfo::Kind::Android, "0332fd7c", "CgkIq8Tn7KQZEAIQAQ"},
        {engine::PlatformInfo::Kind::IOS, "6d121501", "com.hoopland.highscores"},
        {engine::PlatformInfo::Kind::Desktop, kDesktopAdKey, "desktop_highscores"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adKey);
        // A harness of its own for each platform, so that configureCount and the key seen by the
        // ad network cannot be left over from the row before.
        GameHarness h(appLayer({.platform = c.kind}));
        h.boot();
        EXPECT_EQ(h.app().config().get<std::string>(Brindle::Services::Ads::Settings::AppKey),
                  c.adKey);
        EXPECT_EQ(h.app().config().get<std::string>("leaderboards_id"), c.leaderboardId);
        EXPECT_EQ(h.fakes().adNetwork->appKey, c.adKey) << "the ad service read it after the setup";
        EXPECT_EQ(h.fakes().gameServices->configureCount, 1) << "the leaderboards have an id";
    }
}

TEST(HoopyApp, SecretsAreMaskedInTheConfigurationDump) {
    GameHarness h(appLayer());
    engine::log::Capture capture;
    h.boot();
    // The value 45 exists only in this scripted fetch. Finding it in the log proves that the dump
    // was written after the fetched values had been taken in.
    h.remoteConfig().script(platform::FakeFetch::success({{"houseAd_delay", "45"}}));
    h.frame();
    // Asserted before the rest because the absence checks at the end would pass on a log without a
    // dump too.
    ASSERT_TRUE(capture.contains("Config ----Logging New Map-----")) << "the dump was written";
    EXPECT_TRUE(capture.contains("Key: Value:********")) << "the ad key sits under the empty name";
    EXPECT_TRUE(capture.contains("Key:houseAd_delay Value:45"));
    EXPECT_FALSE(capture.contains(kDesktopAdKey));
    EXPECT_FALSE(capture.contains(kAttributionKey));
}

TEST(HoopyApp, EveryResumeReportsAgain) {
    GameHarness h(appLayer());
    h.boot();
    auto& f = h.fakes();
    h.world().broadcastApplicationPause(true);
    EXPECT_EQ(f.socialAppEvents->activations, 1) << "nothing on pause";
    // The launch has already reported once, so a single resume brings activations, connects and
    // deep link requests to 2.
    h.world().broadcastApplicationPause(false);
    EXPECT_EQ(f.socialAppEvents->activations, 2);
    EXPECT_EQ(f.attribution->client(kAttributionKey)->connects, 2);
    EXPECT_EQ(f.attribution->client(kAttributionKey)->deepLinkRequests, 2);
}

TEST(HoopyApp, ASocialSdkThatIsNotReadyReportsOnceItIs) {
    GameHarness h(appLayer({.scriptFakes = [](Brindle::Services::FakePlatform& f) {
        // Leaves the initialisation pending until completeInit(), so boot() ends with the SDK
        // asked to start and nothing reported yet.
        f.socialAppEvents->completeInitLater = true;
    }}));
    h.boot();
    EXPECT_EQ(h.fakes().socialAppEvents->initCalls, 1);
    EXPECT_EQ(h.fakes().socialAppEvents->activations, 0);
    h.fakes().socialAppEvents->completeInit();
    // No frame runs in between, so the report has to go out from within completeInit() itself.
    EXPECT_EQ(h.fakes().socialAppEvents->activations, 1);
}

TEST(HoopyApp, BadDeepLinkEntriesAreIgnoredWithAWarning) {
    GameHarness h(appLayer({.scriptFakes = [](Brindle::Services::FakePlatform& f) {
        // The hex escape ends before the w, which is no hex digit, so the first value holds one
        // control character. That entry, the 5000-character value and the unknown key are dropped,
        // and only is_first_session becomes a property.
        f.attribution->deepLink = platform::DeepLinkData{
            {"ad_network", "net\x01work"},
            {"campaign_id", std::string(5000, 'x')},
            {"is_first_session", "true"},
            {"unknown_key", "ignored"},
        };
    }}));
    engine::log::Capture capture;
    h.boot();
    EXPECT_EQ(h.fakes().appAnalytics->userProperties,
              (std::map<std::string, std::string>{{"attribution_is_first_session", "true"}}));
    EXPECT_TRUE(capture.contains(
        "ignoring the attribution entry \"ad_network\": its value holds control characters"));
    EXPECT_TRUE(capture.contains("ignoring the attribution entry \"campaign_id\""));
}

// The desktop implementations, end to end: the settings' deep link, analytics.jsonl, the key.
TEST(HoopyApp, TheDesktopServicesWorkFromTheSettings) {
    const auto editLink = [](std::string link) {
        // link is captured by value because the returned function is called later by the harness,
        // when the parameter of editLink no longer exists.
        return [link](std::string s) {
            return replaced(
                s,
                R"("deferredDeepLink": {"ad_network": "desktop", "campaign_id": "local_play", "is_first_session": "true"})",
                "\"deferredDeepLink\": " + link);
        };
    };
    struct Case {
        const char* name;
        std::string link;
        std::vector<std::string> properties;  // user-property lines expected in analytics.jsonl
        bool warned;
    };
    // A bad entry costs only itself: the number 42 drops campaign_id while ad_network is still
    // reported. A link that is no object yields no property at all.
    const Case cases[] = {
        {"the shipped deep link",
         R"({"ad_network": "desktop", "campaign_id": "local_play", "is_first_session": "true"})",
         {"attribution_ad_network", "attribution_campaign_id", "attribution_is_first_session"},
         false},
        {"an entry that is no string",
         R"({"campaign_id": 42, "ad_network": "desktop"})",
         {"attribution_ad_network"},
         true},
        {"no object at all", R"("campaign=42")", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h(appLayer({.editSettingsText = editLink(c.link), .desktopServices = true}));
        engine::log::Capture capture;
        h.boot();
        h.frame();
        EXPECT_EQ(capture.contains("deferredDeepLink"), c.warned) << capture.text();
        EXPECT_FALSE(capture.contains("Invalid Ads AppKey"));

        // The file is read while the application still runs, so its lines have to be on disk
        // without a quit.
        std::ifstream in(h.saveDir() / "analytics.jsonl");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> properties;
        for (std::string line; std::getline(text, line);) {
            const size_t at = line.find("\"userProperty\":\"");
            if (at != std::string::npos)
                properties.push_back(line.substr(at + 16, line.find('"', at + 16) - at - 16));
        }
        // Comparing vectors checks the order and catches duplicates, not just which names are
        // there.
        EXPECT_EQ(properties, c.properties);
        // str() gives the whole content again, although the loop above has read the stream to its
        // end.
        EXPECT_NE(text.str().find("\"service\":\"social\",\"activate\":true"), std::string::npos);
        EXPECT_NE(text.str().find("\"service\":\"attribution\",\"connect\":true"),
                  std::string::npos);
        EXPECT_EQ(text.str().find(kAttributionKey), std::string::npos)
            << "the key is never written";
    }
}

TEST(RewardedVideoRouting, ScreensCompareExactlyOrIgnoringCase) {
    GameHarness h(appLayer());
    h.boot();
    Brindle::Services::IRewardedVideoProvider& video =
        *h.app().services()->get<Brindle::Services::Ads>()->video();
    using Hoopy::Constants::Placements;
    // The screen controller compares exactly; the revive, post-session and customisation screens
    // ignore letter case.
    std::vector<std::string> granted;
    // Subscribers decide for themselves whether a placement is theirs, so one that nobody
    // recognises grants nothing.
    video.subscribeReward(&granted, [&](const std::string& p) {
        if (p == Placements::VideoChallengesStars || p == Placements::VideoShopStars)
            granted.push_back("10 stars");
    });
    video.subscribeReward(&h, [&](const std::string& p) {
        if (Hoopy::Constants::equalsIgnoreCase(p, Placements::VideoShopBallsTry))
            granted.push_back("trial session");
    });
    struct Case {
        const char* placement;
        std::vector<std::string> granted;
    };
    // Capitals still win the trial session but lose the stars, whose subscriber compares with ==.
    // The name ending in tryx shows that the whole name must match, not just its beginning.
    const Case cases[] = {
        {"VIDEO_SHOP_BALLS_TRY", {"trial session"}},
        {"video_shop_balls_try", {"trial session"}},
        {"video_challenges_stars", {"10 stars"}},
        {"Video_Challenges_Stars", {}},
        {"video_shop_balls_tryx", {}},
        {"nobody_knows_this_one", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        // The subscribers keep appending to this one list, so it must be emptied before the next
        // video.
        granted.clear();
        video.show(c.placement);
        // Has to succeed before the grants are compared: if no video finished, the cases expecting
        // no reward would pass for the wrong reason.
        ASSERT_TRUE(h.fakes().adNetwork->finishVideo());
        EXPECT_EQ(granted, c.granted);
    }
}

}  // namespace
