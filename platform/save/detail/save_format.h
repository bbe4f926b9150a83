#pragma once

// The save file's text: how its values are written (save_writer.cpp) and read back
// (save_reader.cpp). The file's lifecycle (where it lives, when it is written, what happens to a
// damaged one) is save_file.cpp's.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/save/save_file.h"

namespace platform::detail {

inline constexpr int64_t kFormat = 1;

using Value = std::variant<bool, int32_t, int64_t, float, std::string, StringDict>;
static_assert(std::variant_size_v<Value> == size_t(SaveType::Dict) + 1);
using ValueMap = std::map<std::string, Value, std::less<>>;

/// What reading a file's text found.
struct ReadResult {
    bool parsed = false;                // the text is JSON
    std::string fault;                  // why the file as a whole is unusable
    std::vector<std::string> warnings;  // dropped entries, reported only if the file is usable
    std::optional<int64_t> format;
    bool sawValues = false;
};

/// Reads the values of `text` (the file at `path`, named in the messages) into `out`.
ReadResult readValues(const std::string& path, const std::string& text, ValueMap& out);

/// The file's text for `map`; the keys whose text had to be mended (bytes that are not UTF-8)
/// go to `lossyKeys`.
std::string serializeValues(const ValueMap& map, std::vector<std::string>* lossyKeys);

}  // namespace platform::detail
