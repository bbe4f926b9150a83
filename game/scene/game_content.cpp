/*
 * Prepares a run before its first scene: it reads the settings, loads and checks the catalogue,
 * then fits the world with services, scenes, an optional automatic player and an optional start
 * request. The work falls into two halves. Reading and checking content comes first, inside one
 * try block, where a failure becomes an error text and a false result. Applying the options comes
 * second and hands the settings read before to the desktop services and the scenes.
 */
#include "game/scene/game_content.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/app_settings.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/virtuals/catalogue.h"
#include "game/autoplay/autoplay.h"
#include "game/boot/boot.h"
#include "game/challenges/challenge.h"
#include "game/content/library.h"
#include "game/progression/ball.h"
#include "game/progression/ball_game_mission.h"
#include "game/scene/challenge_templates.h"
#include "game/scene/loading_screen.h"
#include "game/scene/scenes.h"
#include "game/scene/start_request.h"

namespace Hoopy {
namespace {

// Has to stay ahead of the first loadCatalogueFolder call, because the folders can hold items of
// these types.
void registerCatalogueTypes() {
    Virtuals::registerBallType();
    Virtuals::registerMissionTypes();
    Virtuals::registerChallengeTypes();
    Scenes::registerChallengeTemplates();
}

}  // namespace

// A variable that is set but empty counts as unset, so the fallback folder is used then too.
std::string defaultAssetsDir() {
    if (const char* env = std::getenv("HOOPLAND_ASSETS"); env && *env) return env;
#ifdef HOOPLAND_ASSETS_DIR
    return HOOPLAND_ASSETS_DIR;
#else
    return "assets";
#endif
}

bool prepareGame(engine::World& world, const BootOptions& options, std::string& error) {
    Scenes::startPaintingLoadingScreen();  // while the catalogue is read
    const std::string assets = options.assetsDir.empty() ? defaultAssetsDir() : options.assetsDir;
    // Declared outside the try because the services and the scenes below still need it.
    Brindle::Core::AppSettings settings;
    registerCatalogueTypes();
    try {
        settings = Brindle::Core::readAppSettings(
            (std::filesystem::path(assets) / "settings.json").string());
        // Read here, where a wrong type stops the start with the file and key named.
        (void)settings.document->root().string("remoteConfigUrl", std::string());
        Brindle::Virtuals::setAssetsFolder(assets);
        // Check the whole catalogue now, so that a broken item stops the start with its name.
        std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
        // The folders all add to one list, and it is resolved once after the loop, so resolving
        // sees the items of all folders together.
        for (const std::string& folder : settings.Virtuals)
            Brindle::Virtuals::loadCatalogueFolder(folder, items);
        Brindle::Virtuals::resolveCatalogue(items);
        if (!options.challengeId.empty()) {
            bool found = false;
            std::string known;
            for (const auto& item : items) {
                if (!dynamic_cast<Virtuals::Challenge*>(item.get())) continue;
                // There is no early exit on a match, because the same pass gathers the ids for the
                // error text: challenges a and b with a request for c give "a, b".
                found = found || item->id() == options.challengeId;
                known += (known.empty() ? "" : ", ") + item->id();
            }
            if (!found) {
                error = "--challenge: the catalogue has no challenge '" + options.challengeId +
                        "'; its challenges are " + (known.empty() ? std::string("none") : known);
                return false;
            }
        }
        // The list is moved away here, so the challenge check that reads it has to come first.
        Brindle::Virtuals::keepCheckedCatalogue(settings.Virtuals, std::move(items));
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }

    Brindle::Core::setSaveFolder(options.saveDir);
    Content::Library::instance().setCacheFolder(options.cacheDir);
    // Runs after the catalogue was loaded, so changing settings.Virtuals here no longer alters the
    // items; other changes still reach the desktop services and the scenes.
    if (options.editSettings) options.editSettings(settings);
    switch (options.services) {
        case BootOptions::Services::Desktop:
            Brindle::Services::installDesktopServices(world, settings, options.remoteConfigUrl,
                                                      options.leaderboardUrl,
                                                      options.onlineLeaderboard);
            break;
        case BootOptions::Services::Fake: {
            Brindle::Services::FakePlatform& fakes = Brindle::Services::installFakeServices(world);
            if (options.scriptFakes) options.scriptFakes(fakes);
            break;
        }
        case BootOptions::Services::None:
            break;
    }
    if (options.scenes)
        options.scenes(world, settings);
    else
        registerScenes(world, settings);
    if (options.autoplay) {
        Autoplay::Settings bot;
        bot.skillMs = options.autoplaySkillMs;
        // Takes one draw from the world's generator: the bot follows the world's random state, and
        // installing it shifts the draws that come later.
        bot.seed = world.random().generator()();
        // As attract mode the bot shows the whole loop (play, time-out, revive, result, retry)
        // rather than one endless game: it lets each game run out after a while.
        bot.maxGameSeconds = 40;
        // A challenge is played to its end, however long it takes.
        if (!options.challengeId.empty()) bot.maxGameSeconds = 0;
        Autoplay::install(world, bot);
    }
    if (!options.challengeId.empty() || !options.screen.empty())
        world.system<Scenes::StartRequestSystem>().set({options.screen, options.challengeId});
    return true;
}

}  // namespace Hoopy
