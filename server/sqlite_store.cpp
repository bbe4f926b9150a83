/*
 * Keeps installs, submitted runs and best scores in one SQLite database behind the Store
 * interface. A run enters as queued, claim() moves it to verifying under a lease, and finish()
 * settles it as verified or rejected; release() and requeueExpired() put it back in the queue.
 * Verified scores are copied into an all-time and a per-season table, which the board queries read
 * instead of scanning the runs. The methods share one connection and hold one mutex throughout,
 * because change count, last row id and error text belong to the connection. SQLite failures are
 * thrown as runtime_error.
 */
#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "server/store.h"

namespace hoopland::server {
namespace {

// The UNIQUE body_hash lets a body be stored once only. `best` has one row per install and
// `season_best` one per season and install; their primary keys are the conflict targets of the
// upserts in finish(). A run's pruned_at stays NULL until prune() empties its body.
constexpr const char* kTables = R"(
CREATE TABLE IF NOT EXISTS installs(
    id TEXT PRIMARY KEY, secret TEXT NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS runs(
    id INTEGER PRIMARY KEY AUTOINCREMENT, install_id TEXT NOT NULL, body BLOB NOT NULL,
    body_hash TEXT NOT NULL UNIQUE, status TEXT NOT NULL, score INTEGER, reason TEXT,
    submitted_at INTEGER NOT NULL, finished_at INTEGER, attempts INTEGER NOT NULL DEFAULT 0,
    lease_until INTEGER, season TEXT, pruned_at INTEGER);
CREATE TABLE IF NOT EXISTS best(
    install_id TEXT PRIMARY KEY, score INTEGER NOT NULL, run_id INTEGER NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS season_best(
    season TEXT NOT NULL, install_id TEXT NOT NULL, score INTEGER NOT NULL,
    run_id INTEGER NOT NULL, at INTEGER NOT NULL, PRIMARY KEY(season, install_id));
)";

// runs_queue lets claim() find the lowest queued id without a scan. The two rank indexes have the
// same column order as the boards' ORDER BY, so a board is read in index order without sorting.
// The two indexes on run_id serve the NOT EXISTS tests in prune().
constexpr const char* kIndexes = R"(
CREATE INDEX IF NOT EXISTS runs_queue ON runs(status, id);
CREATE INDEX IF NOT EXISTS runs_prunable ON runs(finished_at) WHERE pruned_at IS NULL;
CREATE INDEX IF NOT EXISTS best_rank ON best(score DESC, at ASC, install_id);
CREATE INDEX IF NOT EXISTS best_run ON best(run_id);
CREATE INDEX IF NOT EXISTS season_rank ON season_best(season, score DESC, at ASC, install_id);
CREATE INDEX IF NOT EXISTS season_run ON season_best(run_id);
)";

// A database made before seasons: its runs get the season they were submitted in, and the
// seasons' boards are filled from its verified runs (a player's best, the earlier on a tie).
constexpr const char* kAddSeasons = R"(
ALTER TABLE runs ADD COLUMN season TEXT;
ALTER TABLE runs ADD COLUMN pruned_at INTEGER;
UPDATE runs SET season = strftime('%Y-%m', submitted_at, 'unixepoch');
INSERT OR IGNORE INTO season_best(season, install_id, score, run_id, at)
    SELECT r.season, r.install_id, r.score, r.id, r.submitted_at FROM runs r
    WHERE r.status = 'verified' AND NOT EXISTS (SELECT 1 FROM runs o WHERE o.status = 'verified'
        AND o.season = r.season AND o.install_id = r.install_id
        AND (o.score > r.score OR (o.score = r.score AND o.id < r.id)));
)";

// The constructor opens the file and brings its tables up to date, so a constructed store is ready
// for use.
class SqliteStore final : public Store {
  public:
    explicit SqliteStore(const std::string& path) : _path(path) {
        if (sqlite3_open_v2(path.c_str(), &_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually returns a handle even when opening fails; it holds the error text and
            // still has to be closed. It is null only when memory ran out. The text is copied
            // first because closing frees it.
            const std::string why = _db ? sqlite3_errmsg(_db) : "out of memory";
            sqlite3_close(_db);
            _db = nullptr;
            throw std::runtime_error("database " + path + ": " + why);
        }
        // Waits up to five seconds for a lock held by another connection before a statement fails
        // as busy.
        sqlite3_busy_timeout(_db, 5000);
        // A run is acknowledged only once it is on disk: FULL syncs every commit of the WAL.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // The boards' indexes stay in memory (64 MB; SQLite's default is 2 MB): a place far
        // down a board counts its way through a season's index.
        exec("PRAGMA cache_size=-65536");
        // IF NOT EXISTS leaves an older runs table as it is, without its newer columns, so the
        // next step looks at the columns really present.
        exec(kTables);
        bool seasons = false;
        {
            // The inner scope finalizes this statement before the migration alters the table it
            // describes.
            Stmt s(*this, "SELECT name FROM pragma_table_info('runs')");
            while (s.step()) seasons = seasons || s.col(0) == "season";
        }
        if (!seasons) {
            // One transaction makes the change whole or absent. After a failure the season column
            // is still missing, so the next open tries again. In the copied boards, runs 4 and 9
            // of one player with 120 points each leave run 4, since the lower id wins.
            exec("BEGIN IMMEDIATE");
            try {
                exec(kAddSeasons);
                exec("COMMIT");
            } catch (...) {
                // Calls SQLite directly because exec() would throw if the rollback failed and so
                // hide the first error.
                sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        // Must follow the migration: an index on runs names pruned_at, which an older table gains
        // only there.
        exec(kIndexes);
    }
    ~SqliteStore() override { sqlite3_close(_db); }

    std::optional<Install> install(const std::string& id) override {
        std::lock_guard lock(_mutex);
        Stmt s(*this, "SELECT id, secret, name FROM installs WHERE id = ?");
        s.text(1, id);
        if (!s.step()) return std::nullopt;
        return Install{s.col(0), s.col(1), s.col(2)};
    }
    // The first registration of an id wins. A conflict inserts nothing, so the change count is 0
    // and the result false, and the stored key and name stay as they were.
    bool registerInstall(const Install& i, int64_t now) override {
        std::lock_guard lock(_mutex);
        Stmt s(*this,
               "INSERT INTO installs(id, secret, name, created_at) VALUES(?, ?, ?, ?) ON CONFLICT "
               "DO NOTHING");
        s.text(1, i.id), s.text(2, i.secret), s.text(3, i.name), s.integer(4, now);
        s.step();
        return sqlite3_changes(_db) == 1;
    }
    // Boards join the installs table for names, so the new name shows on past scores at once. An
    // unknown id changes nothing.
    void setName(const std::string& id, const std::string& name) override {
        std::lock_guard lock(_mutex);
        Stmt s(*this, "UPDATE installs SET name = ? WHERE id = ?");
        s.text(1, name), s.text(2, id);
        s.step();
    }
    int64_t enqueue(const std::string& installId, const std::string& body, const std::string& hash,
                    const std::string& season, int64_t now, bool& duplicate) override {
        std::lock_guard lock(_mutex);
        {
            // A body already stored gives back its run's id, whatever state that run is in. Lookup
            // and insert happen under one lock, so two threads with the same body cannot both
            // insert it. Pruned runs keep their hash and are still recognised.
            Stmt s(*this, "SELECT id FROM runs WHERE body_hash = ?");
            s.text(1, hash);
            if (s.step()) return duplicate = true, s.int64(0);
        }
        duplicate = false;
        Stmt s(*this,
               "INSERT INTO runs(install_id, body, body_hash, status, submitted_at, season) "
               "VALUES(?, ?, ?, 'queued', ?, ?)");
        s.text(1, installId), s.blob(2, body), s.text(3, hash), s.integer(4, now);
        s.text(5, season);
        s.step();
        // The last row id belongs to the connection, so it has to be read before the lock is let
        // go.
        return sqlite3_last_insert_rowid(_db);
    }
    // Takes the oldest queued run, or nothing when the queue is empty. The lock covers both the
    // SELECT and the UPDATE, so two verifier threads cannot claim the same run.
    std::optional<QueuedRun> claim(int64_t now, int leaseSeconds) override {
        std::lock_guard lock(_mutex);
        QueuedRun r;
        {
            Stmt s(*this,
                   "SELECT id, install_id, body, attempts FROM runs WHERE status = 'queued' ORDER "
                   "BY id LIMIT 1");
            if (!s.step()) return std::nullopt;
            // The row was read before the update below, so one is added here to match what will be
            // stored: the first claim returns attempts = 1.
            r.id = s.int64(0), r.installId = s.col(1), r.body = s.col(2),
            r.attempts = static_cast<int>(s.int64(3)) + 1;
        }
        Stmt s(*this,
               "UPDATE runs SET status = 'verifying', attempts = attempts + 1, lease_until = ? "
               "WHERE id = ?");
        // The lease ends leaseSeconds from now; a run still verifying after that can be put back
        // by requeueExpired().
        s.integer(1, now + leaseSeconds), s.integer(2, r.id);
        s.step();
        return r;
    }
    void finish(int64_t runId, bool verified, int64_t score, const std::string& reason,
                int64_t now) override {
        std::lock_guard lock(_mutex);
        // The run's status and both boards change together, so a crash cannot leave a verified run
        // that is absent from its boards.
        exec("BEGIN IMMEDIATE");
        try {
            {
                // Only a run in the verifying state is settled. A late result for one that went
                // back to the queue, or was settled already, matches no row.
                Stmt s(*this,
                       "UPDATE runs SET status = ?, score = ?, reason = ?, finished_at = ?, "
                       "lease_until = NULL "
                       "WHERE id = ? AND status = 'verifying'");
                s.text(1, verified ? "verified" : "rejected"), s.integer(2, score),
                    s.text(3, reason);
                s.integer(4, now), s.integer(5, runId);
                s.step();
            }
            // The change count is that of the UPDATE above and must be read before another write.
            // When it is 0 the boards are left alone.
            if (verified && sqlite3_changes(_db) == 1) {
                // Only a strictly higher score replaces a row: with 120 stored, another 120
                // changes nothing, while 121 replaces score, run and time together. The time is
                // that of submission, so waiting in the queue does not cost a player a tie.
                Stmt s(*this,
                       "INSERT INTO best(install_id, score, run_id, at) "
                       "SELECT install_id, ?, id, submitted_at FROM runs WHERE id = ? "
                       "ON CONFLICT(install_id) DO UPDATE SET score = excluded.score, run_id = "
                       "excluded.run_id, "
                       "at = excluded.at WHERE excluded.score > best.score");
                s.integer(1, score), s.integer(2, runId);
                s.step();
                // The same rule per season. The season comes from the run's own row, fixed at
                // submission, so a run verified after the month ends still counts for its month.
                Stmt b(*this,
                       "INSERT INTO season_best(season, install_id, score, run_id, at) "
                       "SELECT season, install_id, ?, id, submitted_at FROM runs WHERE id = ? "
                       "ON CONFLICT(season, install_id) DO UPDATE SET score = excluded.score, "
                       "run_id = excluded.run_id, at = excluded.at "
                       "WHERE excluded.score > season_best.score");
                b.integer(1, score), b.integer(2, runId);
                b.step();
            }
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // Gives a claimed run back without a result. Its id is unchanged, so it goes ahead of younger
    // runs, and the attempt stays counted. A run that is not verifying is left alone.
    void release(int64_t runId) override {
        std::lock_guard lock(_mutex);
        Stmt s(*this,
               "UPDATE runs SET status = 'queued', lease_until = NULL WHERE id = ? AND status = "
               "'verifying'");
        s.integer(1, runId);
        s.step();
    }
    // Recovers runs whose verifier never reported back. The test is strict: a lease ending at 100
    // is still held at 100 and expires at 101.
    int requeueExpired(int64_t now) override {
        std::lock_guard lock(_mutex);
        Stmt s(*this,
               "UPDATE runs SET status = 'queued', lease_until = NULL WHERE status = 'verifying' "
               "AND lease_until < ?");
        s.integer(1, now);
        s.step();
        return sqlite3_changes(_db);
    }
    // Empties the bodies of runs that finished in the span from `since` up to, but not including,
    // now - keepSeconds. The row stays, so status and duplicate checks go on working. Runs that a
    // board still points to keep their body. Unfinished runs have a NULL finished_at, which fails
    // the comparison.
    int prune(int64_t now, int64_t keepSeconds, int64_t since) override {
        std::lock_guard lock(_mutex);
        Stmt s(*this,
               "UPDATE runs SET body = x'', pruned_at = ? WHERE pruned_at IS NULL AND "
               "finished_at < ? AND finished_at >= ? "
               "AND NOT EXISTS (SELECT 1 FROM best b WHERE b.run_id = runs.id) "
               "AND NOT EXISTS (SELECT 1 FROM season_best b WHERE b.run_id = runs.id)");
        s.integer(1, now), s.integer(2, now - keepSeconds), s.integer(3, since);
        s.step();
        return sqlite3_changes(_db);
    }
    std::optional<RunStatus> run(int64_t id) override {
        std::lock_guard lock(_mutex);
        // The coalesce calls give an unfinished run a score of 0 and empty texts in place of NULL.
        Stmt s(*this,
               "SELECT id, status, coalesce(score, 0), coalesce(reason, ''), coalesce(season, ''), "
               "pruned_at IS NOT NULL FROM runs WHERE id = ?");
        s.integer(1, id);
        if (!s.step()) return std::nullopt;
        return RunStatus{s.int64(0), s.col(1), s.int64(2), s.col(3), s.col(4), s.int64(5) != 0};
    }
    std::vector<BoardEntry> top(const std::string& season, int n) override {
        std::lock_guard lock(_mutex);
        return board(season, 0, n);
    }
    // Finds the player's own rank first, then reads up to k rows on each side starting from that
    // row's score, time and id. With rank 10 and k = 2 the result holds ranks 8 to 12. A player
    // who is not on the board gets an empty list.
    std::vector<BoardEntry> around(const std::string& installId, const std::string& season,
                                   int k) override {
        std::lock_guard lock(_mutex);
        const bool all = season == kAllTime;
        const std::string table = all ? "best" : "season_best";
        int64_t rank = 0, score = 0, at = 0;
        {
            // Only fixed table names and clauses are joined into the SQL text; the id and the
            // season are bound as parameters.
            const std::string sql =
                rankQuery(table, !all) + " WHERE install_id = ?" + (all ? "" : " AND season = ?");
            Stmt s(*this, sql.c_str());
            s.text(1, installId);
            if (!all) s.text(2, season);
            if (!s.step()) return {};
            rank = s.int64(0), score = s.int64(1), at = s.int64(2);
        }
        std::vector<BoardEntry> ahead, out;
        for (const bool before : {true, false}) {
            std::vector<BoardEntry>& into = before ? ahead : out;
            Stmt s(*this, neighboursQuery(table, !all, before, '?').c_str());
            int p = 1;
            if (!all) s.text(p++, season);
            s.integer(p, score), s.integer(p + 1, at), s.text(p + 2, installId);
            // The second list begins with the player's own row, hence one more than k.
            s.integer(p + 3, before ? k : k + 1);
            while (s.step()) into.push_back({0, s.col(0), s.col(1), s.int64(2), s.int64(3)});
        }
        // The rows ahead come nearest first, so their ranks count down: for rank 10 they are 9,
        // then 8. Inserting them in reverse below puts the whole list in board order.
        for (size_t j = 0; j < ahead.size(); ++j)
            ahead[j].rank = rank - 1 - static_cast<int64_t>(j);
        for (size_t j = 0; j < out.size(); ++j) out[j].rank = rank + static_cast<int64_t>(j);
        out.insert(out.begin(), ahead.rbegin(), ahead.rend());
        return out;
    }
    Counts counts() override {
        std::lock_guard lock(_mutex);
        Counts c;
        // A status without runs yields no row here, so nothing is added for it.
        Stmt s(*this, "SELECT status, count(*) FROM runs GROUP BY status");
        while (s.step()) c.add(s.col(0), s.int64(1));
        return c;
    }
    bool exclusive() const override { return true; }

  private:
    // Owns one prepared statement. Parameters are numbered from 1 and columns from 0, as in
    // SQLite. It must be used with the store's lock held, except in the constructor.
    struct Stmt {
        Stmt(SqliteStore& store, const char* sql) : st(store) {
            // When preparing fails, SQLite leaves the pointer null, so nothing is left to finalize
            // although the destructor does not run after this throw.
            if (sqlite3_prepare_v2(st._db, sql, -1, &s, nullptr) != SQLITE_OK) st.fail("prepare");
        }
        ~Stmt() { sqlite3_finalize(s); }
        void text(int i, const std::string& v) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the
            // call.
            sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        void blob(int i, const std::string& v) {
            sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        void integer(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
        // True means a row is ready to read, false that the statement has finished. A write also
        // does its work here, so it needs one call although no row comes back.
        bool step() {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) return true;
            if (rc != SQLITE_DONE) st.fail("step");
            return false;
        }
        std::string col(int i) {
            // Reading bytes with their length keeps zero bytes in a run's body. SQLite returns a
            // null pointer for NULL and for an empty blob, and both become an empty string.
            const void* p = sqlite3_column_blob(s, i);
            return p ? std::string(static_cast<const char*>(p),
                                   static_cast<size_t>(sqlite3_column_bytes(s, i)))
                     : std::string();
        }
        int64_t int64(int i) { return sqlite3_column_int64(s, i); }
        SqliteStore& st;
        sqlite3_stmt* s = nullptr;
    };

    // Expects the caller to hold the lock. Order is by score, then the earlier time, then install
    // id, so equal scores still get distinct and stable ranks.
    std::vector<BoardEntry> board(const std::string& season, int64_t offset, int n) {
        std::vector<BoardEntry> out;
        const bool all = season == kAllTime;
        Stmt s(*this, all ? "SELECT b.install_id, i.name, b.score, b.at FROM best b JOIN installs "
                            "i ON i.id = b.install_id "
                            "ORDER BY b.score DESC, b.at ASC, b.install_id LIMIT ? OFFSET ?"
                          : "SELECT b.install_id, i.name, b.score, b.at FROM season_best b JOIN "
                            "installs i ON i.id = b.install_id WHERE b.season = ? "
                            "ORDER BY b.score DESC, b.at ASC, b.install_id LIMIT ? OFFSET ?");
        // The season takes the first parameter when there is one, which moves limit and offset
        // along by one.
        int at = 1;
        if (!all) s.text(at++, season);
        s.integer(at, n), s.integer(at + 1, offset);
        // The size is taken before the row is added, so with offset 0 the first row gets rank 1.
        while (s.step())
            out.push_back({offset + static_cast<int64_t>(out.size()) + 1, s.col(0), s.col(1),
                           s.int64(2), s.int64(3)});
        return out;
    }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is allocated by SQLite and must be freed with sqlite3_free, so it is
            // copied before the throw.
            const std::string why = err ? err : "failed";
            sqlite3_free(err);
            throw std::runtime_error("database " + _path + ": " + why);
        }
    }
    // Reads the connection's latest error, so it must be called before another SQLite call
    // replaces that text.
    [[noreturn]] void fail(const char* what) {
        throw std::runtime_error("database " + _path + ": " + what + ": " + sqlite3_errmsg(_db));
    }

    std::string _path;
    sqlite3* _db = nullptr;
    std::mutex _mutex;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

}  // namespace hoopland::server
