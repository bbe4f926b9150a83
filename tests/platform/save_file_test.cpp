#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include <sys/stat.h>

#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/io/background_writer.h"
#include "engine/io/io_test_support.h"
#include "engine/io/json_limits.h"
#include "engine/io/storage_health.h"
#include "platform/save/save_library.h"

namespace {

using platform::SaveFile;
using platform::SaveLibrary;
using platform::SaveType;
using platform::StringDict;

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SaveFile, EveryTypeSurvivesSyncAndReopen) {
    test::TempFolder dir;
    const float floats[] = {12.0f,
                            0.1f,
                            -0.0f,
                            float(638700000000000000LL),  // a tick count kept in a float stat
                            1.0f / 3.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            16777217.0f};
    const std::string strings[] = {"", "plain", "quote \" backslash \\ slash /",
                                   "line\nfeed\ttab\r\x01\x1f", "caf\xc3\xa9 \xf0\x9f\x8f\x80"};
    const StringDict dict = {{"ball_red", "1"}, {"ball \"blue\"", ""}, {"", "empty key"}};
    {
        SaveFile file(dir.path(), "app_save");
        for (size_t i = 0; i < std::size(floats); ++i) file.set("f" + std::to_string(i), floats[i]);
        file.set("nan", std::numeric_limits<float>::quiet_NaN());
        for (size_t i = 0; i < std::size(strings); ++i)
            file.set("s" + std::to_string(i), strings[i]);
        file.set("yes", true);
        file.set("no", false);
        file.set("imin", std::numeric_limits<int32_t>::min());
        file.set("imax", std::numeric_limits<int32_t>::max());
        file.set("lmin", std::numeric_limits<int64_t>::min());
        file.set("lmax", std::numeric_limits<int64_t>::max());
        file.set("app_unlocks", dict);
        file.set("empty_dict", StringDict{});
        file.set("key with \"quotes\" and\nnewline", 1);
        ASSERT_TRUE(file.sync());
    }
    engine::log::Capture log;
    SaveFile file(dir.path(), "app_save");
    EXPECT_EQ(log.text(), "");
    for (size_t i = 0; i < std::size(floats); ++i) {
        float back = file.getFloat("f" + std::to_string(i), 99.0f);
        EXPECT_TRUE(sameBits(back, floats[i]))
            << i << ": " << floats[i] << " came back as " << back;
    }
    EXPECT_TRUE(std::isnan(file.getFloat("nan")));
    for (size_t i = 0; i < std::size(strings); ++i) {
        EXPECT_EQ(file.getString("s" + std::to_string(i), "default"), strings[i]);
    }
    EXPECT_TRUE(file.getBool("yes"));
    EXPECT_FALSE(file.getBool("no", true));
    EXPECT_EQ(file.getInt("imin"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(file.getInt("imax"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(file.getLong("lmin"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(file.getLong("lmax"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(file.getDict("app_unlocks"), dict);
    EXPECT_EQ(file.typeOf("empty_dict"), SaveType::Dict);
    EXPECT_EQ(file.getInt("key with \"quotes\" and\nnewline"), 1);
}

TEST(SaveFile, FileIsReadableJsonThatKeepsTypes) {
    test::TempFolder dir;
    SaveFile file(dir.path(), "app_save");
    file.set("app_stats-highscore", 12.0f);
    file.set("k", StringDict{{"a", "b"}});
    file.set("hoopy_game-lastFreeGiftClaim", int64_t(638712345678901234));
    file.set("app_toggles-launched", true);
    ASSERT_TRUE(file.sync());
    const std::string text = test::readText(dir.file("app_save.json"));
    for (const char* part : {"\"format\": 1", "\"app_stats-highscore\": {\"float\": 12.0}",
                             "\"k\": {\"dict\": {\"a\": \"b\"}}",
                             "\"hoopy_game-lastFreeGiftClaim\": {\"long\": 638712345678901234}",
                             "\"app_toggles-launched\": {\"bool\": true}"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

// JSON cannot carry such bytes; one bad string must not cost the rest of the save.
TEST(SaveFile, StringsThatAreNotUtf8AreWrittenWithReplacementsAndTheRestSurvives) {
    test::TempFolder dir;
    SaveFile file(dir.path(), "app_save");
    file.set("bad", std::string("ok\xff\xc3("));
    file.set("app_currencies-stars", 120.0f);
    engine::log::Capture log;
    ASSERT_TRUE(file.sync());
    EXPECT_TRUE(log.contains("key 'bad'")) << log.text();

    SaveFile reopened(dir.path(), "app_save");
    EXPECT_EQ(reopened.getString("bad"), "ok\xef\xbf\xbd\xef\xbf\xbd(");
    EXPECT_EQ(reopened.getFloat("app_currencies-stars"), 120.0f);
}

TEST(SaveFile, NumbersReadAcrossIntAndFloatOtherTypesNever) {
    test::TempFolder dir;
    SaveFile file(dir.path(), "app_save");
    file.set("stars", 120.0f);
    file.set("half", 2.5f);
    file.set("huge", 1e20f);
    file.set("count", 3);
    file.set("tick", int64_t(5));
    file.set("big_tick", int64_t(1) << 40);
    file.set("slot", "ball_red");
    file.set("flag", true);

    // A number survives a change between int and float storage when its value does.
    EXPECT_EQ(file.getInt("stars", -1), 120);
    EXPECT_EQ(file.getLong("stars", -1), 120);
    EXPECT_EQ(file.getInt("half", -1), -1);
    EXPECT_EQ(file.getInt("huge", -1), -1);
    EXPECT_EQ(file.getLong("count", -1), 3);
    EXPECT_EQ(file.getInt("tick", -1), 5);
    EXPECT_EQ(file.getInt("big_tick", -1), -1);
    EXPECT_EQ(file.getFloat("count", -1.0f), 3.0f);
    EXPECT_EQ(file.getFloat("big_tick", -1.0f), float(int64_t(1) << 40));
    // Nothing else converts.
    EXPECT_EQ(file.getBool("count", false), false);
    EXPECT_EQ(file.getString("stars", "def"), "def");
    EXPECT_EQ(file.get("slot", "def"), "ball_red");
    EXPECT_EQ(file.getDict("slot", {{"x", "y"}}), (StringDict{{"x", "y"}}));
    EXPECT_EQ(file.getInt("flag", 7), 7);
    EXPECT_EQ(file.getFloat("slot", 2.5f), 2.5f);
    EXPECT_EQ(file.getFloat("absent", 2.5f), 2.5f);
    EXPECT_FALSE(file.hasKey("absent"));

    // A set replaces the type along with the value.
    file.set("stars", 7);
    EXPECT_EQ(file.typeOf("stars"), SaveType::Int);
    EXPECT_TRUE(file.deleteKey("stars"));
    EXPECT_FALSE(file.deleteKey("stars"));
}

TEST(SaveFile, AStatStoredAsIntegerKeepsCountingAsFloat) {
    test::TempFolder dir;
    test::writeText(dir.file("app_save.json"),
                    R"({"format": 1, "values": {"app_stats-games_played": {"int": 2}}})");
    for (int game = 0; game < 2; ++game) {
        SaveFile file(dir.path(), "app_save");
        file.set("app_stats-games_played", file.getFloat("app_stats-games_played", 0.0f) + 1);
        ASSERT_TRUE(file.sync());
    }
    SaveFile file(dir.path(), "app_save");
    EXPECT_EQ(file.getFloat("app_stats-games_played", 0.0f), 4.0f);
}

TEST(SaveFile, UnparsableFileIsMovedAsideAndTheGameStartsFromDefaults) {
    const std::pair<std::string, const char*> cases[] = {
        {"{\"format\": 1, \"values\": {\"a\": {\"int\": 1}", "not valid JSON"},
        {"", "not valid JSON"},
        {std::string("{\"format\": 1, \"values\": {\"a\": {\"string\": \"\xff\"}}}"),
         "not valid JSON"},
        {"\"just a string\"", "top level is not a JSON object"},
        {"{\"values\": {}}", "no \"format\""},
        {"{\"format\": 2, \"values\": {}}", "unsupported format 2"},
        {"{\"format\": \"1\", \"values\": {}}", "\"format\" is not a number"},
        {"{\"format\": 1}", "no \"values\" object"},
        {"{\"format\": 1, \"values\": [1]}", "\"values\" is not an object"},
        {"{\"format\": 1, \"values\": {}} trailing", "not valid JSON"},
    };
    for (const auto& [text, cause] : cases) {
        SCOPED_TRACE(text);
        test::TempFolder dir;
        const std::string path = dir.file("app_save.json");
        test::writeText(path, text);
        engine::log::Capture log;
        SaveLibrary library(dir.path());
        SaveFile& file = library.open("app_save");
        EXPECT_EQ(file.size(), 0u);
        EXPECT_EQ(file.getFloat("app_currencies-stars", 200.0f), 200.0f);
        EXPECT_TRUE(log.contains(path)) << log.text();
        EXPECT_TRUE(log.contains(cause)) << log.text();

        std::vector<std::string> names = dir.names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("app_save.corrupt-", 0), 0u) << names[0];
        EXPECT_EQ(test::readText(dir.file(names[0])), text);

        file.set("app_currencies-stars", 200.0f);
        EXPECT_TRUE(file.sync());
        EXPECT_EQ(dir.names().size(), 2u);
    }
}

TEST(SaveFile, MalformedEntriesAreDroppedWithAWarningAndGoodOnesKept) {
    test::TempFolder dir;
    const std::string path = dir.file("app_save.json");
    test::writeText(path, R"({"format": 1, "later_field": {"x": [1, {"y": 2}]}, "values": {
        "bare": 5,
        "list": [1, 2],
        "wrong_int": {"int": "x"},
        "unknown_tag": {"double": 1.0},
        "no_tag": {},
        "two_tags": {"int": 1, "float": 2.0},
        "int_too_big": {"int": 3000000000},
        "long_too_big": {"long": 18446744073709551615},
        "float_too_big": {"float": 1e50},
        "bool_as_number": {"bool": 1},
        "nested_value": {"string": {"a": "b"}},
        "good_int": {"int": -4},
        "good_float_from_integer": {"float": 3},
        "good_dict": {"dict": {"keep": "yes", "number": 1, "object": {}}},
        "good_string": {"string": "ok"}
    }})");
    engine::log::Capture log;
    SaveFile file(dir.path(), "app_save");
    EXPECT_EQ(file.keys(), (std::vector<std::string>{"good_dict", "good_float_from_integer",
                                                     "good_int", "good_string"}));
    EXPECT_EQ(file.getInt("good_int"), -4);
    EXPECT_EQ(file.getFloat("good_float_from_integer"), 3.0f);
    EXPECT_EQ(file.getDict("good_dict"), (StringDict{{"keep", "yes"}}));
    for (const char* key :
         {"bare", "list", "wrong_int", "unknown_tag", "no_tag", "two_tags", "int_too_big",
          "long_too_big", "float_too_big", "bool_as_number", "nested_value"}) {
        EXPECT_TRUE(log.contains(std::string("entry '") + key + "' of '" + path + "'"))
            << key << "\n"
            << log.text();
    }
    EXPECT_TRUE(log.contains("item 'number' of dictionary 'good_dict'")) << log.text();
    EXPECT_TRUE(log.contains("item 'object' of dictionary 'good_dict'")) << log.text();
    // The file stays in place, and a whole copy of it is kept before a sync can drop entries.
    const std::vector<std::string> names = dir.names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "app_save.damaged-" + names[0].substr(17, 15) + ".json");
    EXPECT_EQ(names[1], "app_save.json");
    const std::string original = test::readText(path);
    EXPECT_EQ(test::readText(dir.file(names[0])), original);
    EXPECT_TRUE(log.contains("kept a copy of '" + path + "'")) << log.text();
    ASSERT_TRUE(file.sync());
    EXPECT_EQ(test::readText(dir.file(names[0])), original);
}

// An entry of a valid type that its section does not keep, or a count that is not finite or is
// negative, would read as the default and be saved over: it is dropped with a warning naming key
// and file, and the file as read is kept beside it.
TEST(SaveFile, EntriesOfTheWrongTypeOrBadCountsAreDroppedAndTheFileKept) {
    test::TempFolder dir;
    const std::string path = dir.file("app_save.json");
    const std::string text = R"({"format": 1, "values": {
        "app_currencies-stars": {"string": "208"},
        "app_currencies-free_gift_amount": {"float": 20.0},
        "app_stats-highscore": {"bool": true},
        "app_stats-games": {"float": -4.0},
        "app_stats-nan": {"float": "nan"},
        "app_stats-inf": {"float": "inf"},
        "app_stats-int": {"int": 7},
        "app_toggles-launched": {"float": 1.0},
        "app_toggles-ok": {"bool": true},
        "other-negative": {"float": -1.0}
    }})";
    test::writeText(path, text);
    engine::log::Capture log;
    SaveFile file(dir.path(), "app_save");
    EXPECT_EQ(dir.names().size(), 1u) << "a well-formed file keeps no copy until vetted";
    EXPECT_EQ(file.expect("app_currencies-", SaveType::Float, true), 1u);
    EXPECT_EQ(file.expect("app_stats-", SaveType::Float, true), 4u);
    EXPECT_EQ(file.expect("app_toggles-", SaveType::Bool), 1u);
    EXPECT_EQ(file.keys(),
              (std::vector<std::string>{"app_currencies-free_gift_amount", "app_stats-int",
                                        "app_toggles-ok", "other-negative"}));
    const std::pair<const char*, const char*> said[] = {
        {"app_currencies-stars", "holds a string where a float is kept"},
        {"app_stats-highscore", "holds a bool where a float is kept"},
        {"app_stats-games", "holds a negative count"},
        {"app_stats-nan", "holds a number that is not finite"},
        {"app_stats-inf", "holds a number that is not finite"},
        {"app_toggles-launched", "holds a float where a bool is kept"},
    };
    for (const auto& [key, why] : said) {
        EXPECT_TRUE(log.contains(std::string("entry '") + key + "' of '" + path + "': it " + why))
            << key << "\n"
            << log.text();
    }
    const std::vector<std::string> names = dir.names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind("app_save.damaged-", 0), 0u);
    EXPECT_EQ(test::readText(dir.file(names[0])), text);
    ASSERT_TRUE(file.sync());
    EXPECT_EQ(test::readText(dir.file(names[0])), text) << "the copy holds the original";
    EXPECT_EQ(file.expect("app_stats-", SaveType::Float, true), 0u);
    EXPECT_EQ(dir.names().size(), 2u) << "one copy per run";
}

// With the writer on its own thread the copy is queued, not written at load; the first sync
// waits for its answer and then writes, so the copy holds the original, whole.
TEST(SaveFile, TheCopyOfADamagedFileIsKeptBeforeABackgroundSync) {
    test::TempFolder dir;
    const std::string path = dir.file("app_save.json");
    const std::string original =
        R"({"format": 1, "values": {"bad": {"int": "x"}, "good": {"int": 4}}})";
    test::writeText(path, original);
    engine::BackgroundWriter& writer = engine::fileWriter();
    writer.setSynchronous(false);
    writer.hold();
    {
        engine::log::Capture log;
        SaveFile file(dir.path(), "app_save");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"app_save.json"})
            << "the copy waits in the queue";
        file.set("good", 5);
        EXPECT_TRUE(file.sync());
        EXPECT_TRUE(writer.drain());
        EXPECT_TRUE(log.contains("kept a copy of '" + path + "'")) << log.text();
    }
    writer.setSynchronous(true);
    const std::vector<std::string> names = dir.names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind("app_save.damaged-", 0), 0u) << names[0];
    EXPECT_EQ(test::readText(dir.file(names[0])), original);
    EXPECT_NE(test::readText(path).find("\"int\": 5"), std::string::npos) << test::readText(path);
}

