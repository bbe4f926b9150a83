/*
 * Boots the whole game once with the reduced motion preference off and once with it on, and checks
 * that the presentation changes while the play does not. The first two tests script baskets and
 * read the flash image, the camera, a popping box and the cheer shortly after they should have
 * changed. The last one lets a seeded bot play and compares the results of both runs. The
 * preference is written right after the boot and before the first tap, so a run is played under
 * one setting from start to end.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/fx/particle_system.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/app.h"
#include "framework/storage/preferences.h"
#include "game/autoplay/autoplay.h"
#include "game/play/ball_behaviour.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/progression/constants.h"
#include "game/screens/ui_juice.h"
#include "play_game.h"

namespace {

using Hoopy::HoopyInstance;
using playtest::PlayGame;

// Writes to the running app's preferences after the boot, so the game has to follow a live change
// and not just a value found at startup.
void setReduced(PlayGame& g, bool on) {
    g.app().prefs().set(Hoopy::Constants::Settings::ReducedMotionEnabled, on);
}

// Three baskets in a row: the first flashes the screen, the third sets the ball on fire with a
// camera shake and a flash of the ball's fire picture.
TEST(ReducedMotion, NoCameraShakeNoFlashesAndFewerParticles) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        PlayGame g;
        setReduced(g, reduced);
        // Read with no frame run since the preference was written, so the particle scale must
        // follow the write at once.
        EXPECT_FLOAT_EQ(g.world().system<engine::ParticleSettings>().emissionScale,
                        reduced ? Hoopy::Constants::Settings::ReducedMotionParticles : 1.0f);
        g.tap();
        engine::ui::Image* flash = g.hud()._flasher->_image.get();
        ASSERT_NE(flash, nullptr);
        ASSERT_TRUE(g.dropThroughHoop());
        // Comparing with !reduced covers both runs: alpha must be above 0.05 with full motion and
        // at or below it with reduced motion. It is read as soon as the basket has scored, before
        // a flash has had time to fade.
        EXPECT_EQ(flash->color().a > 0.05f, !reduced) << "the first basket's flash";
        ASSERT_TRUE(g.dropThroughHoop());
        engine::Camera* cam = engine::Camera::main();
        ASSERT_NE(cam, nullptr);
        // A copy taken before the third basket, so that the position can be compared once the
        // shake is under way.
        const engine::Vec3 rest = cam->transform().position();
        ASSERT_TRUE(g.dropThroughHoop());
        EXPECT_EQ(engine::tween::isTweening(*cam), !reduced) << "the fire's camera shake";
        // The shake tween needs frames to move the offset away from zero. One axis is enough
        // below, since a shake may leave the other at zero.
        g.frame();
        g.frame();
        EXPECT_EQ(cam->shakeOffset.x != 0.0f || cam->shakeOffset.y != 0.0f, !reduced)
            << "the picture shakes";
        // Only the picture: the camera, and the screen edges the play reads, stay at rest.
        EXPECT_EQ(cam->transform().position().x, rest.x);
        EXPECT_EQ(cam->transform().position().y, rest.y);
        EXPECT_EQ(flash->color().a > 0.05f, !reduced) << "the fire flash";
        EXPECT_EQ(g.session().Instance()->get<int>(HoopyInstance::Score, 0) > 0, true);
        g.session().finish();
    }
}

// Less motion swaps a menu's pop-in and the cheer's sweep across the screen for short fades.
TEST(ReducedMotion, TransitionsFadeInsteadOfMoving) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        PlayGame g;
        setReduced(g, reduced);

        engine::GameObject& box = engine::GameObject::create(g.world(), "box");
        // The test adds no CanvasGroup itself, so finding one after the frame tells the fade from
        // the pop, which leaves the box without one.
        box.addComponent<Hoopy::Juice::PopIn>();
        g.frame();
        auto* group = box.getComponent<engine::ui::CanvasGroup>();
        if (reduced) {
            EXPECT_FLOAT_EQ(box.transform().localScale().x, 1.0f) << "no pop";
            ASSERT_NE(group, nullptr);
            EXPECT_LT(group->alpha(), 1.0f) << "fading in";
            g.runSeconds(0.5);
            EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
        } else {
            EXPECT_LT(box.transform().localScale().x, 1.0f) << "popping in";
            EXPECT_EQ(group, nullptr);
        }

        g.tap();
        ASSERT_TRUE(g.dropThroughHoop());
        g.frame();
        engine::ui::RectTransform* cheer = g.hud()._cheerParent.get();
        ASSERT_NE(cheer, nullptr);
        auto* cheerGroup = cheer->gameObject().getComponent<engine::ui::CanvasGroup>();
        if (reduced) {
            EXPECT_FLOAT_EQ(cheer->anchorMin().x, 0.5f) << "the cheer shows in the middle at once";
            ASSERT_NE(cheerGroup, nullptr);
            EXPECT_LT(cheerGroup->alpha(), 1.0f) << "fading in";
            g.runSeconds(0.5);
            EXPECT_FLOAT_EQ(cheerGroup->alpha(), 1.0f);
            EXPECT_FLOAT_EQ(cheer->anchorMin().x, 0.5f) << "it never moves";
            // Once the fade out is over the alpha is back at 1, so it is the anchor beyond 1, past
            // the right edge, that keeps the cheer out of sight.
            g.runSeconds(2.0);
            EXPECT_GT(cheer->anchorMin().x, 1.0f) << "faded out, then put away off the screen";
            EXPECT_FLOAT_EQ(cheerGroup->alpha(), 1.0f);
        } else {
            EXPECT_LT(cheer->anchorMin().x, 0.5f) << "the cheer sweeps in from the left";
            // With full motion the group may be missing; if there is one, it must not dim the
            // sweep.
            if (cheerGroup) {
                EXPECT_FLOAT_EQ(cheerGroup->alpha(), 1.0f);
            }
        }
        EXPECT_EQ(g.session().Instance()->get<int>(HoopyInstance::Score, 0) > 0, true);
        g.session().finish();
    }
}

// The same seeded bot, playing the same frames, scores the same with and without motion over a
// whole game: the flashes, the shakes and the particles leave the play alone.
TEST(ReducedMotion, TheSameSeededGameScoresTheSame) {
    // The -1 defaults keep a run that was never filled in from passing as a game with zero points.
    struct Run {
        int frames = 0, score = -1, combo = -1, baskets = -1;
        engine::Vec3 ball;
    };
    // Index 0 is full motion and must run first, because the reduced run takes its number of
    // frames from it.
    Run runs[2];
    for (int reduced = 0; reduced < 2; ++reduced) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        PlayGame g;
        setReduced(g, reduced == 1);
        Hoopy::Autoplay::Settings s;
        s.skillMs = 20;
        s.seed = 3;
        s.maxGameSeconds = 25;
        auto& bot = Hoopy::Autoplay::install(g.world(), s);
        Run& r = runs[reduced];
        // Until the first game ends (or is given up at 25 s); the second run plays as many frames.
        const int limit = reduced ? runs[0].frames : 60 * 60;
        auto over = [&] { return bot.record().gamesFinished + bot.record().gamesCut > 0; };
        // The full run stops when the bot's game is over, at 60 * 60 = 3600 frames at the latest.
        // The reduced run ignores over() here: if the first took 900 frames, it plays 900 too, and
        // must then be over as well.
        while (r.frames < limit && (reduced || !over())) {
            g.frame();
            ++r.frames;
        }
        EXPECT_TRUE(over()) << "the game ended within its frames";
        // A game that was cut leaves no finished score, so the score is taken from the session as
        // it stands.
        r.score = bot.record().finishedScores.empty()
                      ? g.session().Instance()->get<int>(HoopyInstance::Score, 0)
                      : bot.record().finishedScores.front();
        r.combo = bot.record().bestCombo;
        r.baskets = bot.record().baskets;
        if (g.ball()) r.ball = g.ball()->transform().position();
    }
    // Without a combo of 3 the shake would never have run and equal results would prove nothing.
    EXPECT_GE(runs[0].combo, 3) << "the game reached the fire's camera shake";
    EXPECT_GT(runs[0].score, 0);
    EXPECT_EQ(runs[1].frames, runs[0].frames);
    EXPECT_EQ(runs[1].score, runs[0].score);
    EXPECT_EQ(runs[1].combo, runs[0].combo);
    EXPECT_EQ(runs[1].baskets, runs[0].baskets);
    // Compared exactly, not within a tolerance: even a tiny drift in the physics between the runs
    // has to fail.
    EXPECT_EQ(runs[1].ball.x, runs[0].ball.x);
    EXPECT_EQ(runs[1].ball.y, runs[0].ball.y);
}

}  // namespace
