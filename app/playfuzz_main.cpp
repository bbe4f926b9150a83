/*
 * Runs the play fuzzer from the command line: help is answered only as the sole argument,
 * arguments that do not parse give 2, and otherwise the fuzzer's own 0 or 1 is the exit code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/playfuzz.h"
#include "engine/core/allocator.h"

int main(int argc, char** argv) {
    engine::tuneAllocator();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(hoopland::playfuzzUsage(), stdout);
        return 0;
    }
    hoopland::PlayfuzzOptions options;
    std::string error;
    if (!hoopland::parsePlayfuzzArgs(args, options, error)) {
        std::fprintf(stderr, "playfuzz: %s\n\n%s", error.c_str(), hoopland::playfuzzUsage());
        return 2;
    }
    return hoopland::runPlayfuzz(options);
}
