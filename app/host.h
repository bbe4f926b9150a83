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
    /// For --state-out: the state a player sees, as JSON, at frame N; empty when there is none.
    std::function<std::string(engine::World&, long frame)> stateJson;
};

/// The game, recordable and replayable.
Content gameContent();
/// The engine showcase (--demo).
Content demoContent();

/// The boot a command line asks for: a window or a headless surface, the desktop's outside
/// services, the OS's events, file syncs off the frame, the user's cache folder.
Hoopy::BootOptions bootOptions(const Options& options);

/// Boots `content` in a window or headless, as `options` say, and runs it until quit or the
/// frame count. Answers the process exit code: 0, 1 on any error (headless runs fail on any
/// logged error).
int run(const Options& options, const Content& content);

}  // namespace hoopland
