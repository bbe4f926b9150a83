/*
 * Writes stats into a booted application layer and checks what follows: recorded completions,
 * unlocked rewards, analytics events, announcements and the order they come in. Most tests first
 * run the clock past one second, because the missions are first evaluated then; after that, a stat
 * write that notifies evaluates them before the call returns. The last test needs no harness: it
 * loads broken catalogue files from a temporary folder and checks the error texts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "engine/core/log.h"
#include "framework/services/game_mission.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/storage.h"
#include "framework/virtuals/catalogue.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/app/hoopy_app.h"
#include "game/progression/ball.h"
#include "game/progression/ball_game_mission.h"
#include "game/progression/missionare.h"
#include "platform/analytics/fake_analytics.h"
#include "platform/save/save_file.h"
#include "support/game_harness.h"

using Brindle::Services::GameMission;
using hoopland::test::GameHarness;
using hoopland::test::GameHarnessOptions;
namespace fs = std::filesystem;

namespace {

/// The application layer alone (the root, its services, a stand-in game) through the harness.
GameHarnessOptions appLayer(GameHarnessOptions o = {}) {
    // The options arrive by value, so a caller can pass extra missions and still get the
    // application layer alone.
    o.appOnly = true;
    return o;
}

/// The "mission_complete" events the analytics received, as their mission ids.
std::vector<std::string> completeEvents(GameHarness& h) {
    std::vector<std::string> out;
    // Journal order is kept, so a test can compare the order of completions as well as their ids.
    for (const auto& r : h.fakes().journal.of("engine"))
        if (r.event == "mission_complete")
            out.push_back(std::get<std::string>(*r.payload->find("mission_id")));
    return out;
}

/// Records announcements, unlocks and the analytics count at each unlock.
struct Watcher {
    std::vector<std::string> lines;
    // Both listeners append to one list, which makes the order between unlocks and announcements
    // testable. Counting the events inside the unlock listener shows how many had been sent by
    // that moment.
    void attach(GameHarness& h) {
        h.missions().onMissionComplete.add(
            this, 0, [this](GameMission* const& m) { lines.push_back("announce " + m->id()); });
        h.app().unlocks().onUpdate.add(this, 0, [this, &h] {
            lines.push_back("unlock after " + std::to_string(completeEvents(h).size()) + " events");
        });
    }
};

TEST(Missions, TheFirstEvaluationComesOneSecondAfterTheStart) {
    GameHarness h(appLayer());
    {
        // The save is written and closed before the boot, so the app starts with the stat in
        // place. 150 is already past the mission's 100, so the mission is due as soon as anything
        // evaluates it.
        platform::SaveFile seed(h.saveDir().string(), "app_save");
        seed.set("app_stats-highscore", 150.0f);
        ASSERT_TRUE(seed.sync());
    }
    h.boot();
    EXPECT_FALSE(h.app().completedMissions().get("mission_highscore_100", false));
    // The two runs bracket the one-second mark: nothing at 0.8 s, done by 1.2 s.
    h.runSeconds(0.8);
    EXPECT_FALSE(h.app().completedMissions().get("mission_highscore_100", false));
    h.runSeconds(0.4);
    EXPECT_TRUE(h.app().completedMissions().get("mission_highscore_100", false));
    EXPECT_TRUE(h.app().unlocks().get("ball_14", false));
    EXPECT_EQ(completeEvents(h), std::vector<std::string>{"mission_highscore_100"});
}

TEST(Missions, MissionsOfOneUpdateAreRecordedThenUnlockedThenAnnouncedInCatalogueOrder) {
    GameHarness h(appLayer());
    h.boot();
    // Gets the first evaluation out of the way, so what the watcher sees comes from the stat
    // writes below.
    h.runSeconds(1.1);
    Watcher w;
    w.attach(h);
    // One update that meets two missions: the games played are written silently first.
    h.app().stats().set("games_played", 50.0f, false);
    // This write does notify, and its single evaluation finds both stats at their targets.
    // Reaching the target exactly is enough.
    h.app().stats().set("highscore", 100.0f);
    // The highscore mission comes first although games_played was written first: the catalogue
    // decides, not the order of writes.
    EXPECT_EQ(completeEvents(h),
              (std::vector<std::string>{"mission_highscore_100", "mission_games_played_50"}));
    // Both unlocks already count 2 events, so every completion is recorded before the first
    // reward, and both rewards are given before the first announcement.
    EXPECT_EQ(w.lines, (std::vector<std::string>{"unlock after 2 events", "unlock after 2 events",
                                                 "announce mission_highscore_100",
                                                 "announce mission_games_played_50"}));
    EXPECT_TRUE(h.app().unlocks().get("ball_14", false));
    EXPECT_TRUE(h.app().unlocks().get("ball_15", false));

    w.lines.clear();
    h.app().stats().set("highscore", 120.0f);
    h.app().stats().set("highscore", 5.0f);
    EXPECT_EQ(w.lines, std::vector<std::string>{})
        << "completed once; a stat that falls back takes nothing away";
    EXPECT_TRUE(h.app().completedMissions().get("mission_highscore_100", false));
}

TEST(Missions, AMissingRewardIsRestoredWithoutASecondAnnouncement) {
    GameHarness h(appLayer());
    h.boot();
    h.runSeconds(1.1);
    h.app().stats().set("ball_bounces", 500.0f);
    ASSERT_TRUE(h.app().unlocks().get("ball_18", false));
    h.relaunch();
    // The key goes before this launch's first evaluation, leaving a mission stored as completed
    // whose reward is missing.
    h.app().AppSave().DeleteKey("app_unlocks-ball_18");
    h.runSeconds(1.1);  // the first evaluation of this launch
    EXPECT_TRUE(h.app().unlocks().get("ball_18", false));
    // The completion belongs to the previous launch; restoring its reward sends no new event.
    EXPECT_EQ(completeEvents(h), std::vector<std::string>{});

    Watcher w;
    w.attach(h);
    h.app().AppSave().DeleteKey("app_unlocks-ball_18");
    // A single game is far below the 50 its mission needs. The write only sets off an evaluation,
    // which gives back the missing ball.
    h.app().stats().set("games_played", 1.0f);
    EXPECT_EQ(w.lines, std::vector<std::string>{"unlock after 0 events"});
}

TEST(Missions, AFailingListenerIsLoggedAndTheNextMissionStillAnnounced) {
    GameHarness h(appLayer());
    h.boot();
    h.runSeconds(1.1);
    std::vector<std::string> announced;
    // The listener throws for the mission announced first, so the second id can reach the list
    // only if the announcing goes on after the error.
    h.missions().onMissionComplete.add(&announced, 0, [&](GameMission* const& m) {
        if (m->id() == "mission_highscore_100") throw std::runtime_error("listener broke");
        announced.push_back(m->id());
    });
    engine::log::Capture capture;
    h.app().stats().set("games_played", 50.0f, false);
    h.app().stats().set("highscore", 100.0f);
    EXPECT_TRUE(
        capture.contains("Missionare: Error triggering onMissionComplete event: listener broke"));
    EXPECT_EQ(announced, std::vector<std::string>{"mission_games_played_50"});
    EXPECT_TRUE(h.app().completedMissions().get("mission_highscore_100", false));
    EXPECT_TRUE(h.app().unlocks().get("ball_14", false));
}

TEST(Missions, ConditionsAndRewardsOfTheCatalogue) {
    GameHarness h(appLayer(
        {.extraMissions = {
             {"a.json", R"({"type": "mission", "id": "test_less", "reward": "ball_20",
                                        "condition": {"stat": "never_written", "target": 0, "comparison": "LessThan"}})"},
             {"b.json", R"({"type": "mission", "id": "test_no_condition", "reward": "ball_21"})"},
             {"c.json", R"({"type": "mission", "id": "test_empty_stat",
                                        "condition": {"stat": "", "target": 0, "comparison": "LessThan"}})"},
             {"d.json", R"({"type": "ball_mission", "id": "test_same_reward", "reward": "ball_14",
                                        "condition": {"stat": "highscore", "target": 100}})"},
         }}));
    h.boot();
    h.runSeconds(1.1);
    auto& done = h.app().completedMissions();
    // With a value of 0 and a target of 0 the mission completes, so LessThan includes equality.
    EXPECT_TRUE(done.get("test_less", false)) << "a stat never written counts as 0";
    EXPECT_FALSE(h.app().stats().hasKey("never_written")) << "and is not created";
    EXPECT_TRUE(h.app().unlocks().get("ball_20", false));
    // A missing condition does not count as one that is met.
    EXPECT_FALSE(done.get("test_no_condition", false));
    EXPECT_FALSE(done.get("test_empty_stat", false));

    int ball14 = 0;
    h.app().unlocks().onUpdate.add(&ball14, 0, [&] { ++ball14; });
    h.app().stats().set("highscore", 100.0f);
    EXPECT_TRUE(done.get("test_same_reward", false));
    // The second mission's unlock still notifies, although ball_14 is already unlocked by then.
    EXPECT_EQ(ball14, 2) << "two missions with one reward both unlock it";
}

TEST(Missions, TheShippedMissionsRewardTheMissionBallsOnDifferentStats) {
    GameHarness h(appLayer());
    h.boot();
    const auto missions = h.app().pool().get<Hoopy::Virtuals::BallGameMission>();
    ASSERT_GE(missions.size(), 12u);
    std::set<std::string> stats;
    for (size_t i = 0; i < missions.size(); ++i) {
        SCOPED_TRACE(missions[i]->id());
        ASSERT_NE(missions[i]->ballReward(), nullptr);
        // Index 0 must reward ball_14, index 1 ball_15 and so on, without a gap.
        EXPECT_EQ(missions[i]->ballReward()->id(), "ball_" + std::to_string(14 + i))
            << "in catalogue order";
        EXPECT_EQ(missions[i]->ballReward()->cost(), Hoopy::Virtuals::Ball::Cost::Mission);
        ASSERT_NE(missions[i]->condition(), nullptr);
        stats.insert(missions[i]->condition()->statKey());
    }
    // The set drops repeated names, so a stat shared by two missions would make it smaller than
    // the list.
    EXPECT_EQ(stats.size(), missions.size()) << "each mission on a stat of its own";
    EXPECT_EQ(missions[0]->id(), "mission_highscore_100");
}

TEST(Missions, ABrokenMissionFileNamesTheFileAndTheField) {
    // No app is booted here, so the test registers the types the loader has to know.
    Hoopy::Virtuals::registerMissionTypes();
    Hoopy::Virtuals::registerBallType();
    // The process id keeps test processes running side by side out of each other's folder.
    const fs::path dir =
        fs::temp_directory_path() / ("hoopland-missions-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* body;
        const char* want;
    };
    const Case cases[] = {
        {R"({"type": "mission", "id": "m", "condition": {"stat": "highscore", "target": 1, "comparison": "Equal"}})",
         "field \"condition.comparison\" must be MoreThan or LessThan, not \"Equal\""},
        {R"({"type": "mission", "id": "m", "condition": {"target": 1}})",
         "field \"condition.stat\" is missing"},
        {R"({"type": "mission", "id": "m", "condition": {"stat": "x", "target": "ten"}})",
         "field \"condition.target\" must be a number"},
        {R"({"type": "mission", "id": "m", "reward": "ball_99"})",
         "field \"reward\" names 'ball_99', which is no item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const fs::path file = dir / "broken_mission.json";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the load. Each case overwrites the same file.
        std::ofstream(file) << c.body;
        try {
            // Loading and resolving share one try block, so an error in a field and a reward that
            // names no item are checked alike.
            std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
            items.push_back(Brindle::Virtuals::loadCatalogueFile(file.string()));
            Brindle::Virtuals::resolveCatalogue(items);
            // Reached only if neither call threw; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error";
        } catch (const Brindle::Virtuals::CatalogueError& e) {
            EXPECT_NE(std::string(e.what()).find("broken_mission.json"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
        }
    }
    fs::remove_all(dir);
}

}  // namespace
