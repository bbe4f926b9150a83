#pragma once

// The whole game booted headless through the one boot path (no drawing, the null audio device)
// with fakes for the outside services and the automatic player at the controls: what the game
// benchmarks run.

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/app.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/config.h"
#include "game/autoplay/autoplay.h"
#include "game/boot/boot.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "platform/ads/fake_ad_network.h"

namespace bench {

class HeadlessGame {
  public:
    /// `draw`: frames are drawn into a 540x960 software surface, as headless runs do.
    explicit HeadlessGame(int skillMs, unsigned long long seed = 11, float maxGameSeconds = 0,
                          bool draw = false) {
        engine::log::setLevel(engine::log::Level::Error);
        Hoopy::BootOptions o;
        o.display = draw ? Hoopy::BootOptions::Display::Surface : Hoopy::BootOptions::Display::None;
        o.services = Hoopy::BootOptions::Services::Fake;
        o.seed = seed;
        o.temporarySaveDir = true;
        _boot = std::make_unique<Hoopy::Boot>(std::move(o));
        std::string error;
        if (!_boot->start(error)) throw std::runtime_error(error);
        if (!_boot->runUntilStarted(600)) throw std::runtime_error("the game did not start");
        if (auto* fakes = _boot->fakes()) _ads = fakes->adNetwork;
        Hoopy::Autoplay::Settings bot;
        bot.skillMs = skillMs;
        bot.seed = seed * 7919 + 1;
        bot.maxGameSeconds = maxGameSeconds;
        _bot = &Hoopy::Autoplay::install(_boot->world(), bot);
    }

    static constexpr double kFrame = 1.0 / 60.0;
    /// One frame; a rewarded video the player asked for plays for three seconds, then pays out.
    void frame() {
        _boot->world().frame(kFrame);
        if (_ads && _ads->showing()) {
            if (++_videoFrames >= 180) {
                _ads->finishVideo(true);
                _videoFrames = 0;
            }
        }
    }
    platform::FakeAdNetwork* ads() const { return _ads; }
    engine::World& world() { return _boot->world(); }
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
    std::unique_ptr<Hoopy::Boot> _boot;
    Hoopy::Autoplay::Autoplayer* _bot = nullptr;
    platform::FakeAdNetwork* _ads = nullptr;
    int _videoFrames = 0;
};

}  // namespace bench
