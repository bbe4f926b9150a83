/*
 * Plays real games through the PlayGame harness and checks where the two baskets stand, when their
 * colliders work and what moves them. A test typically starts a session, taps to begin, scores
 * with dropThroughHoop and then runs a fixed stretch of game time before it measures. A score
 * swaps the basket in play, so activeBasket has to be asked again after it, while pointers taken
 * earlier still name the same left or right basket. Positions are compared with the camera's
 * edges, and visibility with the drawn bounds, because a basket's origin and its art reach
 * different distances.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/collision_2d.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"
#include "framework/core/app.h"
#include "framework/utils/help.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/challenges/challenge.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/progression/hoopy_game.h"
#include "play_game.h"

namespace {

using engine::Vec2;
using playtest::PlayGame;

// Asks the main camera anew on each call, so the answer follows a change of screen size. The
// camera pointer is used unchecked, so a world with a main camera must be alive.
float edge(bool right) {
    engine::Camera* cam = engine::Camera::main();
    return cam->screenToWorldPoint({right ? cam->screenSize().x : 0.0f, 0, 0}).x;
}

// A basket without colliders counts as not on; otherwise losing them altogether would pass
// unnoticed.
bool collidersOn(Hoopy::Basket& b) {
    std::vector<engine::Collider2D*> all;
    b.gameObject().getComponentsInChildren(all, true);
    bool on = !all.empty();
    for (auto* c : all) on = on && c->enabled();
    return on;
}
// This is not the opposite of collidersOn: with some colliders enabled and others disabled both
// return false, and a basket that has none counts as off.
bool collidersOff(Hoopy::Basket& b) {
    std::vector<engine::Collider2D*> all;
    b.gameObject().getComponentsInChildren(all, true);
    for (auto* c : all)
        if (c->enabled()) return false;
    return true;
}

TEST(Baskets, TheRightBasketComesInAtStartAndEveryScoreSwitchesThem) {
    PlayGame w;
    Hoopy::Basket* left = w.baskets().leftBasket();
    Hoopy::Basket* right = w.baskets().rightBasket();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->Direction, 1);
    EXPECT_EQ(right->Direction, -1);
    // Looks at the side of the art nearest the court: the left basket's largest x must not pass
    // the left edge, nor the right one's smallest x the right edge, give or take 0.05.
    auto outside = [](Hoopy::Basket& b) {
        const engine::Bounds bounds = Brindle::Utils::Help::getBounds(b.gameObject(), true);
        return b.isLeftBasket() ? bounds.max().x <= edge(false) + 0.05f
                                : bounds.min().x >= edge(true) - 0.05f;
    };
    EXPECT_TRUE(outside(*right)) << "waiting outside before the game";
    EXPECT_TRUE(outside(*left));
    EXPECT_TRUE(collidersOff(*left));
    EXPECT_TRUE(collidersOff(*right));
    const float firstY = right->transform().position().y;

    w.tap();
    w.runSeconds(0.8);
    EXPECT_TRUE(right->isActive());
    EXPECT_FALSE(left->isActive());
    // The offset is mirrored: the right basket rests at its edge plus _xOffset, the left one at
    // its edge minus _xOffset.
    EXPECT_NEAR(right->transform().position().x, edge(true) + right->_xOffset, 1e-3f);
    EXPECT_FLOAT_EQ(right->transform().position().y, firstY) << "a first entry keeps its height";
    EXPECT_TRUE(collidersOn(*right));
    EXPECT_TRUE(collidersOff(*left));

    // The call returns as soon as the score count rises, so the next checks see the moment of the
    // switch, before the slides have had time to run.
    ASSERT_TRUE(w.dropThroughHoop());
    EXPECT_TRUE(left->isActive());
    EXPECT_TRUE(collidersOff(*right)) << "the scored basket is out of play at once";
    w.runSeconds(1.2);
    EXPECT_NEAR(left->transform().position().x, edge(false) - left->_xOffset, 1e-3f);
    EXPECT_TRUE(outside(*right));

    // Later entries pick their heights within the band.
    for (int i = 0; i < 6; ++i) {
        // The score inside this call has already switched the baskets, so the one measured below
        // is the newcomer, whose height must be settled as soon as it becomes active.
        ASSERT_TRUE(w.dropThroughHoop());
        Hoopy::Basket* in = w.activeBasket();
        EXPECT_LE(std::abs(in->transform().position().y), in->_maxDistanceFromCenter + 1e-4f);
    }
}

TEST(Baskets, AFireScoreLeavesTheBasketBlackUntilItComesBack) {
    PlayGame w;
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.dropThroughHoop());
    // The right basket took the first score and the left one the second, so this is the right one
    // again. The third score blackens it, and the fourth, on the left basket, brings it back.
    Hoopy::Basket* scored = w.activeBasket();
    ASSERT_TRUE(w.dropThroughHoop());  // combo 3
    for (auto* r : scored->_renderers) EXPECT_EQ(r->color(), engine::Color::black());
    ASSERT_TRUE(w.dropThroughHoop());  // it comes back in
    ASSERT_EQ(w.activeBasket(), scored);
    for (auto* r : scored->_renderers) EXPECT_EQ(r->color(), engine::Color::white());
}

// The cases close in on the threshold from both sides: 2.9 must not shake and 3.0 must. The
// negative speeds show that the size counts and not the direction.
struct RimCase {
    float vy;
    bool shakes;
};

TEST(Baskets, OnlyAHardHitShakesTheRim) {
    PlayGame w;
    w.tap();
    w.runSeconds(0.8);
    Hoopy::Basket* b = w.activeBasket();
    Hoopy::BallBehaviour* ball = w.ball();
    engine::GameObject& rim = b->lanwang()->gameObject();
    for (const RimCase& k :
         {RimCase{2.9f, false}, RimCase{-2.9f, false}, RimCase{3.0f, true}, RimCase{-4.0f, true}}) {
        // A shake left over from the case before would make isTweening true whatever this hit
        // does, so tweens are killed and the rim levelled first. The last case does shake, and its
        // tween is the one followed after the loop.
        engine::tween::killAll(rim);
        rim.transform().setLocalEulerAngles({0, 0, 0});
        ball->body()->setVelocity({0, k.vy});
        // The handler is called directly with a collision built by hand, so no physics step can
        // change the speed between setting it and judging it.
        engine::Collision2D c;
        c.gameObject = &ball->gameObject();
        c.rigidbody = ball->body();
        b->onLanwangCollision(c);
        EXPECT_EQ(engine::tween::isTweening(rim), k.shakes) << "vy " << k.vy;
    }
    // The shake tilts the rim and brings it back.
    w.runSeconds(0.08);
    EXPECT_GT(rim.transform().localEulerAngles().z, 1.0f);
    w.runSeconds(0.5);
    EXPECT_NEAR(rim.transform().localEulerAngles().z, 0.0f, 1e-3f);
    // Something that is not the ball does not shake it.
    engine::Collision2D other;
    // The body is still the ball's and only the object differs, so the handler has to tell the
    // ball by gameObject.
    other.gameObject = &b->gameObject();
    other.rigidbody = ball->body();
    b->onLanwangCollision(other);
    EXPECT_FALSE(engine::tween::isTweening(rim));
}

template <class T>
T* challengeOfKind() {
    for (auto* c : Brindle::Core::App::AppInstance()->pool().get<T>()) return c;
    return nullptr;
}

// A spikes session puts its baskets where the whole of them shows (further out, the ball would
// wrap before it reached the hoop's far part).
TEST(Baskets, ASpikesSessionKeepsTheWholeBasketInView) {
    PlayGame w;
    Hoopy::Virtuals::SpikesChallenge spikes;
    w.session().start(spikes.getSessionConfig());
    w.tap();
    w.runSeconds(0.8);
    Hoopy::Basket* right = w.activeBasket();
    ASSERT_NE(right, nullptr);
    // This session takes its offset from the challenge's BasketMinX instead of the basket's own
    // _xOffset; PlayGame::rimCentre makes the same choice when it aims.
    EXPECT_NEAR(right->transform().position().x,
                edge(true) + Hoopy::Virtuals::SpikesChallenge::BasketMinX, 1e-3f);
    const engine::Bounds d = Brindle::Utils::Help::getBounds(right->gameObject(), true);
    // The art's soft rim may pass the edge by a few pixels.
    EXPECT_LE(d.max().x, edge(true) + 0.06f);
    EXPECT_GE(d.min().x, edge(false));
    w.session().finish();
}

TEST(Baskets, AMovingBasketDriftsWithinItsBandUntilTheTimeout) {
    PlayGame w;
    Hoopy::Virtuals::MovingBasketsChallenge moving;
    // These fields are set before getSessionConfig builds the config from the challenge. The 30 s
    // timer outlasts the 1.5 s and 240 frames watched below, so no timeout cuts the drift short.
    moving._movingSpeed = 6;
    moving._movingDelay = 0;
    moving._timerDuration = 30;
    w.session().start(moving.getSessionConfig());
    w.tap();
    Hoopy::Basket* right = w.activeBasket();
    ASSERT_FALSE(right->isLeftBasket());
    // The drift may carry the origin outwards by up to a third of the drawn width: a basket 3
    // units wide would stay between R and R + 1.
    const float w3 = Brindle::Utils::Help::getBounds(right->gameObject(), true).size.x / 3.0f;
    const float R = edge(true);
    w.runSeconds(1.5);  // past its entry
    // Both start beyond reach on the wrong side, so the first frame replaces them.
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < 240; ++i) {
        w.frame();
        const engine::Vec3 p = right->transform().position();
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        ASSERT_LE(std::abs(p.y), 2.0f + 1e-3f);
    }
    EXPECT_GE(minX, R - 1e-3f);
    EXPECT_LE(maxX, R + w3 + 1e-3f);
    // A basket standing still inside the band would satisfy the two limits above, so the distance
    // covered is checked as well.
    EXPECT_GT(maxX - minX, 0.05f) << "it does drift";
    EXPECT_TRUE(right->isMoving());
    // Starting the running timer again with 0.05 s brings the timeout within the next 0.2 s.
    w.session().timer()->start(0.05f);
    w.runSeconds(0.2);
    EXPECT_FALSE(right->isMoving()) << "no new drift after the timeout";
    w.session().NotifyRevive();
    EXPECT_TRUE(right->isMoving()) << "a revive brings it back";
    w.session().finish();
}

}  // namespace

namespace {

TEST(Baskets, AHidingBasketSlidesOutOfViewAndBackInARhythm) {
    PlayGame w;
    Hoopy::Virtuals::HidingBasketChallenge hiding;
    w.session().start(hiding.getSessionConfig());
    w.tap();
    // The very first entry hides too: 2 s after it the right basket is out of view.
    Hoopy::Basket* right = w.activeBasket();
    ASSERT_FALSE(right->isLeftBasket());
    EXPECT_TRUE(right->isHiding());
    // With the ball held, the game does not move on while the basket goes through its rhythm.
    w.ball()->freeze();
    w.runSeconds(2.6);
    EXPECT_GE(Brindle::Utils::Help::getBounds(right->gameObject(), true).min().x,
              edge(true) - 0.05f)
        << "the first basket hides";
    // The basket has to be back before the drop, because dropThroughHoop aims at the place in play
    // and not at where the basket is at that moment.
    w.runSeconds(1.1);
    w.ball()->unfreeze();
    ASSERT_TRUE(w.dropThroughHoop());
    Hoopy::Basket* left = w.activeBasket();
    ASSERT_TRUE(left->isLeftBasket());
    ASSERT_TRUE(left->isHiding());
    w.ball()->freeze();
    // Counted from the score, the checks below fall at 1.0 s in place, 2.6 s hidden, 3.7 s back,
    // 6.3 s hidden, 7.4 s back and 10.4 s still in place. Changing one wait shifts those after it.
    const float inPlace = edge(false) - left->_xOffset;
    auto hidden = [&] {
        return Brindle::Utils::Help::getBounds(left->gameObject(), true).max().x <=
               edge(false) + 0.05f;
    };
    w.runSeconds(1.0);
    EXPECT_NEAR(left->transform().position().x, inPlace, 1e-3f) << "in play first";
    w.runSeconds(1.6);  // 2 s after the entry, half a second of sliding
    EXPECT_TRUE(hidden());
    w.runSeconds(1.1);  // half a second out, half a second back
    EXPECT_NEAR(left->transform().position().x, inPlace, 1e-3f);
    EXPECT_LE(std::abs(left->transform().position().y), left->_maxDistanceFromCenter + 1e-4f);
    w.runSeconds(2.6);
    EXPECT_TRUE(hidden()) << "and once more";
    w.runSeconds(1.1);
    EXPECT_NEAR(left->transform().position().x, inPlace, 1e-3f);
    w.runSeconds(3.0);
    EXPECT_NEAR(left->transform().position().x, inPlace, 1e-3f) << "then it stays until it leaves";
    w.session().finish();
}

}  // namespace

namespace {

using engine::Vec2;
using playtest::PlayGame;

/// The view's edges in world units now.
engine::Rect viewNow() {
    return engine::Camera::main()->worldViewRect();
}
/// A basket's drawn extent across, as a rectangle.
engine::Rect extent(Hoopy::Basket& b) {
    const engine::Bounds d = Brindle::Utils::Help::getBounds(b.gameObject(), true);
    return {d.min().x, d.min().y, d.size.x, d.size.y};
}

// A window resized during play lays the court out again: the basket in play stands at its
// place by the new edge, the other waits just outside it, and the ball wraps at the new edges.
TEST(Baskets, AResizedWindowLaysTheCourtOutAgain) {
    PlayGame w;
    w.tap();
    w.runSeconds(1.0);
    // The shapes go from twice as wide as high to taller than wide (450 by 800 is about 0.56), and
    // the last changes both size and shape again.
    const Vec2 sizes[] = {{1000, 500}, {450, 800}, {320, 480}};
    for (Vec2 size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        w.world().setScreenSize(size);
        w.runFrames(2);
        const engine::Rect v = viewNow();
        Hoopy::Basket* in = w.activeBasket();
        ASSERT_NE(in, nullptr);
        Hoopy::Basket* out =
            in == w.baskets().rightBasket() ? w.baskets().leftBasket() : w.baskets().rightBasket();
        const float edgeIn = in->isLeftBasket() ? v.x : v.x + v.w;
        // The distance is taken without its sign, so one check serves both sides: 0.20 to 0.24
        // units from the edge passes.
        EXPECT_NEAR(std::abs(in->transform().position().x - edgeIn), 0.22f, 0.02f)
            << "the board just inside";
        const engine::Rect b = extent(*out);
        EXPECT_TRUE(b.x >= v.x + v.w - 0.01f || b.x + b.w <= v.x + 0.01f)
            << "the other is out of view";
        EXPECT_NEAR(w.ball()->rightEdgeX(), v.x + v.w, 1e-3f);
        EXPECT_NEAR(w.ball()->leftEdgeX(), v.x, 1e-3f);
    }
}

// The first star waits by the right edge of a wide window; made narrow, the window still shows it.
TEST(Baskets, AStarStaysInAViewMadeNarrower) {
    PlayGame w;
    w.world().setScreenSize({1000, 500});
    w.runFrames(2);
    w.tap();
    engine::GameObject* star = w.session().lastStar();
    ASSERT_NE(star, nullptr);
    // Confirms that the star starts far out; if it stood near the middle, narrowing the view would
    // prove nothing.
    ASSERT_GT(star->transform().position().x, 10.0f);
    w.world().setScreenSize({450, 800});
    w.runFrames(2);
    const engine::Rect v = viewNow();
    EXPECT_LE(star->transform().position().x,
              v.x + v.w - Hoopy::HoopySession::kStarEdgeMargin + 1e-3f);
    EXPECT_GE(star->transform().position().x, v.x);
}

// A buzz killer rescues a hiding-baskets challenge from its timeout: the baskets go on hiding.
TEST(Baskets, HidingBasketsGoOnHidingAfterARescue) {
    PlayGame w;
    w.runSeconds(0.5);
    // Started by its id through the game rather than from a config handed to the session, unlike
    // the tests above.
    w.game().startChallenge("challenge_hiding_baskets_1");
    w.runFrames(2);
    w.tap();
    ASSERT_TRUE(w.dropThroughHoop());
    ASSERT_TRUE(w.runUntil(
        [&] { return w.session().Instance()->has(Hoopy::HoopyInstance::TimedOut); }, 20));
    // Scoring while the session is timed out is the rescue itself: the TimedOut flag must be gone
    // afterwards.
    ASSERT_TRUE(w.dropThroughHoop()) << "the buzz killer";
    ASSERT_FALSE(w.session().Instance()->has(Hoopy::HoopyInstance::TimedOut));
    Hoopy::Basket* b = w.activeBasket();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isHiding());
    // It slides out of view within its rhythm.
    const bool hid = w.runUntil(
        [&] {
            // Wholly past either edge counts as hidden. The 4 s limit leaves room for the 2 s wait
            // and the half-second slide.
            const engine::Rect r = extent(*b);
            const engine::Rect v = viewNow();
            return r.x >= v.x + v.w - 0.01f || r.x + r.w <= v.x + 0.01f;
        },
        4.0);
    EXPECT_TRUE(hid);
}

}  // namespace
