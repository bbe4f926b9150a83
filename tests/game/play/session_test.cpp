/*
 * Plays scripted games through the harness and checks what the session makes of them: points and
 * combos, the countdown and its grace, loss and revive, pausing, statistics, the posted best
 * score, challenges, stars and configuration keys. A test usually taps to start, drops the ball
 * through the hoop for a sure basket, then reads the session's instance map, the HUD or the app's
 * statistics. Statistics outlive a single game, so tests that play on compare with values read
 * beforehand. Games with their own configuration call start with a map before the tap.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/core/world.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/storage.h"
#include "game/play/ball_behaviour.h"
#include "game/play/ball_manager.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/play/tutorial_animation.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"
#include "platform/game_services/fake_game_services.h"
#include "platform/save/save_file.h"
#include "play_game.h"

namespace {

using Hoopy::HoopyInstance;
using playtest::PlayGame;
namespace Stats = Hoopy::Constants;

// A missing key reads as 0, so a counter that was never written cannot be told from one that is
// zero.
int inst(PlayGame& w, const std::string& key) {
    return w.session().Instance()->get<int>(key, 0);
}
// Looks for the key and not at its value: Lost, TimedOut and Paused count as set while the key
// exists, so clearing one means removing it.
bool flag(PlayGame& w, const std::string& key) {
    return w.session().Instance()->has(key);
}
// Goes through the app's singleton and not through the argument, so a PlayGame has to be alive
// when it is called.
float stat(PlayGame&, const char* key) {
    return Brindle::Core::App::AppInstance()->stats().get(key, 0.0f);
}

/// Scores recorded as the session raised them.
struct ScoreLog {
    std::vector<Hoopy::ScoreInfo> scores;
    // The handler captures this and is registered under this and 0, so a log must stay where it
    // was built and must not be copied.
    explicit ScoreLog(Hoopy::HoopySession& s) : _s(&s) {
        s.onScore.add(this, 0, [this](const Hoopy::ScoreInfo& i) { scores.push_back(i); });
    }
    // Locals are destroyed in reverse order: a log declared after its PlayGame unsubscribes while
    // the session still exists. Declared before it, the log would reach for a session that is
    // gone.
    ~ScoreLog() { _s->onScore.remove(this, 0); }

  private:
    Hoopy::HoopySession* _s;
};

// A failed ASSERT returns from this helper alone. The failure is recorded, but the calling test
// carries on with its next line.
void frameShot(PlayGame& w) {
    w.touchFrame();
    ASSERT_TRUE(w.ball()->shot().TouchedFrame) << "the ball was put against the board";
    ASSERT_TRUE(w.dropThroughHoop());
}

// A normal game, scripted shot by shot: three clean baskets build a fire combo, a basket off
// the board breaks it; the HUD cheers each one.
TEST(Session, CleanBasketsBuildTheComboAndAFrameShotBreaksIt) {
    PlayGame w;
    ScoreLog log(w.session());
    w.tap();
    ASSERT_TRUE(w.session().started());

    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_EQ(inst(w, HoopyInstance::Score), 1);
    EXPECT_EQ(inst(w, HoopyInstance::Combo), 1);
    EXPECT_EQ(w.text(w.hud()._cheerText), "Clean Shots!");
    EXPECT_EQ(w.text(w.hud()._cheerComboText), "1X Combo");
    EXPECT_EQ(w.hud()._cheerComboText->color(), w.hud().CheerSmokeColor);
    EXPECT_EQ(w.text(w.hud()._jumpScoreText), "+1");

    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.dropThroughHoop());
    // The nth clean basket in a row is worth n points, so three of them give 1 + 2 + 3 = 6.
    EXPECT_EQ(inst(w, HoopyInstance::Score), 1 + 2 + 3);
    EXPECT_EQ(inst(w, HoopyInstance::Combo), 3);
    EXPECT_EQ(w.text(w.hud()._cheerComboText), "3X FIRE");
    EXPECT_EQ(w.hud()._cheerComboText->color(), w.hud().CheerFireColor);
    EXPECT_EQ(w.text(w.hud()._jumpScoreText), "+3");
    EXPECT_EQ(w.text(w.hud()._scoreText), "6");
    // On fire: the fire picture and the fire effect.
    Hoopy::BallBehaviour* ball = w.ball();
    ASSERT_NE(ball->ballVirtual()->fireSprite(), nullptr) << "the first ball has a fire look";
    EXPECT_NE(ball->ballVirtual()->fireSprite(), ball->ballVirtual()->sprite());
    EXPECT_EQ(ball->renderer()->sprite, ball->ballVirtual()->fireSprite());
    EXPECT_TRUE(engine::tween::isTweening(*engine::Camera::main())) << "the camera shakes at 3";

    frameShot(w);
    // The touch of the board takes the combo to 0 and the basket is worth a single point: 6 + 1 =
    // 7.
    EXPECT_EQ(inst(w, HoopyInstance::Score), 7);
    EXPECT_EQ(inst(w, HoopyInstance::Combo), 0);
    EXPECT_EQ(inst(w, HoopyInstance::ConsecutiveComboBaskets), 0);
    // The best streak keeps its 3 when the running streak falls to 0, and the frame shot counts as
    // a basket but not as a perfect one.
    EXPECT_EQ(inst(w, HoopyInstance::BestConsecutiveComboBaskets), 3);
    EXPECT_EQ(inst(w, HoopyInstance::BasketScored), 4);
    EXPECT_EQ(inst(w, HoopyInstance::PerfectBaskets), 3);
    EXPECT_EQ(inst(w, HoopyInstance::TotalComboBaskets), 3);
    EXPECT_EQ(w.text(w.hud()._jumpScoreText), "+1");
    EXPECT_EQ(ball->renderer()->sprite, ball->ballVirtual()->sprite()) << "the fire is out";

    ASSERT_EQ(log.scores.size(), 4u);
    // The combo in a ScoreInfo is the one after the basket: the first clean basket reports 1 and
    // the frame shot reports 0.
    const int points[] = {1, 2, 3, 1}, combos[] = {1, 2, 3, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log.scores[i].score, points[i]) << "basket " << i;
        EXPECT_EQ(log.scores[i].combo, combos[i]) << "basket " << i;
    }
    EXPECT_TRUE(log.scores[3].ball.TouchedFrame);
}

// After a touch of the board a drop from the default height breaks the combo, as in the test
// above. A drop from 6.5 counts as a high shot, which keeps the combo going from 1 to 2 all the
// same.
TEST(Session, AHighShotOffTheBoardKeepsTheCombo) {
    PlayGame w;
    ScoreLog log(w.session());
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    w.touchFrame();
    ASSERT_TRUE(w.dropThroughHoop(6.5f));
    ASSERT_EQ(log.scores.size(), 2u);
    EXPECT_TRUE(log.scores[1].ball.Highshot);
    EXPECT_TRUE(log.scores[1].ball.TouchedFrame);
    EXPECT_EQ(log.scores[1].combo, 2);
    EXPECT_EQ(w.text(w.hud()._cheerText), "High Shot!");
    EXPECT_EQ(w.text(w.hud()._cheerComboText), "2X FIRE");
}

TEST(Session, TheCountdownStartsWithTheFirstScoreAndShrinksWithTheScore) {
    PlayGame w;
    w.tap();
    Hoopy::Timer* timer = w.session().timer();
    ASSERT_NE(timer, nullptr);
    w.runSeconds(1.0);
    EXPECT_FALSE(timer->running()) << "no countdown before the first basket";
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_TRUE(timer->running());
    EXPECT_FLOAT_EQ(timer->interval(), 8.0f);
    // Sets the score directly instead of playing dozens of baskets. The next basket restarts the
    // countdown with a length worked out from the score, 5.8 s here against 8 s after the first
    // basket.
    w.session().Instance()->put(HoopyInstance::Score, 40);
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_FLOAT_EQ(timer->interval(), 5.8f);
    w.session().Instance()->put(HoopyInstance::Score, 250);
    // Asks for the length without a basket, so the timer itself is left alone.
    EXPECT_FLOAT_EQ(w.session().CalculateTimerDuration(), 2.5f);
}

// Follows a rescue from end to end: the countdown runs out, time slows and a loss is scheduled,
// then a basket clears the flag, restores the speed, cancels the loss and starts the countdown
// again.
TEST(Session, ABuzzKillerInTheGraceRescuesTheGame) {
    PlayGame w;
    ScoreLog log(w.session());
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    // Off the board before the time is up: the rescue still raises the combo.
    w.touchFrame();
    // The first countdown lasts 8 s, so a limit of 9 leaves one second to spare.
    ASSERT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::TimedOut); }, 9));
    EXPECT_FLOAT_EQ(w.world().timeScale(), 0.6f);
    EXPECT_TRUE(w.session().isInvoking(Hoopy::HoopySession::kLoseInvokeName));

    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_FALSE(flag(w, HoopyInstance::TimedOut));
    EXPECT_FLOAT_EQ(w.world().timeScale(), 1.0f);
    EXPECT_TRUE(log.scores.back().beatTimeout);
    // This shot had touched the board at normal height, which would otherwise have set the combo
    // to 0.
    EXPECT_EQ(log.scores.back().combo, 2);
    EXPECT_EQ(inst(w, HoopyInstance::TotalBuzzKillers), 1);
    EXPECT_EQ(w.text(w.hud()._cheerText), "Buzz Killer");
    EXPECT_TRUE(w.session().timer()->running()) << "a fresh countdown";
    EXPECT_TRUE(w.hud()._sessionUIGroup->gameObject().activeSelf());
    EXPECT_FALSE(w.hud()._timeoutUIGroup->gameObject().activeSelf());
    // The loss that was scheduled never comes.
    w.runSeconds(4);
    EXPECT_FALSE(flag(w, HoopyInstance::Lost));
}

TEST(Session, WithoutABasketTheGraceEndsInALossAndARevivePlaysOn) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::TimedOut); }, 9));
    // Unscaled time keeps running at real speed during the slow motion, so the difference is what
    // a player would measure.
    const double graceStart = w.world().time().unscaledTime;
    ASSERT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::Lost); }, 5));
    // Two seconds of game time at 0.6: about 3.3 s of real time.
    EXPECT_NEAR(w.world().time().unscaledTime - graceStart, 2.0 / 0.6, 0.1);
    EXPECT_FLOAT_EQ(w.world().timeScale(), 1.0f);
    EXPECT_TRUE(w.ball()->frozen());
    w.runSeconds(0.5);
    EXPECT_TRUE(w.hud()._reviveUIGroup->gameObject().activeSelf())
        << "the revive screen follows the loss";
    // No score while lost.
    EXPECT_FALSE(w.dropThroughHoop());

    const float revivesBefore = stat(w, Stats::Stats::TotalRevives);
    w.session().NotifyRevive();
    EXPECT_FALSE(flag(w, HoopyInstance::Lost));
    EXPECT_FALSE(flag(w, HoopyInstance::TimedOut));
    EXPECT_EQ(inst(w, HoopyInstance::Score), 3);
    // Both the points (1 + 2 = 3) and the combo of 2 outlive the loss. The basket at the end
    // relies on that: it is the third in the streak and adds 3.
    EXPECT_EQ(inst(w, HoopyInstance::Combo), 2);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::TotalRevives), revivesBefore + 1);
    EXPECT_FALSE(w.session().timer()->running()) << "the countdown waits for the next basket";
    Hoopy::BallBehaviour* ball = w.ball();
    EXPECT_TRUE(ball->frozen()) << "the ball waits for a tap";
    // Accepts null, because find gives a pointer and a missing shadow should fail the check
    // instead of crashing the test.
    auto shown = [](engine::GameObject* o) { return o && o->activeSelf(); };
    engine::GameObject* shadow = w.session().ballManager()->gameObject().find("BallShadow");
    engine::GameObject* hint = &w.session()._sessionTips->gameObject();
    EXPECT_TRUE(shown(shadow)) << "the shadow comes back with the ball";
    EXPECT_TRUE(shown(hint)) << "the tap hint shows over the waiting ball";
    const engine::Vec3 p = ball->transform().position();
    EXPECT_NEAR(p.y, -1.49f, 1e-3f);
    // With a positive direction the ball comes from the left edge; otherwise the same distance is
    // mirrored to the right of x = 0.
    const float edge = ball->direction() > 0 ? ball->leftEdgeX() : -ball->leftEdgeX();
    EXPECT_LT(std::abs(p.x - edge), 3.0f) << "near the edge the ball comes from";

    w.tap();
    EXPECT_FALSE(ball->frozen());
    EXPECT_FALSE(shown(hint)) << "until the first tap";
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_EQ(inst(w, HoopyInstance::Score), 3 + 3);
}

// A run that died after the save's write and before the leaderboard's left its best in the
// save: the next run posts it when its first game starts, once.
TEST(Session, ABestSavedButNotPostedIsPostedByTheNextRun) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("hoopland-bestpost-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // Lives in a block of its own, so this SaveFile is gone before the game opens the same
        // folder.
        platform::SaveFile save(dir.string(), "app_save");
        save.set(Hoopy::HoopySession::kBestToPostKey, int64_t(41));
        // The app's statistics sit in the same save under their name with the prefix "app_stats-".
        // The best is stored here as a float, while the score left to post is an int64_t.
        save.set(std::string("app_stats-") + Stats::Stats::Highscore, 41.0f);
        ASSERT_TRUE(save.sync());
    }
    {
        hoopland::test::GameHarnessOptions options;
        options.saveDir = dir;
        PlayGame w(options);
        auto& games = w.gameServices();
        // Booting with a pending best posts nothing; it takes the tap that starts a game.
        EXPECT_TRUE(games.reported.empty());
        w.tap();
        ASSERT_EQ(games.reported.size(), 1u);
        EXPECT_EQ(games.reported[0].first, 41);
        // A second SaveFile reads what has reached the disk, not what the running app holds in
        // memory.
        platform::SaveFile onDisk(dir.string(), "app_save");
        EXPECT_FALSE(onDisk.hasKey(Hoopy::HoopySession::kBestToPostKey));
    }
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(dir, ec);
}

TEST(Session, AFinishRecordsStatsTheBestScoreAndPostsIt) {
    PlayGame w;
    auto& games = w.gameServices();
    ASSERT_TRUE(games.signedIn);
    // A process that dies right after the leaderboard's write must find the best in the save.
    float bestOnDiskWhenPosted = -1;
    int64_t toPostOnDiskWhenPosted = -1;
    // Runs in the middle of the report, so it sees the disk exactly as it was when the score was
    // posted. Both values start at -1, which tells a callback that never ran from a key that was
    // missing and read as 0.
    games.onReport = [&](int64_t) {
        platform::SaveFile onDisk(Brindle::Core::saveFolder(), "app_save");
        bestOnDiskWhenPosted =
            onDisk.getFloat(std::string("app_stats-") + Stats::Stats::Highscore, 0.0f);
        toPostOnDiskWhenPosted = onDisk.getLong(Hoopy::HoopySession::kBestToPostKey, 0);
    };
    const float played = stat(w, Stats::Stats::GamesPlayed);
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.dropThroughHoop());
    // Taken while the game is still running, since the finish puts the session back to idle and
    // the values are needed for the checks after it.
    const int bounces = w.ball()->bounces();
    const std::string ballId = w.ball()->ballVirtual()->id();
    w.session().Instance()->put(HoopyInstance::StarsCollected, 4);
    const float stars =
        Brindle::Core::App::AppInstance()->currencies().get(Stats::Currencies::Stars, 0.0f);
    w.session().finish();
    // Two clean baskets make 1 + 2 = 3, which is both the best score and the total of this first
    // game.
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::Highscore), 3.0f);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::GamesPlayed), played + 1);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::TotalScores), 3.0f);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::TotalComboBaskets), 2.0f);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::ConsecutiveComboBaskets), 2.0f);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::BallBounces), static_cast<float>(bounces));
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::UniqueBallsPlayed), 1.0f);
    EXPECT_TRUE(w.game().PlayedBalls().get(ballId, false));
    // The 4 stars put into the instance reach the player's balance at the finish, on top of what
    // was there.
    EXPECT_FLOAT_EQ(
        Brindle::Core::App::AppInstance()->currencies().get(Stats::Currencies::Stars, 0.0f),
        stars + 4);
    ASSERT_EQ(games.reported.size(), 1u);
    EXPECT_EQ(games.reported[0].first, 3);
    EXPECT_FLOAT_EQ(bestOnDiskWhenPosted, 3.0f)
        << "the save is handed in before the score is posted";
    EXPECT_EQ(toPostOnDiskWhenPosted, 3) << "a death before the post leaves it to the next run";
    EXPECT_FALSE(w.session().started()) << "back to idle";
    {
        // Already on disk, without a pause or quit: a process that dies now loses nothing.
        ASSERT_FALSE(Brindle::Core::saveFolder().empty());
        platform::SaveFile onDisk(Brindle::Core::saveFolder(), "app_save");
        EXPECT_FLOAT_EQ(onDisk.getFloat(std::string("app_stats-") + Stats::Stats::Highscore, 0.0f),
                        3.0f);
        EXPECT_FLOAT_EQ(
            onDisk.getFloat(std::string("app_stats-") + Stats::Stats::GamesPlayed, 0.0f),
            played + 1);
        EXPECT_FALSE(onDisk.hasKey(Hoopy::HoopySession::kBestToPostKey))
            << "posted: nothing left to post";
    }

    // A weaker game stores no best score and posts nothing; the same ball counts once.
    w.runSeconds(0.5);
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    // One basket scores 1, below the best of 3, so the list of posted scores must still hold a
    // single entry.
    w.session().finish();
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::Highscore), 3.0f);
    EXPECT_EQ(games.reported.size(), 1u);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::UniqueBallsPlayed), 1.0f);
}

TEST(Session, AFirstGameOfOnePointStoresNoBestScore) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    w.session().finish();
    // Asks for the key itself, because stat would read a missing best and a stored 0 alike.
    EXPECT_FALSE(Brindle::Core::App::AppInstance()->stats().hasKey(Stats::Stats::Highscore));
    EXPECT_TRUE(w.gameServices().reported.empty());
}

// A challenge plays by rules of its own: its score is no best score and reaches no
// leaderboard, while the other statistics count it as a game.
TEST(Session, AChallengeScoreIsNoBestScoreButTheOtherStatsCount) {
    PlayGame w;
    w.runSeconds(0.5);
    w.tap();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(w.dropThroughHoop());
    w.session().finish();
    // A normal game sets the best to 3 first, so there is something for the challenge to
    // overwrite.
    ASSERT_FLOAT_EQ(stat(w, Stats::Stats::Highscore), 3.0f);
    ASSERT_EQ(w.gameServices().reported.size(), 1u);
    const float played = stat(w, Stats::Stats::GamesPlayed);
    const float total = stat(w, Stats::Stats::TotalScores);
    w.runSeconds(0.5);

    w.game().startChallenge("challenge_perfect_shots_2");
    w.runFrames(2);
    // The challenge has started without a tap; the tap that follows releases the ball.
    ASSERT_TRUE(w.session().started());
    w.tap();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.dropThroughHoop());
    // The challenge has to beat the best of 3, otherwise an unchanged best would prove nothing.
    ASSERT_GT(inst(w, HoopyInstance::Score), 3);
    const int challengeScore = inst(w, HoopyInstance::Score);
    w.session().finish();
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::Highscore), 3.0f);
    EXPECT_EQ(w.gameServices().reported.size(), 1u) << "nothing posted";
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::GamesPlayed), played + 1);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::TotalScores), total + static_cast<float>(challengeScore));
}

// A challenge starts from its button, not from a tap: its ball waits in place, with the hint
// over it, until the first tap, as in a normal game (the spikes under it cannot take it).
TEST(Session, AChallengeBallWaitsForTheFirstTap) {
    for (const char* id :
         {"challenge_spikes_1", "challenge_timed_score_1", "challenge_from_behind_1"}) {
        SCOPED_TRACE(id);
        PlayGame w;
        w.runSeconds(0.5);
        w.game().startChallenge(id);
        w.runFrames(2);
        ASSERT_TRUE(w.session().started());
        Hoopy::BallBehaviour* ball = w.ball();
        ASSERT_NE(ball, nullptr);
        const engine::Vec3 at = ball->transform().position();
        // Long enough for a ball that was not held to fall and lose the game.
        w.runSeconds(3);
        EXPECT_FALSE(flag(w, HoopyInstance::Lost));
        EXPECT_TRUE(ball->frozen());
        EXPECT_LT((ball->transform().position() - at).length(), 1e-3f) << "it has not moved";
        EXPECT_TRUE(w.session()._sessionTips->gameObject().activeSelf()) << "the tap hint shows";
        w.tap();
        EXPECT_FALSE(ball->frozen());
        // Checked with no frame in between, so the tap itself must unfreeze the ball and give it
        // its upward speed.
        EXPECT_GT(ball->body()->velocity().y, 0.0f) << "the first tap jumps it";
        EXPECT_FALSE(w.session()._sessionTips->gameObject().activeSelf());
    }
}

// The tap hint follows a revived ball during a game; the next game's hint waits in the middle
// again, where the fresh ball waits.
TEST(Session, TheNextGamesTapHintIsBackInTheMiddle) {
    PlayGame w;
    // The reference is held through both rounds, so the games have to reuse the same hint object.
    engine::GameObject& hint = w.session()._sessionTips->gameObject();
    const engine::Vec3 home = hint.transform().position();
    for (bool tapAfterRevive : {true, false}) {
        SCOPED_TRACE(tapAfterRevive ? "tapped after the revive" : "lost again before a tap");
        w.tap();
        ASSERT_TRUE(w.dropThroughHoop());
        // Loses on the spot, without waiting for a countdown and its grace.
        w.session().NotifyLose();
        w.runSeconds(0.5);
        w.session().NotifyRevive();
        // The hint must really have left its place, or finding it at home after the finish would
        // prove nothing.
        ASSERT_GT((hint.transform().position() - home).length(), 1.0f) << "over the revived ball";
        if (tapAfterRevive) w.tap();
        w.session().finish();
        w.runSeconds(1.0);
        EXPECT_LT((hint.transform().position() - home).length(), 1e-3f);
        EXPECT_TRUE(hint.activeInHierarchy());
    }
}

// Abandoning counts the game in the statistics, but the 3 stars collected in it do not reach the
// balance. It also lifts the pause, so time runs at full speed again.
TEST(Session, AbandoningFromPauseRecordsStatsButCreditsNoStars) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    w.session().Instance()->put(HoopyInstance::StarsCollected, 3);
    auto& currencies = Brindle::Core::App::AppInstance()->currencies();
    const float stars = currencies.get(Stats::Currencies::Stars, 0.0f);
    const float played = stat(w, Stats::Stats::GamesPlayed);
    w.session().pause();
    EXPECT_FLOAT_EQ(w.world().timeScale(), 0.0f);
    EXPECT_TRUE(w.ball()->frozen());
    EXPECT_TRUE(w.hud()._pauseUIGroup->gameObject().activeSelf());
    w.hud().Abandon();
    EXPECT_FLOAT_EQ(w.world().timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(currencies.get(Stats::Currencies::Stars, 0.0f), stars);
    EXPECT_FLOAT_EQ(stat(w, Stats::Stats::GamesPlayed), played + 1);
    EXPECT_FALSE(w.hud()._sessionUIGroup->gameObject().activeSelf());
    EXPECT_EQ(w.text(w.hud()._scoreText), "0");
}

TEST(Session, PauseAndResumeKeepTheCountdownWhereItWas) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    w.runSeconds(2.0);
    Hoopy::Timer* timer = w.session().timer();
    // The remaining time is the reference: 3 s pass under the pause, and a countdown that went on
    // would come out about 3 s short.
    const float left = timer->remaining();
    w.session().pause();
    w.runSeconds(3.0);
    EXPECT_TRUE(timer->paused());
    w.session().resume();
    EXPECT_TRUE(timer->running());
    EXPECT_NEAR(timer->remaining(), left, 0.01f);
    EXPECT_FALSE(w.ball()->frozen());
}

TEST(Session, GoingToTheBackgroundPausesAGameInPlay) {
    PlayGame w;
    // Leaving and coming back with no game in play must not leave a pause behind. The same pair of
    // calls is made again after a basket, where the pause has to outlast the return until resume
    // is called.
    w.pause(true);
    w.pause(false);
    EXPECT_FALSE(flag(w, HoopyInstance::Paused)) << "nothing to pause at home";
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    w.pause(true);
    w.pause(false);
    EXPECT_TRUE(flag(w, HoopyInstance::Paused));
    EXPECT_FLOAT_EQ(w.world().timeScale(), 0.0f);
    EXPECT_TRUE(w.hud()._pauseUIGroup->gameObject().activeSelf()) << "it waits for the player";
    w.session().resume();
    EXPECT_FLOAT_EQ(w.world().timeScale(), 1.0f);
}

// Abandons a game during its grace, with the loss already scheduled, and checks that the loss is
// dropped along with the game.
TEST(Session, ALossScheduledInTheGraceDoesNotReachTheNextGame) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::TimedOut); }, 9));
    w.session().pause();
    w.hud().Abandon();
    // The grace takes about 3.3 s of real time (2 / 0.6), so a loss that was still scheduled would
    // have come within these 5 s.
    w.runSeconds(5);
    EXPECT_FALSE(flag(w, HoopyInstance::Lost));
    EXPECT_FLOAT_EQ(w.world().timeScale(), 1.0f);
    EXPECT_FALSE(w.hud()._reviveUIGroup->gameObject().activeSelf());
}

TEST(Session, TheFirstStarWaitsNearTheRightEdge) {
    PlayGame w;
    w.tap();
    engine::GameObject* star = w.session().lastStar();
    ASSERT_NE(star, nullptr);
    engine::Camera* cam = engine::Camera::main();
    // The right edge of the screen in world units. The star has to wait between 0.75 and 1.5 units
    // inside it.
    const float right = cam->screenToWorldPoint({cam->screenSize().x, 0, 0}).x;
    const engine::Vec3 p = star->transform().position();
    EXPECT_GT(p.x, right - 1.5f);
    EXPECT_LT(p.x, right - 0.75f);
    w.runSeconds(1);
    EXPECT_NEAR(star->transform().localScale().x, 0.7f, 1e-3f);

    // The ball picks it up once.
    w.ball()->body()->setPosition(p.xy());
    w.runFrames(3);
    // Touches the same spot again while the star is still flying off; the count must stay at 1.
    w.ball()->body()->setPosition(p.xy() + engine::Vec2{0, 0.05f});
    w.runFrames(3);
    EXPECT_EQ(inst(w, HoopyInstance::StarsCollected), 1);
    w.runSeconds(1);
    EXPECT_EQ(w.session().lastStar(), nullptr) << "collected stars fly off and go";
}

TEST(Session, AStarSpawnsAfterOneBasketInFiveWhileNoneIsOnTheField) {
    PlayGame w;
    // A game starts with a star on the field, and while it is there no basket could bring another.
    w.tap();
    // Take the first star off the field.
    if (auto* s = w.session().lastStar()) s->destroyImmediate();
    // A default shot is passed straight to the session, which skips the physics and makes a
    // thousand baskets quick.
    Hoopy::BallScoreInfo shot;
    int spawned = 0;
    constexpr int kBaskets = 1000;
    for (int i = 0; i < kBaskets; ++i) {
        w.session().NotifyBallScore(shot);
        if (engine::GameObject* s = w.session().lastStar()) {
            ++spawned;
            // Removed at once, so that the next basket finds the field empty and can spawn again.
            s->destroyImmediate();
        }
    }
    // One in five of 1000 gives 200. For independent draws the standard deviation is about 12.6,
    // so a margin of 50 is close to four of them and a chance failure is very rare.
    EXPECT_NEAR(spawned, kBaskets / 5, 50);
    // While one is on the field, no other comes.
    while (!w.session().lastStar()) w.session().NotifyBallScore(shot);
    engine::GameObject* star = w.session().lastStar();
    // At one in five, 50 baskets in a row without a new star would have a chance of about 0.00001,
    // so an unchanged pointer shows that the star on the field holds others back.
    for (int i = 0; i < 50; ++i) w.session().NotifyBallScore(shot);
    EXPECT_EQ(w.session().lastStar(), star);
}

}  // namespace

namespace {

// One row of the table below. A negative firstLength stands for a game without a countdown, and
// restarts is not looked at then.
struct ConfigCase {
    const char* name;
    std::function<void(Brindle::Core::Map&)> fill;
    float firstLength;  // the countdown the first basket starts
    bool restarts;      // a second basket starts it again
};

// How the configuration keys steer the countdown; a value of the wrong type reads as absent.
TEST(Session, TheConfigurationSteersTheCountdown) {
    const ConfigCase cases[] = {
        {"empty", [](Brindle::Core::Map&) {}, 8.0f, true},
        {"fixed, once",
         [](Brindle::Core::Map& m) {
             // The f matters: the length is read as a float, and the integer 30 in the next case
             // falls back to the default of 8 s.
             m.put(Hoopy::HoopyConfig::SessionUITimerDuration, 30.0f);
             m.put(Hoopy::HoopyConfig::RefreshTimerOnScore, false);
         },
         30.0f, false},
        {"an integer length is no length",
         [](Brindle::Core::Map& m) { m.put(Hoopy::HoopyConfig::SessionUITimerDuration, 30); }, 8.0f,
         true},
        {"no countdown",
         [](Brindle::Core::Map& m) { m.put(Hoopy::HoopyConfig::SessionUITimerEnabled, false); },
         -1.0f, false},
    };
    for (const ConfigCase& k : cases) {
        SCOPED_TRACE(k.name);
        PlayGame w;
        Brindle::Core::MapRef cfg = Brindle::Core::newMap();
        k.fill(*cfg);
        // Starts the game with the configuration before the tap, so the tap finds a session
        // already under way and does not start a normal one.
        w.session().start(cfg);
        w.tap();
        Hoopy::Timer* timer = w.session().timer();
        ASSERT_TRUE(w.dropThroughHoop());
        if (k.firstLength < 0) {
            EXPECT_FALSE(timer->running());
            EXPECT_FALSE(timer->gameObject().activeSelf());
            // Nothing further can be measured on a countdown that never starts.
            continue;
        }
        EXPECT_TRUE(timer->running());
        EXPECT_FLOAT_EQ(timer->interval(), k.firstLength);
        w.runSeconds(0.5);
        const float left = timer->remaining();
        ASSERT_TRUE(w.dropThroughHoop());
        // A countdown that restarts jumps above the time left before the second basket; one that
        // runs on can only be lower.
        EXPECT_EQ(timer->remaining() > left, k.restarts);
    }
}

// With RefreshTimerOnScore off, a basket in the grace still scores but does not beat the timeout,
// so the loss scheduled for the end of the grace stands.
TEST(Session, WithoutRefreshAScoreInTheGraceIsNoRescue) {
    PlayGame w;
    Brindle::Core::MapRef cfg = Brindle::Core::newMap();
    cfg->put(Hoopy::HoopyConfig::SessionUITimerDuration, 2.0f);
    cfg->put(Hoopy::HoopyConfig::RefreshTimerOnScore, false);
    w.session().start(cfg);
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::TimedOut); }, 3));
    // Joined after the first basket, so the last entry is certain to be the basket made in the
    // grace.
    ScoreLog log(w.session());
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_FALSE(log.scores.back().beatTimeout);
    // The grace lasts about 2 / 0.6 = 3.3 s of real time, which fits into the limit of 4.
    EXPECT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::Lost); }, 4)) << "the loss follows";
}

// A fixed countdown shorter than the grace can run out again before the grace ends (a basket
// in the grace that is no rescue starts it again): the session times out once per grace, with
// one sound and one scheduled loss.
TEST(Session, AShortFixedCountdownTimesOutOncePerGrace) {
    PlayGame w;
    Brindle::Core::MapRef cfg = Brindle::Core::newMap();
    cfg->put(Hoopy::HoopyConfig::SessionUITimerDuration, 1.0f);
    cfg->put(Hoopy::HoopyConfig::RefreshTimerOnScore, false);
    w.session().start(cfg);
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::TimedOut); }, 3));
    int timeouts = 0;
    // Added after the first timeout, so it counts further ones only. The counter's address doubles
    // as the key for removing the handler.
    w.session().onTimeout.add(&timeouts, 0, [&] { ++timeouts; });
    // A drop from half the default height scores sooner, while the grace is still running.
    ASSERT_TRUE(w.dropThroughHoop(0.6f));
    EXPECT_FALSE(w.session().timer()->running()) << "no rescue: the countdown stays out";
    w.session().timer()->onTimeout.invoke();  // the countdown running out once more
    EXPECT_EQ(timeouts, 0) << "no second timeout in the grace";
    EXPECT_TRUE(w.runUntil([&] { return flag(w, HoopyInstance::Lost); }, 4)) << "the loss follows";
    // The handler refers to a local that is destroyed before the PlayGame, so it has to be gone
    // before the session shuts down.
    w.session().onTimeout.remove(&timeouts, 0);
}

}  // namespace
