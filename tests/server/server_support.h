#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hoopland::server_test {

/// A folder of its own under the temporary folder, removed with its contents.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    std::string path;
};

/// A run the game program recorded (headless, scripted taps, one normal game played to the
/// result screen and left with Retry), cached per seed for the whole test program.
const std::string& recordedRun(int seed);
/// The best score the recording's own state digests show: what the game itself scored.
int recordedScore(const std::string& run);
/// `run` with its closing checksum made right again after an edit.
std::string resealed(const std::string& run);

/// Runs the game program with `args` and waits; its exit status.
int runGame(const std::vector<std::string>& args);
/// The game's scripted taps of recordedRun: one normal game played and left with Retry.
std::string oneGameTaps();

/// The game program running in the background.
class GameProcess {
  public:
    explicit GameProcess(const std::vector<std::string>& args);
    ~GameProcess();
    void kill9();

  private:
    pid_t _pid = -1;
};

/// The leaderboard service as a child process on a free loopback port.
class ServerProcess {
  public:
    /// `args` after the program name; --port 0 is added.
    explicit ServerProcess(std::vector<std::string> args);
    ~ServerProcess();
    bool started() const { return _port > 0; }
    int port() const { return _port; }
    const std::string& output() const { return _output; }
    /// SIGKILL, as a crash would.
    void kill9();
    /// SIGTERM and wait; answers the exit status.
    int stop();

  private:
    pid_t _pid = -1;
    int _port = 0;
    int _out = -1;
    std::string _output;
};

/// An install's identity, and the signed submission of a body.
struct Identity {
    std::string id, secret;
    static Identity fresh();
};
struct Answer {
    int status = 0;
    std::string body;
    std::string header(const std::string&) const;
    std::vector<std::pair<std::string, std::string>> headers;
};
Answer submit(int port, const Identity& who, const std::string& body,
              const std::string& name = "Tester", bool registering = true);
Answer get(int port, const std::string& path);
/// Polls GET /v1/runs/ID until it leaves the queue (or about a minute passes); its JSON.
std::string waitForRun(int port, int64_t id);

/// A throwaway PostgreSQL cluster for the whole test program: initdb and pg_ctl from Debian's
/// package, in a temporary folder, on a free loopback port, run as an unprivileged user when
/// the tests run as root; stopped and removed at exit. `why` says why there is none.
struct Postgres {
    static Postgres& instance();
    bool available() const { return !url.empty(); }
    /// A fresh, empty database in the cluster; its URL.
    std::string freshDatabase();
    std::string url;  // of the maintenance database
    std::string why;
    std::string folder;
    std::string user;
    std::string bin;
    int port = 0;
    ~Postgres();

  private:
    void setUp();
};

}  // namespace hoopland::server_test