TEST(SaveFile, AWellFormedFileLeavesNoCopy) {
    test::TempFolder dir;
    {
        SaveFile file(dir.path(), "app_save");
        file.set("a", 1);
        ASSERT_TRUE(file.sync());
    }
    SaveFile file(dir.path(), "app_save");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"app_save.json"});
}

TEST(SaveFile, HostileFilesAreMovedAsideWithoutCrashOrHang) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    const std::string deepInValues = R"({"format": 1, "values": {"k": {"string": )" +
                                     std::string(100, '[') + "\"x\"" + std::string(100, ']') +
                                     "}}}";
    const Case cases[] = {
        {"deep arrays", deep},
        {"deep inside an entry", deepInValues},
        {"huge number", R"({"format": 1e999, "values": {}})"},
        {"too large", std::string(engine::kMaxJsonBytes + 1, ' ')},
    };
    for (const Case& c : cases) {
        test::TempFolder dir;
        test::writeText(dir.file("app_save.json"), c.text);
        engine::log::Capture log;
        SaveFile file(dir.path(), "app_save");
        EXPECT_EQ(file.size(), 0u) << c.name;
        EXPECT_TRUE(log.contains("moved it to")) << c.name << "\n" << log.text();
        file.set("k", 1);
        EXPECT_TRUE(file.sync()) << c.name;
    }
}

