/*
 * Spawns the library's particle effects into a small world, advances it by fixed frames and checks
 * when particles appear, what colour they have and that they die out. EffectWorld provides the
 * steps shared by the tests: spawn an effect, run it for some seconds and count its particles.
 * Effects attached to a ball stay idle until play is called, while bursts start on their own.
 * Every effect gets a new world, so no particles carry over from one to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "engine/core/world.h"
#include "engine/fx/particle_system.h"

namespace {

using engine::GameObject;
using engine::ParticleSystem;

// A fixed step of one sixtieth of a second makes the runs independent of the machine's speed.
constexpr double kDt = 1.0 / 60.0;

// The world comes with the helper, so an object returned by spawn must not be used after its
// EffectWorld is gone.
struct EffectWorld {
    engine::World world;

    GameObject& spawn(const std::string& name) {
        return engine::instantiate(world, content_test::library().effect(name), nullptr);
    }
    /// Runs frames, moving the effect along x as a ball would (trails are laid by distance).
    void run(GameObject& go, double seconds, float speed = 0) {
        // Runs about seconds times 60 frames: 0.2 seconds are roughly 12, and at speed 8 each
        // moves the effect by about 0.13 units.
        for (double t = 0; t < seconds; t += kDt) {
            // Moved before the frame is run, so that the frame's update already sees the distance
            // covered.
            go.transform().setPosition(go.transform().position() +
                                       engine::Vec3{speed * static_cast<float>(kDt), 0, 0});
            world.frame(kDt);
        }
    }
    static int particles(GameObject& go) {
        std::vector<ParticleSystem*> all;
        // An effect may be built of several layers, so the count is summed over all systems found
        // in the hierarchy.
        go.getComponentsInChildren(all);
        int n = 0;
        for (auto* ps : all) n += ps->particleCount();
        return n;
    }
};

TEST(ContentEffects, BallEffectsWaitForPlayThenEmitAndStop) {
    auto& lib = content_test::library();
    std::vector<std::string> names = {"trail", "smoke", "fire", "explosion"};
    // Adds the effects belonging to single balls, so a new ball's effects are tested without
    // changing this list.
    for (const auto& n : lib.effectNames())
        if (n.starts_with("ball/")) names.push_back(n);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EffectWorld w;
        GameObject& go = w.spawn(name);
        auto* root = go.getComponent<ParticleSystem>();
        ASSERT_NE(root, nullptr) << "the template's root carries the system";
        w.run(go, 0.2, 8);
        EXPECT_FALSE(root->isPlaying()) << "the ball starts it by the combo";
        EXPECT_EQ(EffectWorld::particles(go), 0);

        root->play();
        w.run(go, 0.3, 8);
        EXPECT_GT(EffectWorld::particles(go), 0);

        root->stop();
        // Long enough for the last particles to reach the end of their life after emission has
        // stopped.
        w.run(go, 4, 8);
        EXPECT_FALSE(root->isAlive()) << "stopped effects play out and end";
    }
}

TEST(ContentEffects, BurstsPlayByThemselvesAndEnd) {
    for (const char* name : {"star_burst", "confetti"}) {
        SCOPED_TRACE(name);
        EffectWorld w;
        GameObject& go = w.spawn(name);
        auto* root = go.getComponent<ParticleSystem>();
        ASSERT_NE(root, nullptr);
        // No call to play comes before this: the burst has to begin by itself within the first
        // frames.
        w.run(go, 0.1);
        EXPECT_TRUE(root->isPlaying());
        EXPECT_GT(EffectWorld::particles(go), 5);
        w.run(go, 5);
        EXPECT_FALSE(root->isAlive());
    }
}

TEST(ContentEffects, ExplosionTakesTheStartColourTheGameSets) {
    EffectWorld w;
    GameObject& go = w.spawn("explosion");
    auto* root = go.getComponent<ParticleSystem>();
    const engine::Color tint{0.1f, 0.9f, 0.3f, 1};
    // Set before play, so that the first particles emitted already carry the colour.
    root->setStartColor(tint);
    root->play();
    w.run(go, kDt * 2);
    // Without particles the loop below would pass without checking anything.
    ASSERT_GT(root->particleCount(), 0);
    for (const auto& p : root->particles()) EXPECT_EQ(p.startColor, tint);
}

TEST(ContentEffects, ABallsOwnFireIsTintedByItsLook) {
    // ball_3 burns in a blue plasma; the default fire is orange.
    const auto hue = [](const std::string& name) {
        EffectWorld w;
        GameObject& go = w.spawn(name);
        auto* root = go.getComponent<ParticleSystem>();
        root->play();
        w.run(go, 0.25);
        std::vector<ParticleSystem*> layers;
        go.getComponentsInChildren(layers);
        // Red and blue are summed over all layers, weighted by alpha so that faint particles count
        // less.
        float r = 0, b = 0;
        for (auto* ps : layers)
            for (const auto& p : ps->particles()) {
                const engine::Color c = ps->particleColor(p);
                r += c.r * c.a;
                b += c.b * c.a;
            }
        // Negative means reddish, positive bluish. A particle of red 1, blue 0.1 and alpha 0.5
        // adds 0.05 - 0.5 = -0.45. With no particles the result is 0, which fails both checks
        // below.
        return b - r;
    };
    EXPECT_LT(hue("fire"), 0);
    EXPECT_GT(hue("ball/ball_3/fire"), 0);
}

}  // namespace
