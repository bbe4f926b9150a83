/*
 * Gives the server tests their surroundings: the game, the server and a private PostgreSQL cluster
 * run as child processes, and small HTTP helpers talk to the server. The process classes keep a
 * positive pid only while a child is still to be waited for, so ending one twice does nothing.
 * Recorded games are made by the real game program and kept per seed; a test can alter one, reseal
 * it and submit it under a fresh Identity. Postgres is set up once per test program, and an empty
 * url means it could not be, with the reason in why.
 */
#include "server_support.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <pqxx/pqxx>

#include "game/content/content_cache.h"
#include "platform/leaderboards/hmac.h"

// POSIX leaves this declaration to the program; passing it on gives the children our environment.
extern char** environ;

namespace hoopland::server_test {
namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "hoopland-server-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable string. On failure path
    // stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data())) path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

namespace {

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for the program to end and returns its exit code, or -1 when it could not be started or
// was ended by a signal. args[0] must be a path, as posix_spawn does not search PATH.
int runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from args, which must stay unchanged until the spawn is done.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string oneGameTaps() {
    // Taps at the middle play the ball; then "No thanks" on the revive offer, then Retry on the
    // result screen, which ends the game (the output's y axis points up).
    std::string taps;
    // Thirty taps, 0.7 apart, from 1.5 to 21.8.
    for (int i = 0; i < 30; ++i) taps += std::to_string(1.5 + 0.7 * i) + ",";
    return taps + "45@225:237,48@225:265";
}

int runGame(const std::vector<std::string>& args) {
    std::vector<std::string> all = {HOOPLAND_GAME_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all);
}

GameProcess::GameProcess(const std::vector<std::string>& args) {
    std::vector<std::string> all = {HOOPLAND_GAME_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // After a failed spawn the pid is unspecified; -1 keeps kill9() from signalling some other
    // process.
    if (posix_spawn(&_pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&fa);
}

GameProcess::~GameProcess() {
    kill9();
}

// SIGKILL cannot be caught, so the game gets no chance to save or tidy up. The wait reaps the
// child, and resetting the pid turns later calls, the destructor's included, into no-ops.
void GameProcess::kill9() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGKILL);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
}

// Plays a seed's game once and returns the kept recording afterwards. The reference stays valid
// while other seeds are added, because std::map does not move its elements.
const std::string& recordedRun(int seed) {
    static std::map<int, std::string> runs;
    static TempFolder folder;
    auto it = runs.find(seed);
    if (it != runs.end()) return it->second;
    const std::string taps = oneGameTaps();
    const std::string path = folder.path + "/run-" + std::to_string(seed) + ".replay";
    runProgram({HOOPLAND_GAME_PROGRAM, "--headless", "--no-draw", "--frames", "3000", "--seed",
                std::to_string(seed), "--taps", taps, "--record", path, "--log-level", "error"});
    return runs[seed] = readFile(path);
}

// Takes the highest last field of the lines starting with "state ": "state 120 3" and "state 180
// 7" give 7. Without such lines the result is 0.
int recordedScore(const std::string& run) {
    int best = 0;
    std::istringstream in(run);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("state ", 0) != 0) continue;
        best = std::max(best, std::atoi(line.substr(line.rfind(' ') + 1).c_str()));
    }
    return best;
}

// Replaces the last sum line with one that fits the text before it, so an edited run still carries
// a matching checksum. The run must contain a sum line: without one, at + 1 wraps to 0 and the
// body comes out empty.
std::string resealed(const std::string& run) {
    const size_t at = run.rfind("\nsum ");
    std::string body = run.substr(0, at + 1);
    char sum[24];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(Hoopy::Content::ContentCache::checksum(body)));
    return body + "sum " + sum + "\n";
}

