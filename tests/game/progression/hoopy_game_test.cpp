/*
 * Checks the progression rules on a complete running game: the free gift, ball unlocks, mission
 * attribution and starting challenges. Each test builds its own PlayGame, writes currencies,
 * unlocks or completed missions straight into the app's storages, calls the game, and reads the
 * outcome from the storages, the session or the fake platform's journal. The app is reached
 * through its global instance, so the helpers can be used only while a game exists. The gift test
 * also replaces the global clock, and does so before it builds the game.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../play/play_game.h"
#include "framework/core/app.h"
#include "framework/core/app_settings.h"
#include "framework/services/analytics.h"
#include "framework/services/game_mission.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/time_help.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/scene/game_content.h"
#include "platform/analytics/fake_analytics.h"

namespace {

namespace fs = std::filesystem;
using Brindle::Core::StorageExtensions;
using Brindle::Utils::TimeHelp;
using Brindle::Utils::TimeSpan;
using playtest::PlayGame;
namespace C = Hoopy::Constants;

Brindle::Core::App& app() {
    return *Brindle::Core::App::AppInstance();
}
int stars() {
    return StorageExtensions::getInt(app().currencies(), C::Currencies::Stars);
}

/// A fixed clock for the free gift, back to the system clock afterwards.
struct Clock {
    // The time in ticks. It moves only through advanceSeconds, so a test decides exactly how long
    // a cooldown has run.
    int64_t now = 638000000000000000LL;
    Clock() {
        // The installed function holds a pointer to this object, so the destructor has to remove
        // it before the object goes.
        TimeHelp::setClock([this] { return now; });
    }
    ~Clock() { TimeHelp::setClock({}); }
    void advanceSeconds(double s) { now += TimeSpan::fromSeconds(s).ticks; }
};

// Returns one string per logged gift, made of its parameters as key=value with nothing between
// them. A result of exactly "gift_amount=15" therefore also shows that the event carries no second
// parameter.
std::vector<std::string> giftEvents(PlayGame& g) {
    std::vector<std::string> out;
    for (const auto& r : g.fake<Brindle::Services::FakePlatform>()->journal.of("app"))
        if (r.event == Hoopy::HoopyGame::FreeGiftClaimedEvent) {
            std::string v;
            for (const auto& [k, val] : *r.parameters) v += k + "=" + val;
            out.push_back(v);
        }
    return out;
}

TEST(FreeGift, GrowsByFiveUpToFiftyEveryCooldown) {
    // Declared before the game, so the game starts under the fixed clock and is destroyed before
    // the system clock returns.
    Clock clock;
    PlayGame g;
    Hoopy::HoopyGame& game = g.game();
    ASSERT_TRUE(game.freeGiftAvailable()) << "a fresh install has a gift waiting";
    EXPECT_EQ(game.freeGiftAmount(), 10);
    const int before = stars();
    game.ClaimFreeGift();
    EXPECT_EQ(stars(), before + 10);
    // The event carries the amount of the next gift: 10 stars were given, and 10 + 5 = 15 is
    // logged.
    EXPECT_EQ(giftEvents(g), std::vector<std::string>{"gift_amount=15"});
    EXPECT_FALSE(game.freeGiftAvailable());

    // Not yet: nothing changes, nothing is logged.
    clock.advanceSeconds(599.0);
    game.ClaimFreeGift();
    EXPECT_EQ(stars(), before + 10);
    EXPECT_EQ(giftEvents(g).size(), 1u);
    clock.advanceSeconds(0.76);
    EXPECT_TRUE(game.freeGiftAvailable()) << "0.1666 hours are 599.76 seconds";

    struct Step {
        float stored;
        int given, next;
    };
    // The stored amount is given in full and only the next one is limited. At 48 the limit is not
    // yet reached, so 5 is added and 53 is stored; at 50 it stays 50; at 70 the player gets 70 and
    // the next falls to 50.
    for (const Step& s : {Step{48, 48, 53}, Step{50, 50, 50}, Step{70, 70, 50}}) {
        app().currencies().set(C::Currencies::FreeGiftAmount, s.stored);
        // 600 seconds is just over the 599.76 of the cooldown, so each step can claim.
        clock.advanceSeconds(600);
        const int had = stars();
        game.ClaimFreeGift();
        EXPECT_EQ(stars(), had + s.given) << "stored " << s.stored;
        EXPECT_FLOAT_EQ(app().currencies().get(C::Currencies::FreeGiftAmount, 0.0f),
                        static_cast<float>(s.next));
    }
    // A clock set back keeps the gift waiting.
    clock.advanceSeconds(-3600);
    // The last claim now lies an hour in the future, so the time since it is negative and counts
    // as less than the cooldown.
    EXPECT_FALSE(game.freeGiftAvailable());
    EXPECT_LT(game.sinceFreeGiftSpan().ticks, 0);
}

TEST(UnlockedBalls, EachNewUnlockIsAnnouncedOnceInCatalogueOrder) {
    PlayGame g;
    Hoopy::HoopyGame& game = g.game();
    const auto balls = app().pool().get<Hoopy::Virtuals::Ball>();
    // The test indexes up to balls[3], so fewer than four would read past the end.
    ASSERT_GE(balls.size(), 4u);
    const size_t listed = game.UnlockedBalls().size();
    EXPECT_GE(listed, 1u) << "the first ball is always unlocked";
    // On a first launch that happens after the game root read the storage: announced like any.
    EXPECT_EQ(game.LastUnlockedBall(), balls[0]);
    std::vector<std::string> announced;
    game.onBallUnlocked.add(&announced, 0,
                            [&](Hoopy::Virtuals::Ball* const& b) { announced.push_back(b->id()); });

    // Two unlocked by one update, in reverse catalogue order in the storage.
    app().unlocks().set(balls[3]->id(), true, false);
    StorageExtensions::unlock(app().unlocks(), *balls[2]);
    EXPECT_EQ(announced, (std::vector<std::string>{balls[2]->id(), balls[3]->id()}));
    // The last unlocked ball follows the announcements, not the writes: balls[2] was stored last,
    // yet balls[3] was announced last.
    EXPECT_EQ(game.LastUnlockedBall(), balls[3]);
    EXPECT_EQ(game.UnlockedBalls().size(), listed + 2);
    // Unlocking a listed ball again announces nothing.
    StorageExtensions::unlock(app().unlocks(), *balls[2]);
    EXPECT_EQ(announced.size(), 2u);
}

TEST(MissionComplete, OnlyTheHundredPointsMissionReachesTheAttribution) {
    PlayGame g;
    auto* attribution = g.fake<Brindle::Services::FakePlatform>()->attribution;
    ASSERT_NE(attribution, nullptr);
    // Counts the journal entries anew on each call, so differences between calls show what one
    // mission added.
    auto events = [&] {
        int n = 0;
        for (const auto& r : g.fake<Brindle::Services::FakePlatform>()->journal.of("attribution"))
            n += r.event == "mission_highscore_100";
        return n;
    };
    const int before = events();
    Brindle::Services::GameMission m;
    // The id is matched whole and without regard to case: the mixed-case spelling counts, while
    // mission_highscore_1000, which merely begins with the same text, does not.
    for (const auto& [id, counts] :
         std::vector<std::pair<std::string, bool>>{{"MISSION_Highscore_100", true},
                                                   {"mission_highscore_1000", false},
                                                   {"mission_games_played_50", false}}) {
        m._id = id;
        Brindle::Services::GameMission* p = &m;
        const int had = events();
        g.game().OnMissionComplete(p);
        EXPECT_EQ(events(), had + (counts ? 1 : 0)) << id;
    }
    EXPECT_EQ(events(), before + 1);
}

/// The shipped assets with a folder of challenges added.
TEST(Challenges, StartByIdCountsCompletedChallengesButNotMissions) {
    PlayGame g;
    Hoopy::HoopyGame& game = g.game();
    EXPECT_EQ(game.CompletedChallengesCount(), 0);
    // Both kinds share one storage, so the count has to pick out the challenges: two entries are
    // set and one counts.
    app().completedMissions().set("mission_highscore_100", true);
    app().completedMissions().set("challenge_spikes_1", true);
    EXPECT_EQ(game.CompletedChallengesCount(), 1);

    game.startChallenge("no_such_challenge");
    EXPECT_FALSE(g.session().started());
    game.startChallenge("ball_1");
    EXPECT_FALSE(g.session().started()) << "an id of another kind starts nothing";

    game.startChallenge("challenge_timed_score_1");
    ASSERT_TRUE(g.session().started());
    auto* c =
        g.session().Instance()->get<Hoopy::Virtuals::Challenge*>(Hoopy::HoopyInstance::Challenge);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id(), "challenge_timed_score_1");
    // The fallback of -1 makes a missing setting fail the check instead of passing for a duration.
    EXPECT_FLOAT_EQ(
        g.session().Config()->get<float>(Hoopy::HoopyConfig::SessionUITimerDuration, -1), 20.0f);
    EXPECT_EQ(g.session().lastStar(), nullptr) << "no stars in a challenge";
    g.session().finish();
}

}  // namespace
