// Challenges: for every challenge of the catalogue's list, the automatic player's win rate over
// 20 tries at timing noise 0, 40 and 80 ms, and its median time to win (game seconds from the
// start). A try is one life: no revive; a try still running after five minutes counts as lost.
//
//   bench_challenges [--tries N] [--jobs N] [--only ID[,ID...]]   (Google Benchmark flags are
//   ignored)
//
// Challenges run in parallel worker processes (the game is a single instance per process).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/virtuals/virtuals_pool.h"
#include "game/challenges/challenge.h"
#include "game/challenges/challenge_rules.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/play/hoopy_config.h"
#include "game_bench_support.h"

namespace {

// The index into this list is also the index into Result's arrays and the order of the table's
// columns, so a fourth noise needs changes in all of them.
constexpr int kNoises[] = {0, 40, 80};
constexpr double kMaxTrySeconds = 300;

// Travels through a pipe as raw bytes, so it must stay free of strings, vectors and pointers. A
// median of -1 means no win.
struct Result {
    int wins[3] = {0, 0, 0};
    double median[3] = {-1, -1, -1};
};

// An even count takes the mean of the middle two: {10, 20, 40, 50} gives 30.
double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Plays all tries at all three noises in one game, so it has to run in a process that holds no
// other game.
Result measure(const std::string& id, int tries) {
    Result r;
    bench::HeadlessGame g(40, 31);
    Hoopy::HoopyGame* game = Brindle::Core::App::AppInstance()
                                 ->gameObject()
                                 .find("HoopyGame")
                                 ->getComponent<Hoopy::HoopyGame>();
    for (int n = 0; n < 3; ++n) {
        Hoopy::Autoplay::Settings bot;
        bot.skillMs = kNoises[n];
        // Fixed seeds, 1000 to 1002, one for each noise. The bot is installed once per noise, not
        // once per try.
        bot.seed = 1000 + static_cast<uint64_t>(n);
        bot.takeRevive = false;
        // The benchmark starts and ends the tries itself: the bot leaves the result screens alone.
        bot.retry = false;
        Hoopy::Autoplay::install(g.world(), bot);
        std::vector<double> times;
        for (int t = 0; t < tries; ++t) {
            Hoopy::HoopySession& s = g.session();
            if (s.started()) s.finish();
            for (int i = 0; i < 60; ++i) g.frame();
            game->startChallenge(id);
            // Times are read from the game's clock, so the limit and the time to win do not depend
            // on how fast the machine runs the frames.
            const double start = g.world().time().time;
            bool won = false;
            while (g.world().time().time - start < kMaxTrySeconds) {
                g.frame();
                const auto inst = s.Instance();
                // Success is looked at before the loss, so a frame that shows both counts as won.
                if (inst->get<bool>(Hoopy::HoopyInstance::ChallengeSuccess, false)) {
                    won = true;
                    break;
                }
                if (inst->has(Hoopy::HoopyInstance::Lost)) break;
            }
            if (won) {
                ++r.wins[n];
                // Only wins are kept: with 5 wins in 20 tries the median is that of the 5.
                times.push_back(g.world().time().time - start);
            }
            if (std::getenv("BENCH_VERBOSE")) {
                const auto& rec = g.bot().record();
                std::fprintf(stderr,
                             "%s noise %d try %d: %s after %.1f s; baskets %d, frame shots %d, "
                             "shots %d, taps %d\n",
                             id.c_str(), kNoises[n], t, won ? "won" : "lost",
                             g.world().time().time - start, rec.baskets, rec.frameShots,
                             rec.shotsTaken, rec.taps);
                if (auto* r = s.hoopyChallenge(); r && r->Challenge())
                    if (auto* h = r->Challenge()->getComponent<Hoopy::Challenges::HangingBall>();
                        h && h->ball())
                        std::fprintf(stderr, "  hanging ball at (%.2f, %.2f), hanging %d\n",
                                     h->ball()->transform().position().x,
                                     h->ball()->transform().position().y, h->isHanging());
            }
            // Ends the session after a win, a loss or a timeout alike, before the next try starts.
            s.finish();
        }
        r.median[n] = median(times);
    }
    return r;
}

// The child writes one id per line into a pipe and the parent reads to its end. The list is empty
// when the pipe cannot be made or the child finds no challenges.
std::vector<std::string> listedChallenges() {
    // A game of its own, in a child, so that the parent stays free to fork the workers.
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        {
            // The inner block destroys the game before _exit, which runs no destructors.
            bench::HeadlessGame g(0, 1);
            auto lists =
                Brindle::Core::App::AppInstance()->pool().get<Hoopy::Virtuals::ChallengesList>();
            std::string out;
            if (!lists.empty())
                for (auto* c : lists.front()->Challenges()) out += c->id() + "\n";
            if (write(fds[1], out.data(), out.size()) < 0) _exit(1);
        }
        _exit(0);
    }
    // The parent's copy of the write end must go, or the read below would never see the end of the
    // stream.
    close(fds[1]);
    // Read everything before waiting: a child with more text than the pipe holds blocks until
    // someone reads, and waiting first would then hang both.
    std::string text;
    char buf[4096];
    ssize_t k;
    while ((k = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(k));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    std::vector<std::string> ids;
    size_t a = 0;
    // "a\nb\n" gives "a" and "b"; text without a closing newline is dropped.
    for (size_t b; (b = text.find('\n', a)) != std::string::npos; a = b + 1)
        ids.push_back(text.substr(a, b - a));
    return ids;
}

}  // namespace

