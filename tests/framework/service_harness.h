#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "framework/core/app.h"
#include "framework/core/app_settings.h"
#include "framework/core/services.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/virtuals/catalogue.h"
#include "platform/remote_config/fake_remote_config.h"

namespace services_test {

namespace fs = std::filesystem;

/// Boots an application root with a chosen set of services, fakes for every outside service, a
/// temporary save folder and a settings file of the test's own. With NoPreload the root starts
/// a quarter second after its first frame.
struct ServiceHarness {
    fs::path dir;
    engine::World world;
    Brindle::Services::FakePlatform& fakes = Brindle::Services::installFakeServices(world);
    platform::FakeRemoteConfig& remote = *fakes.remoteConfig;
    Brindle::Core::AppSettings settings;
    Brindle::Core::App* app = nullptr;
    Brindle::Core::Services* registry = nullptr;
    engine::GameObject* root = nullptr;

    explicit ServiceHarness(const std::string& settingsJson = R"({"virtuals": []})",
                            fs::path saveDir = {}) {
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("hoopland-services-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(dir);
        fs::create_directories(dir / "assets/Virtuals");
        std::ofstream(dir / "settings.json") << settingsJson;
        settings = Brindle::Core::readAppSettings((dir / "settings.json").string());
        settings.NoPreload = true;
        Brindle::Virtuals::setAssetsFolder((dir / "assets").string());
        Brindle::Core::setSaveFolder(saveDir.empty() ? (dir / "save").string() : saveDir.string());
        Brindle::Core::Object<>::setDebugOverride(true);
        root = &engine::GameObject::create(world, "App");
        root->setActive(false);
        engine::GameObject& reg = engine::GameObject::create(world, "Services", root);
        reg.setActive(false);
        registry = &reg.addComponent<Brindle::Core::Services>();
    }
    ~ServiceHarness() {
        world.broadcastApplicationQuit();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    /// Adds a service on a child of the registry (before boot).
    template <class S>
    S& add() {
        engine::GameObject& o = engine::GameObject::create(
            world, Brindle::Core::shortClassName(typeid(S)), &registry->gameObject());
        o.setActive(false);
        return o.addComponent<S>();
    }

    /// Creates the root (class A), runs its creation step, lets `beforeFirstFrame` prepare data
    /// (configuration entries...), then runs until the application has started.
    template <class A = Brindle::Core::App>
    A& boot(const std::type_identity_t<std::function<void(A&)>>& beforeFirstFrame = {}) {
        A& a = root->addComponent<A>();
        a.setAppSettings(settings);
        app = &a;
        root->setActive(true);
        if (beforeFirstFrame) beforeFirstFrame(a);
        for (int i = 0; i < 60 && !a.Instance()->has("started"); ++i) frame();
        return a;
    }

    void frame(double dt = 1.0 / 60) { world.frame(dt); }
    void runSeconds(double s) { world.advance(s); }
};

}  // namespace services_test
