#pragma once

// The whole game booted headless (no drawing, the null audio device) with fakes for the outside
// services and the automatic player at the controls: what the game benchmarks run.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "engine/backend/soft/soft_render_backend.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "framework/core/app.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/config.h"
#include "game/autoplay/autoplay.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "game/scene/game_content.h"
#include "game/scene/host_services.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/remote_config/fake_remote_config.h"

namespace bench {

class HeadlessGame {
public:
    /// `draw`: frames are drawn into a 540x960 software surface, as headless runs do.
    explicit HeadlessGame(int skillMs, unsigned long long seed = 11, float maxGameSeconds = 0, bool draw = false) {
        namespace fs = std::filesystem;
        static int counter = 0;
        _dir = fs::temp_directory_path() / ("hoopland-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(_dir);
        fs::create_directories(_dir);
        engine::log::setLevel(engine::log::Level::Error);
        _world = std::make_unique<engine::World>();
        engine::World& w = *_world;
        w.random().seed(seed);
        w.setScreenSize({540, 960});
        w.system<engine::InputSystem>();
        if (draw) {
            std::string err;
            _surface = engine::SoftRenderBackend::create(540, 960, &err);
            if (!_surface) throw std::runtime_error(err);
            w.system<engine::RenderSystem>().setBackend(_surface.get());
        }
        Hoopy::GameContentOptions o;
        o.saveDir = _dir.string();
        o.installServices = [](engine::World& world, const Brindle::Core::AppSettings&) {
            auto& remote = world.system<Hoopy::HostServices>().adopt(
                std::make_unique<platform::FakeRemoteConfig>(world.mainThread()));
            Brindle::Core::setRemoteConfigService(&remote);
            Brindle::Services::installFakeServices(world);
        };
        std::string error;
        if (!Hoopy::prepareGame(w, o, error)) throw std::runtime_error(error);
        w.loadScene(0);
        for (int i = 0; i < 600 && !started(); ++i) frame();
        if (!started()) throw std::runtime_error("the game did not start");
        if (auto* fakes = w.findSystem<Brindle::Services::FakePlatform>()) _ads = fakes->adNetwork;
        Hoopy::Autoplay::Settings bot;
        bot.skillMs = skillMs;
        bot.seed = seed * 7919 + 1;
        bot.maxGameSeconds = maxGameSeconds;
        _bot = &Hoopy::Autoplay::install(w, bot);
    }
    ~HeadlessGame() {
        _world->broadcastApplicationQuit();
        _world.reset();
        _surface.reset();
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

    static constexpr double kFrame = 1.0 / 60.0;
    /// One frame; a rewarded video the player asked for plays for three seconds, then pays out.
    void frame() {
        _world->frame(kFrame);
        if (_ads && _ads->showing()) {
            if (++_videoFrames >= 180) {
                _ads->finishVideo(true);
                _videoFrames = 0;
            }
        }
    }
    platform::FakeAdNetwork* ads() const { return _ads; }
    engine::World& world() { return *_world; }
    Hoopy::Autoplay::Autoplayer& bot() { return *_bot; }
    Hoopy::HoopySession& session() {
        auto* root = Brindle::Core::App::AppInstance()->gameObject().find("HoopyGame");
        return *root->getComponent<Hoopy::HoopyGame>()->Session();
    }
    /// Frames until a game is under way (the bot's first tap), at most `maxFrames`.
    void runUntilPlaying(int maxFrames = 1200) {
        for (int i = 0; i < maxFrames && !session().started(); ++i) frame();
        for (int i = 0; i < 120; ++i) frame();
    }

private:
    static bool started() {
        auto* a = Brindle::Core::App::AppInstance();
        return a && a->Instance()->has(Brindle::Core::App::States::Started);
    }
    std::filesystem::path _dir;
    std::unique_ptr<engine::SoftRenderBackend> _surface;
    std::unique_ptr<engine::World> _world;
    Hoopy::Autoplay::Autoplayer* _bot = nullptr;
    platform::FakeAdNetwork* _ads = nullptr;
    int _videoFrames = 0;
};

}  // namespace bench
