#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo.h"
#include "app/host.h"
#include "engine/core/allocator.h"
#include "game/content/content_cache.h"
#include "game/scene/game_content.h"
#include "game/scene/replay_state.h"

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
    hoopland::Content content;
    if (options.demo) {
        content.prepare = [](engine::World& w, const hoopland::Options&, std::string& err) {
            return hoopland::prepareDemo(w, err);
        };
    } else {
        content.prepare = [](engine::World& w, const hoopland::Options& o, std::string& err) {
            Hoopy::GameContentOptions g;
            g.saveDir = o.saveDir;
            g.remoteConfigUrl = o.remoteConfigUrl;
            g.cacheDir = Hoopy::Content::ContentCache::userFolder();
            g.autoplay = o.autoplay;
            g.autoplaySkillMs = o.autoplaySkillMs;
            g.challengeId = o.challengeId;
            g.screen = o.screen;
            return Hoopy::prepareGame(w, g, err);
        };
        content.contentHash = [] { return Hoopy::replayContentHash(Hoopy::defaultAssetsDir()); };
        content.stateText = [](engine::World& w) { return Hoopy::replayStateText(w); };
    }
    return hoopland::run(options, content);
}
