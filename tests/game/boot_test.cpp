/*
 * Boots the whole game without a player and checks what a boot leaves behind: the game root, the
 * service registry and the save folder. One test goes through the harness from boot to quit, while
 * the other drives Boot directly, once for each choice of outside services.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "framework/services/platform_setup.h"
#include "game/boot/boot.h"
#include "platform/remote_config/fake_remote_config.h"
#include "support/game_harness.h"

namespace {

using Hoopy::BootOptions;

TEST(GameBoot, BootsFromTheShippedAssetsAndWritesItsSaveOnQuit) {
    hoopland::test::GameHarness h;
    h.boot();
    EXPECT_NE(h.gameRoot(), nullptr) << "the game root is moved under the application root";
    EXPECT_TRUE(h.app().Instance()->has("app_first_launch"));
    h.quit();
    EXPECT_TRUE(std::filesystem::exists(h.saveDir() / "app_save.json"));
}

// Whatever the services asked for, they land in the one registry, the remote configuration
// with them, and a temporary save folder goes with its boot.
TEST(GameBoot, TheChosenOutsideServicesFillTheOneRegistry) {
    // installed says whether the registry should hold services at all, and fakes whether they are
    // the scriptable ones; Desktop is the case where the two differ.
    struct Case {
        const char* name;
        BootOptions::Services services;
        bool installed, fakes;
    };
    const Case cases[] = {
        {"fakes", BootOptions::Services::Fake, true, true},
        {"desktop", BootOptions::Services::Desktop, true, false},
        {"none", BootOptions::Services::None, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootOptions o;
        o.services = c.services;
        o.temporarySaveDir = true;
        o.seed = 3;
        // Declared outside the inner block so that the path is still known after Boot is
        // destroyed, when the folder must be gone.
        std::filesystem::path folder;
        {
            Hoopy::Boot boot(o);
            ASSERT_TRUE(boot.ok()) << boot.error();
            folder = boot.saveDir();
            ASSERT_TRUE(std::filesystem::is_directory(folder));
            std::string error;
            // Starting and then running until started come before the registry is examined; an
            // assertion ends the test there if either fails.
            ASSERT_TRUE(boot.start(error)) << error;
            ASSERT_TRUE(boot.runUntilStarted());
            auto& registry = Brindle::Services::PlatformServices::of(boot.world());
            EXPECT_EQ(registry.remoteConfig() != nullptr, c.installed);
            EXPECT_EQ(registry.adNetwork() != nullptr, c.installed);
            EXPECT_EQ(registry.webRequests() != nullptr, c.installed);
            // An assertion, not an expectation, because the pointer is dereferenced just below.
            ASSERT_EQ(boot.fakes() != nullptr, c.fakes);
            if (c.fakes) {
                // Comparing pointers shows that the registry hands out the very object a test can
                // script through fakes().
                EXPECT_EQ(registry.remoteConfig(), boot.fakes()->remoteConfig);
            }
        }
        EXPECT_FALSE(std::filesystem::exists(folder))
            << "a temporary save folder goes with its boot";
    }
}

}  // namespace
