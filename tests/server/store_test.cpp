// The service's store on its own, each backend through the same cases: boards per season and for
// all time, pruning the bodies of finished runs, and a database made before seasons.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <pqxx/pqxx>

#include "server/store.h"
#include "server_support.h"

namespace hoopland::server_test {
namespace {

using server::BoardEntry;
using server::Store;

constexpr int64_t kJanuary = 1799539200;   // 2027-01-10T00:00:00Z
constexpr int64_t kFebruary = 1802217600;  // 2027-02-10T00:00:00Z
constexpr int64_t kDay = 24 * 3600;

const std::string kA(32, 'a'), kB(32, 'b'), kC(32, 'c');

class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgres") {
            if (!Postgres::instance().available())
                GTEST_SKIP() << "no PostgreSQL for the test: " << Postgres::instance().why;
            url = Postgres::instance().freshDatabase();
        } else {
            path = data.path + "/runs.db";
        }
    }
    std::unique_ptr<Store> open() {
        return GetParam() == "postgres" ? server::openPostgresStore(url, 2)
                                        : server::openSqliteStore(path);
    }
    /// Statements run on the database itself, around the store.
    void sql(const std::string& text) {
        if (GetParam() == "postgres") {
            pqxx::connection c(url);
            pqxx::work w(c);
            w.exec(text);
            w.commit();
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err);
        const std::string why = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why;
    }
    /// The size of the body the database holds for run `id`.
    int64_t bodySize(int64_t id) {
        const std::string q = "SELECT length(body) FROM runs WHERE id = " + std::to_string(id);
        if (GetParam() == "postgres") {
            pqxx::connection c(url);
            pqxx::work w(c);
            return w.exec(q)[0][0].as<int64_t>();
        }
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, q.c_str(), -1, &s, nullptr);
        const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }

    /// A run of `who` submitted at `submitted`, verified with `score` at `finished` (or rejected
    /// when the score is negative); its id.
    static int64_t played(Store& store, const std::string& who, int64_t score, int64_t submitted,
                          int64_t finished) {
        bool duplicate = false;
        const std::string body =
            "run of " + who + " " + std::to_string(score) + " at " + std::to_string(submitted);
        const int64_t id = store.enqueue(who, body, "hash " + body, server::seasonOf(submitted),
                                         submitted, duplicate);
        EXPECT_FALSE(duplicate);
        const auto taken = store.claim(finished, 60);
        EXPECT_TRUE(taken && taken->id == id);
        store.finish(id, score >= 0, std::max<int64_t>(score, 0), score >= 0 ? "" : "differs",
                     finished);
        return id;
    }
    static std::vector<std::pair<std::string, int64_t>> names(
        const std::vector<BoardEntry>& board) {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const BoardEntry& e : board) {
            EXPECT_EQ(e.rank, static_cast<int64_t>(out.size()) + board.front().rank);
            out.emplace_back(e.installId.substr(0, 1), e.score);
        }
        return out;
    }
    static void registerAll(Store& store) {
        for (const std::string& id : {kA, kB, kC})
            store.registerInstall({id, std::string(64, '0'), "P" + id.substr(0, 1)}, kJanuary);
    }

    TempFolder data;
    std::string path, url;
};

using Board = std::vector<std::pair<std::string, int64_t>>;

TEST_P(StoreTest, BoardsAreKeptPerSeasonAndForAllTime) {
    auto store = open();
    registerAll(*store);
    played(*store, kA, 10, kJanuary, kJanuary + 5);
    played(*store, kB, 5, kJanuary + 1, kJanuary + 6);
    // Submitted in January, verified in February: it counts in January.
    const int64_t late = played(*store, kC, 7, kJanuary + 2, kFebruary);
    played(*store, kA, 3, kFebruary + 1, kFebruary + 2);
    played(*store, kB, 8, kFebruary + 3, kFebruary + 4);
    played(*store, kB, 4, kFebruary + 5, kFebruary + 6);   // below B's best: changes nothing
    played(*store, kC, -1, kFebruary + 7, kFebruary + 8);  // rejected: on no board

    EXPECT_EQ(names(store->top("2027-01", 10)), (Board{{"a", 10}, {"c", 7}, {"b", 5}}));
    EXPECT_EQ(names(store->top("2027-02", 10)), (Board{{"b", 8}, {"a", 3}}));
    EXPECT_EQ(names(store->top(server::kAllTime, 10)), (Board{{"a", 10}, {"b", 8}, {"c", 7}}));
    EXPECT_TRUE(store->top("2027-03", 10).empty());
    EXPECT_EQ(names(store->top("2027-01", 1)), (Board{{"a", 10}}));

    // The place with its neighbours: up to the asked number on each side, ranked.
    EXPECT_EQ(names(store->around(kC, "2027-01", 1)), (Board{{"a", 10}, {"c", 7}, {"b", 5}}));
    EXPECT_EQ(names(store->around(kA, "2027-01", 5)), (Board{{"a", 10}, {"c", 7}, {"b", 5}}));
    EXPECT_EQ(names(store->around(kB, server::kAllTime, 1)),
              (Board{{"a", 10}, {"b", 8}, {"c", 7}}));
    const std::vector<BoardEntry> around = store->around(kA, "2027-02", 1);
    ASSERT_EQ(around.size(), 2u);
    EXPECT_EQ(around[1].installId, kA);
    EXPECT_EQ(around[1].rank, 2);
    EXPECT_EQ(store->around(kC, "2027-01", 0).at(0).rank, 2);
    EXPECT_TRUE(store->around(kC, "2027-02", 1).empty());
    EXPECT_EQ(store->run(late)->season, "2027-01");
}

