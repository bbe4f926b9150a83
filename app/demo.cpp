#include "app/demo.h"

#include "engine/core/world.h"

namespace hoopland {

bool prepareDemo(engine::World& world, std::string&) {
    world.registerScene(0, engine::SceneRecipe{"demo", [] { return std::vector<std::function<void(engine::Scene&)>>{}; }});
    return true;
}

}  // namespace hoopland
