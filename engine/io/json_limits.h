#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

/// The one depth and size limit for every JSON document the game reads from disk or from the
/// network. nlohmann's dump, copy and comparison recurse, so a document nested deeper than this
/// could overflow a stack; nothing the game writes comes close to either limit.
constexpr size_t kMaxJsonDepth = 64;
constexpr size_t kMaxJsonBytes = size_t(4) << 20;

/// Answers an empty string when `text` nests arrays and objects at most `maxDepth` deep, and
/// otherwise the reason ("nested deeper than 64 levels at byte N"). Scans without recursion and
/// without parsing, so it is safe on any input; strings are skipped, so brackets in them count
/// for nothing.
std::string checkJsonDepth(std::string_view text, size_t maxDepth = kMaxJsonDepth);

/// Parses `text` into `out` after checking its size and depth. On failure answers false and sets
/// `error` to the reason (without a file name: the caller knows what it read). Never throws.
bool parseJsonLimited(std::string_view text, nlohmann::json& out, std::string& error,
                      size_t maxBytes = kMaxJsonBytes, size_t maxDepth = kMaxJsonDepth);

/// The message of a nlohmann exception without its "[json.exception.type_error.302] " tag.
std::string jsonErrorText(const std::exception& e);

}  // namespace engine
