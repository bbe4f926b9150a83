/*
 * Turns small JSON entries into challenge objects and checks the session configuration they
 * produce, without running a game. Every entry goes through load(), which registers the challenge
 * types, writes a temporary file and returns the item the catalogue loader built. Entries that
 * refer to other items or to templates need a second step, resolveCatalogue, over the whole set of
 * loaded items. Bad field values must fail in the first step and unknown names in the second, both
 * with a CatalogueError.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "framework/virtuals/catalogue.h"
#include "game/challenges/challenge.h"
#include "game/play/hoopy_config.h"

namespace {

namespace fs = std::filesystem;
using Brindle::Core::MapRef;
using Hoopy::HoopyConfig;
using namespace Hoopy::Virtuals;

/// One catalogue file in a temporary folder, loaded through the catalogue loader.
std::unique_ptr<Brindle::Virtuals::Virtual> load(const std::string& json) {
    // Must come before the file is loaded, since the loader picks the class by the entry's type
    // name. It runs again with every load.
    registerChallengeTypes();
    // Together with the process id this keeps file names apart, both between loads in one run and
    // between test processes running side by side.
    static int n = 0;
    const fs::path path =
        fs::temp_directory_path() /
        ("hoopland-challenge-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".json");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path) << json;
    // Removed also when the load throws (the tests of broken items expect that).
    struct Remove {
        fs::path p;
        ~Remove() {
            // The error-code form does not throw on a failed removal. This matters because the
            // destructor may run while a CatalogueError is unwinding, when a second exception
            // would end the program.
            std::error_code ec;
            fs::remove(p, ec);
        }
    } remove{path};
    // The result is built before the local guard is destroyed, so the file still exists while it
    // is being read.
    return Brindle::Virtuals::loadCatalogueFile(path.string());
}

// Pairs a type name with the check of its configuration. The check also receives the challenge,
// for settings read from the object and not from the map.
struct Kind {
    const char* type;
    std::function<void(const Brindle::Core::Map&, const Challenge&)> check;
};

// Each kind's configuration, as a session would read it.
TEST(Challenges, EveryKindBuildsItsOwnSessionConfiguration) {
    const Kind kinds[] = {
        {"broken_basket_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             // The default of -1 makes a missing key fail the comparison. The 20 comes from the
             // entry's targetTime.
             EXPECT_FLOAT_EQ(m.get<float>(HoopyConfig::SessionUITimerDuration, -1), 20.0f);
             EXPECT_FALSE(m.has(HoopyConfig::RefreshTimerOnScore, true));
             EXPECT_FLOAT_EQ(m.get<float>(HoopyConfig::BasketMinX, -1), 0.4f);
         }},
        {"from_behind_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             EXPECT_TRUE(m.has(HoopyConfig::SessionUITimerEnabled));
             EXPECT_FLOAT_EQ(m.get<float>(HoopyConfig::SessionUITimerDuration, -1), 20.0f);
             EXPECT_TRUE(m.get<bool>(HoopyConfig::InverseBallDirection, false));
             EXPECT_FALSE(m.has(HoopyConfig::RefreshTimerOnScore, true));
         }},
        {"hanging_ball_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             EXPECT_FALSE(m.has(HoopyConfig::SessionUITimerEnabled, true));
             // The session makes no ball of its own for this kind.
             EXPECT_TRUE(m.has(HoopyConfig::NoBall));
         }},
        {"hiding_basket_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             EXPECT_TRUE(m.has(HoopyConfig::SessionUITimerEnabled));
         }},
        {"moving_baskets_challenge",
         [](const Brindle::Core::Map& m, const Challenge& c) {
             // This kind takes timerDuration, 30, although the entry also has a targetTime of 20.
             EXPECT_FLOAT_EQ(m.get<float>(HoopyConfig::SessionUITimerDuration, -1), 30.0f);
             EXPECT_FALSE(m.has(HoopyConfig::RefreshTimerOnScore, true));
             // Casting to a reference throws if the loader built another class, which fails the
             // test.
             EXPECT_FLOAT_EQ(dynamic_cast<const MovingBasketsChallenge&>(c).movingSpeed(), 2.5f);
         }},
        {"perfect_shots_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             EXPECT_FALSE(m.has(HoopyConfig::SessionUITimerEnabled, true));
         }},
        {"spikes_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             EXPECT_FALSE(m.has(HoopyConfig::SessionUITimerEnabled, true));
             // The entry asks for 0.4, and the class's own constant has to win over it.
             EXPECT_FLOAT_EQ(m.get<float>(HoopyConfig::BasketMinX, -1), SpikesChallenge::BasketMinX)
                 << "whatever the entry says";
         }},
        {"timed_perfects_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             EXPECT_FLOAT_EQ(m.get<float>(HoopyConfig::SessionUITimerDuration, -1), 20.0f);
             EXPECT_FALSE(m.has(HoopyConfig::RefreshTimerOnScore, true));
         }},
        {"timed_score_challenge",
         [](const Brindle::Core::Map& m, const Challenge&) {
             EXPECT_FLOAT_EQ(m.get<float>(HoopyConfig::SessionUITimerDuration, -1), 20.0f);
             EXPECT_FALSE(m.has(HoopyConfig::RefreshTimerOnScore, true));
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        // One entry serves all the kinds and mixes their fields, so a kind reading the wrong one
        // shows up: targetTime is 20 and timerDuration 30 on purpose.
        auto v = load(std::string(R"({"type": ")") + k.type +
                      R"(", "id": "c1", "difficulty": 2, "rewardStars": 15,
            "targetScore": 5, "targetTime": 20, "basketMinX": 0.4, "timerDuration": 30, "movingSpeed": 2.5})");
        auto* c = dynamic_cast<BallChallenge*>(v.get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Difficulty(), 2);
        EXPECT_EQ(c->rewardStars(), 15);
        // Both accessors have to build a map; the checks below want two different objects with the
        // same number of keys.
        const MapRef a = c->getSessionConfig();
        const MapRef b = c->sessionConfig();
        ASSERT_NE(a, b) << "a new map at every call";
        EXPECT_EQ(a->size(), b->size());
        EXPECT_EQ(a->get<Challenge*>(HoopyConfig::Challenge), c) << "the map names its challenge";
        k.check(*a, *c);
        // Changing one map leaves the next one and the item alone.
        a->put(HoopyConfig::SessionUITimerDuration, 99.0f);
        // Asks for another map after the change: a shared one would answer 99.
        EXPECT_NE(c->getSessionConfig()->get<float>(HoopyConfig::SessionUITimerDuration, -1),
                  99.0f);
    }
}

TEST(Challenges, APlainChallengeHandsOutItsOwnConfigurationAndANewEntryHasTheDefaults) {
    // Here the entry spells out the configuration itself, under the session's own keys, instead of
    // having a class derive it from fields such as targetTime.
    auto v = load(R"({"type": "challenge", "id": "plain", "sessionConfig": {"no_ball": true,
        "session_ui_timer_duration": 12.5, "basket_min_x": 1, "ball_virtual": "ball_3"}})");
    auto* c = dynamic_cast<Challenge*>(v.get());
    ASSERT_NE(c, nullptr);
    // Unlike the kinds above, two calls give the same map, so a change made through one result
    // would be seen through the other.
    EXPECT_EQ(c->getSessionConfig(), c->getSessionConfig()) << "the base answers its own map";
    const MapRef m = c->getSessionConfig();
    EXPECT_TRUE(m->has(HoopyConfig::NoBall));
    EXPECT_FLOAT_EQ(m->get<float>(HoopyConfig::SessionUITimerDuration, -1), 12.5f);
    EXPECT_FLOAT_EQ(m->get<float>(HoopyConfig::BasketMinX, -1), 1.0f)
        << "a whole number reaches a float key";
    EXPECT_EQ(m->get<std::string>(HoopyConfig::BallVirtual), "ball_3");

    // With nothing but a type and an id, the defaults must already be playable: one basket, one
    // second, the lowest difficulty and no behaviour template.
    auto d = load(R"({"type": "timed_score_challenge", "id": "bare"})");
    auto* t = dynamic_cast<TimedScoreChallenge*>(d.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->targetScore(), 1);
    EXPECT_FLOAT_EQ(t->targetTime(), 1.0f);
    EXPECT_EQ(t->Difficulty(), 0);
    EXPECT_EQ(t->BehaviourTemplate(), nullptr);
}

TEST(Challenges, ABrokenEntryIsRefusedNamingItsField) {
    // Each broken entry comes with the field its error must name. The cases cover values out of
    // range (difficulty 3, a time of 0, a delay of -1) and values of the wrong type, also inside
    // sessionConfig. There 1 is no substitute for true, although a whole number is accepted for a
    // float key.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"type": "spikes_challenge", "id": "s", "difficulty": 3})", "difficulty"},
        {R"({"type": "timed_score_challenge", "id": "t", "targetTime": 0})", "targetTime"},
        {R"({"type": "moving_baskets_challenge", "id": "m", "movingDelay": -1})", "movingDelay"},
        {R"({"type": "perfect_shots_challenge", "id": "p", "targetPerfectShots": "five"})",
         "targetPerfectShots"},
        {R"({"type": "challenge", "id": "c", "sessionConfig": {"session_ui_timer_duration": "ten"}})",
         "session_ui_timer_duration"},
        {R"({"type": "challenge", "id": "c", "sessionConfig": {"no_ball": 1}})", "no_ball"},
    };
    for (auto& [json, field] : bad) {
        try {
            // Returning normally is the failure here. An exception of another type is not caught
            // below, so it fails the test as well.
            load(json);
            ADD_FAILURE() << "accepted " << json;
        } catch (const Brindle::Virtuals::CatalogueError& e) {
            EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
        }
    }
}

TEST(Challenges, AListResolvesItsChallengesInOrder) {
    std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
    // The list is loaded before the challenges it names, so loading can't look them up; the ids
    // stay unresolved until resolveCatalogue sees all the items.
    items.push_back(load(R"({"type": "challenges_list", "id": "list", "challenges": ["b", "a"]})"));
    items.push_back(load(R"({"type": "spikes_challenge", "id": "a"})"));
    items.push_back(load(R"({"type": "hiding_basket_challenge", "id": "b"})"));
    Brindle::Virtuals::resolveCatalogue(items);
    auto* list = dynamic_cast<ChallengesList*>(items[0].get());
    ASSERT_EQ(list->Challenges().size(), 2u);
    // The list says b, a while the items were loaded as a, b. Entry 0 must therefore be items[2]:
    // the list's order counts, not the loading order.
    EXPECT_EQ(list->Challenges()[0], items[2].get());
    EXPECT_EQ(list->Challenges()[1], items[1].get());

    std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> broken;
    // An id that matches nothing still loads; the error comes when it is resolved.
    broken.push_back(
        load(R"({"type": "challenges_list", "id": "list", "challenges": ["missing"]})"));
    EXPECT_THROW(Brindle::Virtuals::resolveCatalogue(broken), Brindle::Virtuals::CatalogueError);
}

// Templates are named by the catalogue and built at load: a name nobody registered is an error
// naming the field and the name.
TEST(Challenges, AnUnknownTemplateNameIsACatalogueError) {
    for (const char* field : {"behaviour", "screen"}) {
        std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
        // Loaded outside the try block, so the entry itself has to be accepted and the expected
        // error can come from resolving alone.
        items.push_back(load(std::string(R"({"type": "spikes_challenge", "id": "s", ")") + field +
                             R"(": "no_such_template"})"));
        try {
            Brindle::Virtuals::resolveCatalogue(items);
            ADD_FAILURE() << "accepted an unknown " << field;
        } catch (const Brindle::Virtuals::CatalogueError& e) {
            const std::string what = e.what();
            // The message must hold both the field and the unknown name, so that whoever edits the
            // catalogue can find the entry's mistake.
            EXPECT_NE(what.find(field), std::string::npos) << what;
            EXPECT_NE(what.find("no_such_template"), std::string::npos) << what;
        }
    }
}

}  // namespace
