// The leaderboard service end to end: the real program on a loopback port, runs the real game
// recorded, each backend (SQLite, and PostgreSQL in a throwaway cluster) through the same cases.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <httplib.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "platform/leaderboards/hmac.h"
#include "server/store.h"
#include "server_support.h"

namespace hoopland::server_test {
namespace {

using nlohmann::json;

class ServerTest : public ::testing::TestWithParam<std::string> {
  protected:
    /// The arguments that choose this test's database (a fresh one), or skips.
    std::vector<std::string> dbArgs() {
        if (GetParam() == "sqlite") return {"--data", data.path};
        Postgres& pg = Postgres::instance();
        if (!pg.available()) return {};
        return {"--db", pg.freshDatabase()};
    }
    void SetUp() override {
        if (GetParam() == "postgres" && !Postgres::instance().available())
            GTEST_SKIP() << "no PostgreSQL for the test: " << Postgres::instance().why;
        db = dbArgs();
    }
    std::vector<std::string> args(std::vector<std::string> more = {}) {
        std::vector<std::string> a = db;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    static int64_t runId(const Answer& a) { return json::parse(a.body).at("id").get<int64_t>(); }

    TempFolder data;
    std::vector<std::string> db;
};

TEST_P(ServerTest, AVerifiedRunIsOnTheBoardWithTheGamesOwnScore) {
    // Finished runs keep their bodies only while they hold a place on a board.
    ServerProcess server(args({"--keep-days", "0"}));
    ASSERT_TRUE(server.started()) << server.output();
    EXPECT_EQ(get(server.port(), "/healthz").status, 200);
    const std::string& run = recordedRun(1);
    ASSERT_FALSE(run.empty());
    const int best = recordedScore(run);
    ASSERT_GT(best, 0);

    const Identity me = Identity::fresh();
    const Answer a = submit(server.port(), me, run, "Ann <b>&");
    // That name has characters a name may not hold.
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(json::parse(a.body).at("error"), "bad_name");

    const Answer ok = submit(server.port(), me, run, "Ann_1.-");
    ASSERT_EQ(ok.status, 202) << ok.body;
    EXPECT_EQ(ok.header("Access-Control-Allow-Origin"), "*");
    const json verdict = json::parse(waitForRun(server.port(), runId(ok)));
    EXPECT_EQ(verdict.at("status"), "verified") << verdict.dump();
    EXPECT_EQ(verdict.at("score"), best);

    // The board of the season the run was submitted in is the one answered by default.
    const std::string season = verdict.at("season");
    const json top = json::parse(get(server.port(), "/v1/top?n=10").body);
    EXPECT_EQ(top.at("season"), season);
    EXPECT_EQ(season, server::seasonOf(server::nowSeconds()));
    ASSERT_EQ(top.at("entries").size(), 1u);
    const json& e = top["entries"][0];
    EXPECT_EQ(e.at("rank"), 1);
    EXPECT_EQ(e.at("name"), "Ann_1.-");
    EXPECT_EQ(e.at("score"), best);
    EXPECT_EQ(e.at("verified"), true);
    EXPECT_EQ(e.at("at").get<std::string>().size(), 20u);

    const json around = json::parse(get(server.port(), "/v1/around?player=" + me.id).body);
    EXPECT_EQ(around.at("rank"), 1);
    EXPECT_EQ(around.at("entries")[0].at("you"), true);
    for (const std::string& board :
         std::vector<std::string>{"/v1/top?season=", "/v1/around?player=" + me.id + "&season="}) {
        EXPECT_EQ(json::parse(get(server.port(), board + season).body),
                  json::parse(get(server.port(), board.substr(0, board.size() - 8)).body));
        EXPECT_EQ(json::parse(get(server.port(), board + "all").body).at("entries").size(), 1u);
        EXPECT_TRUE(json::parse(get(server.port(), board + "2001-01").body).at("entries").empty());
        for (const char* bad : {"2027-13", "x", ""}) {
            const Answer refused = get(server.port(), board + bad);
            EXPECT_EQ(refused.status, 400) << board << bad;
            EXPECT_EQ(json::parse(refused.body).at("error"), "bad_season") << board << bad;
        }
    }
    const Answer page = get(server.port(), "/leaderboard");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Ann_1.-"), std::string::npos);
    EXPECT_NE(page.body.find("http-equiv=\"refresh\""), std::string::npos);

    // The same run again is the same run, not a second entry.
    const Answer again = submit(server.port(), me, run, "Ann_1.-", false);
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(runId(again), runId(ok));
    EXPECT_EQ(json::parse(get(server.port(), "/v1/top").body).at("entries").size(), 1u);

    // A second run of the same player: the one that holds no place loses its body, not its
    // record; the board's run keeps its own.
    const Answer second = submit(server.port(), me, recordedRun(2), "Ann_1.-", false);
    ASSERT_EQ(second.status, 202) << second.body;
    const json secondVerdict = json::parse(waitForRun(server.port(), runId(second)));
    ASSERT_EQ(secondVerdict.at("status"), "verified") << secondVerdict.dump();
    const bool secondBetter = secondVerdict.at("score").get<int>() > best;
    const int64_t placed = secondBetter ? runId(second) : runId(ok);
    const int64_t unplaced = secondBetter ? runId(ok) : runId(second);
    json pruned;
    for (int i = 0; i < 200; ++i) {
        pruned = json::parse(get(server.port(), "/v1/runs/" + std::to_string(unplaced)).body);
        if (pruned.contains("pruned")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(pruned.value("pruned", false), true) << pruned.dump();
    EXPECT_EQ(pruned.at("status"), "verified");
    const json held = json::parse(get(server.port(), "/v1/runs/" + std::to_string(placed)).body);
    EXPECT_FALSE(held.contains("pruned")) << held.dump();
    EXPECT_EQ(json::parse(get(server.port(), "/v1/top").body)["entries"][0].at("score"),
              std::max(best, secondVerdict.at("score").get<int>()));

    // A registered install renames itself with a signed name; no one else can, and the name
    // keeps the rule.
    auto rename = [&](const std::string& id, const std::string& key, const std::string& name) {
        httplib::Client c("127.0.0.1", server.port());
        auto r = c.Post("/v1/name",
                        {{"X-Hoopland-Install", id},
                         {"X-Hoopland-Signature", platform::hmacSha256Hex(key, name)}},
                        name, "text/plain");
        return r ? std::make_pair(r->status, json::parse(r->body).value("error", std::string()))
                 : std::make_pair(0, std::string());
    };
    const Identity stranger = Identity::fresh();
    const struct {
        std::string id, key, name;
        int status;
        const char* error;
    } renames[] = {
        {stranger.id, stranger.secret, "Someone", 401, "unknown_install"},
        {me.id, stranger.secret, "Someone", 401, "bad_signature"},
        {me.id, me.secret, "<b>", 400, "bad_name"},
        {me.id, me.secret, " Ann", 400, "bad_name"},
        {me.id, me.secret, "Ann Renamed", 200, ""},
    };
    for (const auto& r : renames)
        EXPECT_EQ(rename(r.id, r.key, r.name), std::make_pair(r.status, std::string(r.error)))
            << r.name;
    EXPECT_EQ(json::parse(get(server.port(), "/v1/top").body)["entries"][0].at("name"),
              "Ann Renamed");
}

TEST_P(ServerTest, AnEditedRunIsRefusedOrScoredByWhatItReallyDoes) {
    ServerProcess server(args());
    ASSERT_TRUE(server.started()) << server.output();
    const std::string& run = recordedRun(2);
    const int real = recordedScore(run);
    ASSERT_GT(real, 0);

    // The claimed score of the last state raised: the replay scores what the inputs score.
    std::string claimed = run;
    const size_t last = claimed.rfind("\nstate ");
    const size_t end = claimed.find('\n', last + 1);
    const size_t space = claimed.rfind(' ', end);
    claimed.replace(space + 1, end - space - 1, "999");
    const Answer a = submit(server.port(), Identity::fresh(), resealed(claimed));
    ASSERT_EQ(a.status, 202) << a.body;
    const json va = json::parse(waitForRun(server.port(), runId(a)));
    EXPECT_EQ(va.at("status"), "verified");
    EXPECT_EQ(va.at("score"), real);

    // Taps taken out (all but the first few at the middle): the ball goes another way and the
    // state digests no longer match.
    std::string moved;
    {
        std::istringstream in(run);
        int taps = 0;
        for (std::string line; std::getline(in, line);) {
            const bool middleTap =
                line.rfind("e ", 0) == 0 && line.find(" 0x1.c2p+7 0x1.9p+8") != std::string::npos;
            if (middleTap && line.find(" d ") != std::string::npos) ++taps;
            if (middleTap && taps > 3) continue;
            moved += line + "\n";
        }
        ASSERT_GT(taps, 10);
    }
    const Answer b = submit(server.port(), Identity::fresh(), resealed(moved));
    ASSERT_EQ(b.status, 202) << b.body;
    const json vb = json::parse(waitForRun(server.port(), runId(b)));
    EXPECT_EQ(vb.at("status"), "rejected") << vb.dump();
    EXPECT_NE(vb.at("reason").get<std::string>().find("differs"), std::string::npos) << vb.dump();

    // Edited without the checksum made right: refused at once.
    std::string torn = run;
    torn[torn.find("\nseed ") + 6] ^= 1;
    const Answer c = submit(server.port(), Identity::fresh(), torn);
    EXPECT_EQ(c.status, 400) << c.body;
    EXPECT_EQ(json::parse(c.body).at("error"), "malformed");

    const json top = json::parse(get(server.port(), "/v1/top").body);
    ASSERT_EQ(top.at("entries").size(), 1u);
    EXPECT_EQ(top["entries"][0].at("score"), real);
}

TEST_P(ServerTest, BodiesThatAreNotRunsOfThisGameAreRefusedWithTheReason) {
    ServerProcess server(args());
    ASSERT_TRUE(server.started()) << server.output();
    const std::string& run = recordedRun(1);
    std::string other = run;
    const size_t at = other.find("\ncontent ") + 9;
    other.replace(at, 16, "0123456789abcdef");
    std::string bot = run;
    bot.replace(bot.find("\nautoplay 0") + 10, 1, "1");
    std::string challenge = run;
    const size_t ch = challenge.find("\nchallenge -");
    challenge.replace(ch + 11, 1, "challenge_spikes_1");
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* code;
    } cases[] = {
        {"garbage", "GET / HTTP/1.1\r\n\r\n", 400, "malformed"},
        {"empty", "", 400, "empty"},
        {"other content", resealed(other), 422, "other_content"},
        {"a bot's game", resealed(bot), 422, "bot"},
        {"a challenge", resealed(challenge), 422, "challenge"},
        {"too large", std::string(600 * 1024, 'x'), 413, "too_large"},
    };
    for (const Case& c : cases) {
        const Answer a = submit(server.port(), Identity::fresh(), c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        if (!a.body.empty()) {
            EXPECT_EQ(json::parse(a.body).at("error"), c.code) << c.what;
        }
    }
    EXPECT_EQ(json::parse(get(server.port(), "/v1/stats").body).at("queued"), 0);
}

TEST_P(ServerTest, UnsignedWronglySignedAndOverTheRateRunsAreRefused) {
    ServerProcess server(args({"--rate-install", "6", "--rate-address", "30"}));
    ASSERT_TRUE(server.started()) << server.output();
    const std::string& run = recordedRun(3);
    const Identity me = Identity::fresh();

    Identity wrong = me;
    wrong.secret[0] = wrong.secret[0] == 'a' ? 'b' : 'a';
    ASSERT_EQ(submit(server.port(), me, run).status, 202);
    const std::string another = resealed(run + "dt 1 0x1p-6\n");
    {
        // No install or no signature at all.
        httplib::Client c("127.0.0.1", server.port());
        auto r = c.Post("/v1/runs", another, "application/octet-stream");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401);
        EXPECT_EQ(json::parse(r->body).at("error"), "unsigned");
    }
    struct Case {
        const char* what;
        Identity who;
        bool registering;
        const char* code;
    } cases[] = {
        {"signed with another key", wrong, false, "bad_signature"},
        // Registering a taken id again with another key does not take it over.
        {"a taken id registered again", wrong, true, "bad_signature"},
        {"an unknown install without a key", Identity::fresh(), false, "unknown_install"},
    };
    for (const Case& c : cases) {
        const Answer a = submit(server.port(), c.who, another, "Tester", c.registering);
        EXPECT_EQ(a.status, 401) << c.what << ": " << a.body;
        EXPECT_EQ(json::parse(a.body).at("error"), c.code) << c.what;
    }
    // A burst from one install: two take the bucket's rest (6 a minute, bursts of 2), then 429.
    int limited = 0, retryAfter = 0;
    for (int i = 0; i < 6; ++i) {
        const Answer a = submit(server.port(), me, "burst " + std::to_string(i), "Tester", false);
        if (a.status == 429) {
            ++limited;
            retryAfter = std::atoi(a.header("Retry-After").c_str());
            EXPECT_EQ(json::parse(a.body).at("error"), "rate_limited");
        } else {
            EXPECT_EQ(a.status, 400) << a.body;
        }
    }
    EXPECT_GE(limited, 4);
    EXPECT_GE(retryAfter, 1);
    // The address's own limit (30 a minute, bursts of 10) holds whichever installs send.
    int addressLimited = 0;
    for (int i = 0; i < 12; ++i)
        addressLimited += submit(server.port(), Identity::fresh(), "x").status == 429;
    EXPECT_GE(addressLimited, 1);
}

TEST_P(ServerTest, TheQueueSurvivesAKillOfTheServiceMidVerification) {
    // A verifier that reports the content key and then never answers: the runs it takes stay
    // taken until the service is killed.
    TempFolder scripts;
    const std::string hang = scripts.path + "/hanging-verifier";
    {
        FILE* f = std::fopen(hang.c_str(), "w");
        ASSERT_TRUE(f);
        // Its answers' stream stays open (fd 3) while it swallows the runs.
        std::fprintf(
            f,
            "#!/bin/sh\n\"%s\" --verify-worker </dev/null | head -n 1\nexec 3>&1 cat >/dev/null\n",
            HOOPLAND_GAME_PROGRAM);
        std::fclose(f);
        chmod(hang.c_str(), 0755);
    }
    std::vector<int64_t> ids;
    // SQLite belongs to one service, which hands back at start what it had taken; PostgreSQL is
    // shared, and a run comes back when its lease ends.
    const bool shared = GetParam() == "postgres";
    const std::vector<std::string> lease =
        shared ? std::vector<std::string>{"--lease", "3"} : std::vector<std::string>{};
    {
        std::vector<std::string> first = {"--game", hang, "--workers", "2"};
        first.insert(first.end(), lease.begin(), lease.end());
        ServerProcess server(args(first));
        ASSERT_TRUE(server.started()) << server.output();
        for (int seed : {1, 2, 3, 4}) {
            const Answer a = submit(server.port(), Identity::fresh(), recordedRun(seed));
            ASSERT_EQ(a.status, 202) << a.body;
            ids.push_back(runId(a));
        }
        // Both workers hold a run.
        for (int i = 0;
             i < 600 && json::parse(get(server.port(), "/v1/stats").body).at("verifying") != 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const json stats = json::parse(get(server.port(), "/v1/stats").body);
        // A short lease may run out while the test looks; the long one cannot.
        if (!shared) {
            ASSERT_EQ(stats.at("verifying"), 2) << stats.dump();
            ASSERT_EQ(stats.at("queued"), 2) << stats.dump();
        }
        server.kill9();
    }
    // The runs taken by the killed service go back to the queue (SQLite: at start; PostgreSQL,
    // shared by many services: when their lease ends).
    ServerProcess again(args(lease));
    ASSERT_TRUE(again.started()) << again.output();
    for (size_t i = 0; i < ids.size(); ++i) {
        const json v = json::parse(waitForRun(again.port(), ids[i]));
        EXPECT_EQ(v.at("status"), "verified") << v.dump();
        EXPECT_EQ(v.at("score"), recordedScore(recordedRun(static_cast<int>(i) + 1)));
    }
    EXPECT_EQ(json::parse(get(again.port(), "/v1/top").body).at("entries").size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(ServerArguments, BadArgumentsAreNamedAndEndWithStatusTwo) {
    ServerProcess unknown({"--bogus", "1"});
    EXPECT_FALSE(unknown.started());
    EXPECT_EQ(unknown.stop(), 2);
    ServerProcess port({"--port", "99999"});
    EXPECT_FALSE(port.started());
    ServerProcess db({"--db", "mysql://x"});
    EXPECT_FALSE(db.started());
}

}  // namespace
}  // namespace hoopland::server_test
