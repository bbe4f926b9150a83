/*
 * Replays queued runs in child processes and writes their verdicts to the store. start() learns
 * the content key from a probe process, then launches the verifier threads and a reaper. A
 * verifier thread claims a run, sends it to its own child, reads one line back and then finishes
 * or releases the run. The reaper requeues expired leases and prunes old bodies. The threads share
 * `_stopping` and `_wakes` under `_mutex`, with `_cv` to wake them; stop() ends and joins them.
 */
#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

extern char** environ;

namespace hoopland::server {

/// One `--verify-worker` process: runs go in on its standard input ("LENGTH\n" and the bytes),
/// one JSON line per run comes back on its standard output.
struct Verifier::Worker {
    pid_t pid = -1;
    int in = -1, out = -1;
    // Bytes read past the last line handed out, kept for the next readLine.
    std::string buffered;

    ~Worker() { kill(); }

    // Call it only when no process is held, as it overwrites pid and both pipe ends. O_CLOEXEC
    // keeps these ends out of children that other threads spawn; the copies made by dup2 on 0 and
    // 1 lack the flag and so survive the exec.
    bool spawn(const std::string& game, std::string& error) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0) return error = "cannot make a pipe", false;
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]), close(toChild[1]);
            return error = "cannot make a pipe", false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
        char arg0[] = "hoopland", arg1[] = "--verify-worker";
        char* argv[] = {arg0, arg1, nullptr};
        // The service blocks its stop signals and ignores SIGPIPE; the game starts with neither.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // The error comes back as the return value, not in errno, hence strerror(rc) below.
        const int rc = posix_spawn(&pid, game.c_str(), &fa, &attr, argv, environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        // The child's ends must be closed here: while this process held the write end of
        // fromChild, a dead child would never show as end of file in readLine.
        close(toChild[0]), close(fromChild[1]);
        in = toChild[1], out = fromChild[0];
        if (rc != 0) {
            // After a failed spawn the pid is unspecified, so it is reset before kill() could
            // signal it.
            pid = -1;
            kill();
            return error = "cannot start the game program " + game + ": " + std::strerror(rc),
                   false;
        }
        return true;
    }
    // May be called repeatedly, since each part is reset once released. waitpid reaps the child so
    // no zombie stays, and the buffer is cleared so that the next process's answers do not start
    // with leftovers of this one.
    void kill() {
        if (in >= 0) close(in), in = -1;
        if (out >= 0) close(out), out = -1;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
        buffered.clear();
    }
    bool alive() const { return pid > 0; }

    bool send(const std::string& body) {
        const std::string head = std::to_string(body.size()) + "\n";
        return writeAll(head) && writeAll(body);
    }
    bool writeAll(const std::string& s) {
        size_t done = 0;
        // A pipe may take only part of a large body, so writing goes on from `done`.
        while (done < s.size()) {
            const ssize_t n = ::write(in, s.data() + done, s.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    /// The next line within `seconds`; false when the process ends or the time runs out.
    bool readLine(std::string& line, int seconds) {
        // The deadline is fixed once, so output trickling in without a newline cannot extend it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            // Looked at before the clock and the pipe: a line already buffered is returned even
            // with no time left. From "a\nb", "a" is returned and "b" stays.
            if (const size_t nl = buffered.find('\n'); nl != std::string::npos) {
                line = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return true;
            }
            // More than 1 MiB without a newline counts as failure, which bounds the memory a
            // runaway child can use.
            if (buffered.size() > (1u << 20)) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffered.append(buf, static_cast<size_t>(n));
        }
    }
};

Verifier::Verifier(Store& store, VerifierOptions options)
    : _store(store), _options(std::move(options)) {}

Verifier::~Verifier() {
    stop();
}

bool Verifier::start(std::string& error) {
    // Writes to a worker that died must fail, not end the service.
    ::signal(SIGPIPE, SIG_IGN);
    Worker probe;
    if (!probe.spawn(_options.gamePath, error)) return false;
    std::string line;
    if (!probe.readLine(line, 120))
        return error = "the game program " + _options.gamePath + " did not start as a verifier",
               false;
    try {
        const nlohmann::json j = nlohmann::json::parse(line);
        // The key is hexadecimal text; a missing, non-string or unparsable one throws and ends up
        // in the catch below.
        _contentKey = std::stoull(j.at("key").get<std::string>(), nullptr, 16);
    } catch (const std::exception&) {
        return error = "the game program " + _options.gamePath + " answered '" +
                       line.substr(0, 80) + "', not its content key",
               false;
    }
    probe.kill();
    // With INT64_MAX as the time, leases still running count as ended too. This must come before
    // the threads start, or it would take back runs they had just claimed.
    if (_store.exclusive()) _store.requeueExpired(INT64_MAX);  // taken by a process that is gone
    for (int i = 0; i < std::max(1, _options.workers); ++i)
        _threads.emplace_back([this, i] { loop(i); });
    _reaper = std::thread([this] { reaper(); });
    return true;
}

// Only the first call does the work. The joins happen outside the lock because the threads need
// `_mutex` to see `_stopping`. A thread in the middle of a replay completes that run first, so
// this can take as long as a replay's timeout or a child's start.
void Verifier::stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return;
        _stopping = true;
    }
    _cv.notify_all();
    for (std::thread& t : _threads) t.join();
    if (_reaper.joinable()) _reaper.join();
    _threads.clear();
}

