#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/command_line.h"

namespace engine {
class World;
}

namespace hoopland {

/// What the host runs in its world: the game's scenes, or the engine showcase.
struct Content {
    /// Registers the scenes and anything the world needs before the first scene loads;
    /// false with `error` set when the content cannot start (a broken catalogue, a bad setting).
    std::function<bool(engine::World&, const Options&, std::string& error)> prepare;
    /// Called once per frame before the world advances (autoplay, scripted taps).
    std::function<void(engine::World&, double realSeconds)> beforeFrame;
    /// For replays: a hash of what the content's behaviour is made of, and a text of its state
    /// that two runs of one replay must agree on. Content without them cannot be recorded.
    std::function<uint64_t()> contentHash;
    std::function<std::string(engine::World&)> stateText;
};

/// Runs `content` in a window or headless, as `options` say, until quit or the frame count.
/// Answers the process exit code: 0, 1 on any error (headless runs fail on any logged error).
int run(const Options& options, const Content& content);

}  // namespace hoopland
