// The leaderboard service under load, on loopback only: 50 clients each submit 40 signed runs
// (a recorded minute of play, made distinct by its start clock) and none may be lost. Prints
// the submission latency (p50, p99), how fast the workers verify, and how long one verifier
// takes to replay a minute's run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "game/content/content_cache.h"
#include "platform/leaderboards/hmac.h"

// Runs the game and the service as child processes and measures them from outside, through pipes
// and HTTP. One recorded game from minuteRun feeds both benchmarks: the first sends it repeatedly
// to a single verifier over its standard input, the second turns it into 2000 variants and posts
// them from client threads. The load benchmark then polls the service until nothing is queued or
// verifying, and asks for each accepted run's verdict. The recording and the service's data share
// one temporary folder, which lasts until the process exits.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kClients = 50, kRunsEach = 40;

// Unset, non-numeric, zero and negative values all fall back to 4 workers: "8" gives 8, "x" parses
// as 0 and gives 4.
int workers() {
    const char* w = std::getenv("HOOPLAND_BENCH_WORKERS");
    return w && std::atoi(w) > 0 ? std::atoi(w) : 4;
}

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("hoopland-bench-server-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The constructor calls folder() so that the static path is complete before this object is.
// Statics are destroyed in reverse order, so the path still exists when the destructor removes the
// folder. The error_code overload keeps a failed removal from throwing at exit.
struct Cleanup {
    Cleanup() { (void)folder(); }
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(folder(), ec);
    }
} cleanup;

