#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/command_line.h"
#include "game/boot/boot.h"

namespace engine {
class World;
}

namespace hoopland {

/// What the host runs in its world besides what the command line says: the game's scenes, or
/// the engine showcase, and what replays need of it.
struct Content {
    /// Changes the boot the command line asks for (the showcase as content; tests and
    /// benchmarks: a cache folder of their own, no drawing).
    std::function<void(Hoopy::BootOptions&)> editBoot;
    /// Called once per frame before the world advances (autoplay, scripted taps).
    std::function<void(engine::World&, double realSeconds)> beforeFrame;
    /// For replays: a hash of what the content's behaviour is made of, and a text of its state
    /// that two runs of one replay must agree on. Content without them cannot be recorded.
    std::function<uint64_t()> contentHash;
    std::function<std::string(engine::World&)> stateText;
    /// Normal games (not challenges) finished in the run so far, and the last one's score.
    std::function<void(engine::World&, int& games, int& lastScore)> finishedGames;
    /// For --state-out: the state a player sees, as JSON, at frame N; empty when there is none.
    std::function<std::string(engine::World&, long frame)> stateJson;
};

/// How a replayed run ended, for the leaderboard's verifier.
struct RunReport {
    bool identical = false;  // played to its last frame with every state digest matching
    std::string why;         // otherwise what went wrong, for a message
    long frames = 0;
    int normalGames = 0;  // normal games finished in the run
    int lastScore = 0;    // the last one's score, as the replay scored it
};

/// The game, recordable and replayable.
Content gameContent();
/// The engine showcase (--demo).
Content demoContent();

/// The boot a command line asks for: a window or a headless surface, the desktop's outside
/// services, the OS's events, file syncs off the frame, the user's cache folder.
Hoopy::BootOptions bootOptions(const Options& options);

/// Why a window could not be seen, from the environment: no DISPLAY or WAYLAND_DISPLAY and no
/// SDL_VIDEODRIVER chosen, where SDL would fall back to a driver that draws into memory and the
/// window would run unseen. The message names the ways out; empty when a window can be shown.
std::string noDisplayReason();

/// Boots `content` in a window or headless, as `options` say, and runs it until quit or the
/// frame count. Answers the process exit code: 0, 1 on any error (headless runs fail on any
/// logged error; a window without a display is one, see noDisplayReason).
int run(const Options& options, const Content& content, RunReport* report = nullptr);

}  // namespace hoopland