ServerProcess::ServerProcess(std::vector<std::string> args) {
    args.insert(args.begin(), HOOPLAND_SERVER_PROGRAM);
    // Port 0 leaves the choice of a free port open, so servers running side by side do not
    // collide; the real number is read from the output below.
    args.push_back("--port");
    args.push_back("0");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of spawned programs. The copy that dup2 makes as the
    // server's standard output lacks the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const int rc = posix_spawn(&_pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With our writing end closed, read() returns 0 once the server exits; otherwise the loop
    // would wait for the full 120 seconds.
    close(out[1]);
    _out = out[0];
    if (rc != 0) {
        _pid = -1;
        return;
    }
    // The ready line names the port.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{_out, POLLIN, 0};
        // Waking at least once a second lets the loop notice the deadline while the server is
        // silent.
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(_out, buf, sizeof buf);
        if (n <= 0) break;
        _output.append(buf, static_cast<size_t>(n));
        const std::string ready = "server: listening on http://127.0.0.1:";
        // A read can stop in the middle of the line, so the port counts only once the newline is
        // there; otherwise "41" of "41234" could be taken for it.
        if (const size_t at = _output.find(ready);
            at != std::string::npos && _output.find('\n', at) != std::string::npos) {
            _port = std::atoi(_output.c_str() + at + ready.size());
            break;
        }
    }
}

// Stops the server before closing the pipe, so it can still write while shutting down.
ServerProcess::~ServerProcess() {
    if (_pid > 0) stop();
    if (_out >= 0) close(_out);
}

void ServerProcess::kill9() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGKILL);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
}

// Asks the server to end with SIGTERM and waits without a limit. Returns its exit code, or -1 when
// there was no process or a signal ended it.
int ServerProcess::stop() {
    if (_pid <= 0) return -1;
    ::kill(_pid, SIGTERM);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Identity Identity::fresh() {
    std::random_device rd;
    auto hex = [&](size_t n) {
        std::string s;
        while (s.size() < n) {
            char b[16];
            // Each draw gives exactly 8 digits thanks to the zero padding: four draws fill the id
            // of 32, eight the secret of 64.
            std::snprintf(b, sizeof b, "%08x", rd());
            s += b;
        }
        return s.substr(0, n);
    };
    return {hex(32), hex(64)};
}

// Compares names exactly, case included, and returns the first match, or an empty string.
std::string Answer::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return {};
}

// Signs exactly the bytes that are posted, keyed with the secret; the secret itself travels only
// when registering. If no answer arrives, the returned Answer is left as constructed.
Answer submit(int port, const Identity& who, const std::string& body, const std::string& name,
              bool registering) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    httplib::Headers h{{"X-Hoopland-Install", who.id},
                       {"X-Hoopland-Signature", platform::hmacSha256Hex(who.secret, body)}};
    if (!name.empty()) h.emplace("X-Hoopland-Name", name);
    if (registering) h.emplace("X-Hoopland-Register", who.secret);
    auto r = c.Post("/v1/runs", h, body, "application/octet-stream");
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    for (const auto& [k, v] : r->headers) a.headers.emplace_back(k, v);
    return a;
}

Answer get(int port, const std::string& path) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    auto r = c.Get(path.c_str());
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    for (const auto& [k, v] : r->headers) a.headers.emplace_back(k, v);
    return a;
}

