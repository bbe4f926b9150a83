#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/world.h"

namespace Brindle::Core {
class App;
}
namespace Brindle::Services {
class FakePlatform;
}
namespace platform {
class FakeRemoteConfig;
}
namespace Hoopy {
class HoopyApp;
class Missionare;
}  // namespace Hoopy

namespace hoopy_test {

struct HoopyHarnessOptions {
    /// Edits the shipped settings (as JSON text in, JSON text out) before the boot.
    std::function<std::string(const std::string&)> editSettings = {};
    /// Catalogue items of an extra folder "TestMissions" (file name -> content), loaded last.
    std::map<std::string, std::string> extraMissions = {};
    engine::PlatformInfo::Kind platform = engine::PlatformInfo::Kind::Desktop;
    bool editor = false;
    /// The desktop implementations instead of the fakes.
    bool desktopServices = false;
    /// Scripts the fakes before each boot (they are new at every launch).
    std::function<void(Brindle::Services::FakePlatform&)> scriptFakes = {};
};

/// Boots the game's application root (HoopyApp with all its services) from the shipped catalogue
/// into a temporary save folder, with fakes for the outside services; a relaunch keeps the save
/// folder, as a second start of the program does.
class HoopyHarness {
  public:
    explicit HoopyHarness(HoopyHarnessOptions options = {});
    ~HoopyHarness();

    /// A new world, the boot scene, frames until the application has started.
    void boot();
    /// Quits as the program does (the save file is written) and drops the world.
    void quit();
    void relaunch() {
        quit();
        boot();
    }

    engine::World& world() { return *_world; }
    Hoopy::HoopyApp& app();
    Hoopy::Missionare& missions();
    Brindle::Services::FakePlatform& fakes() { return *_fakes; }
    platform::FakeRemoteConfig& remoteConfig() { return *_remote; }
    const std::filesystem::path& saveDir() const { return _saveDir; }
    HoopyHarnessOptions& options() { return _options; }

    void frame() { _world->frame(1.0 / 60); }
    void runSeconds(double s) { _world->advance(s); }

  private:
    HoopyHarnessOptions _options;
    std::filesystem::path _dir, _saveDir, _assets;
    std::unique_ptr<engine::World> _world;
    std::unique_ptr<platform::FakeRemoteConfig> _remote;
    Brindle::Services::FakePlatform* _fakes = nullptr;
};

}  // namespace hoopy_test
