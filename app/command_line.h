#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/backend/window/renderer_choice.h"

namespace hoopland {

struct ScreenshotRequest {
    std::string path;
    long frame = -1;  // -1: the last frame of the run
};

/// The most frames `--frames` takes.
constexpr long kMaxFrames = 1'000'000'000;

/// What the `hoopland` command line asks for.
struct Options {
    bool help = false;
    bool headless = false;
    bool demo = false;
    bool autoplay = false;
    int autoplaySkillMs = 40;
    long frames = -1;    // -1: run until quit (headless runs need --frames)
    double fixedDt = 0;  // 0: real time
    std::vector<ScreenshotRequest> screenshots;
    std::vector<double> taps;  // scripted taps, in seconds of real time since start
    struct TapAt {
        double time;
        float x, y;  // pixels of the output, from its top left
    };
    std::vector<TapAt> tapsAt;  // scripted taps at a place ("T@X:Y")
    std::string saveDir;
    std::optional<unsigned long long> seed;
    std::string logLevel = "info";
    std::string remoteConfigUrl;
    std::string fontPath;
    int width = 450;
    int height = 800;
    bool dev = false;
    engine::RendererRequest renderer = engine::RendererRequest::Auto;
    std::string challengeId;  // start this challenge at once
    std::string screen;       // open this screen at once
    bool noDraw = false;  // headless runs skip drawing (long autoplay runs: soak and crash tests)
    std::string recordPath;  // write a replay of this run here
    std::string replayPath;  // play this replay instead of live input
    std::string stateOut;    // write the game's state at the last frame here (JSON)
    // Keep a replay of the run in memory for the game's "Save replay" action. Window runs of the
    // game always do; headless ones when asked (tests).
    bool keepReplay = false;
    bool verifyWorker = false;   // the leaderboard service's verifier (see app/verify_worker.h)
    std::string leaderboardUrl;  // the online leaderboard service (else settings' "leaderboardUrl")
    bool checkLayout = false;    // walk every screen state at five sizes and report layout faults
    std::string layoutShotsDir;  // with checkLayout: a PNG of each state checked
};

/// Parses argv; false with `error` set when a flag is unknown or a value malformed.
bool parseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error);

/// The usage text printed by --help and on bad arguments.
const char* usageText();

}  // namespace hoopland