void Verifier::wake() {
    {
        std::lock_guard lock(_mutex);
        // A counter rather than a flag: each verifier thread compares it with the value it saw
        // before claiming, so a wake sent between its claim and its wait is not lost.
        ++_wakes;
    }
    _cv.notify_one();
}

void Verifier::reaper() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        _cv.wait_for(lock, std::chrono::seconds(1));
        if (_stopping) break;
        // The store is called without the lock, so slow queries do not hold up wake() or the
        // verifier threads.
        lock.unlock();
        // Declared outside the try so that runs already requeued are still announced below when
        // prune throws.
        int back = 0;
        try {
            back = _store.requeueExpired(nowSeconds());
            // Each pass looks at the runs finished since the last (a minute back, for verdicts
            // committed late); an hourly whole pass takes the runs that lost their place since.
            const int64_t now = nowSeconds();
            const bool whole = now - _lastWholePrune >= 3600;
            _store.prune(now, _options.keepSeconds, whole ? 0 : _prunedUpTo - 60);
            if (whole) _lastWholePrune = now;
            // Both marks move only after prune succeeds, so a failed pass is covered again by the
            // next. With keepSeconds 86400 and now 1000000 this becomes 913600; a partial pass one
            // second later looks at runs finished from 913540 up to 913601.
            _prunedUpTo = now - _options.keepSeconds;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "server: %s\n", e.what());
        }
        lock.lock();
        if (back > 0) {
            _wakes += static_cast<uint64_t>(back);
            _cv.notify_all();
        }
    }
}

void Verifier::loop(int) {
    Worker worker;
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            if (_stopping) return;
            // Must be read before the claim; see the wait below.
            seen = _wakes;
        }
        std::optional<QueuedRun> run;
        try {
            run = _store.claim(nowSeconds(), _options.leaseSeconds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "server: %s\n", e.what());
        }
        // Also reached when claim threw, so a failing database is retried after a pause and not in
        // a tight loop. The one-second limit finds runs that no wake announced.
        if (!run) {
            std::unique_lock lock(_mutex);
            _cv.wait_for(lock, std::chrono::seconds(1),
                         [&] { return _stopping || _wakes != seen; });
            continue;
        }
        Verdict v;
        const auto begun = std::chrono::steady_clock::now();
        std::string error, line;
        if (!worker.alive()) {
            std::string hello;
            // The first line of a new child is its key, not a verdict. It must be read off here,
            // or it would be taken as the answer to the first run.
            if (!worker.spawn(_options.gamePath, error) || !worker.readLine(hello, 120)) {
                worker.kill();
                v.workerFailed = true;
                v.reason = error.empty() ? "the verifier did not start" : error;
            }
        }
        if (!v.workerFailed) {
            if (!worker.send(run->body) || !worker.readLine(line, _options.timeoutSeconds)) {
                // The child is dropped even if it is merely slow: its late answer would otherwise
                // be read as the verdict of the next run.
                worker.kill();
                v.workerFailed = true;
                v.reason = "the replay stopped the verifier or took longer than " +
                           std::to_string(_options.timeoutSeconds) + " s";
            } else {
                try {
                    const nlohmann::json j = nlohmann::json::parse(line);
                    v.ok = j.at("ok").get<bool>();
                    if (v.ok)
                        v.score = j.at("score").get<int64_t>(), v.games = j.at("games").get<int>();
                    else
                        v.reason = j.at("reason").get<std::string>();
                } catch (const std::exception&) {
                    worker.kill();
                    // `ok` may already be true here, as with {"ok":true} and no score, so the
                    // branches below test workerFailed first.
                    v.workerFailed = true;
                    v.reason = "the verifier answered something else than a verdict";
                }
            }
        }
        // Includes the time to start a child and the failed attempts.
        _replayMicros += std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - begun)
                             .count();
        try {
            // attempts counts this try: with maxAttempts 3, failures 1 and 2 release the run and
            // the third rejects it.
            if (v.workerFailed && run->attempts < _options.maxAttempts) {
                _store.release(run->id);
                // A worker that cannot start must not spin; a run that stops one waits its turn.
                std::unique_lock lock(_mutex);
                // The condition ignores `_wakes`, so new runs do not cut the pause short; only
                // stopping does.
                _cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return _stopping; });
            } else if (v.workerFailed) {
                _store.finish(run->id, false, 0, "cannot be replayed: " + v.reason, nowSeconds());
                ++_rejected;
            } else if (v.ok && v.games > 0) {
                _store.finish(run->id, true, v.score, {}, nowSeconds());
                ++_verified;
            } else {
                _store.finish(run->id, false, 0,
                              v.ok ? "the run holds no finished normal game" : v.reason,
                              nowSeconds());
                ++_rejected;
            }
        } catch (const std::exception& e) {
            // The run stays taken when the store fails here, and returns to the queue once its
            // lease runs out. The counters are untouched, since they go up only after finish
            // returns.
            std::fprintf(stderr, "server: %s\n", e.what());
        }
    }
}

}  // namespace hoopland::server
