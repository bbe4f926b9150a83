#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "engine/io/background_writer.h"
#include "engine/io/io_test_support.h"

namespace {

using engine::BackgroundWriter;

// Records the order in which results come back, and on which thread.
struct Results {
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    BackgroundWriter::Done note(std::string name) {
        return [this, name](bool ok, const std::string& error) {
            seen.push_back(name + (ok ? ":ok" : ":failed " + error));
            threads.push_back(std::this_thread::get_id());
        };
    }
};

// In both modes a file ends with the last bytes handed in, and results come back in order.
TEST(BackgroundWriter, WritesOfOnePathLandInTheOrderHandedIn) {
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "background");
        test::TempFolder dir;
        Results results;
        {
            BackgroundWriter writer;
            writer.setSynchronous(synchronous);
            for (int i = 0; i < 50; ++i) {
                writer.write(dir.file("save.json"), "save " + std::to_string(i),
                             results.note("s" + std::to_string(i)));
                writer.write(dir.file("prefs.json"), "prefs " + std::to_string(i),
                             results.note("p" + std::to_string(i)));
            }
            writer.write(dir.file("save.json"), "last", results.note("last"));
            EXPECT_TRUE(writer.drain());
            EXPECT_EQ(writer.pending(), 0u);
        }
        EXPECT_EQ(test::readText(dir.file("save.json")), "last");
        EXPECT_EQ(test::readText(dir.file("prefs.json")), "prefs 49");
        ASSERT_EQ(results.seen.size(), 101u);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(results.seen[2 * i], "s" + std::to_string(i) + ":ok");
            EXPECT_EQ(results.seen[2 * i + 1], "p" + std::to_string(i) + ":ok");
        }
        EXPECT_EQ(results.seen.back(), "last:ok");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"prefs.json", "save.json"}));
    }
}

// A newer snapshot of the file at the back of the queue replaces it; one of a file with other
// writes after it does not, so no write ever passes another.
TEST(BackgroundWriter, ANewerSnapshotReplacesOnlyTheUnstartedLastWrite) {
    test::TempFolder dir;
    Results results;
    BackgroundWriter writer;
    writer.setSynchronous(false);
    writer.hold();
    writer.write(dir.file("a"), "a1", results.note("a1"));
    writer.write(dir.file("a"), "a2", results.note("a2"));  // merged into a1
    writer.write(dir.file("b"), "b1", results.note("b1"));
    writer.write(dir.file("a"), "a3", results.note("a3"));  // b1 is between: queued on its own
    writer.write(dir.file("a"), "a4", results.note("a4"));  // merged into a3
    EXPECT_EQ(writer.pending(), 3u);
    EXPECT_TRUE(results.seen.empty());
    EXPECT_TRUE(writer.drain());
    EXPECT_EQ(test::readText(dir.file("a")), "a4");
    EXPECT_EQ(test::readText(dir.file("b")), "b1");
    EXPECT_EQ(results.seen,
              (std::vector<std::string>{"a1:ok", "a2:ok", "b1:ok", "a3:ok", "a4:ok"}));
}

// Appended lines add up in the order handed in, in both modes: lines for the file of the
// unstarted last append join it, an append never replaces anything, and a write between them
// keeps its place. A failed append is told like a failed write.
TEST(BackgroundWriter, AppendedLinesAddUpInOrder) {
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "background");
        test::TempFolder dir;
        Results results;
        BackgroundWriter writer;
        writer.setSynchronous(synchronous);
        writer.hold();
        writer.write(dir.file("log"), "old\n", results.note("w"));
        writer.append(dir.file("log"), "1\n", results.note("1"));  // not merged into the write
        writer.append(dir.file("log"), "2\n", results.note("2"));  // joins 1
        writer.write(dir.file("save"), "s", results.note("s"));
        writer.append(dir.file("log"), "3\n", results.note("3"));
        writer.append(dir.file("missing-folder/log"), "x\n", results.note("bad"));
        if (!synchronous) {
            EXPECT_EQ(writer.pending(), 5u);
        }
        EXPECT_FALSE(writer.drain());
        EXPECT_EQ(test::readText(dir.file("log")), "old\n1\n2\n3\n");
        EXPECT_EQ(test::readText(dir.file("save")), "s");
        ASSERT_EQ(results.seen.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(results.seen.begin(), results.seen.end() - 1),
                  (std::vector<std::string>{"w:ok", "1:ok", "2:ok", "s:ok", "3:ok"}));
        EXPECT_EQ(results.seen.back().rfind("bad:failed ", 0), 0u) << results.seen.back();
    }
}

