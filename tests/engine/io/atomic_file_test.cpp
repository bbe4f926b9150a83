/*
 * Runs the atomic file functions against real folders on disk. Each test makes its own temporary
 * folder, sets up files in it with plain helpers, calls the engine, then checks the return value,
 * the error text and what is left in the folder. Comparing the complete list of names is how a
 * forgotten temporary shows up, since it would add an entry. Failures are provoked through the
 * system itself, by a missing parent, a file size limit or withdrawn folder permissions, so
 * several expected causes are the system's own strerror texts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "engine/io/atomic_file.h"
#include "engine/io/io_test_support.h"

namespace {

using engine::ReadStatus;

TEST(WriteFileAtomically, CreatesAndReplacesLeavingNoTemporaries) {
    test::TempFolder dir;
    const std::string path = dir.file("save.json");
    std::string error;

    ASSERT_TRUE(engine::writeFileAtomically(path, "first", &error)) << error;
    EXPECT_EQ(test::readText(path), "first");
    // The sizes go from 5 bytes to 100000 and then to none, so both growing and shrinking are
    // covered: any old bytes surviving the last write would show up in the comparison with "".
    ASSERT_TRUE(engine::writeFileAtomically(path, std::string(100000, 'x'), &error)) << error;
    EXPECT_EQ(test::readText(path), std::string(100000, 'x'));
    ASSERT_TRUE(engine::writeFileAtomically(path, "", &error)) << error;
    EXPECT_EQ(test::readText(path), "");
    // Besides ruling out temporaries, this shows that writing empty content leaves an empty file
    // rather than removing it.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"save.json"});
}

// Each way the write can fail must name the path and the cause, leave what was there, and
// leave no temporary behind.
TEST(WriteFileAtomically, FailuresNameThePathAndKeepTheOldFile) {
    test::TempFolder dir;
    test::writeText(dir.file("plain"), "a file, not a folder");
    // A folder with something in it cannot be replaced by renaming a file over it, which is what
    // the third case relies on.
    std::filesystem::create_directory(dir.file("occupied"));
    test::writeText(dir.file("occupied/inside"), "keep me");

    struct Case {
        const char* name;
        std::string path;
        std::string cause;
    };
    const Case cases[] = {
        {"missing folder", dir.file("nowhere/save.json"),
         "its folder '" + dir.file("nowhere") + "' does not exist"},
        {"under a file", dir.file("plain/save.json"), std::strerror(ENOTDIR)},
        {"over a folder", dir.file("occupied"), "replacing the file failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(engine::writeFileAtomically(c.path, "new", &error));
        // Path and cause are searched for separately, so the wording around them may change
        // without breaking the test.
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
    EXPECT_EQ(test::readText(dir.file("plain")), "a file, not a folder");
    EXPECT_EQ(test::readText(dir.file("occupied/inside")), "keep me");
    // names() has to give sorted, top-level names: "plain" was created first yet comes second, and
    // "occupied/inside" is not listed.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"occupied", "plain"}));
}

TEST(WriteFileAtomically, FullDiskKeepsTheOldContent) {
    test::TempFolder dir;
    const std::string path = dir.file("save.json");
    ASSERT_TRUE(engine::writeFileAtomically(path, "old", nullptr));
    std::string error;
    {
        // The 10000 bytes exceed the 4096 allowed, so the system refuses the write with EFBIG. The
        // inner scope lifts the limit before the checks that follow.
        test::FileSizeLimit limit(4096);
        EXPECT_FALSE(engine::writeFileAtomically(path, std::string(10000, 'n'), &error));
    }
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(test::readText(path), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"save.json"});
}

TEST(WriteFileAtomically, ReadOnlyFolderKeepsTheOldContent) {
    test::TempFolder dir;
    const std::string path = dir.file("save.json");
    ASSERT_TRUE(engine::writeFileAtomically(path, "old", nullptr));
    // Declared after dir, so it is destroyed before the folder is.
    test::ReadOnlyFolder readOnly(dir.path());
    // Root bypasses permission bits, so the write would succeed there and the expectations below
    // would not hold.
    if (!readOnly.enforced()) GTEST_SKIP() << "folder permissions are not enforced (root)";
    std::string error;
    EXPECT_FALSE(engine::writeFileAtomically(path, "new", &error));
    // Overwriting an existing file in place needs no write permission on its folder. Getting
    // EACCES here shows that the write has to make a new entry beside the old file.
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
    EXPECT_EQ(test::readText(path), "old");
}

TEST(ReadWholeFile, TellsMissingFromUnreadable) {
    test::TempFolder dir;
    test::writeText(dir.file("small"), "12345");
    std::filesystem::create_directory(dir.file("folder"));
    std::string out, error;

    EXPECT_EQ(engine::readWholeFile(dir.file("absent"), out, &error), ReadStatus::Missing);
    EXPECT_EQ(engine::readWholeFile(dir.file("small"), out, &error), ReadStatus::Ok);
    EXPECT_EQ(out, "12345");
    // The file has 5 bytes and the limit is 4. The string still holds "12345" from the call
    // before, so finding it empty shows that a failed read clears it.
    EXPECT_EQ(engine::readWholeFile(dir.file("small"), out, &error, 4), ReadStatus::Failed);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find("larger than 4 bytes"), std::string::npos) << error;
    // A folder does exist at this path, so the answer is Failed and not Missing.
    EXPECT_EQ(engine::readWholeFile(dir.file("folder"), out, &error), ReadStatus::Failed);
    EXPECT_NE(error.find(dir.file("folder")), std::string::npos) << error;
}

TEST(MoveAside, KeepsTheBytesUnderAUniqueTimedName) {
    test::TempFolder dir;
    const std::string path = dir.file("prefs.json");
    std::string error;
    test::writeText(path, "first bad");
    std::string first = engine::moveAside(path, "corrupt", &error);
    test::writeText(path, "second bad");
    // The second move usually falls within the same second as the first, so the time alone cannot
    // keep the names apart; the optional -number in the pattern allows for that.
    std::string second = engine::moveAside(path, "corrupt", &error);

    const std::regex shape(R"(.*/prefs\.corrupt-\d{8}-\d{6}(-\d+)?\.json)");
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    EXPECT_NE(first, second);
    EXPECT_EQ(test::readText(first), "first bad");
    EXPECT_EQ(test::readText(second), "second bad");
    EXPECT_FALSE(std::filesystem::exists(path));

    test::writeText(dir.file("noext"), "x");
    // With an extension the tag goes before it, as in prefs.corrupt-...json; without one it ends
    // the name.
    std::string bare = engine::moveAside(dir.file("noext"), "old", &error);
    EXPECT_TRUE(std::regex_match(bare, std::regex(R"(.*/noext\.old-\d{8}-\d{6})"))) << bare;

    // An empty result is how a failed move is told.
    EXPECT_EQ(engine::moveAside(dir.file("absent.json"), "corrupt", &error), "");
    EXPECT_NE(error.find("absent.json"), std::string::npos) << error;
}

TEST(RemoveStaleTemporaries, RemovesOnlyThatFilesTemporaries) {
    test::TempFolder dir;
    // Two temporaries belong to save.json and have to go. The one of other.json and the .bak file
    // differ in prefix or suffix and have to stay.
    for (const char* name : {"save.json", "save.json.tmp-12-0", "save.json.tmp-99-3",
                             "other.json.tmp-1-1", "save.json.bak"}) {
        test::writeText(dir.file(name), "x");
    }
    engine::removeStaleTemporaries(dir.file("save.json"));
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"other.json.tmp-1-1", "save.json", "save.json.bak"}));
}

TEST(EnsureFolder, CreatesNestedFoldersAndRefusesAFile) {
    test::TempFolder dir;
    std::string error;
    EXPECT_TRUE(engine::ensureFolder(dir.file("a/b/c"), &error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
    // A folder that already exists counts as success, so callers may repeat the call.
    EXPECT_TRUE(engine::ensureFolder(dir.file("a/b/c"), &error));
    test::writeText(dir.file("file"), "x");
    EXPECT_FALSE(engine::ensureFolder(dir.file("file"), &error));
    EXPECT_NE(error.find(dir.file("file")), std::string::npos) << error;
}

}  // namespace
