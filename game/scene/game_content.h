#pragma once

#include <functional>
#include <string>

namespace engine {
class World;
}
namespace Brindle::Core {
struct AppSettings;
}

namespace Hoopy {

/// What the host tells the game before it boots.
struct GameContentOptions {
    std::string assetsDir;        // empty: the assets folder of the build
    std::string saveDir;          // empty: the user's data folder
    std::string remoteConfigUrl;  // empty: the settings' URL (or none)
    std::string cacheDir;         // generated art and sounds kept here between runs; empty: none
    bool autoplay = false;
    int autoplaySkillMs = 40;
    /// A challenge id to start at once (empty: none); with autoplay the bot plays it.
    std::string challengeId;
    /// A screen to open at once ("home", "challenges", "balls", "shop"; empty: home).
    std::string screen;
    /// Installs the outside services (ads, analytics, remote configuration...) into the world;
    /// empty: the desktop implementations. Tests install fakes here.
    std::function<void(engine::World&, const Brindle::Core::AppSettings&)> installServices;
    /// Lets a caller change the settings before the game boots (tests: debug builds, no preload).
    std::function<void(Brindle::Core::AppSettings&)> editSettings;
};

/// Reads the settings and the catalogue's types, wires the desktop services and registers the
/// boot scene (0) and the game scene (1). False with `error` set when the content is broken.
bool prepareGame(engine::World& world, const GameContentOptions& options, std::string& error);

/// The desktop implementations of the outside services (HTTP remote configuration, ...).
void installDesktopServices(engine::World& world, const Brindle::Core::AppSettings& settings,
                            const GameContentOptions& options);

/// The assets folder of this build (HOOPLAND_ASSETS, else the one compiled in).
std::string defaultAssetsDir();

}  // namespace Hoopy
