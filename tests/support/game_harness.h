#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace engine {
class World;
class GameObject;
}  // namespace engine
namespace Brindle::Core {
class App;
struct AppSettings;
}  // namespace Brindle::Core
namespace platform {
class FakeRemoteConfig;
}

namespace hoopland::test {

struct GameHarnessOptions {
    /// Change the settings before the boot (debug builds, no preload, ...).
    std::function<void(Brindle::Core::AppSettings&)> editSettings;
    /// Run inside the "editor": analytics events are not sent, as on a developer's machine.
    bool editor = false;
    /// Keep an existing save folder (a second launch); empty: a fresh temporary one.
    std::filesystem::path saveDir;
    /// Draw frames into a software surface of this size (0: no drawing).
    int renderWidth = 0, renderHeight = 0;
    /// Seed of the engine's random source.
    unsigned long long seed = 7;
};

/// Boots the whole game from assets/ into a temporary save folder, with fakes for every outside
/// service, and drives it frame by frame on a manual clock as a player would.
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

    engine::World& world();
    Brindle::Core::App& app();
    /// The game root's object, once loaded (null before).
    engine::GameObject* gameRoot();
    const std::filesystem::path& saveDir() const { return _saveDir; }
    platform::FakeRemoteConfig& remoteConfig();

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
    void* findFake(const std::type_info& t) const;
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::filesystem::path _saveDir;
    bool _ownsSaveDir = false;
};

}  // namespace hoopland::test