// Starts args[0], which must be a path since PATH is not searched, and returns its pid, or -1 on
// failure. With `out` the child's stdout comes back through a pipe, otherwise it is dropped; with
// `in` the caller gets the write end of its stdin. The caller owns, and must close, the
// descriptors it receives.
pid_t spawn(const std::vector<std::string>& args, int* out, int* in = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int o[2] = {-1, -1}, i[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Close-on-exec keeps the parent's pipe ends out of the child, while the dup2 copies on 0 and
    // 1 stay open. If the child inherited the write end of its own stdin, it would never see end
    // of input.
    if (out && pipe2(o, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (in && pipe2(i, O_CLOEXEC) == 0) posix_spawn_file_actions_adddup2(&fa, i[0], 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops the child's ends, so that reading `out` meets end of file once the child is
    // gone instead of blocking.
    if (out) close(o[1]), *out = o[0];
    if (in) close(i[0]), *in = i[1];
    return pid;
}

// Reads a byte at a time so that nothing past the newline is taken from the pipe; the next call
// starts at the next line. End of file or an error ends the line early, so a child that has exited
// yields an empty string.
std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Replaces the checksum line after the text has changed. The cut keeps the newline before "sum":
// "a\nsum 12\n" leaves "a\n", and the new sum covers exactly those bytes.
std::string resealed(const std::string& run) {
    const std::string body = run.substr(0, run.rfind("\nsum ") + 1);
    char sum[24];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(Hoopy::Content::ContentCache::checksum(body)));
    return body + "sum " + sum + "\n";
}

/// A minute of play by scripted taps (one game played to its end and left), recorded once.
const std::string& minuteRun() {
    static const std::string run = [] {
        std::string taps;
        // Thirty taps without a position, from 1.5 to 21.8 in steps of 0.7, then two at given
        // points.
        for (int i = 0; i < 30; ++i) taps += std::to_string(1.5 + 0.7 * i) + ",";
        taps += "45@225:237,48@225:265";
        const std::string path = (folder() / "minute.replay").string();
        const pid_t pid =
            spawn({HOOPLAND_GAME_PROGRAM, "--headless", "--no-draw", "--frames", "3600", "--seed",
                   "1", "--taps", taps, "--record", path, "--log-level", "error"},
                  nullptr);
        int status = 0;
        // The recorder must have exited before the file is read, or the run could be cut short.
        waitpid(pid, &status, 0);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return run;
}

/// The run with its start clock moved by `ticks` (100 ns each): another body, the same game.
std::string variant(int ticks) {
    std::string run = minuteRun();
    // The 7 skips "\nstart " itself, so that `at` is the number's first digit. The changed number
    // makes the old checksum wrong, hence the resealing.
    const size_t at = run.find("\nstart ") + 7;
    const size_t end = run.find('\n', at);
    run.replace(at, end - at, std::to_string(std::stoll(run.substr(at, end - at)) + ticks));
    return resealed(run);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_ReplayOneMinuteInAVerifier(benchmark::State& state) {
    // One verifier process, as the service runs it: the time from a run sent to its verdict.
    const std::string& run = minuteRun();
    int out = -1, in = -1;
    const pid_t pid = spawn({HOOPLAND_GAME_PROGRAM, "--verify-worker"}, &out, &in);
    // Must be read before the first run is sent, or it would be taken for that run's verdict.
    readLine(out);  // its content key
    std::vector<double> ms;
    bool ok = true;
    for (auto _ : state) {
        const auto begun = Clock::now();
        // A run is framed as its byte count in decimal, a newline, then the bytes, since the run
        // has newlines of its own.
        const std::string frame = std::to_string(run.size()) + "\n" + run;
        ok = ok && ::write(in, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
        const std::string verdict = readLine(out);
        ok = ok && verdict.find("\"ok\":true") != std::string::npos;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    }
    // Closed before the wait: end of input is the only sign to stop that the verifier gets here.
    close(in);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    if (!ok) state.SkipWithError("the verifier did not take the run");
    state.counters["replay_ms_p50"] = percentile(ms, 0.5);
    std::printf(
        "one minute's run replayed by a verifier: %.1f ms median (goal: well under 100 ms)\n",
        percentile(ms, 0.5));
}
BENCHMARK(BM_ReplayOneMinuteInAVerifier)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ServerLoad(benchmark::State& state) {
    const int w = workers();
    double p50 = 0, p99 = 0, verifyRate = 0, replayMs = 0;
    int64_t lost = 0, retried = 0;
    // Gives each round its own data folder and its own range of start clocks: round 1 uses offsets
    // 100001 to 102000, round 2 starts at 200001, so no body repeats.
    static int round = 0;
    for (auto _ : state) {
        const std::string data = (folder() / ("data-" + std::to_string(++round))).string();
        int out = -1;
        const pid_t server =
            spawn({HOOPLAND_SERVER_PROGRAM, "--port", "0", "--data", data, "--workers",
                   std::to_string(w), "--rate-install", "100000", "--rate-address", "10000000"},
                  &out);
        const std::string ready = readLine(out);
        // Port 0 lets the service choose a free port, which it prints after the last colon of its
        // first line.
        const int port = std::atoi(ready.c_str() + ready.rfind(':') + 1);
        if (port <= 0) {
            state.SkipWithError("the service did not start");
            break;
        }
        // Built before the clock starts, so that recording and resealing don't count towards the
        // verification rate.
        std::vector<std::string> bodies(kClients * kRunsEach);
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i] = variant(static_cast<int>(i) + 1 + round * 100000);
        std::mutex m;
        std::vector<double> latencies;
        std::vector<int64_t> ids;
        std::atomic<int64_t> retries{0};
        const auto begun = Clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                // Seeded by client and round, so that the clients get different installs and keys,
                // repeatably.
                std::mt19937_64 rng(static_cast<uint64_t>(c) * 7919 + static_cast<uint64_t>(round));
                char id[40], key[80];
                std::snprintf(id, sizeof id, "%016llx%016llx",
                              static_cast<unsigned long long>(rng()),
                              static_cast<unsigned long long>(rng()));
                std::snprintf(
                    key, sizeof key, "%016llx%016llx%016llx%016llx",
                    static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng()),
                    static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng()));
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30, 0);
                for (int r = 0; r < kRunsEach; ++r) {
                    // Each client reads its own slice of 40, client 2's run 3 being body 83, so
                    // the bodies need no lock.
                    const std::string& body = bodies[static_cast<size_t>(c * kRunsEach + r)];
                    httplib::Headers h{{"X-Hoopland-Install", id},
                                       {"X-Hoopland-Signature", platform::hmacSha256Hex(key, body)},
                                       {"X-Hoopland-Name", "Load " + std::to_string(c)},
                                       {"X-Hoopland-Register", key}};
                    // A refused or failed post is tried up to 20 times, 100 ms apart. Only the
                    // accepted attempt's time enters the latencies; a run never accepted gets no
                    // id and so counts as lost.
                    for (int attempt = 0; attempt < 20; ++attempt) {
                        const auto t0 = Clock::now();
                        auto res = client.Post("/v1/runs", h, body, "application/octet-stream");
                        const double ms =
                            std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                        if (res && (res->status == 202 || res->status == 200)) {
                            const int64_t runId =
                                nlohmann::json::parse(res->body).at("id").get<int64_t>();
                            std::lock_guard lock(m);
                            latencies.push_back(ms);
                            ids.push_back(runId);
                            break;
                        }
                        ++retries;
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                }
            });
        }
        for (std::thread& t : clients) t.join();
        httplib::Client probe("127.0.0.1", port);
        nlohmann::json stats;
        // Both counts must be zero, as a run being verified is no longer queued. A failed request
        // is simply tried again; the polling gives up after 36000 pauses of 50 ms, about 30
        // minutes.
        for (int i = 0; i < 36000; ++i) {
            auto res = probe.Get("/v1/stats");
            if (res) stats = nlohmann::json::parse(res->body);
            if (res && stats.at("queued") == 0 && stats.at("verifying") == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        int64_t verified = 0;
        for (int64_t runId : ids) {
            auto res = probe.Get(("/v1/runs/" + std::to_string(runId)).c_str());
            verified += res && res->body.find("\"verified\"") != std::string::npos;
        }
        // Counted against what was made, not what was accepted: runs refused, rejected or still
        // unfinished are all lost. With 1998 verified of 2000, lost is 2.
        lost = static_cast<int64_t>(bodies.size()) - verified;
        retried = retries;
        p50 = percentile(latencies, 0.5);
        p99 = percentile(latencies, 0.99);
        verifyRate = static_cast<double>(verified) / seconds;
        const double here = stats.value("verifiedHere", 0.0) + stats.value("rejectedHere", 0.0);
        // Mean replay time per finished run: 30 s over 2000 runs is 15 ms. No finished runs give 0
        // rather than a division by zero.
        replayMs = here > 0 ? stats.value("replaySeconds", 0.0) * 1000.0 / here : 0;
        ::kill(server, SIGTERM);
        int status = 0;
        // The service has to be gone before Cleanup removes the folder it writes to.
        waitpid(server, &status, 0);
        close(out);
        std::printf(
            "load: %d clients x %d runs, %lld lost, %lld retried; submit p50 %.2f ms, p99 %.2f ms; "
            "verified %.1f runs/s with %d workers (%.1f runs/s per worker), %.1f ms a run per "
            "worker\n",
            kClients, kRunsEach, static_cast<long long>(lost), static_cast<long long>(retried), p50,
            p99, verifyRate, w, verifyRate / w, replayMs);
        std::fflush(stdout);
    }
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["submit_p50_ms"] = p50;
    state.counters["submit_p99_ms"] = p99;
    state.counters["verified_per_s"] = verifyRate;
    state.counters["verified_per_s_per_worker"] = verifyRate / w;
    if (lost > 0) state.SkipWithError("runs were lost");
}
// Real time, because the work happens in other threads and processes and the main thread mostly
// waits.
BENCHMARK(BM_ServerLoad)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
