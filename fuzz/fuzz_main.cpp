// One libFuzzer program per target: HOOPLAND_FUZZ_TARGET names it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/entry_points.h"

namespace {
// Looked up once and cached; null when no target has that name.
const hoopland::fuzz::Target* target() {
    static const hoopland::fuzz::Target* t = hoopland::fuzz::findTarget(HOOPLAND_FUZZ_TARGET);
    return t;
}
}  // namespace

// libFuzzer calls this before the first input, so the check here lets the function below
// dereference target() without testing it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!target()) {
        std::fprintf(stderr, "fuzz: unknown target %s\n", HOOPLAND_FUZZ_TARGET);
        std::abort();
    }
    hoopland::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return target()->run(data, size);
}
