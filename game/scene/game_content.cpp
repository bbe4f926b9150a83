#include "game/scene/game_content.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/app_settings.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/virtuals/catalogue.h"
#include "game/progression/ball.h"
#include "game/scene/scenes.h"
#include "platform/remote_config/http_remote_config.h"

namespace Hoopy {
namespace {

/// Outside-service implementations of one run, destroyed with the world (after its objects).
class HostServices : public engine::System {
public:
    explicit HostServices(engine::World&) {}
    ~HostServices() override { Brindle::Core::setRemoteConfigService(nullptr); }
    std::unique_ptr<platform::RemoteConfigService> remoteConfig;
};

void registerCatalogueTypes() { Virtuals::registerBallType(); }

}  // namespace

std::string defaultAssetsDir() {
    if (const char* env = std::getenv("HOOPLAND_ASSETS"); env && *env) return env;
#ifdef HOOPLAND_ASSETS_DIR
    return HOOPLAND_ASSETS_DIR;
#else
    return "assets";
#endif
}

bool prepareGame(engine::World& world, const GameContentOptions& options, std::string& error) {
    const std::string assets = options.assetsDir.empty() ? defaultAssetsDir() : options.assetsDir;
    Brindle::Core::AppSettings settings;
    registerCatalogueTypes();
    try {
        settings = Brindle::Core::readAppSettings((std::filesystem::path(assets) / "settings.json").string());
        Brindle::Virtuals::setAssetsFolder(assets);
        // Check the whole catalogue now, so that a broken item stops the start with its name.
        std::vector<std::unique_ptr<Brindle::Virtuals::Virtual>> items;
        for (const std::string& folder : settings.Virtuals) Brindle::Virtuals::loadCatalogueFolder(folder, items);
        Brindle::Virtuals::resolveCatalogue(items);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }

    Brindle::Core::setSaveFolder(options.saveDir);

    platform::HttpRemoteConfigOptions rc;
    rc.url = options.remoteConfigUrl;
    if (rc.url.empty() && settings.document)
        rc.url = settings.document->root().string("remoteConfigUrl", std::string());
    rc.folder = Brindle::Core::saveFolder();
    auto& host = world.system<HostServices>();
    host.remoteConfig = std::make_unique<platform::HttpRemoteConfig>(world.mainThread(), rc);
    Brindle::Core::setRemoteConfigService(host.remoteConfig.get());

    registerScenes(world, settings);
    return true;
}

}  // namespace Hoopy