// Lists the challenges, measures each in a forked worker, at most `jobs` at a time, then prints
// the table. Returns 2 for bad arguments and 1 when there is nothing to measure.
int main(int argc, char** argv) {
    int tries = 20, jobs = 4;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A flag without its value falls through to the usage message. A value that is no number
        // reads as 0 and is raised to 1.
        if (a == "--tries" && i + 1 < argc)
            tries = std::max(1, std::atoi(argv[++i]));
        else if (a == "--jobs" && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a.rfind("--benchmark_", 0) == 0)
            continue;  // scripts/bench's flags for the other programs
        else {
            std::fprintf(stderr,
                         "usage: bench_challenges [--tries N] [--jobs N] [--only ID[,ID...]]\n");
            return 2;
        }
    }
    std::vector<std::string> ids = listedChallenges();
    if (!only.empty()) {
        // Commas around both sides make whole ids match: "a1" is found in ",a1,b2," but "a" is
        // not. The catalogue's order is kept, and unknown ids are ignored.
        std::vector<std::string> keep;
        for (const std::string& id : ids)
            if (("," + only + ",").find("," + id + ",") != std::string::npos) keep.push_back(id);
        ids = keep;
    }
    if (ids.empty()) {
        std::fprintf(stderr, "bench_challenges: no challenges to measure\n");
        return 1;
    }
    // Filled by challenge index, so the table's order does not depend on which worker ends first.
    std::vector<Result> results(ids.size());
    struct Worker {
        pid_t pid;
        int fd;
        size_t index;
    };
    std::vector<Worker> running;
    size_t next = 0;
    while (next < ids.size() || !running.empty()) {
        while (next < ids.size() && static_cast<int>(running.size()) < jobs) {
            int fds[2];
            if (pipe(fds) != 0) return 1;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                Result r = measure(ids[next], tries);
                // A Result is far smaller than a pipe's buffer, so a worker can write it and exit
                // before the parent gets round to reading.
                if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
                _exit(0);
            }
            // Closed before the next fork, so no later worker inherits it: the read then ends if
            // this worker dies without writing.
            close(fds[1]);
            running.push_back({pid, fds[0], next++});
        }
        // Collect the oldest worker.
        Worker w = running.front();
        // Workers are collected in the order they started; one that finishes early keeps its place
        // among the `jobs` until its turn.
        running.erase(running.begin());
        Result r;
        // A short read leaves the defaults, which print as 0 wins and dashes.
        if (read(w.fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r)) results[w.index] = r;
        close(w.fd);
        waitpid(w.pid, nullptr, 0);
    }

    std::printf("%-32s %9s %9s %9s %12s %12s %12s\n", "challenge", "win@0", "win@40", "win@80",
                "median@0 s", "median@40 s", "median@80 s");
    for (size_t i = 0; i < ids.size(); ++i) {
        const Result& r = results[i];
        std::printf("%-32s", ids[i].c_str());
        // Six digits, the slash and two more fill the nine columns of the heading: 7 wins of 20
        // print as "7/20", right-aligned.
        for (int n = 0; n < 3; ++n) std::printf(" %6d/%-2d", r.wins[n], tries);
        for (int n = 0; n < 3; ++n) {
            if (r.median[n] < 0)
                std::printf(" %12s", "-");
            else
                std::printf(" %12.1f", r.median[n]);
        }
        std::printf("\n");
    }
    return 0;
}
