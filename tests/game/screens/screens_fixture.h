#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/storage.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/hoopy_game.h"
#include "game/screens/hoopy_screen.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/game_services/fake_game_services.h"
#include "support/game_harness.h"

namespace screens_test {

/// The whole game booted with fakes, with the screens found by their layout names and pressed
/// where a player would touch them.
struct ScreensGame {
    hoopland::test::GameHarness h;

    explicit ScreensGame(hoopland::test::GameHarnessOptions options = {}) : h(std::move(options)) {
        h.boot();
        // The opening home transition, and the first launch's 200 stars flying into the counter
        // (touches go through them, but the tests start from a settled screen).
        h.runSeconds(2.5);
    }

    engine::GameObject& screens() const {
        engine::GameObject* o = const_cast<ScreensGame*>(this)->h.gameRoot()->find("Screens");
        if (!o) throw std::runtime_error("no Screens object");
        return *o;
    }
    /// A layout object by its path below the screen controller ("Menu/Home/Balls").
    engine::GameObject& at(const std::string& path) const {
        engine::GameObject* o = screens().find(path);
        if (!o) throw std::runtime_error("no layout object " + path);
        return *o;
    }
    Hoopy::HoopyScreen& screen() const { return *screens().getComponent<Hoopy::HoopyScreen>(); }
    Hoopy::HoopySession& session() const {
        return *const_cast<ScreensGame*>(this)
                    ->h.gameRoot()
                    ->getComponent<Hoopy::HoopyGame>()
                    ->Session();
    }
    Brindle::Core::App& app() { return h.app(); }
    platform::FakeAdNetwork& ads() { return *h.fake<Brindle::Services::FakePlatform>()->adNetwork; }
    Brindle::Services::FakePlatform& fakes() { return *h.fake<Brindle::Services::FakePlatform>(); }

    bool shown(const std::string& path) const { return at(path).activeInHierarchy(); }
    std::string text(const std::string& path) const {
        return at(path).getComponent<engine::ui::Text>()->text();
    }
    engine::Color color(const std::string& path) const {
        return at(path).getComponent<engine::ui::Text>()->color();
    }

    /// Touches the middle of a layout object (down, then up a frame later).
    void press(const std::string& path) {
        engine::GameObject& o = at(path);
        ASSERT_TRUE(o.activeInHierarchy()) << path << " is not on screen";
        auto* r = o.getComponent<engine::ui::RectTransform>();
        const engine::Rect c = r->canvasRect();
        h.tapAt(r->canvas()->canvasToScreen({c.x + c.w * 0.5f, c.y + c.h * 0.5f}));
    }
    /// A tap on the play area away from every button.
    void tapPlayArea() {
        const engine::Vec2 s = h.world().screenSize();
        h.tapAt({s.x * 0.5f, s.y * 0.45f});
    }

    size_t plays(const char* clip) {
        engine::NullAudioDevice* d = h.world().system<engine::AudioSystem>().nullDevice();
        return d ? d->count(clip) : 0;
    }

    /// Starts a normal game with a tap and lets the menu hand over to the session.
    void startSession() {
        tapPlayArea();
        h.runSeconds(0.6);
        ASSERT_TRUE(session().Instance()->has("started"));
    }
    /// Ends the play the way a lost ball does and waits for the screen that follows.
    void lose() {
        session().NotifyLose();
        h.runSeconds(0.6);
    }
    int instanceInt(const std::string& key) { return session().Instance()->get<int>(key, 0); }
};

}  // namespace screens_test