TEST_P(StoreTest, PruningDropsTheBodiesNoBoardNeedsAndKeepsTheRecord) {
    auto store = open();
    registerAll(*store);
    const int64_t best = played(*store, kA, 10, kJanuary, kJanuary + 10);
    const int64_t lower = played(*store, kA, 4, kJanuary + 1, kJanuary + 11);
    const int64_t rejected = played(*store, kB, -1, kJanuary + 2, kJanuary + 12);
    // February's best of A is below its all-time best, yet holds February's place.
    const int64_t february = played(*store, kA, 2, kFebruary, kFebruary + 10);
    // A run being verified is not done with.
    bool duplicate = false;
    const int64_t waiting =
        store->enqueue(kC, "waiting", "hash waiting", "2027-02", kFebruary + 11, duplicate);
    ASSERT_EQ(store->claim(kFebruary + 11, 600)->id, waiting);

    // Within the keeping time nothing goes, nor before the pass's start.
    EXPECT_EQ(store->prune(kFebruary + 20, 40 * kDay), 0);
    EXPECT_EQ(store->prune(kFebruary + 20, 5, kFebruary), 0);
    EXPECT_FALSE(store->run(lower)->pruned);
    EXPECT_EQ(store->prune(kFebruary + 20, 5), 2);
    for (int64_t id : {lower, rejected}) {
        EXPECT_TRUE(store->run(id)->pruned) << id;
        EXPECT_EQ(bodySize(id), 0) << id;
    }
    for (int64_t id : {best, february, waiting}) {
        EXPECT_FALSE(store->run(id)->pruned) << id;
        EXPECT_GT(bodySize(id), 0) << id;
    }
    // What a pruned run keeps: its verdict, season and hash (the same body again is that run).
    const auto kept = store->run(lower);
    EXPECT_EQ(kept->status, "verified");
    EXPECT_EQ(kept->score, 4);
    EXPECT_EQ(kept->season, "2027-01");
    EXPECT_EQ(store->run(rejected)->reason, "differs");
    const std::string again = "run of " + kA + " 4 at " + std::to_string(kJanuary + 1);
    EXPECT_EQ(store->enqueue(kA, again, "hash " + again, "2027-02", kFebruary + 30, duplicate),
              lower);
    EXPECT_TRUE(duplicate);
    EXPECT_EQ(names(store->top("2027-01", 5)), (Board{{"a", 10}}));

    // A better run takes January's and the all-time place: the old best is no longer needed.
    played(*store, kA, 12, kJanuary + 3, kFebruary + 40);
    EXPECT_EQ(store->prune(kFebruary + 50, 0), 1);
    EXPECT_TRUE(store->run(best)->pruned);
    EXPECT_FALSE(store->run(february)->pruned);
    EXPECT_EQ(names(store->top(server::kAllTime, 5)), (Board{{"a", 12}}));
}

