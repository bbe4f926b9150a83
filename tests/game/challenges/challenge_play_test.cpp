// Challenges played through the whole game, as a player would: started by id, won and lost by
// their own rules, reported on their screens.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/world.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/storage.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenge_rules.h"
#include "game/challenges/challenges_ui.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/content/geometry.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/play_game.h"
#include "game/play/session_ui.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "game/scene/play_tuning.h"
#include "game/screens/hoopy_screen.h"
#include "platform/analytics/fake_analytics.h"

namespace {

using Hoopy::HoopyConfig;
using Hoopy::HoopyInstance;
using playtest::PlayGame;
namespace Rules = Hoopy::Challenges;

struct ChallengeGame : PlayGame {
    ChallengeGame() { runSeconds(0.5); }

    Brindle::Core::App& application() { return *Brindle::Core::App::AppInstance(); }
    int stars() { return application().currencies().get(Hoopy::Constants::Currencies::Stars, 0); }
    bool completed(const std::string& id) {
        return application().completedMissions().get(id, false);
    }
    int inst(const std::string& key) { return session().Instance()->get<int>(key, 0); }
    bool lost() { return session().Instance()->has(HoopyInstance::Lost); }
    bool won() { return session().Instance()->get<bool>(HoopyInstance::ChallengeSuccess, false); }
    /// "challenge_success" events the analytics received for `id`.
    int successEvents(const std::string& id) {
        int n = 0;
        for (const auto& r : fake<Brindle::Services::FakePlatform>()->journal.of("engine"))
            if (r.event == Hoopy::HoopyChallenge::kSuccessEvent && r.payload)
                if (const auto* v = r.payload->find(Hoopy::HoopyChallenge::kChallengeIdKey);
                    v && std::get<std::string>(*v) == id)
                    ++n;
        return n;
    }

    void start(const std::string& id) {
        if (session().started()) session().finish();
        runFrames(2);
        game().startChallenge(id);
        runFrames(2);
        ASSERT_TRUE(session().started()) << id;
        // The player's first tap sets the ball off (the hanging ball waits for its own).
        if (ball()) tap();
    }
    Hoopy::HoopyChallenge* runner() { return session().hoopyChallenge(); }
    Rules::HangingBall* hanging() {
        return runner() && runner()->Challenge()
                   ? runner()->Challenge()->getComponent<Rules::HangingBall>()
                   : nullptr;
    }

