#pragma once

#include <cstdint>
#include <string>

namespace engine {

/// Whether the game's files can be written, for telling the player: the file writers report a
/// failure here (besides logging it) and a later good write clears it. Thread-safe.
struct StorageTrouble {
    uint64_t generation = 0;  // changes with every report or clearing
    std::string why;          // empty: writes are working
};

/// A write failed; `why` is short, for the player ("No space left on device").
void reportStorageTrouble(std::string why);
/// A write worked again.
void clearStorageTrouble();
StorageTrouble storageTrouble();

/// The cause at the end of a writer's error message ("cannot write 'x': ...: Read-only file
/// system" gives "Read-only file system").
std::string shortCause(const std::string& message);

}  // namespace engine
