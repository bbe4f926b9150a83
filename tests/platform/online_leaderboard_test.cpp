// The online leaderboard's sender, against scripted answers: what it sends, what it keeps.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/io/atomic_file.h"
#include "engine/io/io_test_support.h"
#include "engine/io/replay_saver.h"
#include "engine/ui/text.h"
#include "platform/game_services/online_game_services.h"
#include "platform/leaderboards/hmac.h"

namespace {

namespace fs = std::filesystem;
using platform::OnlineGameServices;

constexpr const char* kUrl = "http://127.0.0.1:9/";

struct OnlineBoard : ::testing::Test {
    test::TempFolder dir;
    engine::World world;
    platform::FakeWebRequests web{world.mainThread()};
    int saved = 0;

    void SetUp() override {
        // The host's part: the game's replay so far, written into the folder asked for.
        world.system<engine::ReplaySaver>().setHandler(
            [this](const std::string& folder, engine::ReplaySaver::Done done) {
                std::string why;
                engine::ensureFolder(folder, &why);
                const std::string name = "hoopland-" + std::to_string(++saved) + ".replay";
                engine::writeFileAtomically(engine::joinPath(folder, name),
                                            "run " + std::to_string(saved) + "\n", &why);
                done(true, name);
            });
    }
    void answer(long status) {
        platform::WebResponse r;
        r.ok = status >= 200 && status < 300;
        r.status = status;
        r.error = "HTTP " + std::to_string(status);
        web.answers["http://127.0.0.1:9/v1/runs"] = r;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60);
    }
    static std::string header(const platform::WebPost& p, const std::string& name) {
        for (const auto& [k, v] : p.headers)
            if (k == name) return v;
        return {};
    }
};

TEST_F(OnlineBoard, SendsEachFinishedGameSignedAndRegistersOnce) {
    answer(202);
    OnlineGameServices board(world, dir.path(), kUrl, &web);
    board.gameFinished(12);
    board.gameFinished(15);
    frames(4);
    ASSERT_EQ(web.posted.size(), 2u);
    EXPECT_TRUE(board.queued().empty());
    const platform::LeaderboardIdentity& me = board.identity();
    for (const platform::WebPost& p : web.posted) {
        EXPECT_EQ(p.url, "http://127.0.0.1:9/v1/runs");
        EXPECT_EQ(header(p, "X-Hoopland-Install"), me.id);
        EXPECT_EQ(header(p, "X-Hoopland-Signature"), platform::hmacSha256Hex(me.secret, p.body));
    }
    EXPECT_EQ(web.posted[0].body, "run 1\n") << "oldest first";
    EXPECT_EQ(header(web.posted[0], "X-Hoopland-Register"), me.secret);
    EXPECT_EQ(header(web.posted[1], "X-Hoopland-Register"), "") << "registered by the first";
    EXPECT_TRUE(me.registered);
    // The identity is kept: a new start is the same install.
    OnlineGameServices again(world, dir.path(), kUrl, &web);
    EXPECT_EQ(again.identity().serialize(), me.serialize());
}

TEST_F(OnlineBoard, AnUnreachableServiceKeepsTheQueueAndARefusalIsKeptAside) {
    answer(503);
    OnlineGameServices board(world, dir.path(), kUrl, &web);
    board.gameFinished(12);
    frames(5);
    // Tried once; the next try waits for its delay, the run stays queued.
    EXPECT_EQ(web.posted.size(), 1u);
    EXPECT_EQ(board.queued().size(), 1u);
    EXPECT_FALSE(board.identity().registered);

    answer(422);
    OnlineGameServices later(world, dir.path(), kUrl, &web);
    frames(3);
    EXPECT_EQ(web.posted.size(), 2u);
    EXPECT_TRUE(later.queued().empty());
    EXPECT_TRUE(fs::exists(fs::path(later.queueFolder()) / "refused" / "hoopland-1.replay"));
}

TEST_F(OnlineBoard, ADamagedIdentityIsKeptAsideAndReplaced) {
    std::string why;
    ASSERT_TRUE(engine::writeFileAtomically(dir.file(OnlineGameServices::kIdentityFile),
                                            "id nope\n", &why));
    OnlineGameServices board(world, dir.path(), kUrl, &web);
    EXPECT_EQ(board.identity().id.size(), 32u);
    bool aside = false;
    for (const std::string& name : dir.names())
        aside = aside || name.rfind("leaderboard-identity.damaged-", 0) == 0;
    EXPECT_TRUE(aside);
}

TEST_F(OnlineBoard, ThePanelShowsTheGlobalBoardAndThePlayersPlaceOrTheLocalBoardOffline) {
    OnlineGameServices board(world, dir.path(), kUrl, &web);
    platform::WebResponse top{
        true,
        200,
        R"({"entries": [{"rank": 1, "name": "Ann", "score": 40, "verified": true, "at": "x"},
                                              {"rank": 2, "name": "Bob", "score": 31, "verified": true, "at": "x"}]})",
        {}};
    platform::WebResponse around{true,
                                 200,
                                 R"({"rank": 2, "entries": [{"rank": 1, "name": "Ann", "score": 40},
                                                            {"rank": 2, "name": "Bob", "score": 31, "you": true}]})",
                                 {}};
    web.answers["http://127.0.0.1:9/v1/top?n=50"] = top;
    web.answers["http://127.0.0.1:9/v1/around?player=" + board.identity().id + "&n=2"] = around;
    auto text = [&](const char* path) {
        engine::GameObject* o = board.panel() ? board.panel()->find(path) : nullptr;
        return o ? o->getComponent<engine::ui::Text>()->text() : std::string("(none)");
    };
    board.showLeaderboardUI("best");
    frames(4);
    EXPECT_EQ(text("Panel/Left/Row 1"), "1.  Ann  40");
    EXPECT_EQ(text("Panel/Left/Row 2"), "2.  Bob  31");
    EXPECT_EQ(text("Panel/Near 2"), "2.  Bob  31");
    EXPECT_NE(board.panel()->find("Panel/Close"), nullptr);

    // Offline: the local board, with the same Close button.
    web.answers.clear();
    board.authenticate({});
    board.reportScore(57, "best", {});
    board.showLeaderboardUI("best");
    frames(4);
    EXPECT_EQ(text("Panel/Offline"), "Offline: your best scores");
    EXPECT_EQ(text("Panel/Row 1").substr(0, 8), "1.   57 ");
    EXPECT_NE(board.panel()->find("Panel/Close"), nullptr);
}

}  // namespace
