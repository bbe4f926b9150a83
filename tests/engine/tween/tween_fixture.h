#pragma once

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_system.h"

namespace tween_test {

/// A world with one object, driven in frames of 0.1 s so that tween progress is easy to read.
class TweenTest : public ::testing::Test {
  protected:
    static constexpr double kDt = 0.1;

    engine::World world;
    engine::GameObject& ball = engine::GameObject::create(world, "Ball");

    void frames(int n, double dt = kDt) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
    engine::Vec3 pos() const { return ball.transform().position(); }
    engine::Vec3 localScale() const { return ball.transform().localScale(); }
    engine::tween::TweenSystem& tweens() { return engine::tween::TweenSystem::of(world); }
};

inline void expectNear(engine::Vec3 actual, engine::Vec3 expected, float eps = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

}  // namespace tween_test
