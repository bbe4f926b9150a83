#include <gtest/gtest.h>

#include <filesystem>

#include "framework/core/app.h"
#include "support/game_harness.h"

namespace {

TEST(GameBoot, BootsFromTheShippedAssetsAndWritesItsSaveOnQuit) {
    hoopland::test::GameHarness h;
    h.boot();
    EXPECT_NE(h.gameRoot(), nullptr) << "the game root is moved under the application root";
    EXPECT_TRUE(h.app().Instance()->has("app_first_launch"));
    h.quit();
    EXPECT_TRUE(std::filesystem::exists(h.saveDir() / "app_save.json"));
}

}  // namespace
