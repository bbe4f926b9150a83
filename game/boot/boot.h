#pragma once

// The one way the game starts: the program (desktop and browser), the tests and the benchmarks
// all make a Boot from BootOptions. What differs between them (a window or none, real outside
// services or fakes, the seed, the folders, the content) is a parameter, never another copy of
// the start-up.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/backend/window/renderer_choice.h"
#include "engine/core/world.h"

namespace engine {
class RenderBackend;
class SdlPlatform;
class SoftRenderBackend;
struct WindowBackend;
}  // namespace engine
namespace Brindle::Core {
struct AppSettings;
}
namespace Brindle::Services {
class FakePlatform;
}

namespace Hoopy {

struct BootOptions {
    // ---- Where the frames go
    enum class Display {
        None,     // nothing is drawn (most tests; the screen is still width x height)
        Surface,  // our rasterizer into memory: headless runs, screenshots, the browser's canvas
        Window,   // a window, presented as `renderer` chooses, with the sound device
    };
    Display display = Display::None;
    int width = 540, height = 960;
    engine::RendererRequest renderer = engine::RendererRequest::Auto;
    /// A surface or window is made (its size is the screen) but the world draws nothing.
    bool noDraw = false;
    /// The SDL platform: the operating system's events, quit requests, signals, focus as pause.
    /// The program's runs (a window always has it); tests and benchmarks drive the world
    /// themselves.
    bool osEvents = false;
    /// Loaded before the world starts; empty: the default font, loaded when first needed.
    std::string fontPath;
    /// File syncs on the background writer thread (the program); false: at once (tests).
    bool backgroundWrites = false;

    // ---- The outside services. Two registries with two jobs: the outside services of a run
    // (one implementation per interface) sit in Brindle::Services::PlatformServices, installed
    // here before anything starts; the app-wide game services (ads, analytics, rater, ...) sit
    // in the app root's Brindle::Core::Services and take their outside service from the first.
    enum class Services {
        Fake,     // a fake for each (tests, benchmarks); reach them through fakes()
        Desktop,  // the desktop implementations (the program, the browser's swapped-in ones)
        None,     // none installed: the game runs without them
    };
    Services services = Services::Fake;
    /// Desktop: the remote configuration's URL; empty: the settings' "remoteConfigUrl".
    std::string remoteConfigUrl;
    /// Desktop: the online leaderboard's URL; empty: the settings' "leaderboardUrl". Off for
    /// recorded and replayed runs.
    std::string leaderboardUrl;
    bool onlineLeaderboard = true;
    /// Fake: scripts the fakes before the boot scene loads (they are new at every boot).
    std::function<void(Brindle::Services::FakePlatform&)> scriptFakes;

    // ---- The world
    std::optional<uint64_t> seed;  // the engine's random source; none: its default
    engine::PlatformInfo::Kind platform = engine::PlatformInfo::Kind::Desktop;
    bool editor = false;  // analytics events are not sent, as inside an editor
    bool dev = false;     // development tools (--dev)

    // ---- Folders
    std::string saveDir;  // empty: the user's data folder (unless temporarySaveDir)
    /// A fresh folder of the boot's own, removed with it (one-shot runs: benchmarks).
    bool temporarySaveDir = false;
    std::string assetsDir;  // empty: the assets folder of the build (defaultAssetsDir)
    std::string cacheDir;   // generated art and sounds kept here between runs; empty: none

    // ---- The content
    /// Prepares other content than the game (the engine showcase) in place of everything the
    /// game's content does; false with `error` set when it cannot start.
    std::function<bool(engine::World&, std::string& error)> content;
    /// The game: replaces its scenes (tests of the application layer boot a stand-in game root).
    std::function<void(engine::World&, const Brindle::Core::AppSettings&)> scenes;
    /// The game: changes the settings once read (tests: debug builds, no preload).
    std::function<void(Brindle::Core::AppSettings&)> editSettings;
    bool autoplay = false;  // the automatic player at the controls
    int autoplaySkillMs = 40;
    std::string challengeId;  // a challenge to start at once; with autoplay the bot plays it
    std::string screen;       // a screen to open at once ("home", "challenges", "balls", "shop")
};

/// One start of the game. The constructor makes the world and what it draws into; start()
/// installs the outside services, prepares the content and loads the boot scene; quit() ends
/// the application as the program does (the save file is written). The destructor quits if
/// needed, then drops the world before anything it used.
class Boot {
  public:
    explicit Boot(BootOptions options);
    ~Boot();
    Boot(const Boot&) = delete;
    Boot& operator=(const Boot&) = delete;

    /// False with `error()` set when the machine lacks what the options ask for (no SDL, no
    /// window, no font). Nothing else works then.
    bool ok() const { return _error.empty(); }
    const std::string& error() const { return _error; }
    /// The failure was the font (the program then names its --font option).
    bool fontFailed() const { return _fontFailed; }

    /// Services, content, boot scene. False with `error` set when the content is broken.
    bool start(std::string& error) { return prepare(error) && (enter(), true); }
    /// start() in two steps, for a caller that looks at the data folder before the game reads it.
    bool prepare(std::string& error);
    void enter();
    /// Frames of 1/60 s until the application root has started; false after `maxFrames`.
    bool runUntilStarted(int maxFrames = 600);
    /// The application has started (the application root reports it).
    static bool started();
    /// Announces the quit to the world and waits for the last saves (once).
    void quit();

    const BootOptions& options() const { return _options; }
    engine::World& world() { return *_world; }
    /// What the world draws into (null with Display::None).
    engine::RenderBackend* backend() const { return _backend; }
    /// The window's backend (null unless Display::Window).
    engine::WindowBackend* window() const { return _window.get(); }
    engine::SdlPlatform* platform() const { return _platform.get(); }
    /// The fakes installed (null unless Services::Fake, before start()).
    Brindle::Services::FakePlatform* fakes() const { return _fakes; }
    /// The save folder in use (empty: the user's data folder).
    const std::string& saveDir() const { return _saveDir; }
    /// Writes the last drawn frame as a PNG; false (with `error`) when there is none.
    bool screenshot(const std::filesystem::path& path, std::string* error = nullptr);

  private:
    BootOptions _options;
    std::string _error;
    std::string _saveDir;
    bool _ownsSaveDir = false;
    bool _quit = false;
    bool _fontFailed = false;
    std::unique_ptr<engine::SdlPlatform> _platform;
    std::unique_ptr<engine::WindowBackend> _window;
    std::unique_ptr<engine::SoftRenderBackend> _surface;
    engine::RenderBackend* _backend = nullptr;
    std::unique_ptr<engine::World> _world;
    struct WriterScope;
    std::unique_ptr<WriterScope> _writer;
    Brindle::Services::FakePlatform* _fakes = nullptr;
};

}  // namespace Hoopy
