/*
 * Boots a small application in an in-process world and checks what a launch does to hook order,
 * the save file, the daily login stats, the catalogue of virtual items and the settings.
 * BootHarness fills a temporary folder, points the save and assets folders at it, and boot() loads
 * the first of two scenes. Hooks in the test types append to a journal through a global pointer,
 * and tests compare it with an expected sequence. That pointer and both folder settings are
 * process-wide, so one harness must be gone before the next is built. Anything a launch should
 * find on disk must be written before boot().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/io/json_limits.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/game/game.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/storage.h"
#include "framework/utils/time_help.h"
#include "framework/virtuals/catalogue.h"
#include "framework/virtuals/virtuals_pool.h"
#include "platform/remote_config/fake_remote_config.h"
#include "platform/save/save_file.h"

using namespace Brindle::Core;
namespace fs = std::filesystem;
using engine::GameObject;

namespace {

// Points at the journal of the live BootHarness and is null outside its lifetime, so a hook that
// fires with no harness around records nothing.
std::vector<std::string>* gJournal = nullptr;
void note(const std::string& s) {
    if (gJournal) gJournal->push_back(s);
}

// Adds its listeners after the base hook has run. Each one writes a journal line, which lets a
// test see the application's events in one sequence with the service and game hooks.
struct TestApp : App {
    void preInitialize() override {
        App::preInitialize();
        onLoading.add(this, 1, [](const MapRef&) { note("onLoading"); });
        onLoaded.add(this, 1, [] { note("onLoaded"); });
        // Records whether the "started" flag is already up while the listeners run. The tests
        // expect 1, so the flag has to be raised before onStart is sent.
        onStart.add(this, 1, [](const MapRef& m) {
            note(std::string("onStart started=") + (m->has("started") ? "1" : "0"));
        });
    }
};

// The session subscriptions are empty because no test here produces a session. The two hooks write
// to the journal without calling the base class, so just their timing is under test.
struct TestGame : Brindle::Game::Game {
    void subscribeSessionReady(const void*,
                               std::function<void(Brindle::Game::ISession* const&)>) override {}
    void unsubscribeSessionReady(const void*) override {}
    void preInitialize() override { note("game preInitialize"); }
    void initialize() override { note("game initialize"); }
};

// The digit is 1 when app() is set while the hook runs, so a service that woke before it could
// reach its application would change the journal line.
struct ProbeService : Service {
    void preInitialize() override {
        note("service preInitialize, stats ready=" + std::string(app() ? "1" : "0"));
    }
};

// Adds nothing to the base class, so the catalogue tests exercise just the common fields such as
// the id and the order.
struct Thing : Brindle::Virtuals::Virtual {};

/// The fake remote configuration, in the world's registry of outside services.
platform::FakeRemoteConfig& installRemote(engine::World& world) {
    auto remote = std::make_unique<platform::FakeRemoteConfig>(world.mainThread());
    // Taken before the move, because the unique_ptr is empty afterwards. The object itself stays
    // at the same address, so the reference remains good for as long as the new owner keeps it.
    platform::FakeRemoteConfig& ref = *remote;
    Brindle::Services::PlatformServices::of(world).setRemoteConfig(std::move(remote));
    return ref;
}

/// A temporary save folder and catalogue, the fake remote configuration, and a two-scene boot.
struct BootHarness {
    // The process id separates test programs running at the same time, and the harness address
    // separates harnesses alive together in one process.
    fs::path dir =
        fs::temp_directory_path() / ("hoopland-boot-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::vector<std::string> journal;
    // Must be declared before `remote`, whose initializer uses it: members are built in
    // declaration order.
    engine::World world;
    platform::FakeRemoteConfig& remote = installRemote(world);
    AppSettings settings;
    TestApp* app = nullptr;

    /// Kept after the harness, for a later launch on the same folder.
    bool keepFolder = false;

    /// A fresh folder, or `folder` again (a second launch).
    explicit BootHarness(fs::path folder = {}) {
        if (!folder.empty()) dir = std::move(folder);
        fs::create_directories(dir / "save");
        fs::create_directories(dir / "assets/Virtuals/Things");
        // b.json is written before a.json on purpose: the pool is expected to list "first" and
        // then "second", which follows the file names and not the order of creation. Each
        // temporary stream closes at the end of its statement, so the contents are on disk before
        // anything loads them.
        std::ofstream(dir / "assets/Virtuals/Things/b.json")
            << R"({"type": "thing", "id": "second"})";
        std::ofstream(dir / "assets/Virtuals/Things/a.json")
            << R"({"type": "thing", "id": "first", "order": 3})";
        // The registration is process-wide and is repeated by each harness, so the same name is
        // registered several times when a test loops over cases. The factory ignores the reader
        // because Thing has no fields of its own.
        Brindle::Virtuals::registerVirtualType("thing", [](const Brindle::Virtuals::ItemReader&) {
            return std::make_unique<Thing>();
        });
        Brindle::Virtuals::setAssetsFolder((dir / "assets").string());
        setSaveFolder((dir / "save").string());
        // Names a folder below assets/Virtuals, so this entry leads to the two files written
        // above.
        settings.Virtuals = {"Things"};
        settings.RemoteConfigVars = {{"flag", "false", VarType::Bool}};
        gJournal = &journal;
    }
    ~BootHarness() {
        // Cleared first, because the members are destroyed after this body: a hook that fires
        // while the world shuts down then finds null instead of a journal about to go away.
        gJournal = nullptr;
        setSaveFolder("");
        // With an error code, a failed removal is reported through `ec` instead of as an
        // exception, which would end the program if it left a destructor.
        std::error_code ec;
        if (!keepFolder) fs::remove_all(dir, ec);
    }

    /// Builds the boot scene (the root, its registry and one service) and the game scene.
    void boot(bool noPreload = false) {
        settings.NoPreload = noPreload;
        world.registerScene(
            0,
            engine::SceneRecipe{
                "boot", [this, noPreload] {
                    return std::vector<std::function<void(engine::Scene&)>>{
                        [this, noPreload](engine::Scene& s) {
                            GameObject& root = GameObject::createIn(s, "App");
                            // The root stays inactive while it is put together. Activated earlier,
                            // the application would wake before it had its settings and its
                            // services.
                            root.setActive(false);
                            app = &root.addComponent<TestApp>();
                            app->setAppSettings(settings);
                            GameObject& reg = GameObject::create(world, "Services", &root);
                            reg.setActive(false);
                            reg.addComponent<Services>();
                            GameObject& svc = GameObject::create(world, "Probe", &reg);
                            // Inactive before the component is added, so that the service does not
                            // wake here but when the registry is brought up.
                            svc.setActive(false);
                            svc.addComponent<ProbeService>();
                            // Without preloading, the game is a child of the root from the start
                            // instead of arriving with scene 1. It is created active; the
                            // application is expected to switch it off until loading is done.
                            if (noPreload)
                                GameObject::create(world, "Game", &root).addComponent<TestGame>();
                            // Activation starts the wake-up of everything built above, so it has
                            // to be the last step.
                            root.setActive(true);
                        }};
                }});
        world.registerScene(
            1, engine::SceneRecipe{"game", [this] {
                                       return std::vector<std::function<void(engine::Scene&)>>{
                                           [this](engine::Scene& s) {
                                               GameObject& game = GameObject::createIn(s, "Game");
                                               // Keeps the game from waking as its scene is built.
                                               // The journal expects "game preInitialize" after
                                               // "onLoaded", so it is the application that
                                               // activates it.
                                               game.setActive(false);
                                               game.addComponent<TestGame>();
                                               // A second root object, there to show that the rest
                                               // of the scene is moved over too and that the scene
                                               // ends up empty.
                                               GameObject::createIn(s, "Backdrop");
                                           }};
                                   }});
        // Both scenes are registered by now, since the application goes on to load scene 1 itself.
        world.loadScene(0);
    }
    void runSeconds(double s) { world.advance(s); }
};

TEST(AppBoot, LoadsTheGameSceneAndStartsInOrder) {
    BootHarness h;
    h.boot();
    EXPECT_EQ(App::AppInstance(), h.app);
    ASSERT_GE(h.journal.size(), 1u);
    EXPECT_EQ(h.journal[0], "service preInitialize, stats ready=1")
        << "services wake inside the root's creation step";
    // A short step that stops between two states: the application is initialized but the game
    // scene is still loading. The longer run below carries it past the start.
    h.runSeconds(0.05);
    EXPECT_TRUE(h.app->Instance()->has(App::States::Initialized));
    EXPECT_TRUE(h.app->Instance()->has(App::States::Loading));
    h.runSeconds(1.5);
    // The game root wakes when activated; its first start step comes with the next frame, after
    // onStart.
    EXPECT_EQ(h.journal, (std::vector<std::string>{"service preInitialize, stats ready=1",
                                                   "onLoading", "onLoaded", "game preInitialize",
                                                   "onStart started=1", "game initialize"}));
    EXPECT_FALSE(h.app->Instance()->has(App::States::Loading));
    GameObject& root = h.app->gameObject();
    ASSERT_NE(root.find("Game"), nullptr) << "the game root moves under the root";
    // Game must be the last but one child. With three children, for example, its index is 1 and 1
    // + 2 = 3.
    EXPECT_EQ(root.find("Game")->siblingIndex() + 2, static_cast<int>(root.childCount()))
        << "moved to the end of its siblings, then the scene's next root object followed";
    EXPECT_NE(root.find("Backdrop"), nullptr) << "other objects go under the topmost ancestor";
    EXPECT_EQ(h.world.sceneCount(), 1u) << "the emptied game scene is unloaded";
    auto things = h.app->pool().get<Thing>();
    ASSERT_EQ(things.size(), 2u);
    EXPECT_EQ(things[0]->id(), "first") << "files load in name order";
    EXPECT_EQ(things[0]->Order(), 3);
}

TEST(AppBoot, NoPreloadStartsAQuarterSecondAfterTheFirstFrame) {
    BootHarness h;
    h.boot(true);
    EXPECT_FALSE(h.app->gameObject().find("Game")->activeSelf()) << "held inactive until loaded";
    // 0.2 seconds is short of the quarter second, so the journal still holds just the service
    // line. The next 0.1 brings the total to 0.3 and passes it.
    h.runSeconds(0.2);
    EXPECT_EQ(h.journal.size(), 1u);
    h.runSeconds(0.1);
    EXPECT_EQ(h.journal, (std::vector<std::string>{"service preInitialize, stats ready=1",
                                                   "onLoaded", "game preInitialize",
                                                   "onStart started=1", "game initialize"}))
        << "no onLoading";
    EXPECT_FALSE(h.app->Instance()->has(App::States::Loading));
}

TEST(AppBoot, PauseWritesTheSaveFileAndResumeDoesNot) {
    BootHarness h;
    h.boot();
    h.app->stats().set("games_played", 3.0f);
    const fs::path file = h.dir / "save/app_save.json";
    // False means resume. It comes first, while no save file exists yet, so a write on resume
    // would show up as a new file.
    h.world.broadcastApplicationPause(false);
    EXPECT_FALSE(fs::exists(file));
    h.world.broadcastApplicationPause(true);
    ASSERT_TRUE(fs::exists(file));
    // A separate SaveFile reads the values back from disk, so the check does not depend on what
    // the application holds in memory. The key is the store name "app_stats", a dash and the stat
    // name.
    platform::SaveFile reread((h.dir / "save").string(), "app_save");
    EXPECT_EQ(reread.getFloat("app_stats-games_played"), 3.0f);
    h.app->stats().set("games_played", 4.0f);
    // Quitting has to write as well: the value changed to 4 after the pause, so the file would
    // still say 3 otherwise.
    h.world.broadcastApplicationQuit();
    platform::SaveFile again((h.dir / "save").string(), "app_save");
    EXPECT_EQ(again.getFloat("app_stats-games_played"), 4.0f);
}

// The flag is raised on the first launch of a save folder only: a second launch on the same
// folder does not raise it again.
TEST(AppBoot, FirstLaunchFlagOnlyOnTheFirstLaunch) {
    fs::path folder;
    {
        BootHarness first;
        // Stops the destructor from deleting the folder at the end of this block. The block
        // matters too: a first harness that outlived the second one's constructor would clear the
        // journal pointer and the save folder under it.
        first.keepFolder = true;
        folder = first.dir;
        first.boot();
        EXPECT_TRUE(first.app->Instance()->has(App::Constants::IsFirstLaunch));
        EXPECT_FALSE(first.app->toggles().get(App::Constants::IsFirstLaunch, true));
        first.world.broadcastApplicationQuit();
    }
    // Leaves keepFolder false, so this harness removes the shared folder when it is done.
    BootHarness second(folder);
    second.boot();
    EXPECT_FALSE(second.app->Instance()->has(App::Constants::IsFirstLaunch))
        << "raised on a later launch";
}

// Daily login: the stored day start is a float, so it is rounded to a multiple of 2^36 ticks.
TEST(DailyLogin, Table) {
    using Brindle::Utils::TimeSpan;
    const int64_t day = 739000LL * TimeSpan::kTicksPerDay;  // a midnight in the 2020s
    // The value a launch reads back, which is not midnight. With 100-nanosecond ticks, 2^36 ticks
    // are about 1.9 hours, and this day rounds up by about 38 minutes. The cases count their hours
    // from here, so that "30 hours later" is 30 hours after the time the application sees.
    const int64_t storedDay = static_cast<int64_t>(static_cast<float>(day));
    struct Case {
        const char* name;
        bool stored;        // a last_daily_time exists
        int64_t now;        // the clock at launch
        float consecutive;  // stored before
        float unique;
        bool newDay;  // "app_first_launch_day" expected
        float wantConsecutive;
        float wantUnique;
    };
    // Starting from 4 days in a row and 9 logins, 30 hours later gives 5 and 10, while 50 hours
    // later breaks the run and gives 1 and 10. A clock behind the stored time changes nothing. The
    // first launch counts as 1 and 1 but does not raise the new-day flag.
    const Case cases[] = {
        {"first launch", false, day + 5 * TimeSpan::kTicksPerHour, 0, 0, false, 1, 1},
        {"same day", true, storedDay + 3 * TimeSpan::kTicksPerHour, 4, 9, false, 4, 9},
        {"30 hours later", true, storedDay + 30 * TimeSpan::kTicksPerHour, 4, 9, true, 5, 10},
        {"50 hours later", true, storedDay + 50 * TimeSpan::kTicksPerHour, 4, 9, true, 1, 10},
        {"clock set back", true, storedDay - 30 * TimeSpan::kTicksPerHour, 4, 9, false, 4, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootHarness h;
        {
            // Written and synced before boot(), because the launch works from what is in the file.
            // The inner block closes this SaveFile before the application opens its own.
            platform::SaveFile seed((h.dir / "save").string(), "app_save");
            if (c.stored) seed.set("app_stats-last_daily_time", static_cast<float>(day));
            seed.set("app_stats-consecutive_days", c.consecutive);
            seed.set("app_stats-unique_daily_logins", c.unique);
            ASSERT_TRUE(seed.sync());
        }
        // The clock captures the case by reference, so it must be removed before the case goes
        // away. It is removed right after boot() and no frame is run, which means the daily check
        // has to happen inside boot().
        Brindle::Utils::TimeHelp::setClock([&] { return c.now; });
        h.boot();
        Brindle::Utils::TimeHelp::setClock({});
        EXPECT_EQ(h.app->Instance()->has(App::Constants::IsDayFirstLaunch), c.newDay);
        EXPECT_EQ(h.app->stats().get("consecutive_days"), c.wantConsecutive);
        EXPECT_EQ(h.app->stats().get("unique_daily_logins"), c.wantUnique);
        const float last = h.app->stats().get("last_daily_time");
        // Cuts the time of day off. In the 30-hour case the clock is about 30 hours 38 minutes
        // past `day`, and the result is exactly 24 hours past it.
        const int64_t today = c.now - c.now % TimeSpan::kTicksPerDay;
        if (!c.stored || c.newDay)
            EXPECT_EQ(last, static_cast<float>(today)) << "the day start, as a float";
        else
            EXPECT_EQ(last, static_cast<float>(day));
    }
}

TEST(DailyLogin, AStoredDayStartThatIsNoTimeStartsAfresh) {
    using Brindle::Utils::TimeSpan;
    const int64_t now = 739000LL * TimeSpan::kTicksPerDay + 5 * TimeSpan::kTicksPerHour;
    // 1e30 is finite but far above the largest int64_t, about 9.2e18, and converting such a float
    // to an integer is undefined in C++. It therefore has to be refused before the conversion, as
    // do NaN and the infinities.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e30f, -5.0f};
    for (float stored : values) {
        SCOPED_TRACE(stored);
        BootHarness h;
        {
            platform::SaveFile seed((h.dir / "save").string(), "app_save");
            seed.set("app_stats-last_daily_time", stored);
            seed.set("app_stats-consecutive_days", 4.0f);
            ASSERT_TRUE(seed.sync());
        }
        // Must exist before boot(), which is where the message about the bad value is logged.
        engine::log::Capture cap;
        Brindle::Utils::TimeHelp::setClock([&] { return now; });
        h.boot();
        Brindle::Utils::TimeHelp::setClock({});
        // Not finite or negative: dropped as the save is read; else refused as a time.
        EXPECT_TRUE(cap.contains("is not a time") ||
                    cap.contains("entry 'app_stats-last_daily_time' of '"))
            << cap.text();
        const int64_t today = now - now % TimeSpan::kTicksPerDay;
        EXPECT_EQ(h.app->stats().get("last_daily_time"), static_cast<float>(today))
            << "the daily stats move on";
        // The 4 stored days do not carry on: without a usable earlier day there is nothing to
        // continue, so the count restarts at 1.
        EXPECT_EQ(h.app->stats().get("consecutive_days"), 1.0f);
    }
}

TEST(Catalogue, HostileItemsNameTheFile) {
    BootHarness h;
    const fs::path folder = h.dir / "assets/Virtuals/Broken";
    struct Case {
        std::string body;
        const char* want;
    };
    // 1e999 does not fit a double and fails as JSON, while 1e300 parses as a number and fails
    // later as a whole number. The last body is one byte over the size limit and is all blanks, so
    // the size has to be refused before the parser reports an empty document.
    const Case cases[] = {
        {std::string(60000, '[') + std::string(60000, ']'), "nested deeper"},
        {R"({"type": "thing", "id": "x", "order": 1e999})", "not valid JSON"},
        {R"({"type": "thing", "id": "x", "order": 1e300})",
         "field \"order\" must be a whole number"},
        {std::string(engine::kMaxJsonBytes + 1, ' '), "larger than"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters, since some bodies are far too long for a failure message.
        SCOPED_TRACE(c.body.substr(0, 60));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "item.json") << c.body;
        std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
        try {
            Brindle::Virtuals::loadCatalogueFolder("Broken", items);
            // Reached only when loading did not throw. It records a failure without throwing, so
            // the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Brindle::Virtuals::CatalogueError& e) {
            EXPECT_NE(std::string(e.what()).find("item.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
        }
    }
    // An entry that is a link to a device is refused by name rather than skipped or read.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The link has an item's file name, and /dev/zero supplies bytes without end, so reading it to
    // the end would not finish. The kind of file has to be checked before any read.
    fs::create_symlink("/dev/zero", folder / "zero.json");
    std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
    try {
        Brindle::Virtuals::loadCatalogueFolder("Broken", items);
        ADD_FAILURE() << "no error";
    } catch (const Brindle::Virtuals::CatalogueError& e) {
        EXPECT_NE(std::string(e.what()).find("zero.json: not a regular file"), std::string::npos)
            << e.what();
    }
}

TEST(Catalogue, ItemsInSubFoldersAreReadInPathOrder) {
    BootHarness h;
    const fs::path folder = h.dir / "assets/Virtuals/Nested";
    fs::create_directories(folder / "b");
    fs::create_directories(folder / "a");
    std::ofstream(folder / "c.json") << R"({"type": "thing", "id": "top"})";
    std::ofstream(folder / "b/x.json") << R"({"type": "thing", "id": "in_b"})";
    std::ofstream(folder / "a/y.json") << R"({"type": "thing", "id": "in_a"})";
    std::ofstream(folder / "notes.txt") << "not an item";
    std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
    Brindle::Virtuals::loadCatalogueFolder("Nested", items);
    std::vector<std::string> ids;
    for (auto& v : items) ids.push_back(v->id());
    EXPECT_EQ(ids, (std::vector<std::string>{"in_a", "in_b", "top"}));
}

// What a start checked is handed to the application: once, and only for the same folders of the
// same assets (a kept copy of other files must never stand in for them).
TEST(Catalogue, TheCheckedCatalogueIsTakenOnceAndOnlyForTheSameFolders) {
    BootHarness h;
    using Items = std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>>;
    Items checked;
    Brindle::Virtuals::loadCatalogueFolder("Things", checked);
    Brindle::Virtuals::resolveCatalogue(checked);
    // Remembered before the items are moved away. Comparing it later shows that the very same
    // objects come back, not a fresh load of equal files.
    const Brindle::Virtuals::Virtual* first = checked.front().get();
    Brindle::Virtuals::keepCheckedCatalogue({"Things"}, std::move(checked));

    Items out;
    // A refused request must leave the kept catalogue in place: three are refused here, and the
    // matching one below still succeeds.
    EXPECT_FALSE(Brindle::Virtuals::takeCheckedCatalogue({"Other"}, out));
    EXPECT_FALSE(Brindle::Virtuals::takeCheckedCatalogue({"Things", "Other"}, out));
    const std::string assets = Brindle::Virtuals::assetsFolder();
    Brindle::Virtuals::setAssetsFolder((h.dir / "elsewhere").string());
    EXPECT_FALSE(Brindle::Virtuals::takeCheckedCatalogue({"Things"}, out));
    Brindle::Virtuals::setAssetsFolder(assets);
    EXPECT_TRUE(out.empty());

    ASSERT_TRUE(Brindle::Virtuals::takeCheckedCatalogue({"Things"}, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front().get(), first);
    Items again;
    EXPECT_FALSE(Brindle::Virtuals::takeCheckedCatalogue({"Things"}, again)) << "taken once";
}

TEST(AppSettings, BadValuesNameTheFileAndTheKey) {
    BootHarness h;
    const fs::path path = h.dir / "settings.json";
    struct Case {
        std::string body;
        const char* want;
    };
    // A run of opening braces is also bad syntax, since a key must follow each one, yet the depth
    // error is expected, so depth has to be checked before the syntax. A wrong value inside a list
    // is named by its position, as in remoteConfigVars[0].name.
    const Case cases[] = {
        {R"({"virtuals": [], "debugRewardStars": 1e999})", "not valid JSON"},
        {R"({"virtuals": [], "debugRewardStars": 1e300})",
         "field \"debugRewardStars\" must be a whole number"},
        {R"({"virtuals": [], "remoteConfigVars": [{"name": 5, "type": "Int"}]})",
         "field \"remoteConfigVars[0].name\""},
        {std::string(60000, '{'), "nested deeper"},
        {std::string(engine::kMaxJsonBytes + 1, ' '), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        // The file is replaced for each case and closed at the end of this statement, so the
        // reader sees the complete body.
        std::ofstream(path, std::ios::trunc) << c.body;
        try {
            readAppSettings(path.string());
            ADD_FAILURE() << "no error";
        } catch (const Brindle::Virtuals::CatalogueError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
        }
    }
}

TEST(Catalogue, BrokenItemsNameTheFileAndTheField) {
    BootHarness h;
    const fs::path folder = h.dir / "assets/Virtuals/Broken";
    struct Case {
        const char* body;
        const char* want;
    };
    // One fault per item: an unregistered type, a missing id, text in place of a number, and a
    // document that breaks off.
    const Case cases[] = {
        {R"({"type": "nope", "id": "x"})", "field \"type\" names an unknown type \"nope\""},
        {R"({"type": "thing"})", "field \"id\" is missing"},
        {R"({"type": "thing", "id": "x", "order": "high"})",
         "field \"order\" must be a whole number, not a string"},
        {R"({"type": "thing", "id": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "item.json") << c.body;
        std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
        try {
            Brindle::Virtuals::loadCatalogueFolder("Broken", items);
            ADD_FAILURE() << "no error";
        } catch (const Brindle::Virtuals::CatalogueError& e) {
            EXPECT_NE(std::string(e.what()).find("item.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
        }
    }
    std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
    Brindle::Virtuals::loadCatalogueFolder("Things", items);
    // Loading appends to the list, so the second call leaves four items with each id twice.
    // Loading accepts that; it is resolveCatalogue that compares ids.
    Brindle::Virtuals::loadCatalogueFolder("Things", items);
    EXPECT_THROW(Brindle::Virtuals::resolveCatalogue(items), Brindle::Virtuals::CatalogueError)
        << "duplicate ids";
}

TEST(VirtualsPool, TypedLookups) {
    struct Ball : Brindle::Virtuals::Virtual {};
    struct Challenge : Brindle::Virtuals::Virtual {};
    struct Spikes : Challenge {};
    std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
    // Sets the id directly, with no file involved, and hands the item over as a pointer to the
    // base class. The pool therefore has to find out the real type of each item itself.
    auto add = [&](auto p, const char* id) {
        p->_id = id;
        items.push_back(std::move(p));
    };
    add(std::make_unique<Ball>(), "ball_1");
    add(std::make_unique<Spikes>(), "spikes_1");
    add(std::make_unique<Challenge>(), "plain");
    add(std::make_unique<Ball>(), "ball_1");  // a second item with an id already taken
    Brindle::Virtuals::VirtualsPool pool(std::move(items));
    EXPECT_EQ(pool.get<Challenge>().size(), 2u) << "derived types count";
    auto a = pool.get<Ball>(), b = pool.get<Ball>();
    EXPECT_EQ(a, b);
    // Both balls are called "ball_1", at positions 0 and 3. Unlike resolveCatalogue, the pool
    // accepts the repeated id.
    EXPECT_EQ(pool.get<Ball>("ball_1"), pool.at(0)) << "the first in pool order wins";
    EXPECT_EQ(pool.get<Ball>("missing"), nullptr);
    // An id that exists under another type is an error, whereas an unknown id gives null.
    EXPECT_THROW(pool.get<Ball>("spikes_1"), Brindle::Virtuals::InvalidVirtualTypeError);
}

}  // namespace