    /// Where the hoop of the basket in play is now (a moving basket included).
    engine::Vec2 hoop() {
        Hoopy::Basket* b = activeBasket();
        const float mid = 0.5f * (Hoopy::Geometry::kRimStart + Hoopy::Geometry::kRimEnd);
        const engine::Vec3 p = b->transform().position();
        return {p.x + (b->isLeftBasket() ? mid : -mid), p.y};
    }
    /// A clean basket: the ball dropped straight through the hoop where it stands now.
    bool basket(float height = 1.2f, float speed = 1.0f) {
        Hoopy::BallBehaviour* b = ball();
        if (!b || !activeBasket()) return false;
        parkWhileBasketSlides(*b);
        const int before = inst(HoopyInstance::BasketScored);
        const engine::Vec2 c = hoop();
        b->body()->setPosition({c.x, c.y + height});
        b->body()->setVelocity({0, -speed});
        return runUntil([&] { return inst(HoopyInstance::BasketScored) > before; }, 3);
    }
    /// A basket off the board: the shot touches the frame first.
    bool frameBasket() {
        touchFrame();
        return basket();
    }
    /// The hanging ball let go over the hoop, falling in.
    bool hangingBasket() {
        Rules::HangingBall* h = hanging();
        if (!h || !h->ball()) return false;
        runSeconds(0.8);  // the basket slides in
        const int before = inst(Rules::HangingBall::HangingBallScore);
        h->OnInput();
        const engine::Vec2 c = hoop();
        h->ball()->body()->setPosition({c.x, c.y + 1.3f});
        h->ball()->body()->setVelocity({0, -1});
        return runUntil([&] { return inst(Rules::HangingBall::HangingBallScore) > before; }, 3);
    }
    /// The released hanging ball, far from the hoop: it falls to the floor.
    void dropHangingBallAway() {
        hanging()->ball()->body()->setPosition({-3, 0});
        hanging()->ball()->body()->setVelocity({0, 0});
    }
    /// Runs until the session is lost (false after `seconds`).
    bool untilLost(double seconds) {
        return runUntil([&] { return lost(); }, seconds);
    }
};

struct Kind {
    const char* id;
    int target;
    /// One step towards the goal.
    std::function<bool(ChallengeGame&)> score;
    /// Loses a fresh session of the kind.
    std::function<void(ChallengeGame&)> lose;
};

void timedOut(ChallengeGame& g) {
    ASSERT_TRUE(g.basket()) << "the countdown starts with the first basket";
    const float length =
        g.session().Config()->get<float>(HoopyConfig::SessionUITimerDuration, 8.0f);
    EXPECT_TRUE(g.untilLost(length + 5.0)) << "the countdown and its slowed grace";
}

bool scoreBasket(ChallengeGame& g) {
    return g.basket();
}
// A basket on the move can wander off under a slow drop: this one falls in fast and close.
bool scoreMovingBasket(ChallengeGame& g) {
    return g.basket(0.7f, 4.0f);
}

// Each kind, started by id: its goal pays once, records the id and tells the analytics; its own
// way of losing then loses a fresh session.
TEST(ChallengePlay, EveryKindIsWonByItsGoalAndLostByItsRule) {
    const Kind kinds[] = {
        {"challenge_timed_score_1", 5, scoreBasket, timedOut},
        {"challenge_broken_basket_1", 4, scoreBasket, timedOut},
        {"challenge_from_behind_2", 2, scoreBasket, timedOut},
        {"challenge_timed_perfects_1", 3, scoreBasket, timedOut},
        {"challenge_moving_baskets_1", 4, scoreMovingBasket, timedOut},
        {"challenge_hiding_baskets_1", 3, scoreBasket, timedOut},
        {"challenge_perfect_shots_1", 3, scoreBasket,
         [](ChallengeGame& g) {
             ASSERT_TRUE(g.basket());
             ASSERT_TRUE(g.frameBasket());
             EXPECT_TRUE(g.lost()) << "an imperfect basket breaks the streak";
         }},
        {"challenge_spikes_1", 2, scoreBasket,
         [](ChallengeGame& g) {
             Hoopy::BallBehaviour* b = g.ball();
             b->body()->setPosition({0, Hoopy::Tuning::kFloorTopY + 1.5f});
             b->body()->setVelocity({0, -4});
             EXPECT_TRUE(g.untilLost(2)) << "the spikes on the floor";
         }},
        {"challenge_hanging_ball_1", 2, [](ChallengeGame& g) { return g.hangingBasket(); },
         [](ChallengeGame& g) {
             g.runSeconds(0.5);
             g.hanging()->OnInput();
             g.dropHangingBallAway();
             EXPECT_TRUE(g.untilLost(5)) << "the hanging ball on the floor";
         }},
    };
    ChallengeGame g;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.id);
        const auto* c = g.application().pool().get<Hoopy::Virtuals::Challenge>(k.id);
        ASSERT_NE(c, nullptr);
        g.start(k.id);
        ASSERT_NE(g.runner(), nullptr);
        const int stars = g.stars();
        for (int i = 0; i < k.target; ++i) {
            EXPECT_FALSE(g.won()) << "not before the goal, basket " << i;
            ASSERT_TRUE(k.score(g)) << "basket " << i + 1;
        }
        EXPECT_TRUE(g.won());
        EXPECT_TRUE(g.completed(k.id));
        EXPECT_EQ(g.stars(), stars + c->rewardStars());
        EXPECT_EQ(g.successEvents(k.id), 1);
        // A later basket or loss changes nothing.
        g.session().NotifyLose();
        g.runSeconds(0.5);
        EXPECT_FALSE(g.lost());
        EXPECT_EQ(g.stars(), stars + c->rewardStars()) << "paid once";

