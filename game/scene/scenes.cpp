/*
 * Registers the two scenes of the program with the world: 0 builds the camera, the application
 * object and the loading screen in a single step, 1 loads the game in many. The game's steps rely
 * on the application made by the boot scene, whose pool the content library works with.
 */
#include "game/scene/scenes.h"

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "framework/core/services.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/app/app_services.h"
#include "game/app/hoopy_app.h"
#include "game/content/library.h"
#include "game/scene/loading_screen.h"
#include "game/scene/play_scene.h"
#include "game/scene/screens_scene.h"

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
    // Kept inactive until the settings, the services and the loading screen are attached, so that
    // activation finds them all in place.
    root.setActive(false);
    auto& app = root.addComponent<HoopyApp>();
    app.setAppSettings(settings);
    GameObject& services = GameObject::create(scene.world(), "Services", &root);
    // The services' own flag stays off here: activating the root below does not set it.
    services.setActive(false);
    services.addComponent<Brindle::Core::Services>();
    addAppServices(services);
    Scenes::buildLoadingScreen(root);
    root.setActive(true);
}

/// The game scene's load: the generated art and sounds first (a step per frame, so the loading
/// screen moves), then the play and the screens that use them.
std::vector<std::function<void(Scene&)>> gameSceneSteps() {
    std::vector<std::function<void(Scene&)>> steps;
    Content::Library& library = Content::Library::instance();
    Brindle::Core::App* app = Brindle::Core::App::AppInstance();
    if (app) {
        // Each step is copied into its lambda, as it runs long after this loop has ended.
        for (auto& step : library.buildSteps(app->pool()))
            steps.push_back([step](Scene&) { step(); });
        steps.push_back([&library, app](Scene&) { library.applyToBalls(app->pool()); });
    }
    steps.push_back([](Scene& s) {
        GameObject& game = Scenes::buildGameRoot(s);
        Scenes::buildScreens(game);
    });
    return steps;
}

}  // namespace

void registerScenes(engine::World& world, const Brindle::Core::AppSettings& settings) {
    world.registerScene(
        0, engine::SceneRecipe{"Boot", [settings] {
                                   return std::vector<std::function<void(Scene&)>>{
                                       [settings](Scene& s) { buildBootScene(s, settings); }};
                               }});
    // The steps are made when the recipe is asked for them, not at registration, when no
    // application need exist yet.
    world.registerScene(1, engine::SceneRecipe{"Game", [] { return gameSceneSteps(); }});
}

}  // namespace Hoopy
