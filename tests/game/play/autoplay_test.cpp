#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/physics/rigidbody_2d.h"
#include "framework/services/platform_services.h"
#include "game/autoplay/autoplay.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/dialogs/desktop_dialogs.h"
#include "platform/dialogs/rating_dialog.h"
#include "platform/web/url_opener.h"
#include "play_game.h"

namespace {

using Hoopy::HoopyInstance;
using playtest::PlayGame;

Hoopy::Autoplay::Autoplayer& bot(PlayGame& g, int skillMs) {
    Hoopy::Autoplay::Settings s;
    s.skillMs = skillMs;
    s.seed = 3;
    return Hoopy::Autoplay::install(g.world(), s);
}

TEST(Autoplay, StartsAGameAndSetsTheBallOnFire) {
    PlayGame g;
    auto& player = bot(g, 20);
    ASSERT_TRUE(g.runUntil([&] { return g.session().started(); }, 3))
        << "it starts a game by itself";
    ASSERT_TRUE(g.runUntil([&] { return player.record().bestCombo >= 2; }, 40))
        << "fire within 40 s of play";
    EXPECT_GE(g.session().Instance()->get<int>(HoopyInstance::Score, 0), 3);
    EXPECT_GT(player.record().cleanShots, 0);
    EXPECT_EQ(player.record().gamesFinished, 0);
}

// A whole round as a player plays it: a loss, the revive offer taken by video, play on, a
// second loss with no offer, the result screen left with retry, and the next game.
TEST(Autoplay, TakesTheReviveThenRetriesFromTheResult) {
    PlayGame g;
    platform::FakeAdNetwork& ads = *g.fake<platform::FakeAdNetwork>();
    ads.setAvailable(true);
    auto& player = bot(g, 20);
    ASSERT_TRUE(g.runUntil(
        [&] { return g.session().Instance()->get<int>(HoopyInstance::Score, 0) >= 2; }, 30));

    g.session().NotifyLose();
    ASSERT_TRUE(g.runUntil([&] { return ads.showing(); }, 6)) << "it presses a revive video button";
    EXPECT_EQ(ads.shows.back(), "video_session_revive");
    ads.finishVideo(true);
    ASSERT_TRUE(g.runUntil([&] { return !g.session().Instance()->has(HoopyInstance::Lost); }, 2));
    EXPECT_EQ(player.record().revivesTaken, 1);
    const int score = g.session().Instance()->get<int>(HoopyInstance::Score, 0);
    ASSERT_TRUE(g.runUntil(
        [&] { return g.session().Instance()->get<int>(HoopyInstance::Score, 0) > score; }, 30))
        << "it plays on after the revive";

    g.session().NotifyLose();
    ASSERT_TRUE(g.runUntil([&] { return player.record().gamesFinished == 1; }, 10))
        << "the result screen's retry";
    EXPECT_FALSE(ads.showing()) << "no second offer";
    EXPECT_GT(player.record().finishedScores.back(), score);
    ASSERT_TRUE(g.runUntil([&] { return g.session().started(); }, 5)) << "and the next game";
    EXPECT_EQ(player.record().gamesStarted, 2);
}

// The attract mode's time limit passing while a revived ball waits for its tap: the bot must still
// set it off, or the game waits for ever (a long bot run found this).
TEST(Autoplay, AGameGivenUpWhileARevivedBallWaitsStillEnds) {
    PlayGame g;
    platform::FakeAdNetwork& ads = *g.fake<platform::FakeAdNetwork>();
    ads.setAvailable(true);
    Hoopy::Autoplay::Settings s;
    s.seed = 3;
    s.maxGameSeconds = 3;
    auto& player = Hoopy::Autoplay::install(g.world(), s);
    ASSERT_TRUE(g.runUntil([&] { return g.session().started(); }, 3));
    g.session().NotifyLose();
    ASSERT_TRUE(g.runUntil([&] { return ads.showing(); }, 6));
    g.runSeconds(4);  // the limit passes during the video
    ads.finishVideo(true);
    ASSERT_TRUE(g.runUntil([&] { return player.record().gamesFinished == 1; }, 60))
        << "the game never ended";
    EXPECT_EQ(player.record().gamesCut, 1);
}

// A game given up runs out by itself: the bot taps neither while the countdown runs nor in the
// grace at time scale 0.6, where a buzz killer would start the countdown again and the game
// would swing between the two for good.
TEST(Autoplay, AGameGivenUpEndsAtItsFirstTimeout) {
    PlayGame g;
    Hoopy::Autoplay::Settings s;
    s.skillMs = 10;
    s.seed = 3;
    s.maxGameSeconds = 6;
    auto& player = Hoopy::Autoplay::install(g.world(), s);
    ASSERT_TRUE(g.runUntil([&] { return g.session().started(); }, 3));
    ASSERT_TRUE(g.runUntil([&] { return player.record().gamesCut == 1; }, 10));
    int timeouts = 0;
    bool timedOut = false;
    ASSERT_TRUE(g.runUntil(
        [&] {
            const bool now = g.session().Instance()->has(HoopyInstance::TimedOut);
            if (now && !timedOut) ++timeouts;
            timedOut = now;
            return g.session().Instance()->has(HoopyInstance::Lost) ||
                   player.record().gamesFinished >= 1;
        },
        60))
        << "the game given up never ended";
    EXPECT_LE(timeouts, 1) << "no basket rescued a game given up";
}

// The rating prompt covers the game after some games; attract mode answers it and plays on.
TEST(Autoplay, AnswersTheRatingPromptAndPlaysOn) {
    PlayGame g;
    platform::FakeUrlOpener opener;
    auto dialog = std::make_unique<platform::DesktopRatingDialog>(g.world(), opener);
    platform::DesktopRatingDialog& rating = *dialog;
    Brindle::Services::PlatformServices::of(g.world()).setRatingDialog(std::move(dialog));
    bot(g, 20);
    rating.showNow({"Enjoy Playing?", "Rate us!", "Rate", "Later", ""});
    ASSERT_NE(rating.dialog(), nullptr);
    ASSERT_TRUE(g.runUntil([&] { return rating.dialog() == nullptr; }, 5)) << "the prompt stays up";
    EXPECT_TRUE(opener.opened.empty()) << "\"Later\", not a visit to the store";
    EXPECT_TRUE(g.runUntil([&] { return g.session().started(); }, 5));
}

TEST(Autoplay, FindsCleanShotsItsOwnPhysicsAgreesWith) {
    PlayGame g;
    auto& player = bot(g, 0);
    ASSERT_TRUE(g.runUntil([&] { return g.session().started(); }, 3));
    g.runSeconds(1.0);
    // From just below the rim of the basket in play, a straight-up ball at the basket's far
    // side passes no opening: no clean shot there.
    Hoopy::Basket* b = g.activeBasket();
    ASSERT_NE(b, nullptr);
    const engine::Vec2 rim = g.rimCentre(*b);
    float clearance = 0;
    EXPECT_FALSE(player.cleanShot({{rim.x, rim.y - 3}, {0, 4}}, clearance)) << "falls short";
    EXPECT_TRUE(player.cleanShot({{rim.x, rim.y + 0.8f}, {0, 0}}, clearance))
        << "dropped straight in";
    EXPECT_GT(clearance, 0.0f);
}

// The rating prompt over the game is answered "Later", as a player would, and play goes on.
TEST(Autoplay, AnswersTheRatingPromptLaterAndPlaysOn) {
    struct NoLinks final : platform::UrlOpener {
        bool open(std::string_view) override {
            ++opened;
            return false;
        }
        int opened = 0;
    } links;
    PlayGame g;
    auto owned = std::make_unique<platform::DesktopRatingDialog>(g.world(), links);
    platform::DesktopRatingDialog& dialog = *owned;
    Brindle::Services::PlatformServices::of(g.world()).setRatingDialog(std::move(owned));
    platform::RatingDialogTexts texts;
    texts.title = "Enjoy Playing?";
    texts.message = "Rate us!";
    texts.rateButton = "Rate";
    texts.postponeButton = "Later";
    dialog.showNow(texts);
    g.frame();
    ASSERT_NE(dialog.dialog(), nullptr);
    bot(g, 20);
    ASSERT_TRUE(g.runUntil([&] { return dialog.dialog() == nullptr; }, 2)) << "answered";
    EXPECT_EQ(links.opened, 0) << "not rated";
    EXPECT_TRUE(g.runUntil([&] { return g.session().started(); }, 3)) << "then it plays";
}

}  // namespace

