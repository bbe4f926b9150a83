#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/io/io_test_support.h"
#include "platform/game_services/local_leaderboard.h"

namespace {

using platform::LeaderboardEntry;
using platform::LocalLeaderboard;

std::vector<int64_t> scores(const std::vector<LeaderboardEntry>& v) {
    std::vector<int64_t> out;
    for (auto& e : v) out.push_back(e.score);
    return out;
}

TEST(LocalLeaderboard, KeepsTheBestFirstWithDatesAcrossReopens) {
    test::TempFolder dir;
    {
        LocalLeaderboard board(dir.path());
        EXPECT_TRUE(board.entries("best").empty());
        EXPECT_TRUE(board.post("best", 30, "2025-01-01T10:00:00Z"));
        EXPECT_TRUE(board.post("best", 57, "2025-01-02T10:00:00Z"));
        EXPECT_TRUE(board.post("best", 12, "2025-01-03T10:00:00Z"));
        EXPECT_TRUE(board.post("best", 57, "2025-01-04T10:00:00Z"));
        EXPECT_TRUE(board.post("other", 5, "2025-01-05T10:00:00Z"));
    }
    LocalLeaderboard again(dir.path());
    const auto& best = again.entries("best");
    EXPECT_EQ(scores(best), (std::vector<int64_t>{57, 57, 30, 12}));
    EXPECT_EQ(best[0].date, "2025-01-02T10:00:00Z") << "equal scores: the earlier first";
    EXPECT_EQ(scores(again.entries("other")), std::vector<int64_t>{5}) << "boards are separate";
}

TEST(LocalLeaderboard, HoldsOnlyTheBestScores) {
    test::TempFolder dir;
    LocalLeaderboard board(dir.path());
    for (int i = 1; i <= 60; ++i) board.post("best", i, LocalLeaderboard::nowText());
    const auto& best = board.entries("best");
    ASSERT_EQ(best.size(), LocalLeaderboard::kMaxEntries);
    EXPECT_EQ(best.front().score, 60);
    EXPECT_EQ(best.back().score, 11);
}

TEST(LocalLeaderboard, AnUnreadableFileIsMovedAsideAndTheBoardStartsEmpty) {
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    const std::string deepBoard = R"({"format": 1, "boards": {"best": )" + std::string(60000, '[') +
                                  std::string(60000, ']') + "}}";
    const std::string bodies[] = {"not json {",
                                  "[1, 2]",
                                  R"({"format": 2, "boards": {}})",
                                  R"({"format": 1})",
                                  R"({"format": 1, "boards": []})",
                                  deep,
                                  deepBoard,
                                  R"({"format": 1e999, "boards": {}})"};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.substr(0, 60));
        test::TempFolder dir;
        std::ofstream(dir.file("leaderboard.json")) << body;
        engine::log::Capture capture;
        const int errorsBefore = engine::log::errorCount();
        LocalLeaderboard board(dir.path());
        EXPECT_TRUE(board.entries("best").empty());
        // An error, as for a damaged save (a headless run exits 1 on it), naming file and deed.
        EXPECT_TRUE(capture.contains("leaderboard.json' (")) << capture.text();
        EXPECT_TRUE(capture.contains("moved it to '")) << capture.text();
        EXPECT_EQ(engine::log::errorCount(), errorsBefore + 1);
        const auto names = dir.names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind("leaderboard.corrupt-", 0), 0u) << names[0];
        EXPECT_EQ(test::readText(dir.path() + "/" + names[0]), body) << "the old bytes are kept";

        EXPECT_TRUE(board.post("best", 7, "2025-01-01T00:00:00Z"));
        EXPECT_EQ(scores(LocalLeaderboard(dir.path()).entries("best")), std::vector<int64_t>{7})
            << "the next post writes a good file";
    }
}

TEST(LocalLeaderboard, TemporariesOfAKilledWriterAreRemovedOnOpen) {
    test::TempFolder dir;
    std::ofstream(dir.file("leaderboard.json.tmp-123-0")) << "{\"half";
    std::ofstream(dir.file("other.json.tmp-1-0")) << "x";
    LocalLeaderboard board(dir.path());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"other.json.tmp-1-0"});
}

TEST(LocalLeaderboard, MalformedEntriesAreDroppedAndTheRestKept) {
    test::TempFolder dir;
    std::ofstream(dir.file("leaderboard.json"))
        << R"({"format": 1, "boards": {"best": [{"score": 5, "date": "d1"}, {"score": "x"}, 7, {"score": 9},
                                                 {"score": 3, "date": 4}],
                                        "broken": 3}})";
    engine::log::Capture capture;
    LocalLeaderboard board(dir.path());
    EXPECT_EQ(scores(board.entries("best")), (std::vector<int64_t>{9, 5}));
    EXPECT_EQ(board.entries("best")[1].date, "d1");
    EXPECT_EQ(capture.count("malformed entry"), 3);
    EXPECT_TRUE(capture.contains("board \"broken\" is not a list"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"leaderboard.json"}) << "nothing moved aside";
}

}  // namespace