TEST_P(StoreTest, ADatabaseFromBeforeSeasonsGetsTheSeasonsOfItsRuns) {
    // The tables as the service made them before seasons, holding verified runs of two months.
    const bool pg = GetParam() == "postgres";
    const std::string serial = pg ? "BIGSERIAL" : "INTEGER";
    const std::string blob = pg ? "BYTEA" : "BLOB";
    sql("CREATE TABLE installs(id TEXT PRIMARY KEY, secret TEXT NOT NULL, name TEXT NOT NULL, "
        "created_at BIGINT NOT NULL);"
        "CREATE TABLE runs(id " +
        serial + " PRIMARY KEY, install_id TEXT NOT NULL, body " + blob +
        " NOT NULL, body_hash TEXT NOT NULL UNIQUE, status TEXT NOT NULL, score BIGINT, reason "
        "TEXT, submitted_at BIGINT NOT NULL, finished_at BIGINT, attempts INTEGER NOT NULL "
        "DEFAULT 0, lease_until BIGINT);"
        "CREATE TABLE best(install_id TEXT PRIMARY KEY, score BIGINT NOT NULL, run_id BIGINT NOT "
        "NULL, at BIGINT NOT NULL);");
    std::string rows =
        "INSERT INTO installs VALUES('" + kA + "', 's', 'Ann', 1), ('" + kB + "', 's', 'Bob', 1);";
    const struct {
        int id;
        const std::string& who;
        int score;
        int64_t at;
        const char* status;
    } runs[] = {{1, kA, 6, kJanuary, "verified"},      {2, kA, 9, kJanuary + 1, "verified"},
                {3, kB, 9, kJanuary + 2, "verified"},  {4, kB, 3, kFebruary, "verified"},
                {5, kA, 1, kFebruary + 1, "verified"}, {6, kB, 50, kFebruary + 2, "rejected"}};
    for (const auto& r : runs)
        rows +=
            "INSERT INTO runs(id, install_id, body, body_hash, status, score, submitted_at, "
            "finished_at) VALUES(" +
            std::to_string(r.id) + ", '" + r.who + "', 'x', 'h" + std::to_string(r.id) + "', '" +
            r.status + "', " + std::to_string(r.score) + ", " + std::to_string(r.at) + ", " +
            std::to_string(r.at + 1) + ");";
    rows += "INSERT INTO best VALUES('" + kA + "', 9, 2, " + std::to_string(kJanuary + 1) +
            "), ('" + kB + "', 9, 3, " + std::to_string(kJanuary + 2) + ");";
    if (pg) rows += "SELECT setval('runs_id_seq', 6);";
    sql(rows);

    for (int opening = 0; opening < 2; ++opening) {  // the second opening changes nothing
        auto store = open();
        EXPECT_EQ(names(store->top("2027-01", 5)), (Board{{"a", 9}, {"b", 9}}));
        EXPECT_EQ(names(store->top("2027-02", 5)), (Board{{"b", 3}, {"a", 1}}));
        EXPECT_EQ(names(store->top(server::kAllTime, 5)), (Board{{"a", 9}, {"b", 9}}));
        // Equal scores: the earlier is ahead, on either side of the entry asked about.
        EXPECT_EQ(names(store->around(kB, "2027-01", 2)), (Board{{"a", 9}, {"b", 9}}));
        EXPECT_EQ(names(store->around(kA, server::kAllTime, 2)), (Board{{"a", 9}, {"b", 9}}));
        EXPECT_EQ(store->around(kB, "2027-01", 2).back().rank, 2);
        EXPECT_EQ(store->run(4)->season, "2027-02");
        EXPECT_EQ(store->run(1)->season, "2027-01");
    }
    // New runs go on from the old ones, into their own season.
    auto store = open();
    const int64_t next = played(*store, kB, 4, kFebruary + 9, kFebruary + 10);
    EXPECT_GT(next, 6);
    EXPECT_EQ(names(store->top("2027-02", 5)), (Board{{"b", 4}, {"a", 1}}));
    // Run 1 (below A's January best) and the rejected run 6 hold no place; 4 lost B's place.
    EXPECT_EQ(store->prune(kFebruary + 100, 0), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(Seasons, AreCalendarMonthsInUtcAndNamedSo) {
    EXPECT_EQ(server::seasonOf(kJanuary), "2027-01");
    EXPECT_EQ(server::seasonOf(1801439999), "2027-01");  // 2027-01-31T23:59:59Z
    EXPECT_EQ(server::seasonOf(1801440000), "2027-02");
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"2027-01", true},  {"1999-12", true}, {"all", true},       {"2027-13", false},
                 {"2027-00", false}, {"2027-1", false}, {"27-01", false},    {"2027_01", false},
                 {"", false},        {"ALL", false},    {"2027-01 ", false}, {"2o27-01", false}};
    for (const auto& c : cases) EXPECT_EQ(server::validSeason(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace hoopland::server_test