TEST(SaveFile, AFifoInPlaceOfTheFileIsMovedAsideWithoutBlocking) {
    test::TempFolder dir;
    const std::string path = dir.file("app_save.json");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    engine::log::Capture log;
    SaveFile file(dir.path(), "app_save");  // would block for ever if it opened the FIFO blocking
    EXPECT_TRUE(log.contains("not a regular file")) << log.text();
    file.set("k", 1);
    ASSERT_TRUE(file.sync());
    SaveFile again(dir.path(), "app_save");
    EXPECT_EQ(again.getInt("k"), 1);
}

class SaveFileWriteFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        SaveFile file(dir.path(), "app_save");
        file.set("app_currencies-stars", 120.0f);
        ASSERT_TRUE(file.sync());
        before = test::readText(path());
    }
    std::string path() const { return dir.file("app_save.json"); }

    // A failed sync logs the file and keeps both the file and the memory copy.
    void expectFailedSyncKeepsEverything(SaveFile& file) {
        engine::log::Capture log;
        EXPECT_FALSE(file.sync());
        EXPECT_TRUE(log.contains(path())) << log.text();
        EXPECT_EQ(test::readText(path()), before);
        EXPECT_EQ(file.getFloat("app_currencies-stars"), 80.0f);
        EXPECT_EQ(file.getString("big"), std::string(8192, 'b'));
    }

    test::TempFolder dir;
    std::string before;
};

