#pragma once

#include <string>

namespace engine {
class World;
}

namespace Hoopy {

struct BootOptions;

/// The game's part of the boot (Boot::start calls it): reads the settings and checks the
/// catalogue, sets the save and cache folders, installs the outside services the options ask
/// for into the world's PlatformServices, and registers the boot scene (0) and the game scene
/// (1), the automatic player and a start request. False with `error` set when the content is
/// broken (the file and key named).
bool prepareGame(engine::World& world, const BootOptions& options, std::string& error);

/// The assets folder of this build (HOOPLAND_ASSETS, else the one compiled in).
std::string defaultAssetsDir();

}  // namespace Hoopy
