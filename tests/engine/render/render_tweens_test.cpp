/*
 * Checks tweens that animate a sprite renderer's colour, and what happens to them when the
 * renderer is killed off or changed by others. Each test starts tweens on the one renderer, steps
 * the world with run(), then reads the colour back. The world must advance for a tween to move.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/render_tweens.h"
#include "engine/render/sprite_renderer.h"

using namespace engine;

namespace {

struct RenderTweensTest : ::testing::Test {
    World world;
    SpriteRenderer& sr = GameObject::create(world, "ball").addComponent<SpriteRenderer>();
    // Steps of a sixtieth of a second, so a value read midway can be about one step off.
    void run(double seconds) { world.advance(seconds, 1.0 / 60); }
};

TEST_F(RenderTweensTest, FadeMovesOnlyAlphaAndLeavesTheColourToOthers) {
    sr.setColor({1, 0.5f, 0.25f, 0});
    bool done = false;
    tween::fade(sr, 1, 0.25f).setEase(tween::Ease::Linear).onComplete([&] { done = true; });
    run(0.125);
    // Halfway through 0.25 s; one step is 1/15 of the fade, about 0.067, which the tolerance just
    // covers.
    EXPECT_NEAR(sr.color().a, 0.5f, 0.07f);
    sr.setColor({0, 1, 0, sr.color().a});  // someone else changes the colour meanwhile
    run(0.2);
    EXPECT_TRUE(done);
    EXPECT_EQ(sr.color(), (Color{0, 1, 0, 1}));
}

TEST_F(RenderTweensTest, ColourTweensEveryChannelAndStopsWithItsRenderer) {
    sr.setColor(Color::white());
    tween::color(sr, {0, 0, 0, 0.5f}, 1).setEase(tween::Ease::Linear);
    run(0.5);
    // Halfway from 1 to 0 in red, and from 1 to 0.5 in alpha, which gives 0.75.
    EXPECT_NEAR(sr.color().r, 0.5f, 0.05f);
    EXPECT_NEAR(sr.color().a, 0.75f, 0.05f);
    EXPECT_TRUE(tween::isTweening(sr));
    EXPECT_EQ(tween::killAll(sr), 1) << "the renderer is the tween's target";
    const Color held = sr.color();
    run(1);
    EXPECT_EQ(sr.color(), held);

    bool completed = false;
    // The handle is kept so that the tween can still be asked about after its renderer is gone.
    const tween::Tween dying = tween::fade(sr, 0, 1).onComplete([&] { completed = true; });
    sr.gameObject().destroy();
    run(0.5);  // nothing touches the freed renderer (AddressSanitizer would say)
    EXPECT_FALSE(dying.isActive()) << "the tween dies with its target";
    run(1);
    EXPECT_FALSE(completed) << "and never completes";
}

}  // namespace
