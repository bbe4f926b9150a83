#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hoopland::server {

/// Seconds since 1970, UTC.
int64_t nowSeconds();
/// "2027-01-04T12:00:00Z".
std::string isoTime(int64_t seconds);

/// Boards are kept per season, a calendar month in UTC named "2027-01", and for all time. A run
/// counts in the season it was submitted in (the service's clock, never the client's).
std::string seasonOf(int64_t seconds);
/// The name that asks for the all-time board.
inline constexpr const char* kAllTime = "all";
/// Whether `s` names a season ("YYYY-MM", months 01 to 12) or is kAllTime.
bool validSeason(const std::string& s);

struct Install {
    std::string id;
    std::string secret;
    std::string name;
};

/// A run taken from the queue for verification.
struct QueuedRun {
    int64_t id = 0;
    std::string installId;
    std::string body;
    int attempts = 0;  // counting this one
};

struct RunStatus {
    int64_t id = 0;
    std::string status;  // queued, verifying, verified, rejected
    int64_t score = 0;
    std::string reason;
    std::string season;
    bool pruned = false;  // its body was dropped once it was done with
};

struct BoardEntry {
    int64_t rank = 0;
    std::string installId;
    std::string name;
    int64_t score = 0;
    int64_t at = 0;
};

struct Counts {
    int64_t queued = 0, verifying = 0, verified = 0, rejected = 0;

    /// Takes one row of "SELECT status, count(*) ... GROUP BY status"; other states are left out.
    void add(const std::string& status, int64_t n) {
        if (status == "queued")
            queued = n;
        else if (status == "verifying")
            verifying = n;
        else if (status == "verified")
            verified = n;
        else if (status == "rejected")
            rejected = n;
    }
};

/// Where the service keeps installs, the queue of runs and the board. Every call is safe from
/// any thread; a failure throws std::runtime_error naming the database and the cause.
///
/// The runs table is the queue: a run is written there before it is acknowledged and leaves the
/// "queued" state only when a verifier has taken it; one taken and never finished (a killed
/// service or verifier) goes back to the queue when its lease runs out.
class Store {
  public:
    virtual ~Store() = default;

    virtual std::optional<Install> install(const std::string& id) = 0;
    /// Adds the install; false when the id is taken.
    virtual bool registerInstall(const Install& install, int64_t now) = 0;
    virtual void setName(const std::string& id, const std::string& name) = 0;

    /// Queues a run of `season`; `duplicate` when this body was submitted before (its id is
    /// answered, even once its body is pruned: the hash stays).
    virtual int64_t enqueue(const std::string& installId, const std::string& body,
                            const std::string& bodyHash, const std::string& season, int64_t now,
                            bool& duplicate) = 0;
    /// Takes the oldest queued run, leased until `now + leaseSeconds`.
    virtual std::optional<QueuedRun> claim(int64_t now, int leaseSeconds) = 0;
    /// Ends a run: verified with its score (the player's best of the run's season and of all
    /// time go up when it beats them), or rejected with the reason.
    virtual void finish(int64_t runId, bool verified, int64_t score, const std::string& reason,
                        int64_t now) = 0;
    /// Puts a taken run back in the queue (its verifier failed, not the run).
    virtual void release(int64_t runId) = 0;
    /// Puts back every run whose lease ended before `now`; answers how many.
    virtual int requeueExpired(int64_t now) = 0;

    /// Drops the bodies of runs finished more than `keepSeconds` before `now` (and not before
    /// `since`: a pass that looks only at what finished since the last one) that hold no place
    /// on a board (a player's best of a season or of all time); answers how many. What is kept of a
    /// pruned run: its install, hash (a resubmission is still the same run), season, status, score,
    /// reason and times. The bodies of the runs on the boards stay, so every place can be
    /// replayed again (an audit, or a check after a verifier's fix).
    virtual int prune(int64_t now, int64_t keepSeconds, int64_t since = 0) = 0;

    virtual std::optional<RunStatus> run(int64_t id) = 0;
    /// The best `n` players of `season` (or kAllTime), best first (equal scores: the earlier
    /// first).
    virtual std::vector<BoardEntry> top(const std::string& season, int n) = 0;
    /// The player's entry on the board of `season` with up to `around` players on either side;
    /// empty when not on that board.
    virtual std::vector<BoardEntry> around(const std::string& installId, const std::string& season,
                                           int around) = 0;
    virtual Counts counts() = 0;
    /// Whether this process is the only one using the database (SQLite): a run found taken at
    /// start was taken by a process that is gone.
    virtual bool exclusive() const = 0;
};

/// The query of a board entry's rank, score and time, both backends' (the caller adds its
/// WHERE naming the entry `b`).
std::string rankQuery(const std::string& table, bool seasonal);
/// The entries nearest a board entry: those `ahead` of it, nearest first, or it and those after
/// it. Numbered parameters (`mark` '?' for SQLite, '$' for PostgreSQL): the season when
/// `seasonal`, then the entry's score, time and install id, then how many. Each is a range of
/// the board's index from the entry: no walk over the entries before it.
std::string neighboursQuery(const std::string& table, bool seasonal, bool ahead, char mark);

/// SQLite in `path` (WAL), made when missing.
std::unique_ptr<Store> openSqliteStore(const std::string& path);
/// PostgreSQL at `url` (postgresql://...); `connections` for the pool.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int connections);

}  // namespace hoopland::server