namespace {

// Attract mode gives a game up after a while; a revive that lands after that still leaves a
// frozen ball waiting for a tap, and the player gives it one (else the game waits for ever).
TEST(Autoplay, AGivenUpGameStillSetsARevivedBallOff) {
    PlayGame g;
    platform::FakeAdNetwork& ads = *g.fake<platform::FakeAdNetwork>();
    ads.setAvailable(true);
    Hoopy::Autoplay::Settings s;
    s.skillMs = 20;
    s.seed = 3;
    s.maxGameSeconds = 4;
    auto& player = Hoopy::Autoplay::install(g.world(), s);
    ASSERT_TRUE(g.runUntil([&] { return g.session().started(); }, 3));
    g.session().NotifyLose();
    ASSERT_TRUE(g.runUntil([&] { return ads.showing(); }, 6))
        << "the revive taken before the give-up";
    g.runSeconds(5);  // the video runs past the game's 4 s
    ads.finishVideo(true);
    ASSERT_TRUE(g.runUntil([&] { return !g.session().Instance()->has(HoopyInstance::Lost); }, 2));
    EXPECT_EQ(player.record().gamesCut, 1);
    EXPECT_TRUE(g.runUntil([&] { return !g.ball()->frozen(); }, 5))
        << "the revived ball is set off";
}

}  // namespace