        g.start(k.id);
        k.lose(g);
        EXPECT_TRUE(g.lost());
        EXPECT_FALSE(g.won());
        EXPECT_EQ(g.successEvents(k.id), 1);
    }
}

TEST(ChallengePlay, WinningAgainPaysAgainAndCountsOnce) {
    ChallengeGame g;
    const std::string id = "challenge_timed_score_1";
    for (int round = 1; round <= 2; ++round) {
        g.start(id);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(g.basket());
        EXPECT_TRUE(g.won());
        EXPECT_EQ(g.successEvents(id), round);
    }
    EXPECT_EQ(g.game().CompletedChallengesCount(), 1);
}

// The goal basket lands in the grace after the countdown ran out: the challenge is won and the
// loss the timeout scheduled never comes.
TEST(ChallengePlay, AGoalBasketInTheGraceWinsForGood) {
    ChallengeGame g;
    g.start("challenge_timed_score_1");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(g.basket());
    ASSERT_TRUE(
        g.runUntil([&] { return g.session().Instance()->has(HoopyInstance::TimedOut); }, 25));
    Hoopy::BallBehaviour* b = g.ball();
    const engine::Vec2 c = g.hoop();
    b->body()->setPosition({c.x, c.y + 1.2f});
    b->body()->setVelocity({0, -1});
    ASSERT_TRUE(g.runUntil([&] { return g.inst(HoopyInstance::BasketScored) == 5; }, 1.5));
    EXPECT_TRUE(g.won());
    g.runSeconds(3);
    EXPECT_FALSE(g.lost());
}

TEST(ChallengePlay, PerfectShotsCountTheStreak) {
    struct Case {
        const char* shots;  // p: perfect, i: imperfect
        bool won, lost;
    };
    for (const Case c : {Case{"ppi", false, true}, Case{"ippp", true, false}}) {
        SCOPED_TRACE(c.shots);
        ChallengeGame g;
        g.start("challenge_perfect_shots_1");  // three in a row
        for (const char* s = c.shots; *s; ++s) {
            EXPECT_FALSE(g.won() || g.lost()) << "decided early";
            ASSERT_TRUE(*s == 'p' ? g.basket() : g.frameBasket());
        }
        EXPECT_EQ(g.won(), c.won);
        EXPECT_EQ(g.lost(), c.lost);
    }
}

TEST(ChallengePlay, TheHangingBallScoresOnItsOwnAndARevivedOneStaysWhereItRests) {
    ChallengeGame g;
    g.start("challenge_hanging_ball_2");
    ASSERT_NE(g.hanging(), nullptr);
    EXPECT_EQ(g.ball(), nullptr) << "no session ball";
    ASSERT_TRUE(g.hangingBasket());
    EXPECT_TRUE(g.hanging()->isHanging()) << "back on its rope after a basket";
    EXPECT_EQ(g.inst(HoopyInstance::Score), 0);
    EXPECT_EQ(g.inst(HoopyInstance::BasketScored), 0);

    g.hanging()->OnInput();
    g.dropHangingBallAway();
    ASSERT_TRUE(g.untilLost(5));
    g.runSeconds(1.5);
    const engine::Vec2 down = g.hanging()->ball()->transform().position().xy();
    g.session().NotifyRevive();
    g.runFrames(1);
    EXPECT_FALSE(g.hanging()->isHanging()) << "a revive does not hang it up again";
    const engine::Vec2 now = g.hanging()->ball()->transform().position().xy();
    EXPECT_LT(engine::Vec2::distance(now, down), 0.3f) << "it stays where it lies";
    EXPECT_LT(now.y, Hoopy::Tuning::kFloorTopY + 1.0f);
}

TEST(ChallengePlay, SpikesPutTheBasketsAtTheirOwnOffset) {
    ChallengeGame g;
    g.start("challenge_spikes_1");
    g.runSeconds(1);
    Hoopy::Basket* b = g.activeBasket();
    ASSERT_NE(b, nullptr);
    engine::Camera* cam = engine::Camera::main();
    const float right = cam->screenToWorldPoint({cam->screenSize().x, 0, 0}).x;
    EXPECT_NEAR(b->transform().position().x, right + Hoopy::Virtuals::SpikesChallenge::BasketMinX,
                0.01f);
}

}  // namespace