TEST_F(SaveFileWriteFailure, FullDisk) {
    SaveFile file(dir.path(), "app_save");
    file.set("app_currencies-stars", 80.0f);
    file.set("big", std::string(8192, 'b'));
    {
        test::FileSizeLimit limit(4096);
        expectFailedSyncKeepsEverything(file);
    }
    ASSERT_TRUE(file.sync());
    EXPECT_EQ(SaveFile(dir.path(), "app_save").getFloat("app_currencies-stars"), 80.0f);
}

TEST_F(SaveFileWriteFailure, ReadOnlyFolder) {
    SaveFile file(dir.path(), "app_save");
    file.set("app_currencies-stars", 80.0f);
    file.set("big", std::string(8192, 'b'));
    test::ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.enforced()) GTEST_SKIP() << "folder permissions are not enforced (root)";
    expectFailedSyncKeepsEverything(file);
}

TEST_F(SaveFileWriteFailure, UnreadableFileThatCannotBeMovedIsNeverOverwritten) {
    test::writeText(path(), "garbage");
    before = "garbage";
    test::ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.enforced()) GTEST_SKIP() << "folder permissions are not enforced (root)";
    engine::log::Capture log;
    SaveFile file(dir.path(), "app_save");
    EXPECT_TRUE(log.contains(path())) << log.text();
    file.set("app_currencies-stars", 80.0f);
    file.set("big", std::string(8192, 'b'));
    expectFailedSyncKeepsEverything(file);
}

