#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/replay.h"

namespace hoopland::server {

/// The largest run body the service reads.
inline constexpr size_t kMaxRunBytes = 512u * 1024u;
/// The most frames a submitted run may hold: an hour at 60 frames a second. A headless replay's
/// equal steps cost a few bytes for any count, so the size cap alone does not bound the work.
inline constexpr long kMaxRunFrames = 60L * 60 * 60;

/// Why a submitted body was refused: a short code for programs and a sentence for people.
struct Refusal {
    int status = 400;
    std::string code;
    std::string reason;
};

/// Reads `body` as a submitted run: a whole, unaltered replay of this format version, of one
/// normal game played by a person (no bot, no challenge), short enough to replay. `contentKey`
/// is the content and version key the service accepts. False with `why` set otherwise.
bool checkRun(std::string_view body, uint64_t contentKey, ReplayFile& run, Refusal& why);

/// A player's name: 3 to 16 characters of letters, digits, space and "._-", not starting or
/// ending with a space.
bool validName(std::string_view name);

/// An install id: 32 lowercase hexadecimal digits.
bool validInstallId(std::string_view id);

}  // namespace hoopland::server
