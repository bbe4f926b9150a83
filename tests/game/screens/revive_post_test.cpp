/*
 * Plays sessions to their loss and checks what follows: the revive offer, the result screen with
 * its score, stars and services, the stars granted for rewarded videos, and the moment the rating
 * prompt opens. Most tests prepare a session by writing values such as Score or Revives into its
 * instance, call lose(), and then press buttons or let the fake ad service answer. The fakes
 * record videos, shares, prompts and posted scores, so the tests can check what reached the
 * services. Order matters: whether a video is ready and how many revives are used must be settled
 * before the loss.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "framework/core/app_settings.h"
#include "framework/core/object.h"
#include "framework/services/rater.h"
#include "framework/storage/storage_extensions.h"
#include "game/challenges/challenge.h"
#include "game/play/session_ui.h"
#include "game/progression/constants.h"
#include "game/screens/session_post_ui.h"
#include "platform/analytics/fake_analytics.h"
#include "platform/dialogs/desktop_dialogs.h"
#include "platform/dialogs/rating_dialog.h"
#include "platform/dialogs/share_sheet.h"
#include "screens_fixture.h"

using Hoopy::HoopyInstance;
using screens_test::ScreensGame;

namespace {

const std::string kRevive = "Session/SessionLayer/Revive";
const std::string kReviveButton = "Session/SessionLayer/Revive/Content/Holder/Video1";
const std::string kSkip = "Session/SessionLayer/Revive/Content/Skip";
const std::string kPost = "Session/SessionLayer/PostSession";
const std::string kResult = "Session/SessionLayer/PostSession/Result";
const std::string kCard = "Session/SessionLayer/PostSession/Result/Content/Card/Body";
const std::string kDouble = kCard + "/DoubleStars";
const std::string kRetry = "Session/SessionLayer/PostSession/Result/Content/Retry";

// Reads the stored balance, which differs from the counter drawn on the result screen until that
// screen is left.
int stars(ScreensGame& g) {
    return Brindle::Core::StorageExtensions::getInt(g.app().currencies(),
                                                    Hoopy::Constants::Currencies::Stars);
}

// The lambda copies the flag because the harness runs it after this function has returned.
hoopland::test::GameHarnessOptions debugBuild(bool debug) {
    hoopland::test::GameHarnessOptions o;
    o.editSettings = [debug](Brindle::Core::AppSettings& s) { s.IsDebug = debug; };
    return o;
}

TEST(Revive, AReadyVideoIsOfferedOnceAndItsRewardPlaysOn) {
    ScreensGame g;
    g.ads().setAvailable(true);
    g.startSession();
    // Written directly into the instance instead of being played for; after the revive the same
    // value shows that the session continued and was not restarted.
    g.session().Instance()->put(HoopyInstance::Score, 5);
    g.lose();
    ASSERT_TRUE(g.shown(kRevive));
    // The revive is counted when the offer appears and not when the video pays out, so declining
    // it uses it up as well.
    EXPECT_EQ(g.instanceInt(HoopyInstance::Revives), 1) << "taken as soon as it is offered";
    EXPECT_FALSE(g.shown(kPost));

    g.press(kReviveButton);
    ASSERT_TRUE(g.ads().showing());
    EXPECT_EQ(g.ads().shows.back(), "video_session_revive");
    const auto events = g.fakes().journal.of("app");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, "revive_rv");
    // A finished video with its reward clears the Lost mark and brings the HUD back within the
    // half second that follows.
    g.ads().finishVideo(true);
    g.h.runSeconds(0.5);
    EXPECT_FALSE(g.shown(kRevive));
    EXPECT_TRUE(g.shown("Session/SessionLayer/HUD"));
    EXPECT_FALSE(g.session().Instance()->has(HoopyInstance::Lost));
    EXPECT_EQ(g.instanceInt(HoopyInstance::Score), 5) << "the session plays on";

    // The second loss of the session goes straight to the result.
    g.lose();
    // Revives is still 1 from the first offer, so this loss gets none although a video is still
    // available.
    EXPECT_FALSE(g.shown(kRevive));
    EXPECT_TRUE(g.shown(kResult));
}

TEST(Revive, ARunOutCountdownShowsTimesUpThenTheOfferAfterTheGrace) {
    ScreensGame g;
    g.ads().setAvailable(true);
    g.startSession();
    ASSERT_NE(g.session().timer(), nullptr);
    // The countdown ends after 0.2 of the 1.0 seconds run next, so the checks below fall about 0.8
    // seconds into the grace period, with Timeout up and the offer still to come.
    g.session().timer()->start(0.2f);
    g.h.runSeconds(1.0);
    EXPECT_TRUE(g.shown("Session/SessionLayer/Timeout"));
    EXPECT_FALSE(g.shown(kRevive));
    EXPECT_TRUE(g.shown("PlayArea")) << "a basket can still save the game";
    // Waits for the offer for at most five seconds instead of assuming an exact length for the
    // grace. The short run after it checks that the offer stays and Timeout is gone.
    EXPECT_TRUE(g.h.runUntil([&] { return g.shown(kRevive); }, 5));
    g.h.runSeconds(0.1);
    EXPECT_TRUE(g.shown(kRevive));
    EXPECT_FALSE(g.shown("Session/SessionLayer/Timeout"));
    EXPECT_EQ(g.instanceInt(HoopyInstance::Revives), 1);
}

TEST(Revive, AVideoThatEndsWithoutRewardLeavesTheOfferAndSkipEndsIt) {
    ScreensGame g;
    g.ads().setAvailable(true);
    g.startSession();
    g.lose();
    // The video is closed without its reward. The session must stay lost and the offer open, so
    // the player can still choose Skip.
    g.press(kReviveButton);
    g.ads().finishVideo(false);
    g.h.runSeconds(0.3);
    EXPECT_TRUE(g.shown(kRevive));
    EXPECT_TRUE(g.session().Instance()->has(HoopyInstance::Lost));
    g.press(kSkip);
    g.h.runSeconds(0.4);
    EXPECT_FALSE(g.shown(kRevive));
    EXPECT_TRUE(g.shown(kResult));
    EXPECT_TRUE(g.session().Instance()->has("started"))
        << "the result screen still belongs to the session";
}

TEST(Revive, WithoutAVideoOnlyADebugBuildStillOffers) {
    struct Case {
        bool debug;
        bool offered;
    };
    // Each case gets its own game, because the debug flag is an option the game is built with.
    // Exactly one of the two screens is expected: the offer in a debug build, the result
    // otherwise.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.debug);
        ScreensGame g(debugBuild(c.debug));
        g.ads().setAvailable(false);
        g.startSession();
        g.lose();
        EXPECT_EQ(g.shown(kRevive), c.offered);
        EXPECT_EQ(g.shown(kResult), !c.offered);
        if (c.offered) {
            // Without a video the button has no effect, and the offer must not close or grant the
            // revive.
            g.press(kReviveButton);
            EXPECT_FALSE(g.ads().showing()) << "no video to show";
            EXPECT_TRUE(g.shown(kRevive));
        }
    }
}

TEST(Revive, TheGroupShownWithoutALossOffersNothing) {
    ScreensGame g;
    g.ads().setAvailable(true);
    g.startSession();
    // Switches the group on by hand, with no loss behind it. It closes again, leaves Revives at 0
    // and passes straight on to the result.
    g.at(kRevive).setActive(true);
    g.h.runSeconds(0.5);
    EXPECT_FALSE(g.shown(kRevive));
    EXPECT_EQ(g.instanceInt(HoopyInstance::Revives), 0);
    EXPECT_TRUE(g.shown(kResult)) << "it ends at once";
}

TEST(Revive, TheRewardIsMatchedIgnoringCaseAndOtherPlacementsAreIgnored) {
    ScreensGame g;
    g.ads().setAvailable(true);
    g.startSession();
    g.lose();
    // A reward for another placement arrives while the offer is open and must not revive. The
    // mixed-case name sent next must.
    g.ads().sendRewarded("video_post_session_stars");
    g.h.runSeconds(0.3);
    EXPECT_TRUE(g.shown(kRevive));
    g.ads().sendRewarded("VIDEO_Session_Revive");
    g.h.runSeconds(0.3);
    EXPECT_FALSE(g.shown(kRevive));
    EXPECT_TRUE(g.shown("Session/SessionLayer/HUD"));
}

// ---- The result screen ---------------------------------------------------------------------

TEST(ResultScreen, BestScoreAndItsColourPerScoreAndStoredBest) {
    // One result screen: the session's score, the best stored before it, the best it must show and
    // whether that best counts as new. The flag also picks the expected colour.
    struct Case {
        int score;
        float storedBest;  // < 0: none stored
        const char* best;
        bool newBest;
    };
    // No stored best reads as 1: a first game of one point sets no best (and stores none).
    const Case cases[] = {{0, -1, "1", false},
                          {1, -1, "1", false},
                          {3, -1, "3", true},
                          {7, 5, "7", true},
                          {5, 5, "5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        ScreensGame g;
        g.ads().setAvailable(false);
        if (c.storedBest >= 0)
            g.app().stats().set(Hoopy::Constants::Stats::Highscore, c.storedBest);
        g.startSession();
        g.session().Instance()->put(HoopyInstance::Score, c.score);
        g.lose();
        ASSERT_TRUE(g.shown(kResult));
        // The expected colours are read from the component itself, so a change of palette does not
        // break the test; it just requires the two colours to differ.
        auto* ui = g.at(kResult).getComponent<Hoopy::SessionPostUI>();
        EXPECT_EQ(g.text(kCard + "/Score"), std::to_string(c.score));
        EXPECT_EQ(g.color(kCard + "/Score"), ui->_textColor);
        EXPECT_EQ(g.text(kCard + "/Best"), c.best);
        EXPECT_EQ(g.color(kCard + "/Best"), c.newBest ? ui->_highscoreColor : ui->_textColor);
        EXPECT_NE(ui->_highscoreColor, ui->_textColor);
        // Applies to the cases that started without a stored best. Even for a new best of 3
        // nothing may be stored while the result is still showing.
        EXPECT_FALSE(g.app().stats().hasKey(Hoopy::Constants::Stats::Highscore) && c.storedBest < 0)
            << "reading the best creates nothing";
    }
}

// What the result screen calls the best is what is stored and what home shows afterwards.
TEST(ResultScreen, TheBestShownIsTheBestStoredAndTheOneHomeShows) {
    // The two scores lie on either side of the boundary: 1 equals the default best, so nothing is
    // stored, and 2 is the lowest score that sets one.
    for (int score : {1, 2}) {
        SCOPED_TRACE(score);
        ScreensGame g;
        g.ads().setAvailable(false);
        g.startSession();
        g.session().Instance()->put(HoopyInstance::Score, score);
        g.lose();
        ASSERT_TRUE(g.shown(kResult));
        const std::string shownBest = g.text(kCard + "/Best");
        // Leaving through Retry ends the session, and the best is looked up in the stats after
        // that.
        g.press(kRetry);
        g.h.runSeconds(1);
        ASSERT_TRUE(g.shown("Menu/Home"));
        EXPECT_EQ(g.text("Menu/Home/BestScore"), "Best " + shownBest);
        EXPECT_EQ(g.app().stats().hasKey(Hoopy::Constants::Stats::Highscore), score > 1);
        if (score > 1) {
            EXPECT_EQ(g.app().stats().get(Hoopy::Constants::Stats::Highscore, 0.0f),
                      static_cast<float>(score));
        }
    }
}

TEST(ResultScreen, AVideoDoublesTheStarsAndRetryCreditsThemAndGoesHome) {
    ScreensGame g;
    g.ads().setAvailable(true);
    g.startSession();
    g.session().Instance()->put(HoopyInstance::StarsCollected, 6);
    g.lose();
    // A ready video also brings up the revive offer, which has to be skipped before the result
    // appears.
    g.press(kSkip);
    g.h.runSeconds(0.5);
    ASSERT_TRUE(g.shown(kResult));
    EXPECT_EQ(g.text(kCard + "/Stars"), "+6");
    ASSERT_TRUE(g.shown(kDouble));

    g.press(kDouble);
    ASSERT_TRUE(g.ads().showing());
    EXPECT_EQ(g.ads().shows.back(), "video_post_session_stars");
    // The reward doubles the session's own count, 6 to 12, and hides the button, so the same stars
    // cannot be doubled twice from here.
    g.ads().finishVideo(true);
    g.h.frame();
    EXPECT_EQ(g.text(kCard + "/Stars"), "+12");
    EXPECT_FALSE(g.shown(kDouble));
    EXPECT_EQ(g.instanceInt(HoopyInstance::StarsCollected), 12);

    // Read after the doubling but before Retry. The balance then grows by the full 12, which shows
    // that the video itself credited nothing.
    const int before = stars(g);
    g.press(kRetry);
    EXPECT_FALSE(g.session().Instance()->has("started"));
    EXPECT_EQ(stars(g), before + 12);
    g.h.runSeconds(0.5);
    EXPECT_TRUE(g.shown("Menu/Home"));
    EXPECT_FALSE(g.shown("Session/SessionLayer"));
}

TEST(ResultScreen, TheDoubleStarsButtonFollowsVideoReadinessAndDoesNothingForNoStars) {
    // Two inputs, whether a video is ready and the stars collected, with two outcomes: whether the
    // button is visible and whether pressing it starts a video.
    struct Case {
        bool video;
        int collected;
        bool buttonShown;
        bool videoShown;
    };
    // The middle case separates the two outcomes: with a video but no stars the button is visible
    // yet disabled, so pressing it shows nothing.
    const Case cases[] = {{false, 4, false, false}, {true, 0, true, false}, {true, 3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.video << " " << c.collected);
        ScreensGame g;
        g.ads().setAvailable(false);
        g.startSession();
        g.session().Instance()->put(HoopyInstance::StarsCollected, c.collected);
        // Set after the session has started but before the loss, so the button has to reflect the
        // readiness found when the result opens.
        g.ads().setAvailable(c.video);
        g.session().Instance()->put(HoopyInstance::Revives, 1);  // straight to the result
        g.lose();
        ASSERT_TRUE(g.shown(kResult));
        EXPECT_EQ(g.shown(kDouble), c.buttonShown);
        if (!c.buttonShown) continue;
        auto* button = g.at(kDouble).getComponent<engine::ui::Button>();
        EXPECT_EQ(button->interactable(), c.collected > 0)
            << "nothing to double greys the offer out";
        g.press(kDouble);
        EXPECT_EQ(g.ads().showing(), c.videoShown);
    }
}

TEST(ResultScreen, TheRewardIsMatchedIgnoringCase) {
    ScreensGame g;
    g.ads().setAvailable(true);
    g.startSession();
    g.session().Instance()->put(HoopyInstance::StarsCollected, 2);
    g.session().Instance()->put(HoopyInstance::Revives, 1);
    g.lose();
    // The revive placement must leave the stars at 2 even though the result screen is listening.
    // The stars placement in mixed case then doubles them to 4.
    g.ads().sendRewarded("video_session_revive");
    g.h.frame();
    EXPECT_EQ(g.text(kCard + "/Stars"), "+2");
    g.ads().sendRewarded("Video_Post_Session_STARS");
    g.h.frame();
    EXPECT_EQ(g.text(kCard + "/Stars"), "+4");
}

TEST(ResultScreen, ShareRateAndLeaderboardsReachTheirServices) {
    ScreensGame g;
    g.ads().setAvailable(false);
    g.startSession();
    // The score reappears in the shared text, which shows that the message is built from this
    // session.
    g.session().Instance()->put(HoopyInstance::Score, 31);
    g.lose();
    const std::string content = "Session/SessionLayer/PostSession/Result/Content/";

    g.press(content + "Share");
    ASSERT_EQ(g.fakes().shareSheet->shared.size(), 1u);
    // The expected text takes its store links from the settings. The two checks after it then pin
    // down how those links are put together from the app's identifiers.
    const Brindle::Core::AppSettings& s = g.app().appSettings();
    EXPECT_EQ(g.fakes().shareSheet->shared[0].subject, "Hoopland");
    EXPECT_EQ(g.fakes().shareSheet->shared[0].text,
              "HOOPY FIREE!\r\nI JUST Scored 31 on Hoopland!!\r\nPlay now\r\niPhones: " +
                  s.AppleStoreLink() + "\r\nAndroid: " + s.GoogleStoreLink());
    EXPECT_EQ(s.AppleStoreLink(), "https://apps.apple.com/app/id" + s.AppleAppId());
    EXPECT_EQ(s.GoogleStoreLink(),
              "https://play.google.com/store/apps/details?id=" + s.GoogleBundleId());

    for (int i = 0; i < 2; ++i) g.press(content + "Rate");
    EXPECT_EQ(g.fakes().ratingDialog->shown.size(), 2u) << "the prompt shows at every press";

    // Counts from the present size, so boards shown earlier do not matter; the press must add
    // exactly one.
    const size_t boards = g.fakes().gameServices->shown.size();
    g.press(content + "Leaderboards");
    g.h.runSeconds(0.2);
    EXPECT_EQ(g.fakes().gameServices->shown.size(), boards + 1);
    EXPECT_TRUE(g.shown(kResult)) << "none of them leaves the result screen";
}

TEST(ResultScreen, TheStarsWonCountIntoTheBalanceAndItsLeaderboardHasTheGameJustPlayed) {
    ScreensGame g;
    g.ads().setAvailable(false);
    // Taken before the session starts, as the base for both the animated counter and the stored
    // balance.
    const int before = stars(g);
    g.startSession();
    g.session().Instance()->put(HoopyInstance::Score, 7);
    g.session().Instance()->put(HoopyInstance::StarsCollected, 3);
    g.lose();
    ASSERT_TRUE(g.shown(kResult));
    const std::string balance = kResult + "/Balance/Count";
    // The counter is sampled early, while it still shows the old balance, and again two seconds
    // later, when it must have counted up by the 3 stars won.
    g.h.runSeconds(0.1);
    EXPECT_EQ(g.text(balance), std::to_string(before)) << "it starts from the balance";
    g.h.runSeconds(2.0);
    EXPECT_EQ(g.text(balance), std::to_string(before + 3))
        << "while \"+3\" shows, the counter has them";
    EXPECT_EQ(stars(g), before) << "stored when the screen is left, as before";

    // A reference to the fake's list, so later posts show up in it. Opening the leaderboard must
    // post the 7 first, and ending the game through Retry must add no further post while it does
    // credit the stars.
    auto& reported = g.fakes().gameServices->reported;
    const size_t posts = reported.size();
    g.press("Session/SessionLayer/PostSession/Result/Content/Leaderboards");
    g.h.runSeconds(0.2);
    ASSERT_EQ(reported.size(), posts + 1) << "the new best is on the board it opens";
    EXPECT_EQ(reported.back().first, 7);
    g.press(kRetry);
    g.h.runSeconds(1.0);
    EXPECT_EQ(reported.size(), posts + 1) << "and is not posted a second time when the game ends";
    EXPECT_EQ(stars(g), before + 3);
}

TEST(ResultScreen, AChallengeSessionShowsTheChallengeResultWhichFinishesIt) {
    ScreensGame g;
    g.ads().setAvailable(false);
    Hoopy::Virtuals::BallChallenge challenge;
    challenge._id = "screens_test_challenge";
    Brindle::Core::MapRef config = Brindle::Core::newMap();
    // This entry alone makes the session a challenge. The game is started with the config
    // directly, so the test allows the 0.6 seconds for the start itself.
    config->put(Hoopy::HoopyConfig::Challenge, &challenge);
    g.session().start(config);
    g.h.runSeconds(0.6);
    g.lose();
    EXPECT_TRUE(g.shown("Session/SessionLayer/PostSession/ChallengeResult"));
    EXPECT_FALSE(g.shown(kResult));
    // A lost challenge offers its restart and the way out, not the OK of a win.
    EXPECT_TRUE(g.shown("Session/SessionLayer/PostSession/ChallengeResult/Content/Restart"));
    EXPECT_FALSE(g.at("Session/SessionLayer/PostSession/ChallengeResult/Content/Ok").activeSelf());
    // Close ends the session from the panel itself: the started mark is gone as soon as the button
    // has been pressed.
    g.press("Session/SessionLayer/PostSession/ChallengeResult/Content/Close");
    EXPECT_FALSE(g.session().Instance()->has("started"));
}

// ---- Placements the screen controller grants -------------------------------------------------

TEST(Placements, TheScreenControllerGrantsTenStarsForItsFourPlacementsExactly) {
    struct Case {
        const char* placement;
        int gain;
    };
    // Names are compared exactly here, so the upper-case shop placement earns nothing, unlike the
    // revive and double-stars rewards, which ignore case. Those two placements and the empty name
    // earn nothing from this controller.
    const Case cases[] = {{"video_challenges_stars", 10},
                          {"video_shop_stars", 10},
                          {"video_shop_starballs_stars", 10},
                          {"video_shopping_stars", 10},
                          {"VIDEO_SHOP_STARS", 0},
                          {"video_post_session_stars", 0},
                          {"video_session_revive", 0},
                          {"", 0}};
    ScreensGame g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        // All cases share one game and the balance keeps growing, so the base is read again in
        // each round.
        const int before = stars(g);
        g.ads().sendRewarded(c.placement);
        g.h.frame();
        EXPECT_EQ(stars(g), before + c.gain);
    }
}

}  // namespace

namespace {

// The screen rectangle of a layout object (pixels).
engine::Rect screenRect(engine::GameObject& o) {
    // Converts two opposite corners and takes the size from their difference, so the canvas scale
    // affects width and height as well as the position. Objects from different canvases can then
    // be compared.
    auto* r = o.getComponent<engine::ui::RectTransform>();
    const engine::Rect c = r->canvasRect();
    const engine::Vec2 a = r->canvas()->canvasToScreen({c.x, c.y});
    const engine::Vec2 b = r->canvas()->canvasToScreen({c.x + c.w, c.y + c.h});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Strict comparisons mean that rectangles which merely touch do not overlap: with one spanning 0
// to 10 and the other starting at 10, the test 10 < 10 is false.
bool overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(ResultScreen, TheShareNoticeHidesNoButtonOfTheResult) {
    ScreensGame g;
    // A ready video makes DoubleStars appear, so it can be included in the check. Setting Revives
    // to 1 keeps the revive offer from coming first.
    g.ads().setAvailable(true);
    g.startSession();
    g.session().Instance()->put(HoopyInstance::StarsCollected, 2);
    g.session().Instance()->put(HoopyInstance::Revives, 1);
    g.lose();
    ASSERT_TRUE(g.shown(kResult));
    // Uses the real desktop share sheet on the game's world in place of the recording fake,
    // because the position of its notice is what matters here.
    platform::DesktopShareSheet sheet(g.h.world());
    sheet.share("text", "");
    g.h.frame();
    engine::GameObject* notice = g.h.world().activeScene().findRoot("Share Notice");
    ASSERT_NE(notice, nullptr);
    // Measured on the notice's Box rather than its root object, since the visible panel is what
    // could cover a button.
    const engine::Rect box = screenRect(*notice->find("Box"));
    for (const char* b :
         {"Content/Retry", "Content/Balls", "Content/Challenges", "Content/Leaderboards",
          "Content/Rate", "Content/Share", "Content/Card/Body/DoubleStars"}) {
        SCOPED_TRACE(b);
        EXPECT_FALSE(overlap(box, screenRect(g.at(kResult + "/" + b))));
    }
}

}  // namespace

namespace {

TEST(RatingPrompt, TheTenthGameStatDuringPlayWaitsForTheResultNotTheReviveOffer) {
    ScreensGame g;
    g.ads().setAvailable(true);
    // A reference into the fake dialog's record, so the later checks see each prompt as it opens.
    auto& shown = g.fakes().ratingDialog->shown;
    g.startSession();
    // Some stat changes during the session while ten games are already counted.
    g.app().stats().set(Hoopy::Constants::Stats::GamesPlayed, 10.0f);
    g.h.frame();
    EXPECT_TRUE(shown.empty()) << "not over the play";
    g.lose();
    ASSERT_TRUE(g.shown(kRevive));
    // Any stat change can prompt the rater to look again. This one does so over the revive offer,
    // where the prompt must still be held back.
    g.app().stats().set("total_rv_shown", 1.0f);
    g.h.frame();
    EXPECT_TRUE(shown.empty()) << "not over the revive offer";
    g.press(kSkip);
    g.h.runSeconds(0.5);
    ASSERT_TRUE(g.shown(kResult));
    // The result is the first screen after the tenth game was counted on which the prompt may
    // open. Returning home must not open it again.
    ASSERT_EQ(shown.size(), 1u) << "on the result screen";
    EXPECT_EQ(shown[0].title, "Enjoy Playing?");
    g.press(kRetry);
    g.h.runSeconds(1);
    EXPECT_EQ(shown.size(), 1u) << "once";
}

// Ten real games: the prompt opens when the tenth ends (back home), not over the eleventh's
// result, and only once.
TEST(RatingPrompt, OpensWhenTheTenthGameEndsAndOnlyThen) {
    ScreensGame g;
    g.ads().setAvailable(false);
    auto& shown = g.fakes().ratingDialog->shown;
    // The eleventh round is the reason for going past ten. In game 10 the list is empty on the
    // result and has one entry back home; in game 11 it has one at both points, so nothing was
    // added.
    for (int game = 1; game <= 11; ++game) {
        SCOPED_TRACE(game);
        g.startSession();
        g.lose();
        ASSERT_TRUE(g.shown(kResult));
        EXPECT_EQ(shown.size(), game <= 10 ? 0u : 1u) << "not before the game ends";
        g.press(kRetry);
        g.h.runSeconds(1);
        ASSERT_TRUE(g.shown("Menu/Home"));
        EXPECT_EQ(shown.size(), game < 10 ? 0u : 1u);
    }
    // The toggle is what remembers that the prompt was shown; it is still false while a prompt is
    // merely owed.
    EXPECT_TRUE(g.app().toggles().get(Brindle::Services::Rater::kTenGamesShownToggle, false));
}

// A prompt earned but not shown yet (the player was busy, then quit) is owed at the next start.
TEST(RatingPrompt, AnEarnedPromptNotShownYetOpensAtTheNextStart) {
    ScreensGame g;
    // The shop is open when the tenth game is counted, which holds the prompt back and leaves it
    // owed.
    g.press("Menu/Home/Shop");
    g.h.runSeconds(0.6);
    g.app().stats().set(Hoopy::Constants::Stats::GamesPlayed, 10.0f);
    g.h.frame();
    ASSERT_TRUE(g.fakes().ratingDialog->shown.empty());
    EXPECT_FALSE(g.app().toggles().get(Brindle::Services::Rater::kTenGamesShownToggle, false));
    // The fakes are asked for again after each relaunch and their record starts empty. One entry
    // after the first start and none after the second therefore means that the prompt opened once
    // in total.
    g.h.relaunch();
    g.h.runSeconds(2.5);
    EXPECT_EQ(g.fakes().ratingDialog->shown.size(), 1u);
    g.h.relaunch();
    g.h.runSeconds(2.5);
    EXPECT_TRUE(g.fakes().ratingDialog->shown.empty()) << "once";
}

TEST(RatingPrompt, HeldOnASubScreenItOpensBackHome) {
    ScreensGame g;
    auto& shown = g.fakes().ratingDialog->shown;
    g.press("Menu/Home/Shop");
    g.h.runSeconds(0.6);
    g.app().stats().set(Hoopy::Constants::Stats::GamesPlayed, 10.0f);
    g.h.frame();
    EXPECT_TRUE(shown.empty());
    // Going back is all that happens between the two checks: the held prompt opens on the return
    // home without another stat change or a restart.
    g.press("Menu/Shopping/Back");
    g.h.runSeconds(0.6);
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace

namespace {

TEST(SessionScreens, NoFrameCounterWithoutTheDevelopmentTools) {
    ScreensGame g;
    // Checked during play and again after the loss, so that a change of screen does not switch the
    // counter on. activeInHierarchy() also covers the case where a parent hides it.
    g.startSession();
    EXPECT_FALSE(g.at("Session/SessionLayer/Fps").activeInHierarchy()) << "in play";
    g.lose();
    EXPECT_FALSE(g.at("Session/SessionLayer/Fps").activeInHierarchy()) << "on the next screen";
}

}  // namespace
