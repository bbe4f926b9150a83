#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store.h"

namespace hoopland::server {

struct VerifierOptions {
    /// The game program: each worker is one `GAME --verify-worker` process.
    std::string gamePath;
    int workers = 2;
    /// How long a taken run stays leased to its verifier.
    int leaseSeconds = 120;
    /// Wall time one replay may take before its worker is stopped.
    int timeoutSeconds = 60;
    /// Takes of one run before it is rejected as one that cannot be replayed.
    int maxAttempts = 3;
    /// How long a finished run keeps its body when it holds no place on a board (for a look at
    /// a disputed rejection, or a re-check); the board's runs keep theirs.
    int64_t keepSeconds = 7 * 24 * 3600;
};

/// What a worker answered for one run.
struct Verdict {
    bool ok = false;            // the replay played to its end and ended identically
    int64_t score = 0;          // the last finished normal game's score, as the replay scored it
    int games = 0;              // normal games finished in the run
    std::string reason;         // why not, when !ok
    bool workerFailed = false;  // the worker died or ran out of time: not the run's fault alone
};

/// A bounded pool of verification workers: each is a thread with a game process of its own that
/// replays runs headless without drawing. The game holds global state (its application, clock and
/// save folder), so one process replays one run at a time; the processes also keep a run that
/// crashes or hangs the game from taking the service with it.
class Verifier {
  public:
    Verifier(Store& store, VerifierOptions options);
    ~Verifier();

    /// Starts one worker to learn the content key, then the pool (and the thread that puts
    /// expired leases back and prunes finished runs). False with `error` set.
    bool start(std::string& error);
    void stop();
    /// The content and version key the game program reports; submitted runs must carry it.
    uint64_t contentKey() const { return _contentKey; }
    /// A run was queued.
    void wake();

    /// Runs verified and rejected by this process, and the wall time spent replaying them.
    int64_t verifiedCount() const { return _verified; }
    int64_t rejectedCount() const { return _rejected; }
    double replaySeconds() const { return _replayMicros / 1e6; }

  private:
    struct Worker;
    void loop(int index);
    void reaper();

    Store& _store;
    VerifierOptions _options;
    uint64_t _contentKey = 0;
    std::vector<std::thread> _threads;
    std::thread _reaper;
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _stopping = false;
    uint64_t _wakes = 0;
    std::atomic<int64_t> _verified{0}, _rejected{0}, _replayMicros{0};
    // The reaper's pruning: what the last pass covered, and when the last whole pass ran.
    int64_t _prunedUpTo = 0, _lastWholePrune = 0;
};

}  // namespace hoopland::server
