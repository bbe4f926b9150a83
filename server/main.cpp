// The leaderboard service: takes signed runs, verifies each by replaying it, serves the board.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/service.h"

namespace {

// The defaults quoted here are plain text. Apart from the data folder and the game path, which
// main() sets, the real ones are the initial values of ServiceOptions and VerifierOptions, so
// change both together.
const char* kUsage =
    "usage: hoopland_server [--port N] [--data DIR] [--db URL] [--workers N] [--game PATH]\n"
    "                       [--rate-install N] [--rate-address N] [--lease S] [--timeout S]\n"
    "                       [--keep-days D]\n"
    "  --port N          listen on 127.0.0.1:N (default 8627; 0: any free port)\n"
    "  --data DIR        keep the SQLite database in DIR (default ./server-data)\n"
    "  --db URL          use PostgreSQL at URL (postgresql://...) instead of SQLite\n"
    "  --workers N       verification workers (default 2)\n"
    "  --game PATH       the game program the workers run (default: hoopland beside this program)\n"
    "  --rate-install N  runs a minute one install may submit (default 30, bursts of 10)\n"
    "  --rate-address N  runs a minute one address may submit (default 120, bursts of 60)\n"
    "  --lease S         seconds a verifier holds a run before it goes back to the queue (default "
    "120)\n"
    "  --timeout S       seconds one replay may take (default 60)\n"
    "  --keep-days D     days a finished run keeps its body unless it holds a place on a board\n"
    "                    (default 7; 0: dropped once finished)\n";

// Accepts digits only, so signs, spaces and an empty value fail. Nine digits at most keep
// std::stol from overflowing even a 32-bit long. `out` is written even when the number is out of
// range, so use it only when the result is true.
bool wholeNumber(const std::string& s, long lo, long hi, long& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stol(s);
    return out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace hoopland::server;
    ServiceOptions service;
    VerifierOptions verifier;
    std::string data = "server-data", db;
    std::error_code ec;
    // If the link cannot be read, the path is empty and the game is looked for as "hoopland" in
    // the working directory; the check after the options reports it when it is not there.
    verifier.gamePath =
        (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "hoopland").string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Exit code 2 marks a bad command line, 1 a failure while starting up.
        auto bad = [&](const std::string& why) {
            std::fprintf(stderr, "server: %s\n%s", why.c_str(), kUsage);
            return 2;
        };
        // Every option past --help takes a value, so a last argument standing alone is an error
        // whatever its name.
        if (i + 1 >= argc)
            return bad(a.rfind("--", 0) == 0 ? a + " needs a value"
                                             : "unknown argument '" + a + "'");
        const std::string v = argv[++i];
        long n = 0;
        if (a == "--port") {
            if (!wholeNumber(v, 0, 65535, n))
                return bad("--port: a port from 0 to 65535, not '" + v + "'");
            service.port = static_cast<int>(n);
        } else if (a == "--data") {
            if (v.empty()) return bad("--data: a folder");
            data = v;
        } else if (a == "--db") {
            if (v.rfind("postgresql://", 0) != 0 && v.rfind("postgres://", 0) != 0)
                return bad("--db: a postgresql:// URL, not '" + v.substr(0, 40) +
                           "' (SQLite is the default, in --data)");
            db = v;
        } else if (a == "--workers") {
            if (!wholeNumber(v, 1, 256, n)) return bad("--workers: 1 to 256, not '" + v + "'");
            verifier.workers = static_cast<int>(n);
        } else if (a == "--game") {
            verifier.gamePath = v;
        } else if (a == "--rate-install" || a == "--rate-address") {
            // One branch sets the rate and the burst of either option. A rate of 30 gives a burst
            // of 10; a rate of 2 would give 0.67 and is raised to 1, so that a whole run still
            // fits.
            if (!wholeNumber(v, 1, 10000000, n))
                return bad(a + ": runs a minute, 1 or more, not '" + v + "'");
            (a == "--rate-install" ? service.installPerMinute : service.addressPerMinute) =
                static_cast<double>(n);
            // Bursts of a third of a minute's worth.
            (a == "--rate-install" ? service.installBurst : service.addressBurst) =
                std::max(1.0, static_cast<double>(n) / 3);
        } else if (a == "--lease") {
            if (!wholeNumber(v, 1, 86400, n))
                return bad("--lease: seconds, 1 or more, not '" + v + "'");
            verifier.leaseSeconds = static_cast<int>(n);
        } else if (a == "--timeout") {
            if (!wholeNumber(v, 1, 3600, n))
                return bad("--timeout: seconds, 1 or more, not '" + v + "'");
            verifier.timeoutSeconds = static_cast<int>(n);
        } else if (a == "--keep-days") {
            if (!wholeNumber(v, 0, 36500, n))
                return bad("--keep-days: days, 0 or more, not '" + v + "'");
            // Widened before multiplying: 36500 days are 3,153,600,000 seconds, more than 32 bits
            // hold.
            verifier.keepSeconds = static_cast<int64_t>(n) * 24 * 3600;
        } else {
            return bad("unknown option '" + a + "'");
        }
    }
    // Checked before any store is opened, so a wrong path fails at once and not at the first
    // replay.
    if (::access(verifier.gamePath.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "server: the game program %s cannot be run (--game PATH)\n",
                     verifier.gamePath.c_str());
        return 2;
    }

    // Stop signals are taken by one thread; every other thread starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A thread inherits the mask of the one that creates it, so this must come before the store,
    // the pool and the service. A thread started earlier could receive SIGTERM and end the process
    // without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared before the pool and the service, which work on it, so it is destroyed after them.
    std::unique_ptr<Store> store;
    try {
        if (db.empty()) {
            // A folder that already exists is not an error.
            std::filesystem::create_directories(data, ec);
            if (ec) {
                std::fprintf(stderr, "server: cannot make the data folder %s: %s\n", data.c_str(),
                             ec.message().c_str());
                return 1;
            }
            store = openSqliteStore((std::filesystem::path(data) / "leaderboard.sqlite").string());
        } else {
            // One connection for each HTTP thread and each worker, and two more, so that calls
            // seldom wait for a free one. Four HTTP threads and two workers make eight.
            store = openPostgresStore(db, service.httpThreads + verifier.workers + 2);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "server: %s\n", e.what());
        return 1;
    }
    Verifier pool(*store, verifier);
    std::string error;
    if (!pool.start(error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }
    Service http(*store, pool, service);
    if (!http.bind(error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }
    // Started only after the last early return, since destroying a std::thread that was not joined
    // ends the program. Either signal wakes sigwait, and http.stop() then lets http.run() return.
    std::thread signals([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        http.stop();
    });
    // With --port 0 this line is how the caller learns the port; the flush matters when stdout is
    // a pipe or a file.
    std::printf("server: listening on http://127.0.0.1:%d\n", http.port());
    std::fflush(stdout);
    http.run();
    // The workers stop after the HTTP side has finished.
    pool.stop();
    // The signal thread is waiting unless a signal ended the run.
    pthread_kill(signals.native_handle(), SIGTERM);
    // SIGTERM is blocked in that thread, so the one just sent either ends its sigwait or stays
    // pending; it does not kill the process. Woken this way, the thread calls http.stop() after
    // run() has already returned.
    signals.join();
    std::printf("server: stopped\n");
    return 0;
}