TEST_F(SaveFileWriteFailure, FolderRemovedAfterOpening) {
    SaveFile file(dir.path(), "app_save");
    file.set("app_currencies-stars", 80.0f);
    file.set("big", std::string(8192, 'b'));
    std::filesystem::remove_all(dir.path());
    engine::log::Capture log;
    EXPECT_FALSE(file.sync());
    EXPECT_TRUE(log.contains(path()) && log.contains("' does not exist")) << log.text();
    EXPECT_TRUE(log.contains("progress is kept in memory only")) << log.text();
    EXPECT_FALSE(log.contains("keeps its previous content")) << log.text();
    EXPECT_EQ(file.getFloat("app_currencies-stars"), 80.0f);
    std::filesystem::create_directory(dir.path());
    EXPECT_TRUE(file.sync());
}

// With the writer on its own thread the failure reaches the log and the player's notice on the
// main thread, when it drains its queue, with the same words as a synchronous write.
TEST_F(SaveFileWriteFailure, ABackgroundWriteFailureIsToldOnTheMainThread) {
    engine::MainThreadQueue queue;
    engine::BackgroundWriter& writer = engine::fileWriter();
    writer.attach(&queue);
    writer.setSynchronous(false);
    engine::clearStorageTrouble();
    SaveFile file(dir.path(), "app_save");
    file.set("app_currencies-stars", 80.0f);
    std::filesystem::remove_all(dir.path());
    engine::log::Capture log;
    EXPECT_TRUE(file.sync());  // handed over
    while (writer.pending() > 0 || queue.empty()) std::this_thread::yield();
    EXPECT_EQ(engine::storageTrouble().why, "");
    queue.drain();
    EXPECT_TRUE(log.contains(path()) && log.contains("' does not exist")) << log.text();
    EXPECT_NE(engine::storageTrouble().why.find("does not exist"), std::string::npos)
        << engine::storageTrouble().why;
    EXPECT_FALSE(writer.drain());  // the failure since the last drain
    std::filesystem::create_directory(dir.path());
    EXPECT_TRUE(file.sync());
    EXPECT_TRUE(writer.drain());
    EXPECT_EQ(engine::storageTrouble().why, "");
    EXPECT_NE(test::readText(path()).find("app_currencies-stars"), std::string::npos);
    writer.setSynchronous(true);
    writer.attach(nullptr);
}

