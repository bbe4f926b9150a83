#include "game/scene/scenes.h"

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "game/scene/placeholder_game.h"

namespace Hoopy {

using engine::GameObject;
using engine::Scene;

namespace {

void buildBootScene(Scene& scene, const Brindle::Core::AppSettings& settings) {
    GameObject& cam = GameObject::createIn(scene, "Main Camera");
    cam.setTag("MainCamera");
    auto& camera = cam.addComponent<engine::Camera>();
    camera.orthographicSize = 8.0f;
    camera.backgroundColor = engine::Color::rgb8(0x1B, 0x1F, 0x3B);
    cam.transform().setLocalPosition({0, 0, -10});

    GameObject& root = GameObject::createIn(scene, "HoopyApp");
    root.setActive(false);
    auto& app = root.addComponent<Brindle::Core::App>();
    app.setAppSettings(settings);
    GameObject& services = GameObject::create(scene.world(), "Services", &root);
    services.setActive(false);
    services.addComponent<Brindle::Core::Services>();
    root.setActive(true);
}

void buildGameScene(Scene& scene) {
    GameObject& game = GameObject::createIn(scene, "HoopyGame");
    game.setActive(false);
    game.addComponent<PlaceholderGame>();
}

}  // namespace

void registerScenes(engine::World& world, const Brindle::Core::AppSettings& settings) {
    world.registerScene(0, engine::SceneRecipe{"Boot", [settings] {
        return std::vector<std::function<void(Scene&)>>{[settings](Scene& s) { buildBootScene(s, settings); }};
    }});
    world.registerScene(1, engine::SceneRecipe{"Game", [] {
        return std::vector<std::function<void(Scene&)>>{[](Scene& s) { buildGameScene(s); }};
    }});
}

}  // namespace Hoopy