// Quitting (the writer going away) waits for every write handed in, even held ones.
TEST(BackgroundWriter, GoingAwayWaitsForTheQueue) {
    test::TempFolder dir;
    Results results;
    const std::string big(200000, 'x');
    {
        BackgroundWriter writer;
        writer.setSynchronous(false);
        writer.hold();
        for (int i = 0; i < 10; ++i)
            writer.write(dir.file("f" + std::to_string(i)), big, results.note("f"));
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(test::readText(dir.file("f" + std::to_string(i))), big);
    EXPECT_EQ(results.seen, std::vector<std::string>(10, "f:ok"));
}

// A failed write on the writer's thread is told on the main thread, through its queue, with the
// path and the cause; the file in the way is left as it was.
TEST(BackgroundWriter, AFailedWriteIsReportedOnTheMainThread) {
    test::TempFolder dir;
    Results results;
    engine::MainThreadQueue queue;
    BackgroundWriter writer;
    writer.attach(&queue);
    writer.setSynchronous(false);
    const std::string bad = dir.file("missing-folder/save.json");
    writer.write(bad, "new", results.note("bad"));
    writer.write(dir.file("good"), "ok", results.note("good"));
    while (writer.pending() > 0 || queue.empty()) std::this_thread::yield();
    EXPECT_TRUE(results.seen.empty());  // nothing runs on the writer's thread
    queue.drain();
    ASSERT_EQ(results.seen.size(), 2u);
    EXPECT_EQ(results.seen[0].rfind("bad:failed ", 0), 0u) << results.seen[0];
    EXPECT_NE(results.seen[0].find(bad), std::string::npos) << results.seen[0];
    EXPECT_EQ(results.seen[1], "good:ok");
    for (const auto& id : results.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_FALSE(writer.drain());  // a failure since the last drain
    EXPECT_TRUE(writer.drain());
    writer.attach(nullptr);
}

}  // namespace

namespace {

// The observer hears of every finished write and append, in both modes, with its path and
// outcome, after the write's own callback and only once the bytes are in the file: the browser
// build copies the save folder on from there, so a save it is told of must be complete.
TEST(BackgroundWriter, TheObserverIsToldOfEveryFinishedWriteAfterItsCallback) {
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "background");
        test::TempFolder dir;
        Results results;
        BackgroundWriter writer;
        writer.setSynchronous(synchronous);
        writer.setObserver([&](const std::string& path, bool ok) {
            results.seen.push_back("observed " + path.substr(path.rfind('/') + 1) +
                                   (ok ? ":ok" : ":failed") +
                                   (ok ? " " + test::readText(path) : ""));
        });
        writer.write(dir.file("save.json"), "one", results.note("save"));
        writer.append(dir.file("log.txt"), "line\n", results.note("log"));
        writer.write(dir.file("missing-folder/x.json"), "lost", results.note("bad"));
        writer.drain();
        ASSERT_EQ(results.seen.size(), 6u);
        EXPECT_EQ(results.seen[0], "save:ok");
        EXPECT_EQ(results.seen[1], "observed save.json:ok one");
        EXPECT_EQ(results.seen[2], "log:ok");
        EXPECT_EQ(results.seen[3], "observed log.txt:ok line\n");
        EXPECT_EQ(results.seen[4].rfind("bad:failed", 0), 0u);
        EXPECT_EQ(results.seen[5], "observed x.json:failed");
        writer.setObserver({});
        writer.write(dir.file("save.json"), "two");
        writer.drain();
        EXPECT_EQ(results.seen.size(), 6u);
    }
}

}  // namespace
