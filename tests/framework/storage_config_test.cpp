/*
 * Checks the storage layer from keyed sections up to remote configuration, using real files in
 * temporary folders. Storage sections write through a PersistedFile into the folder chosen by
 * setSaveFolder, and Preferences use their own store. That folder and the storage-trouble record
 * are reached through free functions and outlast a single test, so tests that change them put them
 * back. The Config tests script a fake remote service and then drain a queue, so a fetch result
 * arrives at a known point and no network is involved.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/io/folder_lock.h"
#include "engine/io/prefs_store.h"
#include "engine/io/storage_health.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/preferences.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "platform/remote_config/fake_remote_config.h"
#include "platform/save/save_file.h"

using namespace Brindle::Core;
namespace fs = std::filesystem;

namespace {

// Gives a test its own save folder and takes it away again. The process id and the object's
// address in the name keep parallel runs and coexisting instances apart. Declare it before any
// PersistedFile, so that the files are destroyed first, while the folder still exists.
struct TempSave {
    fs::path dir =
        fs::temp_directory_path() / ("hoopland-storage-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(reinterpret_cast<uintptr_t>(this)));
    TempSave() {
        fs::create_directories(dir);
        setSaveFolder(dir.string());
    }
    ~TempSave() {
        // The folder is deselected before it is deleted, so the storage layer is not left pointing
        // at a removed path. The error_code overload matters in a destructor, where an escaping
        // exception would end the process.
        setSaveFolder("");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The file key is the section name, a dash and the key, so "stars" in "app_stats" is stored as
// "app_stats-stars" and a lookup in "app_currencies" misses it.
TEST(Storage, SectionsNeverSeeEachOthersKeys) {
    TempSave t;
    PersistedFile file("app_save");
    Storage<float> stats(file, "app_stats");
    Storage<float> other(file, "app_currencies");
    stats.set("stars", 5);
    EXPECT_EQ(other.get("stars", -1), -1);
    EXPECT_TRUE(file.HasKey("app_stats-stars"));
    Storage<bool> a(file, "a-b"), b(file, "a");
    a.set("c", true);  // file key "a-b-c"
    // b looks for "a-c", while the stored key is "a-b-c".
    EXPECT_FALSE(b.get("c", false)) << "the section names differ, so do the keys";
}

// The third argument means different things in the two calls. In get it stores the default when
// the key is missing, without raising onUpdate; in set, false stores the value but skips the
// notification.
TEST(Storage, GetCreatesOnlyWhenAskedAndThenSilently) {
    TempSave t;
    PersistedFile file("app_save");
    Storage<std::string> slots(file, "app_slots");
    int updates = 0;
    slots.onUpdate.add(&updates, 0, [&] { ++updates; });
    EXPECT_EQ(slots.get("ball", "ball_1"), "ball_1");
    EXPECT_FALSE(file.HasKey("app_slots-ball"));
    // The earlier read returned "ball_1" without storing it, so this one still finds the key
    // missing and stores its own default, "ball_2".
    EXPECT_EQ(slots.get("ball", "ball_2", true), "ball_2");
    EXPECT_TRUE(file.HasKey("app_slots-ball"));
    EXPECT_EQ(updates, 0);
    slots.set("ball", "ball_3");
    EXPECT_EQ(updates, 1);
    slots.set("ball", "ball_4", false);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(slots.get("ball"), "ball_4");
}

// A missing key counts from zero: two increases by 1 give 2, with one notification each. Both
// comparisons include equality despite their names, so at 120 moreThan(120) and lessThan(120) are
// both true.
TEST(StorageExtensions, CountingAndBoundaries) {
    TempSave t;
    PersistedFile file("app_save");
    Storage<float> s(file, "app_currencies");
    int updates = 0;
    s.onUpdate.add(&updates, 0, [&] { ++updates; });
    StorageExtensions::increase(s, "games", 1);
    StorageExtensions::increase(s, "games", 1);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(StorageExtensions::getInt(s, "games"), 2);
    s.set("stars", 120);
    EXPECT_TRUE(StorageExtensions::moreThan(s, "stars", 120));
    EXPECT_FALSE(StorageExtensions::moreThan(s, "stars", 121));
    EXPECT_TRUE(StorageExtensions::lessThan(s, "stars", 120));
    EXPECT_FALSE(StorageExtensions::lessThan(s, "stars", 119));
    StorageExtensions::decrease(s, "stars", 120);
    EXPECT_EQ(s.get("stars"), 0.0f);
    s.set("t", 2.9f);
    EXPECT_EQ(StorageExtensions::getInt(s, "t"), 2) << "truncated towards zero";
    s.set("t", -2.9f);
    EXPECT_EQ(StorageExtensions::getLong(s, "t"), -2);
    EXPECT_FALSE(file.HasKey("app_currencies-never")) << "reads never create";
    EXPECT_EQ(StorageExtensions::getInt(s, "never"), 0);
}

// An unset preference reads as the caller's default, and reading with true does not store it. The
// toggle therefore starts from false and stores 1.
TEST(Preferences, ToggleOfAnUnsetKeyStoresOneAndPersists) {
    TempSave t;
    Preferences p("Hoopy.HoopyApp");
    int updates = 0;
    p.onUpdate.add(&updates, 0, [&] { ++updates; });
    EXPECT_FALSE(p.get("sfx_enabled"));
    EXPECT_TRUE(p.get("sfx_enabled", true));
    p.toggle("sfx_enabled");
    EXPECT_TRUE(p.get("sfx_enabled"));
    // Reading the store directly pins down its format: the name, an underscore and the key, with
    // the bool kept as an integer.
    EXPECT_EQ(preferencesStore().getInt("Hoopy.HoopyApp_sfx_enabled"), 1);
    EXPECT_EQ(updates, 1);
    p.disable("sfx_enabled");
    // The default of 7 tells a stored 0 from a missing key, so disable has to write 0 and not
    // merely erase the entry.
    EXPECT_EQ(preferencesStore().getInt("Hoopy.HoopyApp_sfx_enabled", 7), 0);
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A FolderLock held by this same process plays the running copy. The second opening must still
// show saved progress, accept changes in memory and leave the disk as it was.
TEST(SaveFolder, ASecondCopyOfTheGameSaysSoAndRunsWithoutSaving) {
    const fs::path dir =
        fs::temp_directory_path() / ("hoopland-lock-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    engine::FolderLock first;  // the copy that is already running
    ASSERT_TRUE(first.acquire(dir.string(), nullptr));
    {
        // The player's progress is shown, read from the folder, and never written.
        platform::SaveFile seed(dir.string(), "app_save_shown_probe");
        seed.set("k", int32_t(7));
        ASSERT_TRUE(seed.sync());
    }
    // Read once the seeding SaveFile is gone, so these are its final bytes; they are compared
    // again after the locked-out copy has finished.
    const std::string seeded = readFile(dir / "app_save_shown_probe.json");
    {
        // The capture has to exist before setSaveFolder, which is where the refusal is logged.
        engine::log::Capture cap;
        setSaveFolder(dir.string());
        // A refused folder is reported as an empty name, yet the PersistedFile below still reads 7
        // from it.
        EXPECT_EQ(saveFolder(), "");
        EXPECT_TRUE(
            cap.contains("is in use by another copy of the game; this copy runs without saving"))
            << cap.text();
        EXPECT_EQ(engine::storageTrouble().why, "another copy of the game is running");
        PersistedFile shown("app_save_shown_probe");
        EXPECT_EQ(shown.getValue<int>("k", 0), 7);
        shown.SetValue("k", 8);
        EXPECT_FALSE(shown.Sync());
        EXPECT_TRUE(cap.contains("this copy runs without saving (it could not lock the folder)"))
            << cap.text();
        PersistedFile save("app_save_lock_probe");
        save.SetValue("k", 1);
        EXPECT_FALSE(save.Sync());
        Preferences prefs("probe");
        prefs.set("x", true);
        EXPECT_TRUE(prefs.get("x")) << "kept in memory";
    }
    // These checks wait until the save objects have been destroyed, so a write made from a
    // destructor would be caught as well.
    EXPECT_FALSE(fs::exists(dir / "app_save_lock_probe.json"));
    EXPECT_EQ(readFile(dir / "app_save_shown_probe.json"), seeded);
    EXPECT_FALSE(fs::exists(dir / "prefs.json"));
    // With an empty folder name, a joined path could become relative and land wherever the test
    // was started.
    EXPECT_FALSE(fs::exists("prefs.json")) << "never a file in the working folder";

    // Once the first copy has quit, the folder is ours.
    first.release();
    // The lock must be released first; the same call was refused while it was held.
    setSaveFolder(dir.string());
    EXPECT_EQ(saveFolder(), dir.string());
    setSaveFolder("");
    // The trouble record would otherwise carry over into later tests in this process.
    engine::clearStorageTrouble();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Whatever keeps the lock from being taken, the copy runs without saving and says why: an
// unlocked copy could write over another's progress.
TEST(SaveFolder, ALockThatCannotBeTakenForAnyReasonMeansNoSaving) {
    // Each case puts an obstacle where the lock file belongs, and says is the part of the log line
    // that names it.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& d) { fs::create_directory(d / ".lock"); },
         "'.lock' in it is a folder"},
        {"a FIFO", [](const fs::path& d) { ::mkfifo((d / ".lock").c_str(), 0600); },
         "'.lock' in it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, because only the process id varies it. The removal at the
        // end of each pass is therefore required: a leftover '.lock' folder would make mkfifo fail
        // and the second case would meet the first obstacle again.
        const fs::path dir =
            fs::temp_directory_path() / ("hoopland-lock2-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        c.make(dir);
        {
            engine::log::Capture cap;
            setSaveFolder(dir.string());
            EXPECT_EQ(saveFolder(), "");
            EXPECT_TRUE(cap.contains(c.says)) << cap.text();
            EXPECT_TRUE(cap.contains("this copy runs without saving")) << cap.text();
            // The trouble record holds one general reason for both obstacles, and the log carries
            // the detail. It also differs from the reason given when another copy holds the lock.
            EXPECT_EQ(engine::storageTrouble().why, "the save folder could not be locked");
            PersistedFile save("app_save_lock_probe");
            save.SetValue("k", 1);
            EXPECT_FALSE(save.Sync());
        }
        EXPECT_FALSE(fs::exists(dir / "app_save_lock_probe.json"));
        setSaveFolder("");
        engine::clearStorageTrouble();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Ties a Config to a scripted service. Member order matters: remote refers to queue and config is
// given remote, so they are built in that order and destroyed in reverse. Call
// remote.setInitialValues before make, since initial values are applied during construction; then
// script a fetch and drain the queue to deliver it.
struct ConfigHarness {
    engine::MainThreadQueue queue;
    platform::FakeRemoteConfig remote{queue};
    std::unique_ptr<Config> config;
    int updates = 0;
    void make(std::vector<RemoteVar> vars) {
        config = std::make_unique<Config>(std::move(vars), remote);
        // Subscribing after construction means updates counts only later changes, not the setting
        // of defaults and initial values.
        config->onUpdate.add(this, 0, [this] { ++updates; });
    }
};

// Follows values through three layers, later ones winning: i goes from 3 to 7 to 9, while f stops
// at its initial 0.25 because the fetch does not mention it.
TEST(Config, PrecedenceDefaultInitialRemotePerType) {
    ConfigHarness h;
    h.remote.setInitialValues({{"i", "7"}, {"f", "0.25"}});
    engine::log::Capture cap;
    h.make({{"b", "false", VarType::Bool},
            {"i", "3", VarType::Int},
            {"f", "1.5", VarType::Float},
            {"s", "hello", VarType::String}});
    Config& c = *h.config;
    // The reader's default is the opposite of the declared one, so false can only come from the
    // declaration.
    EXPECT_FALSE(c.get<bool>("b", true)) << "default";
    EXPECT_EQ(c.get<int>("i"), 7) << "initial value from an earlier run";
    EXPECT_EQ(c.get<float>("f"), 0.25f);
    EXPECT_EQ(c.get<std::string>("s"), "hello");
    EXPECT_EQ(c.get<int>("f", -1), -1) << "a Float variable read as int gives the reader's default";
    EXPECT_TRUE(cap.contains("Config() Init"));
    EXPECT_TRUE(cap.contains("Config: Setting Default Value For: i / 3 as Int"));
    EXPECT_TRUE(cap.contains("Config: Setting Initial Value For: i / 7 as Int"));

    h.remote.script(platform::FakeFetch::success({{"b", "true"}, {"i", "9"}, {"s", "world"}}));
    h.queue.drain();
    EXPECT_TRUE(c.get<bool>("b"));
    EXPECT_EQ(c.get<int>("i"), 9);
    EXPECT_EQ(c.get<std::string>("s"), "world");
    EXPECT_EQ(h.updates, 1) << "one update for the fetch";
    EXPECT_TRUE(cap.contains("Config ----Logging New Map-----"));
    EXPECT_TRUE(cap.contains("Key:b Value:True"));
    EXPECT_EQ(h.remote.lastCacheExpiration(), 0) << "the fetch always asks the server";
}

TEST(Config, BadDefaultsAndBadRemoteValuesKeepTheEarlierValue) {
    ConfigHarness h;
    engine::log::Capture cap;
    h.make({{"n", "twelve", VarType::Int},
            {"ok", "5", VarType::Int},
            {"flag", "maybe", VarType::Bool}});
    Config& c = *h.config;
    // "twelve" is no Int and "maybe" is no Bool, which makes two errors. The valid "5" sits
    // between them to show that the loop goes on after a failure.
    EXPECT_EQ(cap.count("Config: Error Setting Defaults"), 2);
    EXPECT_EQ(c.get<int>("n", -1), -1);
    EXPECT_EQ(c.get<int>("ok"), 5) << "a failure does not stop the others";
    EXPECT_EQ(h.remote.defaults().count("n"), 0u) << "not given to the service";

    h.remote.script(platform::FakeFetch::success({{"ok", "not a number"}, {"n", "12"}}));
    h.queue.drain();
    EXPECT_EQ(c.get<int>("ok"), 5) << "an unreadable remote value keeps the earlier one";
    EXPECT_EQ(c.get<int>("n"), 12) << "a remote value fills a variable whose default failed";
    EXPECT_TRUE(cap.contains("Exception in remote config"));
}

// A text can arrive by fetch or as an initial value at the next start. Both routes must read it
// alike, or a setting would change on restart.
TEST(Config, AValueTheFetchAcceptsIsAcceptedAgainAtTheNextStart) {
    struct Case {
        const char* text;
        VarType type;
    };
    const Case cases[] = {
        {"12.0", VarType::Int}, {" 12", VarType::Int},  {"+12", VarType::Int},
        {"1", VarType::Bool},   {"yes", VarType::Bool}, {" 0.5", VarType::Float},
    };
    // Turns each type into a double so that one comparison serves all cases; a Bool with no value
    // reads as 0, like false.
    auto read = [](const Config& c, VarType type) -> double {
        switch (type) {
            case VarType::Int:
                return c.get<int>("v", -99);
            case VarType::Bool:
                return c.has("v") && c.get<bool>("v", false) ? 1 : 0;
            case VarType::Float:
                return c.get<float>("v", -99);
            default:
                return -1;
        }
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        double fetched = 0;
        {
            ConfigHarness h;
            // With "0" declared, a refused text leaves the reading at 0, which is what the check
            // for a nonzero result detects.
            h.make({{"v", "0", k.type}});
            h.remote.script(platform::FakeFetch::success({{"v", k.text}}));
            h.queue.drain();
            fetched = read(*h.config, k.type);
        }
        EXPECT_NE(fetched, 0) << "the fetch takes the value";
        ConfigHarness next;  // the next start: the same text, kept from this run
        next.remote.setInitialValues({{"v", k.text}});
        next.make({{"v", "0", k.type}});
        EXPECT_EQ(read(*next.config, k.type), fetched);
    }
}

TEST(Config, WithoutAServiceTheDeclaredVariablesGetTheirDefaults) {
    engine::log::Capture cap;
    // No service is passed, so there is nothing to drain: the defaults must be readable as soon as
    // the constructor returns.
    Config c({{"i", "3", VarType::Int}, {"b", "true", VarType::Bool}});
    EXPECT_EQ(c.get<int>("i"), 3);
    EXPECT_TRUE(c.get<bool>("b"));
    EXPECT_TRUE(cap.contains("no remote-configuration service")) << cap.text();
}

TEST(Config, FailedFetchesKeepValuesAndAreLogged) {
    struct Case {
        platform::FakeFetch fetch;
        const char* logged;
    };
    const Case cases[] = {
        {platform::FakeFetch::error("HTTP 500"), "HTTP 500"},
        {platform::FakeFetch::throttled(std::chrono::system_clock::now() + std::chrono::hours(1)),
         "throttled until"},
        {platform::FakeFetch::stillPending(), "still pending"},
    };
    for (const Case& k : cases) {
        ConfigHarness h;
        // A fresh capture for each case keeps an earlier case's message from satisfying a later
        // check.
        engine::log::Capture cap;
        h.make({{"b", "false", VarType::Bool}});
        h.remote.script(k.fetch);
        h.queue.drain();
        EXPECT_TRUE(cap.contains(k.logged)) << cap.text();
        // Reading with true as the fallback shows that the declared false is still held, not lost
        // with the failed fetch.
        EXPECT_FALSE(h.config->get<bool>("b", true));
        EXPECT_EQ(h.updates, 0);
    }
}

TEST(Config, SecretsAreMaskedInEveryLine) {
    ConfigHarness h;
    engine::log::Capture cap;
    h.make({});
    // Marked before the value is put, so there is no moment at which it could be logged in the
    // clear.
    h.config->markSecret("");
    h.config->put("", "a1b2c3d4");
    // The fetch brings no values of its own, so the masked line has to come from the value put
    // above.
    h.remote.script(platform::FakeFetch::success({}));
    h.queue.drain();
    EXPECT_FALSE(cap.contains("a1b2c3d4")) << cap.text();
    EXPECT_TRUE(cap.contains("Key: Value:********"));
}

}  // namespace
