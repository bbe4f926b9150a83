// Reading what an attacker or a broken disk leaves behind: deep or huge JSON, pipes in place of
// files, lines cut short by a full disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/core/log.h"
#include "engine/io/atomic_file.h"
#include "engine/io/folder_lock.h"
#include "engine/io/io_test_support.h"
#include "engine/io/json_limits.h"
#include "engine/io/prefs_store.h"

namespace {

TEST(JsonLimits, DepthIsCountedOutsideStringsOnly) {
    // Exactly as many opening brackets as the limit allows: closed, they still fit, while one more
    // pair around them does not.
    const std::string limit(engine::kMaxJsonDepth, '[');
    const std::string close(engine::kMaxJsonDepth, ']');
    const std::pair<std::string, bool> cases[] = {
        {limit + close, true},
        {"[" + limit + close + "]", false},
        {std::string(60000, '[') + std::string(60000, ']'), false},
        {std::string(60000, '{'), false},
        {R"({"a": ")" + std::string(1000, '[') + R"("})", true},  // brackets in a string
        {R"(["\"[[[[", 1])", true},                               // an escaped quote
        {"]]]]", true},  // unbalanced: for the parser to refuse
    };
    // An empty result means the text fits. The run of '{' is refused although it is never closed,
    // so depth is judged on the way in, and the 1000 brackets inside a string pass because they do
    // not count.
    for (const auto& [text, fits] : cases) {
        EXPECT_EQ(engine::checkJsonDepth(text).empty(), fits) << text.substr(0, 80);
    }
}

TEST(JsonLimits, ParseFailsClearlyAndNeverThrows) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string(60000, '[') + std::string(60000, ']'), "nested deeper than 64 levels"},
        {R"({"x": 1e999})", "not valid JSON"},
        {R"({"x": )", "not valid JSON"},
        {"", "not valid JSON"},
        {std::string(engine::kMaxJsonBytes + 1, ' '), "larger than"},
    };
    // The last text is nothing but spaces, which would also fail as invalid JSON. Expecting
    // "larger than" pins the order: size is checked before parsing.
    for (const auto& [text, reason] : cases) {
        nlohmann::json j;
        std::string error;
        EXPECT_FALSE(engine::parseJsonLimited(text, j, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        // The library's exception texts begin with this prefix; the message shown to callers must
        // not carry it.
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
    }
    // A failure names the key where it happened.
    const std::pair<std::string, std::string> where[] = {
        {R"({"ads": {"videoSeconds": 1e999}})", R"(at "ads.videoSeconds": number overflow)"},
        {R"({"vars": [{"a": 1}, {"name": 2e400}]})", R"(at "vars[1].name")"},
        {R"({"a": 1, "b": [1, 2, tru]})", R"(at "b[2]")"},
    };
    // Indices count from zero. In the second text the number too large for a double sits in the
    // second object, giving vars[1].name; in the third, two elements parse before the broken one,
    // giving b[2].
    for (const auto& [text, want] : where) {
        nlohmann::json j;
        std::string error;
        EXPECT_FALSE(engine::parseJsonLimited(text, j, error));
        EXPECT_NE(error.find(want), std::string::npos) << error;
    }
    nlohmann::json j;
    std::string error;
    EXPECT_TRUE(engine::parseJsonLimited(R"({"a": [1, {"b": 2.5}]})", j, error)) << error;
    EXPECT_EQ(j["a"][1]["b"], 2.5);
}

TEST(ReadWholeFile, RefusesAFifoWithoutBlocking) {
    test::TempFolder dir;
    const std::string path = dir.file("prefs.json");
    // Nothing has the other end open, so an ordinary blocking open for reading would wait for a
    // writer and hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string text, error;
    EXPECT_EQ(engine::readWholeFile(path, text, &error), engine::ReadStatus::Failed);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(PrefsStore, HostileFilesAreMovedAsideAndTheStoreStartsEmpty) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string(60000, '[') + std::string(60000, ']'), "nested deeper"},
        {R"({"format": 1, "values": {"a": )" + std::string(60000, '[') + std::string(60000, ']') +
             "}}",
         "nested deeper"},
        {R"({"format": 1e999, "values": {}})", "not valid JSON"},
    };
    // A fresh folder for each text keeps the count of names below meaningful.
    for (const auto& [text, reason] : cases) {
        test::TempFolder dir;
        test::writeText(dir.file("prefs.json"), text);
        engine::log::Capture log;
        engine::PrefsStore prefs;
        // False tells that the existing file could not be used. The store still works afterwards,
        // as the FIFO part below shows by setting a value.
        EXPECT_FALSE(prefs.open(dir.path()));
        EXPECT_TRUE(log.contains(reason)) << log.text().substr(0, 300);
        ASSERT_EQ(dir.names().size(), 1u);
        // With a single name in the folder, this also proves that prefs.json itself is gone and
        // that no new one was written by opening alone.
        EXPECT_EQ(dir.names()[0].rfind("prefs.corrupt-", 0), 0u);
    }
    // A FIFO: moved aside too, and the next start is clean.
    test::TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.file("prefs.json").c_str(), 0600), 0);
    engine::log::Capture log;
    engine::PrefsStore prefs;
    EXPECT_FALSE(prefs.open(dir.path()));
    EXPECT_TRUE(prefs.setInt("a", 1));
    engine::PrefsStore again;
    // The first store is still alive here, so the value must have reached the disk during setInt
    // and not wait for the destructor.
    EXPECT_TRUE(again.open(dir.path()));
    EXPECT_EQ(again.getInt("a"), 1);
}