namespace {

using Hoopy::HoopyInstance;

struct RulesGame : ChallengeGame {
    engine::GameObject& at(const std::string& path) {
        engine::GameObject* o = gameRoot()->find("Screens/" + path);
        if (!o) throw std::runtime_error("no layout object " + path);
        return *o;
    }
    std::string textAt(const std::string& path) {
        return at(path).getComponent<engine::ui::Text>()->text();
    }
    /// The progress display's text, wherever the kind put it.
    std::string progress() {
        if (!runner()) return "";
        std::vector<engine::ui::Text*> texts;
        gameRoot()->getComponentsInChildren(texts, false);
        for (engine::ui::Text* t : texts)
            if (t->gameObject().name() == "Progress") return t->text();
        return "";
    }
};

const std::string kChallengeCard =
    "Session/SessionLayer/PostSession/ChallengeResult/Content/Card/Body";

// A fixed countdown runs from the first tap, as "in 20 seconds" says; its grace says a basket
// still counts (none rescues it), and the Failed panel says the time was up.
TEST(ChallengeRules, AFixedCountdownRunsFromTheFirstTapAndTheFailedPanelSaysWhy) {
    RulesGame g;
    g.start("challenge_timed_score_1");
    ASSERT_TRUE(g.session().timer()->running()) << "from the first tap, before any basket";
    ASSERT_TRUE(
        g.runUntil([&] { return g.session().Instance()->has(HoopyInstance::TimedOut); }, 21));
    g.runSeconds(0.5);
    EXPECT_EQ(g.textAt("Session/SessionLayer/Timeout/Holder/Hint"),
              Hoopy::SessionUI::kFixedTimeoutHint);
    ASSERT_TRUE(g.untilLost(4));
    g.runSeconds(0.5);
    g.hud().reviveSkipped();
    ASSERT_TRUE(g.runUntil([&] { return g.at(kChallengeCard).activeInHierarchy(); }, 3));
    EXPECT_EQ(g.textAt(kChallengeCard + "/Status"), "Failed");
    EXPECT_TRUE(g.at(kChallengeCard + "/Reason").activeInHierarchy());
    EXPECT_EQ(g.textAt(kChallengeCard + "/Reason"), Hoopy::PostChallengeUI::kTimeUpReason);
}

// A countdown that a basket restarts (hiding baskets) keeps telling the player to score.
TEST(ChallengeRules, ARefreshingCountdownAsksForABasket) {
    RulesGame g;
    g.start("challenge_hiding_baskets_1");
    ASSERT_TRUE(g.basket());
    ASSERT_TRUE(
        g.runUntil([&] { return g.session().Instance()->has(HoopyInstance::TimedOut); }, 10));
    g.runSeconds(0.5);
    EXPECT_EQ(g.textAt("Session/SessionLayer/Timeout/Holder/Hint"), Hoopy::SessionUI::kTimeoutHint);
}

// The streak breaks: the counter stays as the loss left it, and the panel says why.
TEST(ChallengeRules, ALostStreakKeepsItsCounterAndSaysWhy) {
    RulesGame g;
    g.start("challenge_perfect_shots_1");
    g.runFrames(2);
    EXPECT_EQ(g.progress(), "0/3\r\nPerfect Baskets");
    ASSERT_TRUE(g.basket());
    g.runFrames(2);
    EXPECT_EQ(g.progress(), "1/3\r\nPerfect Baskets");
    ASSERT_TRUE(g.frameBasket());
    ASSERT_TRUE(g.lost());
    g.runSeconds(1.0);
    EXPECT_EQ(g.progress(), "1/3\r\nPerfect Baskets") << "no change after the loss";
    EXPECT_EQ(g.session().Instance()->get<std::string>(HoopyInstance::LostReason, ""),
              "That basket touched the board");
}

// Every counting kind says "Basket(s) Scored" or "Perfect Baskets", in the number its target asks.
TEST(ChallengeRules, EveryCounterUsesOneWording) {
    struct Case {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        {"challenge_timed_score_1", "0/5\r\nBaskets Scored"},
        {"challenge_broken_basket_1", "0/4\r\nBaskets Scored"},
        {"challenge_from_behind_1", "0/1\r\nBasket Scored"},
        {"challenge_hiding_baskets_1", "0/3\r\nBaskets Scored"},
        {"challenge_moving_baskets_1", "0/4\r\nBaskets Scored"},
        {"challenge_timed_perfects_1", "0/3\r\nPerfect Baskets"},
        {"challenge_hanging_ball_1", "0/2\r\nBaskets Scored"},
    };
    RulesGame g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g.start(c.id);
        g.runFrames(2);
        EXPECT_EQ(g.progress(), c.text);
    }
}

