#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/fx/particle_system.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "framework/core/app.h"
#include "framework/storage/preferences.h"
#include "game/autoplay/autoplay.h"
#include "game/play/ball_behaviour.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/progression/constants.h"
#include "play_game.h"

namespace {

using Hoopy::HoopyInstance;
using playtest::PlayGame;

void setReduced(PlayGame& g, bool on) { g.app().prefs().set(Hoopy::Constants::Settings::ReducedMotionEnabled, on); }

// Three baskets in a row: the first flashes the screen, the third sets the ball on fire with a
// camera shake and a flash of the ball's fire picture.
TEST(ReducedMotion, NoCameraShakeNoFlashesAndFewerParticles) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        PlayGame g;
        setReduced(g, reduced);
        EXPECT_FLOAT_EQ(g.world().system<engine::ParticleSettings>().emissionScale,
                        reduced ? Hoopy::Constants::Settings::ReducedMotionParticles : 1.0f);
        g.tap();
        engine::ui::Image* flash = g.hud()._flasher->_image.get();
        ASSERT_NE(flash, nullptr);
        ASSERT_TRUE(g.dropThroughHoop());
        EXPECT_EQ(flash->color().a > 0.05f, !reduced) << "the first basket's flash";
        ASSERT_TRUE(g.dropThroughHoop());
        ASSERT_TRUE(g.dropThroughHoop());
        engine::Camera* cam = engine::Camera::main();
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(engine::tween::isTweening(cam->gameObject()), !reduced) << "the fire's camera shake";
        EXPECT_EQ(flash->color().a > 0.05f, !reduced) << "the fire flash";
        EXPECT_EQ(g.session().Instance()->get<int>(HoopyInstance::Score, 0) > 0, true);
        g.session().finish();
    }
}

// The same seeded bot, playing the same frames, scores the same with and without motion: the
// flashes, the timer's shake and the particles leave the play alone. The run stops before the
// third basket in a row, whose camera shake moves the screen edges the play reads.
TEST(ReducedMotion, TheSameSeededGameScoresTheSame) {
    struct Run {
        int frames = 0, score = -1, combo = -1;
        engine::Vec3 ball;
    };
    Run runs[2];
    for (int reduced = 0; reduced < 2; ++reduced) {
        PlayGame g;
        setReduced(g, reduced == 1);
        Hoopy::Autoplay::Settings s;
        s.skillMs = 20;
        s.seed = 3;
        auto& bot = Hoopy::Autoplay::install(g.world(), s);
        Run& r = runs[reduced];
        // The full-motion run plays until its second basket in a row; the other as many frames.
        const int limit = reduced ? runs[0].frames : 60 * 60;
        while (r.frames < limit && (reduced || bot.record().bestCombo < 2)) {
            g.frame();
            ++r.frames;
        }
        r.score = g.session().Instance()->get<int>(HoopyInstance::Score, 0);
        r.combo = bot.record().bestCombo;
        r.ball = g.ball()->transform().position();
    }
    EXPECT_EQ(runs[0].combo, 2) << "the game reached its first fire flash";
    EXPECT_EQ(runs[1].frames, runs[0].frames);
    EXPECT_EQ(runs[1].score, runs[0].score);
    EXPECT_EQ(runs[1].combo, runs[0].combo);
    EXPECT_EQ(runs[1].ball.x, runs[0].ball.x);
    EXPECT_EQ(runs[1].ball.y, runs[0].ball.y);
}

}  // namespace