TEST(PrefsStore, AHugeUnsignedIsDroppedNotWrappedToMinusOne) {
    test::TempFolder dir;
    // The number is 2^64 - 1, which read as a signed 64-bit integer would become -1. The entry is
    // left out, while opening succeeds and the other entry is kept.
    test::writeText(dir.file("prefs.json"),
                    R"({"format": 1, "values": {"big": 18446744073709551615, "ok": 7}})");
    engine::log::Capture log;
    engine::PrefsStore prefs;
    EXPECT_TRUE(prefs.open(dir.path()));
    EXPECT_FALSE(prefs.hasKey("big"));
    EXPECT_EQ(prefs.getInt("ok"), 7);
}

TEST(AppendWholeLine, AFullDiskAddsNothingRatherThanHalfALine) {
    test::TempFolder dir;
    const std::string path = dir.file("analytics.jsonl");
    ASSERT_TRUE(engine::appendWholeLine(path, "{\"a\":1}\n", nullptr));
    std::string error;
    {
        // The first line takes 8 of the 20 bytes, which leaves room for 12 of the next line's 49.
        // A plain write could put those 12 in the file before failing.
        test::FileSizeLimit limit(20);  // room for a part of the next line only
        EXPECT_FALSE(
            engine::appendWholeLine(path, "{\"b\":\"" + std::string(40, 'x') + "\"}\n", &error));
    }
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(test::readText(path), "{\"a\":1}\n");
    // Once the limit is gone, the next append has to start on a fresh line; had a fragment stayed
    // behind, this line would be glued to it and both would be unreadable.
    ASSERT_TRUE(engine::appendWholeLine(path, "{\"c\":3}\n", nullptr));
    EXPECT_EQ(test::readText(path), "{\"a\":1}\n{\"c\":3}\n");
}

TEST(AppendWholeLine, RefusesAFifoWithoutBlocking) {
    test::TempFolder dir;
    const std::string path = dir.file("analytics.jsonl");
    // A blocking open for writing waits until a reader appears, and there is none. Here the exact
    // cause is left open; an error text just has to be given.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(engine::appendWholeLine(path, "x\n", &error));
    EXPECT_FALSE(error.empty());
}