// The hanging ball shows its count; a steady beat of taps after the release pushes it once.
TEST(ChallengeRules, TheHangingBallCountsAndTakesOnePushInTheAir) {
    RulesGame g;
    g.start("challenge_hanging_ball_1");
    g.runFrames(2);
    ASSERT_TRUE(g.hangingBasket());
    g.runFrames(2);
    EXPECT_EQ(g.progress(), "1/2\r\nBaskets Scored");
    g.runSeconds(0.5);
    Rules::HangingBall* h = g.hanging();
    h->OnInput();  // the release
    g.runFrames(1);
    h->OnInput();  // the one push in the air
    g.runFrames(1);
    const engine::Vec2 v = h->ball()->body()->velocity();
    for (int i = 0; i < 5; ++i) {
        h->OnInput();
        g.runFrames(1);
    }
    const engine::Vec2 after = h->ball()->body()->velocity();
    EXPECT_NEAR(after.x, v.x, 0.5f) << "more taps push no more";
}

// However wide the window, the floor's spikes reach its sides: no safe stretch to wait on.
TEST(ChallengeRules, TheSpikesCoverTheFloorOfAWideWindow) {
    RulesGame g;
    g.world().setScreenSize({1000, 500});
    g.runFrames(2);
    g.start("challenge_spikes_1");
    const engine::Rect v = engine::Camera::main()->worldViewRect();
    Hoopy::BallBehaviour* b = g.ball();
    b->body()->setPosition({v.x + 0.8f, Hoopy::Tuning::kFloorTopY + 1.5f});
    b->body()->setVelocity({0, -4});
    EXPECT_TRUE(g.untilLost(2)) << "the spikes by the left edge";
    EXPECT_EQ(g.session().Instance()->get<std::string>(HoopyInstance::LostReason, ""),
              "The ball touched the spikes");
}

// A success heard once the session is over opens no result panel over what comes next.
TEST(ChallengeRules, NoSuccessPanelAfterTheSessionFinished) {
    RulesGame g;
    g.start("challenge_timed_score_1");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(g.basket());
    ASSERT_TRUE(g.won());
    g.session().finish();
    g.session().onSuccess.invoke();
    g.runSeconds(0.6);
    EXPECT_FALSE(g.hud()._postSessionUIGroup->gameObject().activeInHierarchy());
}

// From behind, the ball comes in through the back of the board and drops into the hoop.
TEST(ChallengeRules, FromBehindABallThroughTheBackOfTheBoardScores) {
    RulesGame g;
    g.start("challenge_from_behind_1");
    Hoopy::BallBehaviour* b = g.ball();
    ASSERT_LT(b->direction(), 0) << "the wrong way";
    g.parkWhileBasketSlides(*b);
    Hoopy::Basket* basket = g.activeBasket();
    ASSERT_FALSE(basket->isLeftBasket());
    EXPECT_TRUE(basket->boardOpen());
    const engine::Vec3 o = basket->transform().position();
    // Just behind the board, above the rim, moving in: it clears the near tip and drops in.
    b->body()->setPosition({o.x + 0.6f, o.y + 1.2f});
    b->body()->setVelocity({-4.0f, 0.0f});
    EXPECT_TRUE(g.runUntil([&] { return g.won(); }, 2)) << "scored from behind";
}

}  // namespace
