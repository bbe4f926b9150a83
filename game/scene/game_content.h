#pragma once

#include <string>

namespace engine {
class World;
}

namespace Hoopy {

/// What the host tells the game before it boots.
struct GameContentOptions {
    std::string assetsDir;        // empty: the assets folder of the build
    std::string saveDir;          // empty: the user's data folder
    std::string remoteConfigUrl;  // empty: the settings' URL (or none)
    bool autoplay = false;
    int autoplaySkillMs = 40;
};

/// Reads the settings and the catalogue's types, wires the desktop services and registers the
/// boot scene (0) and the game scene (1). False with `error` set when the content is broken.
bool prepareGame(engine::World& world, const GameContentOptions& options, std::string& error);

/// The assets folder of this build (HOOPLAND_ASSETS, else the one compiled in).
std::string defaultAssetsDir();

}  // namespace Hoopy
