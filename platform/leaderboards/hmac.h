#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// SHA-256 of `bytes`.
std::array<uint8_t, 32> sha256(std::string_view bytes);
/// HMAC-SHA256 of `message` under `key`, as 64 lowercase hexadecimal digits. The game signs its
/// runs with it and the leaderboard service checks them; both run it over the same bytes.
std::string hmacSha256Hex(std::string_view key, std::string_view message);
/// Lowercase hexadecimal of `bytes`.
std::string toHex(std::string_view bytes);
/// Whether `a` and `b` are equal, in a time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace platform
