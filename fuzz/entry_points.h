#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hoopland::fuzz {

/// One way hostile bytes enter the game: a file it reads at start, an answer it fetches, the
/// command line. `run` never throws; a fault it finds aborts (a sanitizer report, or a failed
/// round trip), which is what the fuzzer and the corpus replay look for.
struct Target {
    const char* name;  // also the folder of its seed corpus under fuzz/corpus
    int (*run)(const uint8_t* data, size_t size);
};

const std::vector<Target>& targets();
const Target* findTarget(std::string_view name);

/// Quiet logs and a scratch folder of this process; call once before the first run.
void setUp();

}  // namespace hoopland::fuzz
