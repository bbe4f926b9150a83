/*
 * Builds a run from its options, carries it to the started game and takes it down again. The
 * constructor goes through save folder, platform, drawing target and font before it makes the
 * world, and a failure on the way returns early with no world. prepare() then fills the world and
 * enter() loads its first scene. Shutdown order matters: the quit broadcast, the pending writes,
 * the writer, the world, and last a temporary save folder.
 */
#include "game/boot/boot.h"

#include <unistd.h>

#include <cstdlib>

#include "engine/audio/audio_system.h"
#include "engine/backend/sdl/sdl_platform.h"
#include "engine/backend/soft/soft_render_backend.h"
#include "engine/backend/window/soft_window_backend.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/io/background_writer.h"
#include "engine/render/image.h"
#include "engine/render/render_system.h"
#include "engine/render/text.h"
#include "framework/core/app.h"
#include "framework/services/platform_setup.h"
#include "game/scene/game_content.h"

namespace Hoopy {
namespace fs = std::filesystem;

// File syncs leave the frame: one ordered writer thread, its results back on the main thread.
// However the run ends, every write handed in is on disk before the world goes.
struct Boot::WriterScope {
    // Attaches the world's main-thread queue before going asynchronous, so results have somewhere
    // to arrive. The destructor goes the other way round and must run while the world still
    // exists, as the writer holds a pointer into it.
    explicit WriterScope(engine::World& w) {
        engine::fileWriter().attach(&w.mainThread());
        engine::fileWriter().setSynchronous(false);
    }
    ~WriterScope() {
        engine::fileWriter().setSynchronous(true);
        engine::fileWriter().attach(nullptr);
    }
};

Boot::Boot(BootOptions options) : _options(std::move(options)) {
    // Bound to the member, because the parameter has been moved from by now.
    const BootOptions& o = _options;
    _saveDir = o.saveDir;
    // An explicit saveDir wins over temporarySaveDir.
    if (o.temporarySaveDir && _saveDir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "hoopland-boot-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real
        // folder name. Ownership is recorded only once the folder exists, which keeps the
        // destructor from deleting a folder the caller named.
        if (!mkdtemp(pattern.data())) {
            _error = "cannot make a fresh save folder under " + pattern;
            return;
        }
        _saveDir = pattern;
        _ownsSaveDir = true;
    }

    // A window cannot do without the platform: it starts SDL's video and sound.
    if (o.osEvents || o.display == BootOptions::Display::Window) {
        engine::PlatformOptions po;
        po.video = o.display == BootOptions::Display::Window;
        po.audio = o.display == BootOptions::Display::Window;
        _platform = engine::SdlPlatform::create(po, &_error);
        if (!_platform) return;
    }

    // A window presents as `renderer` chooses; everything else draws with our own rasterizer.
    if (o.display == BootOptions::Display::Window) {
        engine::WindowOptions wo;
        wo.width = o.width;
        wo.height = o.height;
        _window = std::make_unique<engine::WindowBackend>(
            engine::createWindowBackend(wo, o.renderer, &_error));
        // Only a borrowed pointer; _window or _surface owns the backend. It stays null with
        // Display::None.
        _backend = _window->backend.get();
        if (!_backend) return;
    } else if (o.display == BootOptions::Display::Surface) {
        _surface = engine::SoftRenderBackend::create(o.width, o.height, &_error);
        _backend = _surface.get();
        if (!_backend) return;
    }

    if (!o.fontPath.empty() && !engine::TextRenderer::instance().load(o.fontPath, &_error)) {
        _fontFailed = true;
        return;
    }

    _world = std::make_unique<engine::World>();
    engine::World& world = *_world;
    world.platform.kind = o.platform;
    world.platform.editor = o.editor;
    world.platform.development = world.platform.development || o.dev;
    world.platform.devTools = o.dev;
    if (o.seed) world.random().seed(*o.seed);
    // The backend's own output size takes precedence over the requested one; without a backend the
    // requested size is used, 540 x 960 by default.
    world.setScreenSize(
        _backend ? _backend->outputSize()
                 : engine::Vec2{static_cast<float>(o.width), static_cast<float>(o.height)});
    world.system<engine::InputSystem>();
    // With noDraw the render system gets null, yet _backend stays set and still supplies the
    // screen size.
    if (_backend) world.system<engine::RenderSystem>().setBackend(o.noDraw ? nullptr : _backend);
    if (o.display == BootOptions::Display::Window)
        world.system<engine::AudioSystem>().useSdlDevice();
    if (_platform) {
        _platform->setWorld(&world);
        _platform->setBackend(_window ? _window->view : nullptr);
    }
    if (o.backgroundWrites) _writer = std::make_unique<WriterScope>(world);
}

// The folder goes last, when no writer or world is left to write into it. The error_code overload
// keeps a failed removal from throwing out of the destructor.
Boot::~Boot() {
    if (_world) quit();
    _writer.reset();
    _world.reset();
    if (_ownsSaveDir) {
        std::error_code ec;
        fs::remove_all(_saveDir, ec);
    }
}

bool Boot::prepare(std::string& error) {
    if (!ok()) return error = _error, false;
    engine::World& world = *_world;
    if (_options.content) {
        if (!_options.content(world, error)) return false;
    } else {
        // The copy carries the resolved save folder, perhaps the temporary one, while options()
        // keeps what the caller asked for.
        BootOptions game = _options;
        game.saveDir = _saveDir;
        if (!prepareGame(world, game, error)) return false;
        _fakes = world.findSystem<Brindle::Services::FakePlatform>();
    }
    return true;
}

void Boot::enter() {
    _world->loadScene(0);
}

bool Boot::started() {
    Brindle::Core::App* a = Brindle::Core::App::AppInstance();
    return a && a->Instance()->has(Brindle::Core::App::States::Started);
}

bool Boot::runUntilStarted(int maxFrames) {
    // Checks before each frame, so a started application runs no extra frame. The default 600
    // frames amount to 10 s of game time, and the final check catches a start in the last one.
    for (int i = 0; i < maxFrames && !started(); ++i) _world->frame(1.0 / 60.0);
    return started();
}

void Boot::quit() {
    if (_quit || !_world) return;
    // Set before the broadcast, so a handler that calls quit() again returns at once, as does the
    // destructor after an explicit quit. Draining follows the broadcast to include writes its
    // handlers hand in.
    _quit = true;
    _world->broadcastApplicationQuit();
    engine::fileWriter().drain();  // quitting waits for the last saves (and hears of failures)
}

bool Boot::screenshot(const fs::path& path, std::string* error) {
    engine::Image img;
    if (!_backend || !_backend->readPixels(img)) {
        if (error) *error = "the frame could not be read back";
        return false;
    }
    // Kept locally because the caller may pass no error pointer; on success the caller's string is
    // left untouched.
    std::string err;
    if (img.savePng(path.string(), &err)) return true;
    if (error) *error = err;
    return false;
}

}  // namespace Hoopy