// Polls until the run is verified or rejected, sleeping 60 seconds in total at most (1200 times 50
// ms). The last body is returned either way, so callers must check which they got.
std::string waitForRun(int port, int64_t id) {
    std::string last;
    for (int i = 0; i < 1200; ++i) {
        last = get(port, "/v1/runs/" + std::to_string(id)).body;
        if (last.find("\"verified\"") != std::string::npos ||
            last.find("\"rejected\"") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Binds to port 0 so the system picks a port, reads it back and releases it. Another process may
// take it before it is used, so setUp() tries several. Returns 0 on failure.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

std::string postgresBin() {
    std::error_code ec;
    std::string best;
    for (fs::directory_iterator it("/usr/lib/postgresql", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string bin = (it->path() / "bin").string();
        // A folder counts only with both tools in it. The paths compare as text, so 16 wins over
        // 15.
        if (fs::exists(bin + "/initdb") && fs::exists(bin + "/pg_ctl") && bin > best) best = bin;
    }
    return best;
}

/// Runs a PostgreSQL tool, as `user` when one is given (the cluster refuses to run as root).
int asUser(const std::string& user, std::vector<std::string> args) {
    // The "--" keeps runuser from reading the tool's own options as its own.
    if (!user.empty()) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", user, "--"});
    return runProgram(args);
}

}  // namespace

Postgres& Postgres::instance() {
    static Postgres pg;
    // Runs setUp() on the first call only; a setup that failed is not tried again.
    static const bool once = (pg.setUp(), true);
    (void)once;
    return pg;
}

// Each failing step records its reason in why and returns with url still empty; url is set only
// once the cluster runs.
void Postgres::setUp() {
    Postgres& p = *this;
    {
        p.bin = postgresBin();
        if (p.bin.empty())
            return void(
                p.why = "no PostgreSQL under /usr/lib/postgresql (Debian's postgresql package)");
        if (::geteuid() == 0) {
            // A user without a login shell of its own, made for this when missing.
            p.user = "hoopland-pg";
            // Another test program may make it at the same moment.
            if (!getpwnam(p.user.c_str()))
                runProgram({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell",
                            "/usr/sbin/nologin", p.user});
            // The user's existence decides, not useradd's exit code, since useradd also fails when
            // another program was quicker.
            if (!getpwnam(p.user.c_str()))
                return void(p.why = "cannot make the user " + p.user + " to run PostgreSQL as");
        }
        std::string pattern = (fs::temp_directory_path() / "hoopland-pg-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return void(p.why = "cannot make a temporary folder");
        p.folder = pattern;
        // mkdtemp opens the folder to its creator alone, so the cluster's user must own it before
        // initdb writes there.
        if (!p.user.empty()) {
            const passwd* pw = getpwnam(p.user.c_str());
            if (!pw || ::chown(p.folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                return void(p.why = "cannot hand " + p.folder + " to " + p.user);
        }
        const std::string data = p.folder + "/data";
        // With trust the URLs below need no password. Skipping the sync saves time, and the data
        // is deleted at the end anyway.
        if (asUser(p.user, {p.bin + "/initdb", "-D", data, "-U", "hoopland", "--auth=trust", "-E",
                            "UTF8", "--no-sync"}) != 0)
            return void(p.why = "initdb failed in " + data);
        // Takes a new port on each attempt, as the last may have been taken meanwhile; success
        // fills url and ends the loop.
        for (int attempt = 0; attempt < 5 && p.url.empty(); ++attempt) {
            p.port = freePort();
            // The socket goes into the cluster's own folder, where its user can write.
            const std::string opts =
                "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(p.port) +
                " -c unix_socket_directories=" + p.folder + " -c fsync=off";
            if (asUser(p.user, {p.bin + "/pg_ctl", "-D", data, "-o", opts, "-l", p.folder + "/log",
                                "-w", "-t", "60", "start"}) == 0)
                p.url = "postgresql://hoopland@127.0.0.1:" + std::to_string(p.port) + "/postgres";
        }
        if (p.url.empty()) p.why = "pg_ctl could not start the cluster (see " + p.folder + "/log)";
    }
}

// Needs a running cluster. The process id and a counter form the name, such as t4321_1 and then
// t4321_2, so each call gets its own database.
std::string Postgres::freshDatabase() {
    static int n = 0;
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++n);
    pqxx::connection c(url);
    // PostgreSQL refuses CREATE DATABASE inside a transaction block.
    pqxx::nontransaction w(c);
    w.exec("CREATE DATABASE " + name);
    return "postgresql://hoopland@127.0.0.1:" + std::to_string(port) + "/" + name;
}

// Stops the cluster before deleting its files. Immediate mode skips the orderly shutdown, which
// would only preserve data about to be removed.
Postgres::~Postgres() {
    if (!url.empty())
        asUser(user, {bin + "/pg_ctl", "-D", folder + "/data", "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
}

}  // namespace hoopland::server_test
