// The game's side of the online leaderboard: finished games queue in the save folder, wait while
// the service cannot be reached, survive a kill, and reach the board once it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/replay.h"
#include "server_support.h"

namespace hoopland::server_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<fs::path> queuedRuns(const std::string& saveDir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(saveDir) / "leaderboard-queue", ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".replay") out.push_back(it->path());
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GameLeaderboardQueue, KeptOverAKillAndAnOfflineStartThenSentToTheBoard) {
    TempFolder save, data;
    const std::string offline = "http://127.0.0.1:1";
    {
        // Offline: the game finishes, its replay waits in the queue. Killed in the middle of
        // further play, the queue holds whole files.
        GameProcess game({"--headless", "--no-draw", "--frames", "100000000", "--fixed-dt",
                          "0.0166666666666666", "--seed", "4", "--taps", oneGameTaps(),
                          "--save-dir", save.path, "--leaderboard-url", offline, "--log-level",
                          "error"});
        for (int i = 0; i < 1200 && queuedRuns(save.path).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        game.kill9();
    }
    std::vector<fs::path> queued = queuedRuns(save.path);
    ASSERT_EQ(queued.size(), 1u);
    ReplayFile run;
    std::string why;
    ASSERT_TRUE(run.parse(readAll(queued[0]), why)) << why;
    EXPECT_FALSE(run.autoplay);
    const std::string identity = readAll(fs::path(save.path) / "leaderboard-identity");
    EXPECT_NE(identity.find("registered 0"), std::string::npos) << identity;
    // The secret stays out of the replay's profile.
    for (const ReplayFile::ProfileFile& f : run.profile)
        EXPECT_EQ(f.bytes.find("secret"), std::string::npos) << f.name;

    // Started again, still offline: nothing lost, nothing sent.
    ASSERT_EQ(runGame({"--headless", "--no-draw", "--frames", "300", "--save-dir", save.path,
                       "--leaderboard-url", offline, "--log-level", "error"}),
              0);
    EXPECT_EQ(queuedRuns(save.path).size(), 1u);
    EXPECT_EQ(readAll(fs::path(save.path) / "leaderboard-identity"), identity);

    // With the service up, the next start sends the queue; each short run gives the answer a
    // moment to arrive, and a run that ends first leaves the file for the next.
    ServerProcess server({"--data", data.path});
    ASSERT_TRUE(server.started()) << server.output();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    for (int i = 0; i < 30 && !queuedRuns(save.path).empty(); ++i)
        runGame({"--headless", "--no-draw", "--frames", "600", "--save-dir", save.path,
                 "--leaderboard-url", url, "--log-level", "error"});
    EXPECT_TRUE(queuedRuns(save.path).empty());
    EXPECT_NE(readAll(fs::path(save.path) / "leaderboard-identity").find("registered 1"),
              std::string::npos);

    // The board shows the game's own best, verified.
    const json saveFile = json::parse(readAll(fs::path(save.path) / "app_save.json"));
    const std::string saveText = saveFile.dump();
    json top;
    for (int i = 0; i < 600; ++i) {
        top = json::parse(get(server.port(), "/v1/top").body);
        if (!top["entries"].empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(top["entries"].size(), 1u) << top.dump();
    const int64_t score = top["entries"][0]["score"].get<int64_t>();
    EXPECT_GT(score, 0);
    EXPECT_EQ(saveFile["values"]["app_stats-highscore"]["float"].get<double>(),
              static_cast<double>(score))
        << saveText;
    EXPECT_NE(get(server.port(), "/leaderboard")
                  .body.find("<td class=\"n\">" + std::to_string(score) + "</td>"),
              std::string::npos);
}

}  // namespace
}  // namespace hoopland::server_test