TEST(CutTornTail, CutsBackToTheLastCompleteLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a\nb\n", "a\nb\n"},
        {"a\nb\n{\"half", "a\nb\n"},
        {"no newline at all", ""},
        {"a\n" + std::string(10000, 'x'), "a\n"},  // a tail longer than one read
    };
    for (const auto& [before, after] : cases) {
        test::TempFolder dir;
        const std::string path = dir.file("analytics.jsonl");
        test::writeText(path, before);
        std::string error;
        // The result is the number of bytes cut off. For the third text 10 bytes go in and 4
        // remain, so it is 6; a file that already ends in a newline gives 0, as does an empty one.
        EXPECT_EQ(engine::cutTornTail(path, &error), long(before.size() - after.size())) << error;
        EXPECT_EQ(test::readText(path), after);
    }
    test::TempFolder dir;
    // A missing file has nothing to cut and is no failure, unlike the -1 given for a link further
    // down. The error pointer may be null.
    EXPECT_EQ(engine::cutTornTail(dir.file("missing.jsonl"), nullptr), 0);
}

TEST(FolderLock, OneHolderAtATimeAndNoneAfterRelease) {
    test::TempFolder dir;
    engine::FolderLock a, b;
    ASSERT_TRUE(a.acquire(dir.path(), nullptr));
    std::string error;
    bool elsewhere = false;
    // Both locks live in one process and must still exclude each other. Classic fcntl record locks
    // belong to the process and would let the second one through, so they could not be used alone.
    EXPECT_FALSE(b.acquire(dir.path(), &error, &elsewhere));
    // The flag separates a folder held by someone else from other reasons for failing.
    EXPECT_TRUE(elsewhere);
    EXPECT_NE(error.find("in use by another copy of the game"), std::string::npos) << error;
    a.release();
    EXPECT_TRUE(b.acquire(dir.path(), &error)) << error;
    // Acquiring does not create the folder it is meant to lock.
    EXPECT_FALSE(engine::FolderLock().acquire(dir.file("missing/folder"), &error));
}

// A link in the folder never has anything written, created or cut outside it.
TEST(FolderLinks, NothingIsWrittenCreatedOrCutThroughALink) {
    test::TempFolder dir, outside;
    const std::string target = outside.file("victim.txt");
    // The text ends in an incomplete line on purpose: a cut that followed the link would shorten
    // it to "precious\n", and the comparison below would notice.
    test::writeText(target, "precious\npartial");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("analytics.jsonl").c_str()), 0);
    std::string error;
    // -1 marks a refusal, distinct from 0, which means there was nothing to cut.
    EXPECT_EQ(engine::cutTornTail(dir.file("analytics.jsonl"), &error), -1);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_FALSE(engine::appendWholeLine(dir.file("analytics.jsonl"), "{}\n", &error));
    EXPECT_NE(error.find("analytics.jsonl"), std::string::npos) << error;
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(test::readText(target), "precious\npartial");

    // A dangling link would have its target created.
    const std::string created = outside.file("created.txt");
    // The target does not exist yet, and an ordinary open with O_CREAT would follow the link and
    // create it.
    ASSERT_EQ(::symlink(created.c_str(), dir.file("dangling").c_str()), 0);
    EXPECT_FALSE(engine::appendWholeLine(dir.file("dangling"), "{}\n", &error));

    // The lock: the link is replaced by a file of its own; what it pointed at stays as it was.
    const std::string lockTarget = outside.file("lock-target");
    ASSERT_EQ(::symlink(lockTarget.c_str(), dir.file(".lock").c_str()), 0);
    engine::FolderLock lock;
    // replaced starts out false, so the true checked below can only come from acquire.
    bool elsewhere = true, replaced = false;
    EXPECT_TRUE(lock.acquire(dir.path(), &error, &elsewhere, &replaced)) << error;
    EXPECT_TRUE(replaced);
    EXPECT_FALSE(engine::isSymlink(dir.file(".lock")));

    // A sub-folder that is a link is refused, and nothing is made through it.
    ASSERT_EQ(::symlink(outside.path().c_str(), dir.file("cache").c_str()), 0);
    // The first part of the relative path is the link, so the refusal must come before trailers is
    // made inside the outside folder.
    EXPECT_FALSE(engine::ensureOwnFolders(dir.path(), "cache/trailers", &error));
    EXPECT_NE(error.find("cache' as a folder: it is a symbolic link"), std::string::npos) << error;
    // Settles all the links so far at once: created.txt, lock-target and trailers would each have
    // added a name here.
    EXPECT_EQ(outside.names(), (std::vector<std::string>{"victim.txt"}));
    EXPECT_TRUE(engine::ensureOwnFolders(dir.path(), "own/sub", &error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("own/sub")));

    // An atomic write replaces a link; it never writes through it.
    ASSERT_EQ(::symlink(target.c_str(), dir.file("save.json").c_str()), 0);
    // Renaming over a link replaces the link itself, so the new bytes end up in a regular file in
    // the folder and the target keeps its text.
    EXPECT_TRUE(engine::writeFileAtomically(dir.file("save.json"), "new", &error)) << error;
    EXPECT_FALSE(engine::isSymlink(dir.file("save.json")));
    EXPECT_EQ(test::readText(target), "precious\npartial");
}

