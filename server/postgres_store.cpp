/*
 * Keeps installs, runs and leaderboards in PostgreSQL, in a form that several services can share.
 * Calls that touch the database go through with(), which lends a connection and wraps the work in
 * one transaction. claim() moves a run from queued to verifying; finish() then makes it verified
 * or rejected, while release() and requeueExpired() put it back in the queue. A verified run may
 * also replace the player's row in `best` and `season_best`, the tables the board queries read.
 * prune() later empties the bodies of finished runs that no board row points to.
 */
#include <pqxx/pqxx>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "server/store.h"

namespace hoopland::server {
namespace {

// Every statement can be repeated, as this runs at each start; columns added later come as ALTERs
// so that older tables gain them too. The partial indexes serve claim(), requeueExpired() and
// prune(), the rank indexes follow the board order, and those on run_id serve prune()'s check for
// a place on a board. The unique body_hash is what enqueue() relies on to spot a duplicate.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS installs(
    id TEXT PRIMARY KEY, secret TEXT NOT NULL, name TEXT NOT NULL, created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS runs(
    id BIGSERIAL PRIMARY KEY, install_id TEXT NOT NULL, body BYTEA NOT NULL,
    body_hash TEXT NOT NULL UNIQUE, status TEXT NOT NULL, score BIGINT, reason TEXT,
    submitted_at BIGINT NOT NULL, finished_at BIGINT, attempts INTEGER NOT NULL DEFAULT 0,
    lease_until BIGINT);
CREATE TABLE IF NOT EXISTS best(
    install_id TEXT PRIMARY KEY, score BIGINT NOT NULL, run_id BIGINT NOT NULL, at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS season_best(
    season TEXT NOT NULL, install_id TEXT NOT NULL, score BIGINT NOT NULL,
    run_id BIGINT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY(season, install_id));
ALTER TABLE runs ADD COLUMN IF NOT EXISTS season TEXT;
ALTER TABLE runs ADD COLUMN IF NOT EXISTS pruned_at BIGINT;
CREATE INDEX IF NOT EXISTS runs_queue ON runs(id) WHERE status = 'queued';
CREATE INDEX IF NOT EXISTS runs_leased ON runs(lease_until) WHERE status = 'verifying';
CREATE INDEX IF NOT EXISTS runs_prunable ON runs(finished_at) WHERE pruned_at IS NULL;
CREATE INDEX IF NOT EXISTS best_rank ON best(score DESC, at ASC, install_id);
CREATE INDEX IF NOT EXISTS best_run ON best(run_id);
CREATE INDEX IF NOT EXISTS season_rank ON season_best(season, score DESC, at ASC, install_id);
CREATE INDEX IF NOT EXISTS season_run ON season_best(run_id);
)";

// Runs kept from before seasons get the season they were submitted in, and the seasons' boards
// are filled from them (a player's best, the earlier on a tie). New runs always carry a season.
constexpr const char* kFillSeasons = R"(
INSERT INTO season_best(season, install_id, score, run_id, at)
    SELECT DISTINCT ON (season, install_id) season, install_id, score, id, submitted_at FROM runs
    WHERE status = 'verified' AND season IS NOT NULL
    ORDER BY season, install_id, score DESC, id
ON CONFLICT DO NOTHING
)";

/// Connections for the service's threads; a thread waits when every one is in use.
class Pool {
  public:
    // Opens every connection up front, so a bad URL fails at startup. At least one is made,
    // because take() would wait forever on an empty pool.
    Pool(const std::string& url, int n) {
        for (int i = 0; i < std::max(1, n); ++i)
            _free.push_back(std::make_unique<pqxx::connection>(url));
    }
    // Gives the connection back when it leaves scope, also after an exception, so a failed call
    // does not shrink the pool. The Pool must outlive it.
    struct Lease {
        Pool& pool;
        std::unique_ptr<pqxx::connection> c;
        ~Lease() {
            std::lock_guard lock(pool._mutex);
            pool._free.push_back(std::move(c));
            pool._cv.notify_one();
        }
        pqxx::connection& operator*() { return *c; }
    };
    // A thread must not take a second lease while it holds one: with every connection out, such
    // threads would wait for each other. Helpers such as board() therefore get the open
    // transaction passed in.
    Lease take() {
        std::unique_lock lock(_mutex);
        _cv.wait(lock, [&] { return !_free.empty(); });
        auto c = std::move(_free.back());
        _free.pop_back();
        // Built directly in the caller's variable, without a move, so the destructor runs once for
        // each connection taken.
        return Lease{*this, std::move(c)};
    }

