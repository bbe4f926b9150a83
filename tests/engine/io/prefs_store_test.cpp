/*
 * Checks that a prefs store keeps typed values under string keys in one JSON file, and what it
 * does when that file is damaged or cannot be written. A store is opened on a folder before values
 * are set, and each successful set reaches the disk at once: a second store opened on the same
 * folder reads the values while the first is still alive. open() returns false when the file had
 * to be moved aside, yet the store then works and starts empty. Single bad entries are dropped and
 * leave the result true.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/io/io_test_support.h"
#include "engine/io/prefs_store.h"

namespace {

using engine::PrefsStore;

TEST(PrefsStore, ValuesSurviveReopening) {
    test::TempFolder dir;
    {
        PrefsStore prefs;
        EXPECT_TRUE(prefs.open(dir.path()));
        EXPECT_TRUE(prefs.setInt("HouseAdIndex", 999));
        EXPECT_TRUE(prefs.setString("HouseAdDelay", "638712345678901234"));
        EXPECT_TRUE(prefs.setInt("Hoopy.HoopyApp_sfx_enabled", 1));
        EXPECT_TRUE(prefs.setInt("gone", -7));
        EXPECT_TRUE(prefs.deleteKey("gone"));
        EXPECT_TRUE(prefs.setString("text", "quote \" slash \\ line\n é"));
        EXPECT_TRUE(prefs.setString("not_utf8", "a\xff"));  // replaced, never fatal to the file
    }
    PrefsStore prefs;
    EXPECT_TRUE(prefs.open(dir.path()));
    EXPECT_EQ(prefs.getInt("HouseAdIndex"), 999);
    EXPECT_EQ(prefs.getString("HouseAdDelay"), "638712345678901234");
    EXPECT_EQ(prefs.getInt("Hoopy.HoopyApp_sfx_enabled"), 1);
    EXPECT_EQ(prefs.getString("text"), "quote \" slash \\ line\n é");
    EXPECT_FALSE(prefs.hasKey("gone"));
    // The byte 0xff can never occur in UTF-8. It comes back as ef bf bd, the encoding of the
    // replacement character U+FFFD.
    EXPECT_EQ(prefs.getString("not_utf8"), "a\xef\xbf\xbd");
    // keys() is in byte order, not the order of setting: capitals sort before small letters, and
    // "Hoo" before "Hou".
    EXPECT_EQ(prefs.keys(), (std::vector<std::string>{"Hoopy.HoopyApp_sfx_enabled", "HouseAdDelay",
                                                      "HouseAdIndex", "not_utf8", "text"}));
    // Nothing but the file itself may remain, so a helper file used while saving has to be gone.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"prefs.json"});
}

TEST(PrefsStore, AKeyHoldsOneTypeAndOtherReadsGiveTheDefault) {
    test::TempFolder dir;
    PrefsStore prefs;
    prefs.open(dir.path());
    prefs.setInt("k", 5);
    EXPECT_EQ(prefs.getString("k", "def"), "def");
    // Setting a string replaces the integer under the same key. The text "5" is not converted when
    // read as an integer, so getInt falls back to its default.
    prefs.setString("k", "5");
    EXPECT_EQ(prefs.getInt("k", -1), -1);
    EXPECT_EQ(prefs.getString("k"), "5");
    EXPECT_EQ(prefs.getInt("absent", 42), 42);
    EXPECT_EQ(prefs.getString("absent", "x"), "x");
}

TEST(PrefsStore, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"format\": 1, \"values\": {\"a\": 1", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{\"format\": 7, \"values\": {}}", "unsupported format 7"},
        {"{\"format\": 1, \"values\": 3}", "no \"values\" object"},
    };
    for (const auto& [text, cause] : cases) {
        SCOPED_TRACE(text);
        test::TempFolder dir;
        test::writeText(dir.file("prefs.json"), text);
        engine::log::Capture log;
        PrefsStore prefs;
        EXPECT_FALSE(prefs.open(dir.path()));
        EXPECT_TRUE(prefs.keys().empty());
        EXPECT_TRUE(log.contains(dir.file("prefs.json"))) << log.text();
        EXPECT_TRUE(log.contains(cause)) << log.text();

        std::vector<std::string> names = dir.names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("prefs.corrupt-", 0), 0u) << names[0];
        // The moved file keeps its content byte for byte, so whatever can still be rescued from it
        // is there.
        EXPECT_EQ(test::readText(dir.file(names[0])), text);

        // Starting over writes a fresh file and keeps the moved one.
        EXPECT_TRUE(prefs.setInt("fresh", 1));
        EXPECT_EQ(dir.names().size(), 2u);
        PrefsStore again;
        EXPECT_TRUE(again.open(dir.path()));
        EXPECT_EQ(again.getInt("fresh"), 1);
    }
}

TEST(PrefsStore, MalformedEntriesAreDroppedAndGoodOnesKept) {
    test::TempFolder dir;
    // 4294967296 is 2^32, one more than 32 bits can hold, so "big" is dropped although it is a
    // whole number.
    test::writeText(dir.file("prefs.json"), R"({"format": 1, "values": {
        "good": 3, "name": "x", "real": 1.5, "flag": true, "big": 4294967296, "none": null}})");
    engine::log::Capture log;
    PrefsStore prefs;
    EXPECT_TRUE(prefs.open(dir.path()));
    EXPECT_EQ(prefs.keys(), (std::vector<std::string>{"good", "name"}));
    for (const char* dropped : {"'real'", "'flag'", "'big'", "'none'"}) {
        EXPECT_TRUE(log.contains(dropped)) << dropped << "\n" << log.text();
    }
}

TEST(PrefsStore, FailedWriteKeepsMemoryAndTheOldFile) {
    test::TempFolder dir;
    PrefsStore prefs;
    prefs.open(dir.path());
    ASSERT_TRUE(prefs.setInt("a", 1));
    const std::string before = test::readText(prefs.path());

    engine::log::Capture log;
    {
        // 16 spare bytes cannot take a value of 4096, so this save must fail. The limit is lifted
        // at the end of the block, before the later save that has to succeed.
        test::FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(prefs.setString("long", std::string(4096, 'z')));
    }
    EXPECT_TRUE(log.contains(prefs.path()) && log.contains("File too large")) << log.text();
    // A false result from a set means the value is not on disk, not that it was rejected: memory
    // already has it.
    EXPECT_EQ(prefs.getString("long"), std::string(4096, 'z'));
    EXPECT_EQ(test::readText(prefs.path()), before);

    // The next successful write carries everything held in memory.
    ASSERT_TRUE(prefs.setInt("b", 2));
    PrefsStore reopened;
    reopened.open(dir.path());
    EXPECT_EQ(reopened.getString("long"), std::string(4096, 'z'));
    EXPECT_EQ(reopened.getInt("b"), 2);
}

TEST(PrefsStore, OpenCreatesAMissingFolder) {
    test::TempFolder dir;
    PrefsStore prefs;
    // Two folder levels are missing here. Having no prefs.json yet is a normal first start, so
    // open() returns true.
    EXPECT_TRUE(prefs.open(dir.file("nested/save")));
    EXPECT_TRUE(prefs.setInt("x", 1));
    EXPECT_TRUE(std::filesystem::exists(dir.file("nested/save/prefs.json")));
}

}  // namespace
