/*
 * Registers scene 0 as a recipe with a single build step, which creates a root object, gives it
 * the showcase component with freshly made art, and then builds the stage and the panel around
 * that same component.
 */
#include "app/demo.h"

#include "app/demo_showcase.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace hoopland {

bool prepareDemo(engine::World& world, std::string&) {
    world.registerScene(
        0,
        engine::SceneRecipe{
            "Showcase", [] {
                return std::vector<std::function<void(engine::Scene&)>>{[](engine::Scene& scene) {
                    engine::GameObject& root = engine::GameObject::createIn(scene, "Showcase");
                    auto& showcase = root.addComponent<demo::Showcase>(demo::makeArt());
                    demo::buildStage(scene, showcase);
                    demo::buildPanel(scene, showcase);
                }};
            }});
    return true;
}

}  // namespace hoopland
