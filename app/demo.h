#pragma once

#include <string>

namespace engine {
class World;
}

namespace hoopland {

/// Registers the engine showcase as scene 0: physics, particles, animation and widgets.
bool prepareDemo(engine::World& world, std::string& error);

}  // namespace hoopland