  private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<std::unique_ptr<pqxx::connection>> _free;
};

// A bytea field arrives as escaped text; this decodes it into the raw bytes, zero bytes included.
std::string bytesOf(const pqxx::field& f) {
    pqxx::binarystring b(f);
    return b.str();
}

class PostgresStore final : public Store {
    // Each call is one transaction on a pooled connection.
    template <class F>
    auto with(F&& f) {
        try {
            // Declared before the transaction, so the transaction has ended by the time the
            // connection goes back to the pool.
            auto c = _pool.take();
            pqxx::work w(*c);
            // When `f` throws, the commit is skipped and the transaction rolls back as it is
            // destroyed. The result is held in a variable, so `f` must return a value even where
            // the caller ignores it.
            auto out = f(w);
            w.commit();
            return out;
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("database: ") + e.what());
        }
    }

  public:
    // The try covers the member initialisers too, so a failed connection is reported in the same
    // form as a failed statement.
    PostgresStore(const std::string& url, int connections) try : _pool(url, connections) {
        auto c = _pool.take();
        pqxx::work w(*c);
        // Two services starting at once must not race on the schema.
        w.exec("SELECT pg_advisory_xact_lock(27027)");
        w.exec(kSchema);
        // The season is the UTC month of submission: submitted_at 0 gives '1970-01'. The boards
        // are filled only when this changed a row, so on later starts, with every season set, the
        // fill is skipped.
        if (w.exec("UPDATE runs SET season = to_char(to_timestamp(submitted_at) AT TIME ZONE "
                   "'UTC', 'YYYY-MM') WHERE season IS NULL")
                .affected_rows() > 0)
            w.exec(kFillSeasons);
        w.commit();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("database: ") + e.what());
    }

    std::optional<Install> install(const std::string& id) override {
        return with([&](pqxx::work& w) -> std::optional<Install> {
            const pqxx::result r =
                w.exec_params("SELECT id, secret, name FROM installs WHERE id = $1", id);
            if (r.empty()) return std::nullopt;
            return Install{r[0][0].c_str(), r[0][1].c_str(), r[0][2].c_str()};
        });
    }
    // False when the id is already taken; the stored secret and name then stay as they were.
    bool registerInstall(const Install& i, int64_t now) override {
        return with([&](pqxx::work& w) {
            return w.exec_params(
                        "INSERT INTO installs(id, secret, name, created_at) VALUES($1, $2, $3, $4) "
                        "ON CONFLICT DO NOTHING",
                        i.id, i.secret, i.name, now)
                       .affected_rows() == 1;
        });
    }
    void setName(const std::string& id, const std::string& name) override {
        with([&](pqxx::work& w) {
            return w.exec_params("UPDATE installs SET name = $1 WHERE id = $2", name, id).size();
        });
    }
    int64_t enqueue(const std::string& installId, const std::string& body, const std::string& hash,
                    const std::string& season, int64_t now, bool& duplicate) override {
        return with([&](pqxx::work& w) -> int64_t {
            // Sent as binary, so zero bytes and backslashes in the body arrive unchanged.
            const pqxx::binarystring blob(body.data(), body.size());
            const pqxx::result r = w.exec_params(
                "INSERT INTO runs(install_id, body, body_hash, status, submitted_at, season) "
                "VALUES($1, $2, $3, 'queued', $4, $5) "
                "ON CONFLICT (body_hash) DO NOTHING RETURNING id",
                installId, blob, hash, now, season);
            // RETURNING gives a row only for a real insert. On a conflict the result is empty, and
            // the id of the run that already holds this hash is looked up instead.
            if (!r.empty()) return duplicate = false, r[0][0].as<int64_t>();
            duplicate = true;
            return w.exec_params("SELECT id FROM runs WHERE body_hash = $1", hash)[0][0]
                .as<int64_t>();
        });
    }
    // Takes the oldest queued run. Counting the attempt here, and not in finish(), means a
    // verifier that dies still uses one up.
    std::optional<QueuedRun> claim(int64_t now, int leaseSeconds) override {
        // Verifiers on any number of machines take distinct runs: a row another holds is skipped.
        return with([&](pqxx::work& w) -> std::optional<QueuedRun> {
            const pqxx::result r = w.exec_params(
                "UPDATE runs SET status = 'verifying', attempts = attempts + 1, lease_until = $1 "
                "WHERE id = "
                "(SELECT id FROM runs WHERE status = 'queued' ORDER BY id LIMIT 1 FOR UPDATE SKIP "
                "LOCKED) "
                "RETURNING id, install_id, body, attempts",
                now + leaseSeconds);
            if (r.empty()) return std::nullopt;
            return QueuedRun{r[0][0].as<int64_t>(), r[0][1].c_str(), bytesOf(r[0][2]),
                             r[0][3].as<int>()};
        });
    }
    // Takes effect only while the run is in verification. A late result for a run already finished
    // or back in the queue changes no row, and the empty result keeps it off the boards.
    void finish(int64_t runId, bool verified, int64_t score, const std::string& reason,
                int64_t now) override {
        with([&](pqxx::work& w) {
            const pqxx::result r = w.exec_params(
                "UPDATE runs SET status = $1, score = $2, reason = $3, finished_at = $4, "
                "lease_until = NULL "
                "WHERE id = $5 AND status = 'verifying' RETURNING install_id, submitted_at, season",
                verified ? "verified" : "rejected", score, reason, now, runId);
            if (verified && !r.empty()) {
                // Only a strictly higher score replaces the row, so a tie keeps the one already
                // there. `at` is the submission time, not the time of verification, so a slow
                // queue does not cost a player the earlier place. The season board below follows
                // the same rule, all in one transaction with the status change.
                w.exec_params(
                    "INSERT INTO best(install_id, score, run_id, at) VALUES($1, $2, $3, $4) "
                    "ON CONFLICT (install_id) DO UPDATE SET score = excluded.score, run_id = "
                    "excluded.run_id, "
                    "at = excluded.at WHERE excluded.score > best.score",
                    r[0][0].c_str(), score, runId, r[0][1].as<int64_t>());
                w.exec_params(
                    "INSERT INTO season_best(season, install_id, score, run_id, at) "
                    "VALUES($1, $2, $3, $4, $5) "
                    "ON CONFLICT (season, install_id) DO UPDATE SET score = excluded.score, "
                    "run_id = excluded.run_id, at = excluded.at "
                    "WHERE excluded.score > season_best.score",
                    r[0][2].c_str(), r[0][0].c_str(), score, runId, r[0][1].as<int64_t>());
            }
            return 0;
        });
    }
    // Gives a run back without a verdict; its attempt count stays raised.
    void release(int64_t runId) override {
        with([&](pqxx::work& w) {
            return w
                .exec_params(
                    "UPDATE runs SET status = 'queued', lease_until = NULL WHERE id = $1 AND "
                    "status = 'verifying'",
                    runId)
                .affected_rows();
        });
    }
    // A run claimed at 1000 with a lease of 120 seconds expires at 1120 and is requeued from 1121
    // on.
    int requeueExpired(int64_t now) override {
        return with([&](pqxx::work& w) {
            return static_cast<int>(
                w.exec_params("UPDATE runs SET status = 'queued', lease_until = NULL "
                              "WHERE status = 'verifying' AND lease_until < $1",
                              now)
                    .affected_rows());
        });
    }
    // Empties the body but keeps the row, so its status can still be asked for and its hash still
    // catches a resubmission. With `now` at 1000000 and seven days (604800 s) to keep, runs
    // finished before 395200 are pruned, and none finished before `since`. An unfinished run has a
    // null finished_at, which fails both comparisons.
    int prune(int64_t now, int64_t keepSeconds, int64_t since) override {
        return with([&](pqxx::work& w) {
            return static_cast<int>(
                w.exec_params("UPDATE runs SET body = ''::bytea, pruned_at = $1 "
                              "WHERE pruned_at IS NULL AND finished_at < $2 AND finished_at >= $3 "
                              "AND NOT EXISTS (SELECT 1 FROM best b WHERE b.run_id = runs.id) "
                              "AND NOT EXISTS (SELECT 1 FROM season_best b WHERE b.run_id = "
                              "runs.id)",
                              now, now - keepSeconds, since)
                    .affected_rows());
        });
    }
    std::optional<RunStatus> run(int64_t id) override {
        return with([&](pqxx::work& w) -> std::optional<RunStatus> {
            // A run without a verdict has null score and reason, which cannot be converted, so
            // they become 0 and empty text.
            const pqxx::result r = w.exec_params(
                "SELECT id, status, coalesce(score, 0), coalesce(reason, ''), coalesce(season, "
                "''), pruned_at IS NOT NULL FROM runs WHERE id = $1",
                id);
            if (r.empty()) return std::nullopt;
            return RunStatus{r[0][0].as<int64_t>(), r[0][1].c_str(), r[0][2].as<int64_t>(),
                             r[0][3].c_str(),       r[0][4].c_str(), r[0][5].as<bool>()};
        });
    }
    std::vector<BoardEntry> top(const std::string& season, int n) override {
        return with([&](pqxx::work& w) { return board(w, season, 0, n); });
    }
    // Gives up to k entries ahead of the player, the player, and up to k behind, best first; empty
    // when the player is not on that board.
    std::vector<BoardEntry> around(const std::string& installId, const std::string& season,
                                   int k) override {
        return with([&](pqxx::work& w) -> std::vector<BoardEntry> {
            // The all-time table has no season column, so its queries take one parameter fewer.
            const bool all = season == kAllTime;
            const std::string table = all ? "best" : "season_best";
            const pqxx::result r =
                all ? w.exec_params(rankQuery(table, false) + " WHERE install_id = $1", installId)
                    : w.exec_params(
                          rankQuery(table, true) + " WHERE install_id = $1 AND season = $2",
                          installId, season);
            if (r.empty()) return {};
            const int64_t rank = r[0][0].as<int64_t>(), score = r[0][1].as<int64_t>(),
                          at = r[0][2].as<int64_t>();
            std::vector<BoardEntry> ahead, out;
            for (const bool before : {true, false}) {
                const std::string sql = neighboursQuery(table, !all, before, '$');
                // The second query starts with the player's own row, hence one more.
                const int n = before ? k : k + 1;
                const pqxx::result rows = all ? w.exec_params(sql, score, at, installId, n)
                                              : w.exec_params(sql, season, score, at, installId, n);
                for (const auto& row : rows)
                    (before ? ahead : out)
                        .push_back({0, row[0].c_str(), row[1].c_str(), row[2].as<int64_t>(),
                                    row[3].as<int64_t>()});
            }
            // The rows ahead come nearest first, so their ranks count down and they are reversed
            // when joined. For rank 5 and k = 2, `ahead` holds 4, 3 and `out` holds 5, 6, 7, which
            // gives 3, 4, 5, 6, 7.
            for (size_t j = 0; j < ahead.size(); ++j)
                ahead[j].rank = rank - 1 - static_cast<int64_t>(j);
            for (size_t j = 0; j < out.size(); ++j) out[j].rank = rank + static_cast<int64_t>(j);
            out.insert(out.begin(), ahead.rbegin(), ahead.rend());
            return out;
        });
    }
    Counts counts() override {
        return with([&](pqxx::work& w) {
            Counts c;
            for (const auto& row : w.exec("SELECT status, count(*) FROM runs GROUP BY status"))
                c.add(row[0].c_str(), row[1].as<int64_t>());
            return c;
        });
    }
    // claim() skips rows that others have locked, so other services may work on the same database.
    bool exclusive() const override { return false; }

  private:
    static std::vector<BoardEntry> board(pqxx::work& w, const std::string& season, int64_t offset,
                                         int n) {
        std::vector<BoardEntry> out;
        // Ties in score go to the earlier `at`, then to the install id, so the order is fully
        // fixed. The rank indexes have the same columns in the same order; change them together.
        const pqxx::result rows =
            season == kAllTime
                ? w.exec_params(
                      "SELECT b.install_id, i.name, b.score, b.at FROM best b JOIN "
                      "installs i ON i.id = b.install_id ORDER BY b.score DESC, b.at "
                      "ASC, b.install_id LIMIT $1 OFFSET $2",
                      n, offset)
                : w.exec_params(
                      "SELECT b.install_id, i.name, b.score, b.at FROM season_best b "
                      "JOIN installs i ON i.id = b.install_id WHERE b.season = $1 "
                      "ORDER BY b.score DESC, b.at ASC, b.install_id LIMIT $2 OFFSET $3",
                      season, n, offset);
        // The rank comes from the position: with offset 0 the first row is 1, and with offset 10
        // it is 11.
        for (const auto& row : rows)
            out.push_back({offset + static_cast<int64_t>(out.size()) + 1, row[0].c_str(),
                           row[1].c_str(), row[2].as<int64_t>(), row[3].as<int64_t>()});
        return out;
    }
    Pool _pool;
};

}  // namespace

// Connects and prepares the schema before it returns, and throws std::runtime_error when either
// fails.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int connections) {
    return std::make_unique<PostgresStore>(url, connections);
}

}  // namespace hoopland::server
