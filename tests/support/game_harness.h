#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "game/app/hoopy_app.h"

namespace Brindle::Core {
class App;
struct AppSettings;
}  // namespace Brindle::Core
namespace Brindle::Services {
class FakePlatform;
}
namespace platform {
class FakeRemoteConfig;
}
namespace Hoopy {
class Boot;
struct BootOptions;
class Missionare;
}  // namespace Hoopy

namespace hoopland::test {

struct GameHarnessOptions {
    /// Change the settings before the boot (debug builds, no preload, ...).
    std::function<void(Brindle::Core::AppSettings&)> editSettings = {};
    /// Run inside the "editor": analytics events are not sent, as on a developer's machine.
    bool editor = false;
    /// Keep an existing save folder (a second launch); empty: a fresh temporary one.
    std::filesystem::path saveDir = {};
    /// Draw frames into a software surface of this size (0: no drawing).
    int renderWidth = 0, renderHeight = 0;
    /// Seed of the engine's random source.
    unsigned long long seed = 7;
    /// Edits the shipped settings file (JSON text in, JSON text out) before the boot.
    std::function<std::string(const std::string&)> editSettingsText = {};
    /// Catalogue items of an extra folder "TestMissions" (file name -> content), loaded last.
    std::map<std::string, std::string> extraMissions = {};
    engine::PlatformInfo::Kind platform = engine::PlatformInfo::Kind::Desktop;
    /// The desktop implementations of the outside services instead of the fakes.
    bool desktopServices = false;
    /// Scripts the fakes before each boot (they are new at every launch).
    std::function<void(Brindle::Services::FakePlatform&)> scriptFakes = {};
    /// The application layer alone: the application root with all its services, and a stand-in
    /// game root in place of the play and the screens (no generated content).
    bool appOnly = false;
    /// Last word on the boot's options (anything the fields above do not cover).
    std::function<void(Hoopy::BootOptions&)> editBoot = {};
};

/// The tests' one harness: boots the game through the one boot path (Hoopy::Boot) from the
/// shipped assets into a temporary save folder, with fakes for every outside service, and
/// drives it frame by frame on a manual clock as a player would. A relaunch keeps the save
/// folder, as a second start of the program does.
class GameHarness {
  public:
    explicit GameHarness(GameHarnessOptions options = {});
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    /// Loads the boot scene and runs until the application has started (at most 10 s of frames).
    void boot();
    /// Quits the way the program does (the save file is written) and tears the world down.
    void quit();
    /// Quits, then boots again on the same save folder (with the options as they are now).
    void relaunch() {
        quit();
        boot();
    }

    engine::World& world();
    Hoopy::HoopyApp& app();
    Hoopy::Missionare& missions();
    /// The game root's object, once loaded (null before).
    engine::GameObject* gameRoot();
    const std::filesystem::path& saveDir() const { return _saveDir; }
    GameHarnessOptions& options() { return _options; }
    /// This launch's boot (its backend, platform, options).
    Hoopy::Boot& launch() { return *_boot; }
    platform::FakeRemoteConfig& remoteConfig();
    /// Every fake of this launch (throws with desktop services).
    Brindle::Services::FakePlatform& fakes();

    static constexpr double kFrame = 1.0 / 60.0;
    void frame();
    void runFrames(int n);
    void runSeconds(double seconds);
    /// Frames until `pred` holds; false when `maxSeconds` passed first.
    bool runUntil(const std::function<bool()>& pred, double maxSeconds = 30);
    /// A touch at the middle of the screen (down, then up a frame later).
    void tap();
    /// A touch at a screen point (pixels, origin bottom-left).
    void tapAt(engine::Vec2 screen);
    void pointerDown(engine::Vec2 screen);
    void pointerUp(engine::Vec2 screen);
    /// The application goes to the background (true) or comes back (false).
    void pause(bool paused);
    /// Writes the last drawn frame as a PNG (needs renderWidth/renderHeight).
    bool screenshot(const std::filesystem::path& path);

    /// Outside-service fakes by type, as installed (e.g. `fake<platform::FakeAdNetwork>()`).
    template <class T>
    T* fake() const {
        return static_cast<T*>(findFake(typeid(T)));
    }

  private:
    void makeBoot();
    void* findFake(const std::type_info& t) const;
    GameHarnessOptions _options;
    std::unique_ptr<Hoopy::Boot> _boot;
    std::filesystem::path _saveDir, _dir, _assets;
    bool _ownsSaveDir = false;
    std::map<std::type_index, void*> _fakes;
};

}  // namespace hoopland::test
