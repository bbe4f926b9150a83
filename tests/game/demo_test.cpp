#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/demo.h"
#include "app/demo_showcase.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/fx/animator.h"
#include "engine/input/input.h"
#include "engine/physics/physics_system.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "game/boot/boot.h"

namespace {

using engine::GameObject;
using engine::Vec2;
using hoopland::demo::Showcase;

constexpr double kFrame = 1.0 / 60.0;

/// Keeps every warning and error written while alive.
class LogProblems {
  public:
    LogProblems() {
        _previous = engine::log::setSink([this](engine::log::Level level, std::string_view m) {
            if (level >= engine::log::Level::Warning) _text.append(m).push_back('\n');
        });
    }
    ~LogProblems() { engine::log::setSink(std::move(_previous)); }
    const std::string& text() const { return _text; }

  private:
    engine::log::Sink _previous;
    std::string _text;
};

/// The showcase as the program runs it headless: a software surface, the demo's scene 0.
class DemoScene : public ::testing::Test {
  protected:
    void SetUp() override {
        Hoopy::BootOptions o;
        o.display = Hoopy::BootOptions::Display::Surface;
        o.width = 450;
        o.height = 800;
        o.seed = 3;
        o.content = [](engine::World& w, std::string& err) {
            return hoopland::prepareDemo(w, err);
        };
        _boot = std::make_unique<Hoopy::Boot>(std::move(o));
        ASSERT_TRUE(_boot->ok()) << _boot->error();
        std::string error;
        ASSERT_TRUE(_boot->start(error)) << error;
        world = &_boot->world();
        GameObject* root = world->activeScene().findRoot("Showcase");
        ASSERT_NE(root, nullptr);
        _showcase = root->getComponent<Showcase>();
        ASSERT_NE(_showcase, nullptr);
    }
    void TearDown() override {
        world = nullptr;
        _boot.reset();
    }

    /// Simulation only (drawing off) for the long stretches; the last frame is drawn.
    void runSeconds(double seconds) {
        auto& render = world->system<engine::RenderSystem>();
        render.enabled = false;
        const int frames = static_cast<int>(seconds / kFrame + 0.5);
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1) render.enabled = true;
            world->frame(kFrame);
        }
    }
    bool runUntil(const std::function<bool()>& pred, double maxSeconds) {
        for (double t = 0; t < maxSeconds; t += kFrame) {
            if (pred()) return true;
            world->frame(kFrame);
        }
        return pred();
    }
    /// A finger down and up over a widget of the panel, found by its path under the canvas.
    void tap(const std::string& path) {
        GameObject* ui = world->activeScene().findRoot("UI");
        ASSERT_NE(ui, nullptr);
        GameObject* target = ui->find(path);
        ASSERT_NE(target, nullptr) << path;
        auto* rect = target->getComponent<engine::ui::RectTransform>();
        const Vec2 screen =
            ui->getComponent<engine::ui::Canvas>()->canvasToScreen(rect->canvasRect().center());
        auto& input = world->system<engine::InputSystem>();
        input.pushPointer({engine::PointerEvent::Type::Down, 0, screen});
        world->frame(kFrame);
        input.pushPointer({engine::PointerEvent::Type::Up, 0, screen});
        world->frame(kFrame);
    }
    bool allRest() { return _showcase->restingBallCount() == _showcase->ballCount(); }

    /// Balls the zone must count, from the geometry: at least `sure`, at most `sure + unsure`
    /// (those within a hair of its edge either way).
    void expectZoneCountMatchesGeometry() {
        GameObject* zone = world->activeScene().findRoot("Box")->find("Zone");
        ASSERT_NE(zone, nullptr);
        const engine::Bounds b = zone->getComponent<engine::BoxCollider2D>()->bounds();
        int sure = 0, unsure = 0;
        for (GameObject* ball : _showcase->balls()) {
            const Vec2 p = ball->transform().position().xy();
            const float r = ball->getComponent<engine::CircleCollider2D>()->radius();
            const Vec2 nearest{std::clamp(p.x, b.min().x, b.max().x),
                               std::clamp(p.y, b.min().y, b.max().y)};
            const float gap = Vec2::distance(p, nearest) - r;
            if (gap < -0.02f)
                ++sure;
            else if (gap < 0.02f)
                ++unsure;
        }
        EXPECT_GE(_showcase->ballsInZone(), sure);
        EXPECT_LE(_showcase->ballsInZone(), sure + unsure);
    }

    std::unique_ptr<Hoopy::Boot> _boot;
    engine::World* world = nullptr;
    Showcase* _showcase = nullptr;
};

TEST_F(DemoScene, BallsSettleInTheBoxTheZoneCountsThemAndTheWidgetsAnswer) {
    LogProblems problems;
    const int errorsBefore = engine::log::errorCount();

    // The opening: balls drop one by one, bounce with sparks and come to rest, many in the zone.
    runSeconds(Showcase::kStartBalls * Showcase::kSpawnInterval + 1);
    EXPECT_EQ(_showcase->ballCount(), Showcase::kStartBalls);
    ASSERT_TRUE(runUntil([&] { return allRest(); }, 20))
        << _showcase->restingBallCount() << " of " << _showcase->ballCount() << " balls rest";
    EXPECT_GT(_showcase->bounceSparks(), 0);
    EXPECT_GT(_showcase->zoneEntries(), 0);
    EXPECT_GT(_showcase->ballsInZone(), 0);
    expectZoneCountMatchesGeometry();
    EXPECT_GE(_showcase->popsFired(), 2) << "the badge pops on its own every few seconds";

    // The Spawn button: one more ball, and a click through the audio system.
    auto* audio = world->system<engine::AudioSystem>().nullDevice();
    ASSERT_NE(audio, nullptr);
    const int before = _showcase->ballCount();
    tap("Panel/Buttons/Spawn");
    EXPECT_EQ(_showcase->ballCount(), before + 1);
    EXPECT_EQ(audio->count("click"), 1u);

    // The Pop button fires the animator's trigger: the clip plays, then the idle loop resumes.
    auto* badge = world->activeScene().findRoot("Badge")->getComponent<engine::Animator>();
    tap("Panel/Buttons/Pop");
    EXPECT_TRUE(badge->isPlaying("Pop"));
    runSeconds(1);
    EXPECT_TRUE(badge->isPlaying("Idle"));

    // The Hide button fades the cards out; hidden, they let the pointer through; Show brings them
    // back.
    auto* cards = world->activeScene()
                      .findRoot("UI")
                      ->find("Panel/Cards")
                      ->getComponent<engine::ui::CanvasGroup>();
    tap("Panel/Buttons/Cards");
    runSeconds(0.6);
    EXPECT_LE(cards->alpha(), engine::ui::CanvasGroup::kHiddenAlpha);
    tap("Panel/Buttons/Cards");
    runSeconds(0.6);
    EXPECT_FLOAT_EQ(cards->alpha(), 1.0f);

    // Crowding past the limit: the oldest balls go (zone exits included) and the count stays true.
    for (int i = 0; i < Showcase::kMaxBalls; ++i) {
        _showcase->spawnBall();
        runSeconds(0.25);
    }
    EXPECT_EQ(_showcase->ballCount(), Showcase::kMaxBalls);
    ASSERT_TRUE(runUntil([&] { return allRest(); }, 30));
    expectZoneCountMatchesGeometry();

    EXPECT_EQ(engine::log::errorCount(), errorsBefore);
    EXPECT_EQ(problems.text(), "");
}

}  // namespace
