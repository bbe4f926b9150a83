// The online leaderboard's sender, against scripted answers: what it sends, what it keeps.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/atomic_file.h"
#include "engine/io/io_test_support.h"
#include "engine/io/replay_saver.h"
#include "engine/ui/button.h"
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

TEST(LeaderboardName, FollowsTheServicesRule) {
    const struct {
        const char* name;
        const char* problem;  // a word of the reason, or "" for a good name
    } cases[] = {
        {"Ann", ""},
        {"Player 3f2a", ""},
        {"a.b_c-d 0123456", ""},
        {"Sixteen_chars_ok", ""},
        {"An", "At least 3"},
        {"", "At least 3"},
        {"Seventeen_chars_x", "At most 16"},
        {" Ann", "No space"},
        {"Ann ", "No space"},
        {"Ann!", "Only letters"},
        {"Zo\xc3\xab", "Only letters"},
        {"a<b>", "Only letters"},
    };
    for (const auto& c : cases) {
        const std::string problem = platform::leaderboardNameProblem(c.name);
        if (*c.problem == 0)
            EXPECT_EQ(problem, "") << c.name;
        else
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.name << ": " << problem;
    }
}

TEST_F(OnlineBoard, TheFirstOpeningAsksForANameByKeysOrTouchKeptOverARestart) {
    auto& input = world.system<engine::InputSystem>();
    auto text = [](engine::GameObject* root, const char* path) {
        engine::GameObject* o = root ? root->find(path) : nullptr;
        return o ? o->getComponent<engine::ui::Text>()->text() : std::string("(none)");
    };
    auto press = [](engine::GameObject* root, const std::string& path) {
        engine::GameObject* o = root ? root->find(path) : nullptr;
        ASSERT_NE(o, nullptr) << path;
        o->getComponent<engine::ui::Button>()->press();
    };
    {
        OnlineGameServices board(world, dir.path(), kUrl, &web);
        const std::string offered = board.identity().name;
        board.showLeaderboardUI("best");
        frames(1);
        ASSERT_NE(board.nameEntry(), nullptr);
        EXPECT_EQ(text(board.nameEntry(), "Typed"), offered + "_");
        EXPECT_NE(board.panel()->find("Panel/Close"), nullptr);

        // A keyboard: typed text, Backspace as "\b"; what a name cannot hold is left out. The
        // keys are the field's: none is queued for the game (nor for a recording).
        input.pushText(std::string(offered.size(), '\b') + "An!");
        input.pushKey({engine::Key::Enter, true, false});
        EXPECT_TRUE(input.pending().empty());
        frames(1);
        EXPECT_EQ(board.typedName(), "An");
        ASSERT_NE(board.nameEntry(), nullptr) << "a name too short is not taken";
        EXPECT_EQ(text(board.nameEntry(), "Rule"), "At least 3 characters");

        // Touch: the drawn keys, with the case key.
        press(board.nameEntry(), "Case");
        press(board.nameEntry(), "Key N");
        press(board.nameEntry(), "Space");
        press(board.nameEntry(), "Key 7");
        EXPECT_EQ(board.typedName(), "Ann 7");
        EXPECT_EQ(text(board.nameEntry(), "Key Q/Label"), "q");
        press(board.nameEntry(), "Delete");
        press(board.nameEntry(), "Key _");
        press(board.nameEntry(), "OK");
        frames(1);
        EXPECT_EQ(board.nameEntry(), nullptr);
        EXPECT_EQ(board.identity().name, "Ann _");
        frames(2);  // the service cannot be reached: the local board
        EXPECT_EQ(text(board.panel(), "Panel/Name"), "Playing as Ann _");
        // The keyboard is the game's again.
        input.pushKey({engine::Key::Escape, true, false});
        EXPECT_EQ(input.pending().size(), 1u);
        frames(1);
    }
    // Kept in the save: the next start has the name and opens the board at once.
    OnlineGameServices again(world, dir.path(), kUrl, &web);
    EXPECT_EQ(again.identity().name, "Ann _");
    EXPECT_TRUE(again.identity().named);
    again.showLeaderboardUI("best");
    frames(3);
    EXPECT_EQ(again.nameEntry(), nullptr);
    EXPECT_EQ(text(again.panel(), "Panel/Name"), "Playing as Ann _");
}

TEST_F(OnlineBoard, ARegisteredInstallSendsItsNewNameAndEscapeKeepsTheOffered) {
    answer(202);
    {
        OnlineGameServices board(world, dir.path(), kUrl, &web);
        board.gameFinished(3);
        frames(3);
        ASSERT_TRUE(board.identity().registered);
        const std::string offered = board.identity().name;
        // Escape keeps the name offered; the panel goes on to the board.
        board.showLeaderboardUI("best");
        frames(1);
        world.system<engine::InputSystem>().pushText("xyz");
        world.system<engine::InputSystem>().pushKey({engine::Key::Escape, true, false});
        frames(1);
        EXPECT_EQ(board.nameEntry(), nullptr);
        EXPECT_EQ(board.identity().name, offered);
        EXPECT_TRUE(board.identity().named);
        EXPECT_NE(board.panel(), nullptr) << "Escape in the name entry does not close the board";
    }
    // A file from before the name entry (no "named" line) asks once more.
    std::string bytes, why;
    const std::string path = dir.file(OnlineGameServices::kIdentityFile);
    ASSERT_EQ(engine::readWholeFile(path, bytes, &why, 4096), engine::ReadStatus::Ok);
    bytes = bytes.substr(0, bytes.find("named "));
    ASSERT_TRUE(engine::writeFileAtomically(path, bytes, &why));
    OnlineGameServices board(world, dir.path(), kUrl, &web);
    EXPECT_FALSE(board.identity().named);
    EXPECT_TRUE(board.identity().registered);
    board.showLeaderboardUI("best");
    frames(1);
    world.system<engine::InputSystem>().pushText(std::string(16, '\b') + "Bea");
    world.system<engine::InputSystem>().pushKey({engine::Key::Enter, true, false});
    frames(2);
    ASSERT_FALSE(web.posted.empty());
    const platform::WebPost& renamed = web.posted.back();
    EXPECT_EQ(renamed.url, "http://127.0.0.1:9/v1/name");
    EXPECT_EQ(renamed.body, "Bea");
    EXPECT_EQ(header(renamed, "X-Hoopland-Signature"),
              platform::hmacSha256Hex(board.identity().secret, "Bea"));
}

TEST_F(OnlineBoard, ThePanelShowsTheGlobalBoardAndThePlayersPlaceOrTheLocalBoardOffline) {
    // An install that has its name: the board opens at once.
    {
        platform::LeaderboardIdentity named = platform::LeaderboardIdentity::fresh();
        named.named = true;
        std::string why;
        ASSERT_TRUE(engine::writeFileAtomically(dir.file(OnlineGameServices::kIdentityFile),
                                                named.serialize(), &why));
    }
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
    EXPECT_EQ(text("Panel/You"), "Your place, " + board.identity().name);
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
