/*
 * Turns the command line into one of several jobs and returns its exit code: 2 for arguments that
 * do not parse, 0 for the help text, otherwise whatever the verify worker, the layout check or the
 * game itself answers.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/host.h"
#include "app/layout_check.h"
#include "app/verify_worker.h"
#include "engine/core/allocator.h"
#include "engine/core/log.h"

int main(int argc, char** argv) {
    engine::tuneAllocator();
    std::vector<std::string> args(argv + 1, argv + argc);
    hoopland::Options options;
    std::string error;
    if (!hoopland::parseCommandLine(args, options, error)) {
        std::fprintf(stderr, "hoopland: %s\n\n%s", error.c_str(), hoopland::usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(hoopland::usageText(), stdout);
        return 0;
    }
    // Tested before the layout check, so the worker wins when both are asked for; it takes the
    // real content even with demo set.
    if (options.verifyWorker) return hoopland::verifyWorker(hoopland::gameContent());
    if (options.checkLayout) {
        engine::log::Level level = engine::log::Level::Info;
        engine::log::parseLevel(options.logLevel, level);
        engine::log::setLevel(level);
        hoopland::LayoutCheckOptions check;
        check.fontPath = options.fontPath;
        check.screenshotDir = options.layoutShotsDir;
        return hoopland::runLayoutCheck(check);
    }
    return hoopland::run(options, options.demo ? hoopland::demoContent() : hoopland::gameContent());
}
