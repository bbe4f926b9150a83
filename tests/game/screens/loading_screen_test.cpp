/*
 * Checks the loading screen in two settings: alone in a bare world, where a scene load is held
 * back so that the progress bar can be watched frame by frame, and in the fully booted game, where
 * the bar must complete and the screen fade away. The screen takes its progress from the world's
 * current scene load, and the game's start accounts for the last part.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas_group.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "game/scene/loading_screen.h"
#include "support/game_harness.h"

using Hoopy::Scenes::LoadingScreen;

namespace {

TEST(LoadingScreen, TheBarFollowsTheSceneLoadWithoutEverGoingBack) {
    engine::World world;
    // Ten empty build steps give the load measurable progress without any content to build.
    world.registerScene(
        1, engine::SceneRecipe{"Game", [] {
                                   return std::vector<std::function<void(engine::Scene&)>>(
                                       10, [](engine::Scene&) {});
                               }});
    engine::GameObject& boot = engine::GameObject::create(world, "Boot");
    engine::GameObject& o = Hoopy::Scenes::buildLoadingScreen(boot);
    EXPECT_NE(o.getComponent<Brindle::Core::Loading>(), nullptr) << "marked as the loading screen";
    auto* screen = o.getComponent<LoadingScreen>();
    ASSERT_NE(screen, nullptr);

    for (int i = 0; i < 5; ++i) world.frame(1.0 / 60);
    EXPECT_EQ(world.currentSceneLoad(), nullptr);
    EXPECT_FLOAT_EQ(screen->shownProgress(), 0) << "nothing loads yet";

    engine::AsyncOperation& op = world.loadSceneAsync(1);
    // Holding back activation keeps the load unfinished after its steps are built, so the bar's
    // resting value can be read.
    op.allowSceneActivation = false;
    EXPECT_EQ(world.currentSceneLoad(), &op);
    std::vector<float> shown;
    for (int i = 0; i < 60; ++i) {
        world.frame(1.0 / 60);
        shown.push_back(screen->shownProgress());
    }
    // Equal neighbours are allowed, a drop is not. With one value per frame, shown[3] is the bar
    // after four frames of loading.
    for (size_t i = 1; i < shown.size(); ++i) ASSERT_GE(shown[i], shown[i - 1]) << "frame " << i;
    EXPECT_GT(shown[3], 0.0f) << "moves with the first steps";
    EXPECT_LT(shown[3], 0.6f) << "and only as far as they go";
    EXPECT_GT(shown.back(), 0.9f) << "all steps are built";
    EXPECT_LE(shown.back(), 0.95f) << "the rest is the game's start";
    EXPECT_TRUE(o.activeSelf()) << "no game has started: the screen stays";

    // An unload is no scene load to follow.
    op.allowSceneActivation = true;
    // With activation allowed, one more frame finishes the load. The unload that follows must not
    // replace it as the current one.
    world.frame(1.0 / 60);
    ASSERT_TRUE(op.isDone());
    world.unloadSceneAsync(*op.scene());
    EXPECT_EQ(world.currentSceneLoad(), &op);
}

TEST(LoadingScreen, CompletesAndFadesOutOnceTheGameHasStarted) {
    hoopland::test::GameHarness h;
    h.boot();
    engine::GameObject* o = h.app().gameObject().find("LoadingScreen");
    ASSERT_NE(o, nullptr) << "under the application root";
    auto* screen = o->getComponent<LoadingScreen>();
    // Waits up to two seconds for the fade to begin. Input is released at that point, while the
    // object itself turns inactive after the fade duration.
    h.runUntil([&] { return screen->fading(); }, 2);
    EXPECT_FALSE(o->getComponent<engine::ui::CanvasGroup>()->blocksRaycasts)
        << "taps reach the game at once";
    h.runSeconds(LoadingScreen::kFadeDuration + 0.1);
    EXPECT_FALSE(o->activeSelf());
    EXPECT_FLOAT_EQ(screen->shownProgress(), 1);
}

}  // namespace
