/*
 * Runs the desktop ad network, rating dialog, share sheet, game services and save notice inside an
 * engine::World, by code alone. World time moves when a test advances it, so countdowns and
 * closing dialogs can be checked step by step, and buttons are pressed by invoking their click
 * handlers. The ad tests share a fixture whose listener writes events down as strings; comparing
 * the whole list checks order as well as content. The storage tests at the end use trouble state
 * shared by the whole process, so each leaves it cleared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/io/io_test_support.h"
#include "engine/io/storage_health.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "platform/ads/desktop_ad_network.h"
#include "platform/desktop_ui/save_notice.h"
#include "platform/dialogs/desktop_dialogs.h"
#include "platform/game_services/desktop_game_services.h"
#include "platform/save/save_file.h"
#include "platform/video/video_encoder.h"
#include "platform/video/video_player.h"
#include "platform/web/url_opener.h"
#include "support/wait.h"

#include <chrono>
#include <thread>

namespace {

using namespace platform;

/// Records the network's events as "open", "reward <placement>", "close", "available 1".
struct Events : AdNetworkListener {
    std::vector<std::string> seen;
    void rewardedVideoRewarded(const AdPlacement& p) override {
        seen.push_back("reward " + p.name);
    }
    void rewardedVideoAvailabilityChanged(bool a) override {
        seen.push_back(std::string("available ") + (a ? "1" : "0"));
    }
    void rewardedVideoOpened() override { seen.push_back("open"); }
    void rewardedVideoClosed() override { seen.push_back("close"); }
};

/// Presses a button found by its path below `root`.
void press(engine::GameObject& root, std::string_view path) {
    // ASSERT_NE returns from this helper alone: a wrong path is reported without a null
    // dereference, and the calling test goes on. The object at the path has to carry a Button.
    engine::GameObject* o = root.find(path);
    ASSERT_NE(o, nullptr) << path;
    o->getComponent<engine::ui::Button>()->onClick.invoke();
}

// Tests hold the network in a local variable, so it is destroyed before the world and the listener
// it points to.
struct DesktopAds : ::testing::Test {
    engine::World world;
    Events events;
    void run(double seconds) { world.advance(seconds); }
    std::unique_ptr<DesktopAdNetwork> network(DesktopAdOptions o = {}) {
        auto n = std::make_unique<DesktopAdNetwork>(world, o);
        n->setListener(&events);
        return n;
    }
};

TEST_F(DesktopAds, WithoutAnAppKeyThereIsNoVideo) {
    auto n = network();
    n->init("");
    n->showRewardedVideo("video_session_revive");
    // Six frames' worth of time at 60 Hz. The next test sees availability after a single one, so
    // an event that was merely late would show up here.
    run(0.1);
    EXPECT_FALSE(n->isRewardedVideoAvailable());
    EXPECT_EQ(n->overlay(), nullptr);
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(DesktopAds, AVideoRunsToTheEndAndRewardsItsPlacement) {
    DesktopAdOptions o;
    o.videoSeconds = 2;
    auto n = network(o);
    n->init("95fe3210");
    EXPECT_TRUE(events.seen.empty())
        << "availability comes later, like a network loading its first video";
    run(1.0 / 60);
    EXPECT_EQ(events.seen, std::vector<std::string>{"available 1"});
    events.seen.clear();

    // "open" is reported inside the call, before any time passes. Neither opening nor closing adds
    // an "available" event, although isRewardedVideoAvailable() goes false and then true again;
    // code that waits for the event would miss that change.
    n->showRewardedVideo("video_post_session_stars");
    EXPECT_EQ(events.seen, std::vector<std::string>{"open"});
    ASSERT_NE(n->overlay(), nullptr);
    EXPECT_FALSE(n->isRewardedVideoAvailable()) << "one video at a time";
    // A request during a running video is dropped, not queued or swapped in: the final list has
    // one "open", and the reward names the first placement.
    n->showRewardedVideo("video_shop_stars");
    run(0.5);
    // 2 - 0.5 leaves 1.5 s and the text shows 2, so the countdown does not cut the fraction off.
    auto* countdown = n->overlay()->find("Panel/Countdown")->getComponent<engine::ui::Text>();
    EXPECT_EQ(countdown->text(), "Reward in 2 s");
    {
        // The placement is bookkeeping: no text of the stand-in shows it.
        std::vector<engine::ui::Text*> texts;
        n->overlay()->getComponentsInChildren(texts);
        ASSERT_FALSE(texts.empty());
        for (auto* t : texts) EXPECT_EQ(t->text().find("video_"), std::string::npos) << t->text();
    }
    world.setTimeScale(0);  // the game's pause does not stop the video
    // 0.5 + 1.6 = 2.1 s, just past the two seconds set above.
    run(1.6);
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"open", "reward video_post_session_stars", "close"}));
    EXPECT_EQ(n->overlay(), nullptr);
    EXPECT_TRUE(n->isRewardedVideoAvailable());
}

TEST_F(DesktopAds, AClipFromTheSourcePlaysInTheOverlayWhileTheGameStandsStill) {
    test::TempFolder dir;
    const std::string clip = dir.file("trailer.mp4");
    ASSERT_TRUE(platform::encodeClip(clip, 36, 64, 10, 4, [](int, engine::Image& img) {
        img.fill(engine::Color{0, 1, 0, 1});
        return true;
    }));
    auto n = network();
    n->init("95fe3210");
    // The count is checked right after showRewardedVideo(), with no time in between, so the source
    // is asked once and inside that call.
    int asked = 0;
    n->setClipSource([&] {
        ++asked;
        return clip;
    });
    run(1.0 / 60);
    n->showRewardedVideo("video_session_revive");
    ASSERT_EQ(asked, 1);
    engine::GameObject* screen = n->overlay()->find("Panel/Screen");
    ASSERT_NE(screen, nullptr);
    auto* player = screen->getComponent<platform::VideoPlayer>();
    ASSERT_NE(player, nullptr);
    world.setTimeScale(0);  // the revive offer pauses the game; the video still runs
    test::waitFor([&] { return player->framesShown() >= 2; }, [&] { run(0.1); });
    EXPECT_GE(player->framesShown(), 2);
    // Pixel (200, 400) lies outside a 36 x 64 picture, so the texture must have been scaled up.
    // The 0.8 leaves room for colour lost in encoding.
    EXPECT_GT(player->texture()->image().pixel(200, 400).g, 0.8f)
        << "scaled to the overlay's screen";
    EXPECT_EQ(n->overlay()->find("Panel/Screen/Spot"), nullptr) << "no stand-in square";
}

TEST_F(DesktopAds, ClosingEarlyForfeitsTheRewardAsSet) {
    for (const bool forfeit : {true, false}) {
        SCOPED_TRACE(forfeit ? "forfeits" : "keeps the reward");
        DesktopAdOptions o;
        o.closeEarlyForfeitsReward = forfeit;
        auto n = network(o);
        n->init("95fe3210");
        run(1.0 / 60);
        events.seen.clear();
        n->showRewardedVideo("");
        // The default video length has to be above 1 s, or the overlay would already be gone when
        // its close button is looked up.
        run(1);
        press(*n->overlay(), "Panel/Close");
        if (forfeit) {
            EXPECT_EQ(events.seen, (std::vector<std::string>{"open", "close"}));
        } else {
            EXPECT_EQ(events.seen,
                      (std::vector<std::string>{"open", "reward DefaultRewardedVideo", "close"}));
        }
        run(10);
        EXPECT_EQ(events.seen.back(), "close") << "nothing more once closed";
    }
}

TEST_F(DesktopAds, TheApplicationsPauseHoldsTheVideo) {
    DesktopAdOptions o;
    o.videoSeconds = 1;
    auto n = network(o);
    n->init("95fe3210");
    n->showRewardedVideo("video_session_revive");
    n->onApplicationPause(true);
    // Three times the video's length: were the countdown still running, the overlay would be gone
    // by now.
    run(3);
    EXPECT_NE(n->overlay(), nullptr);
    n->onApplicationPause(false);
    run(1.1);
    EXPECT_EQ(n->overlay(), nullptr);
}

TEST(DesktopRatingDialog, RateOpensTheStoreLinkAndEveryButtonCloses) {
    engine::World world;
    FakeUrlOpener opener;
    DesktopRatingDialog dialog(world, opener);
    dialog.setup({"Enjoy Playing?", "Rate us!",
                  "https://play.google.com/store/apps/details?id=com.hoopland.game", true});
    const RatingDialogTexts texts{"Enjoy Playing?", "Rate us!", "Rate", "Later", ""};

    dialog.showNow(texts);
    ASSERT_NE(dialog.dialog(), nullptr);
    engine::GameObject* first = dialog.dialog();
    dialog.showNow(texts);
    EXPECT_EQ(dialog.dialog(), first) << "an open dialog is not stacked";
    EXPECT_EQ(first->find("Panel/Never"), nullptr) << "no reject button without a text";
    EXPECT_EQ(first->find("Panel/Title")->getComponent<engine::ui::Text>()->text(),
              "Enjoy Playing?");
    // A stand-in player finds the buttons through the dialog, not by their names.
    EXPECT_EQ(dialog.answerButton(RatingAnswer::Later),
              first->find("Panel/Later")->getComponent<engine::ui::Button>());
    EXPECT_EQ(dialog.answerButton(RatingAnswer::Rate),
              first->find("Panel/Rate")->getComponent<engine::ui::Button>());
    EXPECT_EQ(dialog.answerButton(RatingAnswer::Never), nullptr) << "left out";
    press(*first, "Panel/Later");
    // The result is checked a frame after the press, so the dialog need not vanish inside its own
    // click handler.
    world.frame(1.0 / 60);
    EXPECT_EQ(dialog.dialog(), nullptr);
    EXPECT_EQ(dialog.answerButton(RatingAnswer::Later), nullptr) << "closed";
    EXPECT_TRUE(opener.opened.empty());

    dialog.showNow(texts);
    // The first dialog is closed, so the button is looked up in the new one and not through the
    // old pointer.
    press(*dialog.dialog(), "Panel/Rate");
    world.frame(1.0 / 60);
    EXPECT_EQ(opener.opened,
              std::vector<std::string>{
                  "https://play.google.com/store/apps/details?id=com.hoopland.game"});
    EXPECT_EQ(dialog.dialog(), nullptr);
}

TEST(DesktopShareSheet, CopiesTheTextAndShowsAShortNotice) {
    engine::World world;
    DesktopShareSheet share(world);
    share.share("I scored 57 in Hoopland!", "Hoopland");
    EXPECT_EQ(share.clipboard(), "I scored 57 in Hoopland!");
    ASSERT_NE(share.notice(), nullptr);
    // The notice outlives 1.5 s and is gone at 2.5 s, so its duration may change within these
    // bounds without touching the test.
    world.advance(1.5);
    EXPECT_NE(share.notice(), nullptr);
    world.advance(1.0);
    EXPECT_EQ(share.notice(), nullptr);
}

TEST(DesktopGameServices, ALocalPlayerWhoseScoresFillThePanel) {
    test::TempFolder dir;
    engine::World world;
    DesktopGameServices gs(world, dir.path());
    std::vector<bool> answers;
    // Callbacks run before the call returns, so the answers can be compared at once.
    gs.reportScore(10, "best", [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, std::vector<bool>{false}) << "not signed in yet";
    gs.authenticate([&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(gs.isAuthenticated());
    gs.reportScore(42, "best", [&](bool ok) { answers.push_back(ok); });
    gs.reportScore(57, "best", [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, (std::vector<bool>{false, true, true, true}));
    // A separate LocalLeaderboard on the same folder finds two entries, 42 and 57. The 10 reported
    // before signing in is not there, so it was refused rather than held for later.
    EXPECT_EQ(LocalLeaderboard(dir.path()).entries("best").size(), 2u) << "kept in the save folder";

    gs.showLeaderboardUI("best");
    ASSERT_NE(gs.panel(), nullptr);
    auto row = [&](const char* path) {
        return gs.panel()->find(path)->getComponent<engine::ui::Text>()->text();
    };
    // The higher score ranks first although it was reported second. The cut at 8 characters keeps
    // rank, padding and score and leaves the rest of the row free to change.
    EXPECT_EQ(row("Panel/Row 1").substr(0, 8), "1.   57 ");
    EXPECT_EQ(row("Panel/Row 2").substr(0, 8), "2.   42 ");
    press(*gs.panel(), "Panel/Close");
    world.frame(1.0 / 60);
    EXPECT_EQ(gs.panel(), nullptr);
}

TEST(SaveTroubleNotice, TellsThePlayerWhyProgressCannotBeSavedWhileItLasts) {
    engine::World world;
    // The notice is never handed the trouble: reports go to shared state, and it picks them up as
    // the world's frames run.
    SaveTroubleNotice& notice = world.system<SaveTroubleNotice>();
    world.frame(1.0 / 60);
    EXPECT_EQ(notice.notice(), nullptr) << "nothing to say";

    engine::reportStorageTrouble("No space left on device");
    world.frame(1.0 / 60);
    ASSERT_NE(notice.notice(), nullptr);
    EXPECT_EQ(notice.shownText(), "Progress cannot be saved: No space left on device");
    auto* text = notice.notice()->find("Box/Text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getComponent<engine::ui::Text>()->text(), notice.shownText());

    // Gone with a scene change: back while the trouble lasts.
    notice.notice()->destroy();
    world.frame(1.0 / 60);
    world.frame(1.0 / 60);
    EXPECT_NE(notice.notice(), nullptr);

    engine::clearStorageTrouble();
    world.frame(1.0 / 60);
    world.frame(1.0 / 60);
    EXPECT_EQ(notice.notice(), nullptr) << "writes work again";
}

TEST(SaveTroubleNotice, AFailedSaveIsReportedAndAGoodOneClearsIt) {
    test::TempFolder dir;
    SaveFile file(dir.path(), "app_save");
    file.set("k", 1);
    {
        // The limit holds until the block ends. Writing past 4 bytes fails with EFBIG, whose
        // system text is the reason expected below.
        test::FileSizeLimit limit(4);
        EXPECT_FALSE(file.sync());
    }
    EXPECT_EQ(engine::storageTrouble().why, std::strerror(EFBIG));
    // With the limit lifted, the same object saves without another set(), and that success empties
    // the reported reason.
    EXPECT_TRUE(file.sync());
    EXPECT_EQ(engine::storageTrouble().why, "");
}

}  // namespace
