#include "support/game_harness.h"

#include <map>
#include <typeindex>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/render_system.h"
#include "engine/backend/soft/soft_render_backend.h"
#include "framework/core/app.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/config.h"
#include "game/scene/game_content.h"
#include "game/scene/host_services.h"
#include "platform/remote_config/fake_remote_config.h"

namespace hoopland::test {
namespace fs = std::filesystem;

struct GameHarness::Impl {
    GameHarnessOptions options;
    std::unique_ptr<engine::SoftRenderBackend> backend;
    std::unique_ptr<engine::World> world;
    platform::FakeRemoteConfig* remote = nullptr;
    std::map<std::type_index, void*> fakes;
};

GameHarness::GameHarness(GameHarnessOptions options) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
    if (_impl->options.saveDir.empty()) {
        static int counter = 0;
        _saveDir = fs::temp_directory_path() /
                   ("hoopland-game-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(_saveDir);
        fs::create_directories(_saveDir);
        _ownsSaveDir = true;
    } else {
        _saveDir = _impl->options.saveDir;
    }
    _impl->world = std::make_unique<engine::World>();
    engine::World& w = *_impl->world;
    w.platform.editor = _impl->options.editor;
    w.random().seed(_impl->options.seed);
    w.system<engine::InputSystem>();
    if (_impl->options.renderWidth > 0) {
        std::string err;
        _impl->backend = engine::SoftRenderBackend::create(_impl->options.renderWidth,
                                                           _impl->options.renderHeight, &err);
        if (!_impl->backend) throw std::runtime_error("harness: " + err);
        w.setScreenSize(_impl->backend->outputSize());
        w.system<engine::RenderSystem>().setBackend(_impl->backend.get());
    } else {
        w.setScreenSize({540, 960});
    }
}

GameHarness::~GameHarness() {
    quit();
    _impl->backend.reset();
    if (_ownsSaveDir) {
        std::error_code ec;
        fs::remove_all(_saveDir, ec);
    }
}

void GameHarness::boot() {
    engine::World& w = *_impl->world;
    Hoopy::GameContentOptions o;
    o.saveDir = _saveDir.string();
    o.editSettings = _impl->options.editSettings;
    o.installServices = [this](engine::World& world, const Brindle::Core::AppSettings&) {
        auto& host = world.system<Hoopy::HostServices>();
        auto& remote = host.adopt(std::make_unique<platform::FakeRemoteConfig>(world.mainThread()));
        _impl->remote = &remote;
        _impl->fakes[typeid(platform::FakeRemoteConfig)] = &remote;
        Brindle::Core::setRemoteConfigService(&remote);
        Brindle::Services::FakePlatform& f = Brindle::Services::installFakeServices(world);
        f.forEach([this](const std::type_info& t, void* p) { _impl->fakes[t] = p; });
        _impl->fakes[typeid(Brindle::Services::FakePlatform)] = &f;
    };
    std::string error;
    if (!Hoopy::prepareGame(w, o, error)) throw std::runtime_error("harness: " + error);
    w.loadScene(0);
    const bool started = runUntil(
        [&] {
            Brindle::Core::App* a = Brindle::Core::App::AppInstance();
            return a && a->Instance()->has(Brindle::Core::App::States::Started);
        },
        10);
    if (!started) throw std::runtime_error("harness: the application did not start within 10 s");
}

void GameHarness::quit() {
    if (!_impl->world) return;
    _impl->world->broadcastApplicationQuit();
    _impl->world.reset();
    _impl->remote = nullptr;
    _impl->fakes.clear();
}

engine::World& GameHarness::world() { return *_impl->world; }

Brindle::Core::App& GameHarness::app() {
    Brindle::Core::App* a = Brindle::Core::App::AppInstance();
    if (!a) throw std::runtime_error("harness: no application root (boot first)");
    return *a;
}

engine::GameObject* GameHarness::gameRoot() {
    Brindle::Core::App* a = Brindle::Core::App::AppInstance();
    if (!a) return nullptr;
    engine::GameObject& root = a->gameObject();
    return root.find("HoopyGame");
}

platform::FakeRemoteConfig& GameHarness::remoteConfig() { return *_impl->remote; }

void* GameHarness::findFake(const std::type_info& t) const {
    auto it = _impl->fakes.find(t);
    return it == _impl->fakes.end() ? nullptr : it->second;
}

void GameHarness::frame() { _impl->world->frame(kFrame); }

void GameHarness::runFrames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void GameHarness::runSeconds(double seconds) {
    const int n = static_cast<int>(seconds / kFrame + 0.5);
    runFrames(n);
}

bool GameHarness::runUntil(const std::function<bool()>& pred, double maxSeconds) {
    const int n = static_cast<int>(maxSeconds / kFrame + 0.5);
    for (int i = 0; i < n; ++i) {
        if (pred()) return true;
        frame();
    }
    return pred();
}

void GameHarness::pointerDown(engine::Vec2 p) {
    _impl->world->system<engine::InputSystem>().pushPointer({engine::PointerEvent::Type::Down, 0, p});
}

void GameHarness::pointerUp(engine::Vec2 p) {
    _impl->world->system<engine::InputSystem>().pushPointer({engine::PointerEvent::Type::Up, 0, p});
}

void GameHarness::tapAt(engine::Vec2 p) {
    pointerDown(p);
    frame();
    pointerUp(p);
    frame();
}

void GameHarness::tap() { tapAt(_impl->world->screenSize() * 0.5f); }

void GameHarness::pause(bool paused) { _impl->world->broadcastApplicationPause(paused); }

bool GameHarness::screenshot(const fs::path& path) {
    if (!_impl->backend) return false;
    engine::Image img;
    if (!_impl->backend->readPixels(img)) return false;
    std::string err;
    return img.savePng(path.string(), &err);
}

}  // namespace hoopland::test
