#pragma once

namespace engine {
class World;
}
namespace Brindle::Core {
struct AppSettings;
}

namespace Hoopy {

/// Registers the boot scene (0: the application root, its services, the loading screen) and the
/// game scene (1: the game root and everything of the play).
void registerScenes(engine::World& world, const Brindle::Core::AppSettings& settings);

}  // namespace Hoopy