// A start syncs what it has just read: the file is left as it is (no rewrite for the exit to wait
// on), while any later change, even one back to the first values, is written.
TEST(SaveFile, ASyncOfWhatWasReadLeavesTheFileAloneAndChangesAreWritten) {
    test::TempFolder dir;
    const std::string path = dir.file("app_save.json");
    {
        SaveFile file(dir.path(), "app_save");
        file.set("app_stats-launches", 1.0f);
        ASSERT_TRUE(file.sync());
    }
    const std::string first = test::readText(path);
    auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    SaveFile file(dir.path(), "app_save");
    ASSERT_TRUE(file.sync());
    EXPECT_EQ(inode(), before) << "the same bytes were written again";
    file.set("app_stats-launches", 2.0f);
    ASSERT_TRUE(file.sync());
    EXPECT_EQ(SaveFile(dir.path(), "app_save").getFloat("app_stats-launches"), 2.0f);
    file.set("app_stats-launches", 1.0f);
    ASSERT_TRUE(file.sync());
    EXPECT_EQ(test::readText(path), first);
}

TEST(SaveFile, StaleTemporariesOfAKilledWriterAreRemovedOnOpen) {
    test::TempFolder dir;
    test::writeText(dir.file("app_save.json.tmp-4242-0"), "{\"format\": 1, \"val");
    SaveFile file(dir.path(), "app_save");
    EXPECT_TRUE(dir.names().empty());
}

TEST(SaveLibrary, OpensEachNameOnceAndServesTheDefaultFile) {
    test::TempFolder dir;
    // What an earlier version left: its unlocks in the library's default file.
    test::writeText(
        dir.file("default.json"),
        R"({"format": 1, "values": {"app_unlocks": {"dict": {"ball_2": "1", "ball_5": "true"}}}})");
    SaveLibrary library(dir.path());
    EXPECT_EQ(library.defaultFile().getDict("app_unlocks"),
              (StringDict{{"ball_2", "1"}, {"ball_5", "true"}}));
    EXPECT_EQ(&library.open(SaveLibrary::kDefaultFileName), &library.defaultFile());

    SaveFile& save = library.open("app_save");
    save.set("app_toggles-launched", true);
    EXPECT_TRUE(library.open("app_save").getBool("app_toggles-launched"));
    EXPECT_TRUE(library.syncAll());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"app_save.json", "default.json"}));
}

TEST(SaveLibrary, NamesThatAreNotPlainFileNamesStayInMemory) {
    test::TempFolder dir;
    SaveLibrary library(dir.path() + "/inner");
    for (const char* name : {"../escape", "a/b", "", ".hidden"}) {
        SCOPED_TRACE(name);
        engine::log::Capture log;
        SaveFile& file = library.open(name);
        EXPECT_TRUE(log.contains("not a plain file name")) << log.text();
        file.set("k", 1);
        EXPECT_EQ(file.getInt("k"), 1);
        EXPECT_FALSE(file.sync());
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST(SaveFolder, OverrideIsCreatedAndAnUnusableOneIsReported) {
    test::TempFolder dir;
    EXPECT_EQ(platform::resolveSaveFolder(dir.file("a/b")), dir.file("a/b"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b")));

    test::writeText(dir.file("file"), "x");
    engine::log::Capture log;
    EXPECT_EQ(platform::resolveSaveFolder(dir.file("file/save")), "");
    EXPECT_TRUE(log.contains(dir.file("file/save"))) << log.text();
    SaveLibrary memoryOnly("");
    memoryOnly.open("app_save").set("x", 1);
    EXPECT_FALSE(memoryOnly.open("app_save").sync());
}

TEST(SaveFolder, DefaultsToThePrefDirectory) {
    test::TempFolder dir;
    // SDL follows XDG_DATA_HOME on Linux; keep the test out of the real home.
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    std::string folder = platform::resolveSaveFolder();
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(folder, dir.file("Hoopland/Hoopland"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
