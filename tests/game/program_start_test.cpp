// What a newcomer meets first: a start without a display, an unknown challenge, --dev alone.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/host.h"

namespace {

namespace fs = std::filesystem;

/// Sets or clears environment variables for one test and puts them back afterwards.
struct EnvScope {
    // The value each variable had before a set, in call order; an empty optional means it did not
    // exist, which is different from existing with an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before the environment is changed, because the
        // pointer from getenv may no longer be valid after setenv or unsetenv.
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    ~EnvScope() {
        // Undone from the last change to the first, so a name set twice ends with the value it had
        // before the first set.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
};

struct ProgramRun {
    int rc = 0;
    std::string err;
};

// Runs the whole program in this process with its save and cache folders under a temporary folder
// named by process id. Any saveDir in the options passed in is overwritten.
ProgramRun runProgram(hoopland::Options o) {
    const fs::path dir =
        fs::temp_directory_path() / ("hoopland-start-" + std::to_string(::getpid()));
    o.saveDir = (dir / "save").string();
    hoopland::Content content = hoopland::gameContent();
    // The closure owns its copy of the cache path, so it does not depend on a local variable when
    // run calls it.
    content.editBoot = [cache = (dir / "cache").string()](Hoopy::BootOptions& b) {
        b.cacheDir = cache;
    };
    testing::internal::CaptureStderr();
    ProgramRun r;
    r.rc = hoopland::run(o, content);
    r.err = testing::internal::GetCapturedStderr();
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing and hiding the result of the
    // run.
    fs::remove_all(dir, ec);
    return r;
}

// Without a display SDL would fall back to drawing into memory: a window nobody sees. The
// program says so, names the ways out and fails; a driver chosen by hand is trusted.
TEST(ProgramStart, AWindowWithoutADisplayIsAClearErrorNamingTheWaysOut) {
    EnvScope env;
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", nullptr);
    hoopland::Options window;
    const ProgramRun r = runProgram(window);
    EXPECT_EQ(r.rc, 1);
    for (const char* word : {"DISPLAY", "--headless", "xvfb-run"})
        EXPECT_NE(r.err.find(word), std::string::npos) << word << " in: " << r.err;

    const struct {
        const char* name;
        const char* value;
    } ways[] = {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"SDL_VIDEODRIVER", "dummy"}};
    for (const auto& way : ways) {
        // Restored at the end of each pass, so each variable is tried with the other two still
        // cleared.
        EnvScope one;
        one.set(way.name, way.value);
        EXPECT_EQ(hoopland::noDisplayReason(), "") << way.name;
    }
}

TEST(ProgramStart, AnUnknownChallengeIsAnsweredWithTheValidOnes) {
    hoopland::Options o;
    std::string error;
    // Parsing accepts any challenge id, here 'list'; the failure is expected only from the run,
    // which must quote the id and name valid ones.
    ASSERT_TRUE(hoopland::parseCommandLine({"--headless", "--frames", "1", "--challenge", "list"},
                                           o, error));
    o.logLevel = "warning";
    const ProgramRun r = runProgram(o);
    EXPECT_EQ(r.rc, 1);
    for (const char* id : {"'list'", "challenge_timed_score_1", "challenge_spikes_3"})
        EXPECT_NE(r.err.find(id), std::string::npos) << id << " in: " << r.err;
}

// Both orders of the two options are tried, so --dev may not overwrite a level given before it.
TEST(ProgramStart, DevAloneShowsTheDebugLinesAndAChosenLevelWins) {
    const struct {
        std::vector<std::string> args;
        const char* level;
    } cases[] = {
        {{"--dev"}, "debug"},
        {{"--dev", "--log-level", "warning"}, "warning"},
        {{"--log-level", "error", "--dev"}, "error"},
        {{}, "info"},
    };
    for (const auto& c : cases) {
        hoopland::Options o;
        std::string error;
        ASSERT_TRUE(hoopland::parseCommandLine(c.args, o, error)) << error;
        EXPECT_EQ(o.logLevel, c.level) << testing::PrintToString(c.args);
    }
}

}  // namespace