// A folder removed under the running game is said as such, not as a file kept unchanged.
TEST(WriteFileAtomically, AFolderThatIsGoneIsSaidSo) {
    // Declared outside the scope so that the path outlives the folder, which is removed together
    // with dir.
    std::string path;
    {
        test::TempFolder dir;
        path = dir.file("app_save.json");
    }
    std::string error;
    EXPECT_FALSE(engine::writeFileAtomically(path, "x", &error));
    // The quote in the pattern closes the folder's name, so the message has to say that the folder
    // is missing, not just the file.
    EXPECT_NE(error.find("' does not exist"), std::string::npos) << error;
}

// A preference of a type the store does not keep, or one set to the other type, keeps the file
// as it was read beside it before anything is written over it.
TEST(PrefsStore, AnEntryOfTheWrongTypeKeepsACopyOfTheFile) {
    // In the first case a boolean is lost when an unrelated key is saved; in the second a string
    // is overwritten by an integer under the same key. Both changes rewrite the file, and either
    // would destroy the old entry without a copy.
    const std::pair<std::string, std::function<void(engine::PrefsStore&)>> cases[] = {
        {R"({"format": 1, "values": {"a": true, "b": 1}})",
         [](engine::PrefsStore& p) { p.setInt("b", 2); }},
        {R"({"format": 1, "values": {"a": "1", "b": 1}})",
         [](engine::PrefsStore& p) { p.setInt("a", 0); }},
    };
    for (const auto& [text, change] : cases) {
        SCOPED_TRACE(text);
        test::TempFolder dir;
        test::writeText(dir.file("prefs.json"), text);
        engine::log::Capture log;
        engine::PrefsStore prefs;
        // A wrongly typed entry does not make the whole file unusable: opening succeeds.
        ASSERT_TRUE(prefs.open(dir.path()));
        change(prefs);
        std::string copy;
        // Only the start of the copy's name is fixed here, so it is looked up by prefix.
        for (const std::string& name : dir.names())
            if (name.rfind("prefs.damaged-", 0) == 0) copy = name;
        ASSERT_FALSE(copy.empty()) << log.text();
        // Compared with the raw text, so the copy must hold the file's original bytes and not a
        // version written out again from the parsed values.
        EXPECT_EQ(test::readText(dir.file(copy)), text);
        EXPECT_TRUE(log.contains("kept a copy of")) << log.text();
        // The log has to name the affected key, which is a in both cases, even where the change
        // was made to b.
        EXPECT_TRUE(log.contains("'a'")) << log.text();
    }
}

}  // namespace
