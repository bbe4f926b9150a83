#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "engine/core/log.h"
#include "engine/io/atomic_file.h"
#include "engine/io/io_test_support.h"
#include "platform/save/save_file.h"

namespace {

using platform::SaveFile;

// Two saves that differ in every value and in length, so a file mixing them, cut short or
// interleaved, matches neither.
void fill(SaveFile& file, int variant) {
    const int keys = variant == 0 ? 150 : 190;
    for (int i = 0; i < 190; ++i) file.deleteKey("app_stats-stat_" + std::to_string(i));
    for (int i = 0; i < keys; ++i) {
        file.set("app_stats-stat_" + std::to_string(i), float(i * (variant == 0 ? 3 : 7)));
    }
    file.set("app_slots-ball", std::string(variant == 0 ? "ball_red" : "ball_blue_with_stripes"));
    file.set("app_unlocks", platform::StringDict{{"v", std::to_string(variant)}});
}

TEST(SaveCrashSafety, KillDuringSyncLeavesExactlyTheOldOrTheNewContent) {
    test::TempFolder dir;
    const std::string path = dir.file("app_save.json");
    std::string contents[2];
    for (int v = 0; v < 2; ++v) {
        SaveFile scratch("", "scratch");
        fill(scratch, v);
        contents[v] = scratch.serialize();
    }
    {
        SaveFile file(dir.path(), "app_save");
        fill(file, 0);
        ASSERT_TRUE(file.sync());
    }

    std::mt19937 random(20261222);
    int sawNew = 0;
    for (int round = 0; round < 200; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t parent = ::getpid();
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            SaveFile file(dir.path(), "app_save");
            char go = 1;
            if (::write(ready[1], &go, 1) != 1) ::_exit(1);
            // Alternate the two contents until killed; stop should the test itself die.
            for (int i = 1; ::getppid() == parent; ++i) {
                fill(file, i % 2);
                file.sync();
                (void)!::write(ready[1], &go, 1);  // one byte per finished sync
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        // Kill after a random number of finished syncs and a random moment into the next one,
        // so that both contents are seen however fast or slow the disk is.
        const int syncs = std::uniform_int_distribution<int>(0, 3)(random);
        for (int k = 0; k < syncs; ++k) ASSERT_EQ(::read(ready[0], &go, 1), 1) << "round " << round;
        ::usleep(std::uniform_int_distribution<unsigned>(0, 1500)(random));
        ::kill(child, SIGKILL);
        ::close(ready[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        std::string text, error;
        ASSERT_EQ(engine::readWholeFile(path, text, &error), engine::ReadStatus::Ok) << error;
        ASSERT_TRUE(text == contents[0] || text == contents[1])
            << "round " << round << ": torn file of " << text.size() << " bytes";
        if (text == contents[1]) ++sawNew;
    }
    // The kills must have landed after some syncs and not others, or nothing was tested.
    EXPECT_GT(sawNew, 0);
    EXPECT_LT(sawNew, 200);

    engine::log::Capture log;
    SaveFile reopened(dir.path(), "app_save");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"app_save.json"});
}

}  // namespace
