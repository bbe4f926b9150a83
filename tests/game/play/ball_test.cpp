#include <gtest/gtest.h>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/fx/particle_system.h"
#include "engine/input/input.h"
#include "engine/physics/collision_2d.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"
#include "framework/utils/help.h"
#include "game/play/ball_behaviour.h"
#include "game/play/ball_manager.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/ball.h"
#include "game/scene/play_tuning.h"
#include "play_game.h"

namespace {

using engine::Vec2;
using playtest::PlayGame;

TEST(Ball, FirstTapGoesStraightUpAndTheSecondTowardsTheBasket) {
    PlayGame w;
    auto* ball = w.ball();
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(ball->frozen()) << "a fresh ball waits frozen";
    EXPECT_EQ(ball->renderer()->sprite, ball->ballVirtual()->icon())
        << "looking like its shop icon";
    w.tap();
    ASSERT_TRUE(w.session().started());
    EXPECT_FALSE(ball->frozen());
    EXPECT_EQ(ball->shot().JumpCount, 1);
    EXPECT_EQ(ball->renderer()->sprite, ball->ballVirtual()->sprite()) << "the play look";
    const Vec2 v1 = ball->body()->velocity();
    EXPECT_NEAR(v1.x, 0.0f, 1e-4f);
    EXPECT_GT(v1.y, 0.0f);
    w.runSeconds(0.6);
    EXPECT_NEAR(ball->renderer()->transform().localScale().x, Hoopy::BallBehaviour::PlayScale,
                1e-3f);
    w.tap();
    const Vec2 v2 = ball->body()->velocity();
    EXPECT_NEAR(v2.x, ball->_mechanics.xForce(), 0.05f);
    EXPECT_EQ(ball->shot().JumpCount, 2);
    EXPECT_NEAR(ball->body()->angularVelocity(), ball->_mechanics.torque(),
                0.03f * std::abs(ball->_mechanics.torque()));
}

TEST(Ball, AJumpIsTheVelocityOfTheFirstPhysicsStepAfterTheTap) {
    PlayGame w;
    w.tap();
    w.runSeconds(0.5);
    auto* ball = w.ball();
    // A touch goes in before the frame's physics: the step of this very frame starts from the jump.
    const Vec2 before = ball->transform().position().xy();
    // The touch is queued by hand because tap() would run two frames, and the measurement below
    // needs the movement of one.
    w.world().system<engine::InputSystem>().pushPointer(
        {engine::PointerEvent::Type::Down, 1, w.world().screenSize() * 0.5f});
    w.frame();
    const Vec2 after = ball->transform().position().xy();
    const float dt = static_cast<float>(w.world().time().fixedDeltaTime);
    // Displacement divided by one fixed step gives the speed of that step, which holds as long as
    // the frame runs exactly one physics step. A jump applied a step late would show the old
    // horizontal speed here.
    EXPECT_NEAR((after.x - before.x) / dt, ball->_mechanics.xForce(), 0.05f);
}

// The wrap is tested on the edge the ball heads to only, and keeps the height.
TEST(Ball, WrapsAroundOnlyOnTheSideItHeadsTo) {
    PlayGame w;
    w.tap();
    auto* ball = w.ball();
    ASSERT_GT(ball->direction(), 0);
    const float L = ball->leftEdgeX(), R = ball->rightEdgeX();
    // Drifting out on the other side: no wrap (it stays on that side).
    ball->body()->setPosition({L - 0.6f, 2.0f});
    ball->body()->setVelocity({-0.5f, 0});
    w.runFrames(2);
    EXPECT_LT(ball->transform().position().x, L + 0.5f);
    EXPECT_EQ(ball->shot().Teleports, 0);

    w.touchFrame();
    ASSERT_TRUE(ball->shot().TouchedFrame);
    const float y = 5.0f;  // above the board
    ball->body()->setPosition({R - 0.02f, y});
    ball->body()->setVelocity({3, 0});
    ball->body()->setGravityScale(0);
    w.runFrames(2);
    const float width =
        Brindle::Utils::Help::getBounds(ball->renderer()->gameObject(), true).size.x;
    EXPECT_NEAR(ball->transform().position().x, L - width + 0.25f, 0.1f);
    EXPECT_NEAR(ball->transform().position().y, y, 1e-3f);
    EXPECT_EQ(ball->shot().Teleports, 1);
    EXPECT_FALSE(ball->shot().TouchedFrame);
    EXPECT_FALSE(ball->shot().TouchedSides);
}

// No wrap brings back a ball that leaves on the side it does not head to, nor one that went
// through the floor: it comes back into view on its own within three seconds, wherever it
// left, without counting as a wrap.
TEST(Ball, ABallLeavingWhereNoWrapIsComesBackIntoView) {
    struct Case {
        const char* what;
        float dx, y, vx, vy;  // from the edge it does not head to, outwards
    };
    const Case cases[] = {
        {"high above, drifting out", -2.0f, 14.0f, -6.5f, 8.0f},
        {"far out on the floor's end", -40.0f, -3.0f, -6.5f, 0.0f},
        {"rolling out along the floor", -0.6f, -4.5f, -4.0f, 0.0f},
        {"below the floor", 1.0f, -30.0f, 0.0f, -16.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PlayGame w;
        w.tap();
        auto* ball = w.ball();
        ASSERT_GT(ball->direction(), 0);
        const float L = ball->leftEdgeX(), R = ball->rightEdgeX();
        ball->body()->setPosition({L + k.dx, k.y});
        ball->body()->setVelocity({k.vx, k.vy});
        const bool back = w.runUntil(
            [&] {
                const Vec2 p = ball->transform().position().xy();
                return p.x > L + 0.5f && p.x < R - 0.5f && p.y > Hoopy::Tuning::kFloorTopY &&
                       p.y < 8.0f;
            },
            3.0);
        EXPECT_TRUE(back) << "at " << ball->transform().position().x << ", "
                          << ball->transform().position().y;
        EXPECT_EQ(ball->shot().Teleports, 0);
    }
}

// While the ball is above the view, a small picture of it waits at the top edge over its x.
TEST(Ball, ABallAboveTheViewShowsAMarkerAtTheTopEdge) {
    PlayGame w;
    w.tap();
    auto* ball = w.ball();
    Hoopy::BallMarker* marker = w.session().ballManager()->marker();
    ASSERT_NE(marker, nullptr);
    w.runFrames(1);
    EXPECT_FALSE(marker->showing()) << "the ball is in view";
    ball->body()->setGravityScale(0);
    ball->body()->setPosition({1.5f, 12.0f});
    ball->body()->setVelocity({0, 0});
    w.runFrames(2);
    ASSERT_TRUE(marker->showing());
    EXPECT_NEAR(marker->transform().position().x, 1.5f, 0.05f);
    EXPECT_NEAR(marker->transform().position().y, 8.0f - Hoopy::BallMarker::kInset, 0.05f);
    // Beyond the side edge it stays on screen.
    ball->body()->setPosition({ball->rightEdgeX() + 0.3f, 12.0f});
    w.runFrames(1);
    EXPECT_LE(marker->transform().position().x,
              ball->rightEdgeX() - 0.5f * Hoopy::BallMarker::Size + 1e-3f);
    ball->body()->setPosition({0, 2.0f});
    w.runFrames(1);
    EXPECT_FALSE(marker->showing());
}

// A wrap jumps the ball across the screen within one frame; the score ray of that frame must
// not sweep the jump, even when it would cross a basket's score line going down.
TEST(Ball, AWrapWhoseJumpCrossesAScoreLineScoresNothing) {
    PlayGame w;
    w.tap();
    auto* ball = w.ball();
    ASSERT_GT(ball->direction(), 0);
    Hoopy::Basket* basket = w.activeBasket();
    ASSERT_NE(basket, nullptr);
    w.runSeconds(1.0);  // the basket has slid in
    // The basket stands in the middle of the jump's line; its score line at ys.
    engine::tween::killAll(basket->gameObject());
    basket->transform().setPosition({1.5f, 0.0f, basket->transform().position().z});
    const float ys = Hoopy::Tuning::kScoreColliderY;
    const float R = ball->rightEdgeX();
    ball->body()->setPosition({R - 0.15f, ys + 0.12f});
    ball->body()->setVelocity({0, 0});
    // One frame at the new place comes first, so the frame under test starts from here and not
    // from where the ball was before it was moved.
    w.runFrames(1);
    const int before = w.session().Instance()->get<int>(Hoopy::HoopyInstance::BasketScored, 0);
    // At 12 across and 16 down the ball covers the 0.12 to the score line in 0.0075 s and the 0.15
    // to the edge in 0.0125 s. One step of at least that length therefore both wraps it and takes
    // it below the line.
    ball->body()->setVelocity({12, -16});
    w.runFrames(1);
    ASSERT_EQ(ball->shot().Teleports, 1) << "it wrapped";
    ASSERT_LT(ball->transform().position().y, ys) << "the jump's line crosses the score line";
    EXPECT_EQ(w.session().Instance()->get<int>(Hoopy::HoopyInstance::BasketScored, 0), before);
}

TEST(Ball, AScoreTurnsTheBallAndSwitchesTheBaskets) {
    PlayGame w;
    w.tap();
    auto* ball = w.ball();
    Hoopy::Basket* right = w.baskets().rightBasket();
    Hoopy::Basket* left = w.baskets().leftBasket();
    EXPECT_TRUE(right->isActive());
    EXPECT_FALSE(left->isActive()) << "only the right basket comes in at start";
    // The baskets were fetched before the drop because the score changes which one is active.
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_LT(ball->direction(), 0);
    EXPECT_FALSE(right->isActive());
    EXPECT_TRUE(left->isActive());
    EXPECT_EQ(ball->shot().JumpCount, 0) << "a fresh shot record";

    ball->body()->setAngularVelocity(120);
    // The score above left the ball heading left, so this turn sends it right again. The spin
    // keeps its size and changes sign, 120 becoming -120.
    ball->ChangeDirection();
    EXPECT_GT(ball->direction(), 0);
    EXPECT_NEAR(ball->body()->angularVelocity(), -120.0f, 1e-3f);
}

TEST(Ball, SixContactsWithoutAJumpPlayFiveBounceSounds) {
    PlayGame w;
    w.tap();
    auto* ball = w.ball();
    auto* device = w.world().system<engine::AudioSystem>().nullDevice();
    ASSERT_NE(device, nullptr);
    device->clearRecords();
    engine::Collision2D c;
    c.ownRigidbody = ball->body();
    // Calling the handler directly gives six contacts in a row with no physics step and no jump
    // between them.
    for (int i = 0; i < 6; ++i) static_cast<engine::Component*>(ball)->onCollisionEnter2D(c);
    size_t bounces = 0;
    // A bounce may play any of the three clips, so their counts are added. The sixth contact still
    // counts in bounces() although it adds no sound.
    for (const char* name : {"bounce_1", "bounce_2", "bounce_3"}) bounces += device->count(name);
    EXPECT_EQ(bounces, 5u);
    EXPECT_EQ(ball->bounces(), 6);
}

// A vertical speed before a contact and the one expected after it. 5.9 either way is dropped to
// zero, while 6.0 and -7.0 stay as they are, so the limit goes by size and 6.0 itself is kept.
struct VerticalCase {
    float vy;
    float expected;
};

TEST(Ball, ASoftBounceLosesItsVerticalSpeed) {
    PlayGame w;
    w.tap();
    auto* ball = w.ball();
    const VerticalCase cases[] = {{5.9f, 0.0f}, {-5.9f, 0.0f}, {6.0f, 6.0f}, {-7.0f, -7.0f}};
    for (const VerticalCase& k : cases) {
        ball->body()->setVelocity({1.5f, k.vy});
        engine::Collision2D c;
        static_cast<engine::Component*>(ball)->onCollisionEnter2D(c);
        EXPECT_FLOAT_EQ(ball->body()->velocity().y, k.expected) << "vy " << k.vy;
        // The horizontal speed has to survive in both outcomes, or a soft bounce would also stop
        // the ball's way across the court.
        EXPECT_FLOAT_EQ(ball->body()->velocity().x, 1.5f) << "vy " << k.vy;
    }
}

TEST(Ball, SmokeAndFireFollowTheCombo) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    auto* ball = w.ball();
    // Asks the ball again on each call, so the checks read its present effects and not pointers
    // taken before a score.
    auto effect = [&](const char* kind) -> engine::ParticleSystem* {
        const std::string k = kind;
        return k == "smoke" ? ball->smoke() : k == "fire" ? ball->fire() : ball->trail();
    };
    ASSERT_NE(effect("smoke"), nullptr);
    EXPECT_TRUE(effect("smoke")->isEmitting()) << "combo 1 smokes";
    EXPECT_FALSE(effect("fire")->isEmitting());
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_FALSE(effect("smoke")->isEmitting());
    EXPECT_TRUE(effect("fire")->isEmitting()) << "combo 2 burns";
    // The contact marks the shot that the next drop finishes. Made after that drop, it would count
    // for the following shot and the combo would go on.
    w.touchFrame();
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_FALSE(effect("smoke")->isEmitting());
    EXPECT_FALSE(effect("fire")->isEmitting()) << "a broken combo puts both out";
}

}  // namespace
