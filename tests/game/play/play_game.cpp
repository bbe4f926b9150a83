/*
 * Gives the play tests a booted game and a player's hands: finding the live objects, tapping,
 * scoring a basket and hitting the board. The accessors look things up through the game root on
 * each call instead of storing pointers. The shots place the ball's body directly and let physics
 * do the rest, after parkWhileBasketSlides has given the incoming basket time to arrive.
 */
#include "play_game.h"

#include <stdexcept>

#include "engine/core/world.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "game/content/geometry.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/session_ui.h"
#include "game/play/tap_capture.h"
#include "game/progression/hoopy_game.h"
#include "platform/game_services/fake_game_services.h"

namespace playtest {

using engine::Vec2;

PlayGame::PlayGame(hoopland::test::GameHarnessOptions options) : GameHarness(std::move(options)) {
    boot();
    // The home screen settles, and the first launch's 200 stars fly into the counter (touches go
    // through them, but the tests start from a settled screen).
    runSeconds(2.5);
}

// Throws when there is no game root, since a reference cannot be empty; session() and the
// accessors built on it pass through here.
Hoopy::HoopyGame& PlayGame::game() {
    engine::GameObject* root = gameRoot();
    auto* g = root ? root->getComponent<Hoopy::HoopyGame>() : nullptr;
    if (!g) throw std::runtime_error("play: no game root");
    return *g;
}

Hoopy::HoopySession& PlayGame::session() {
    return *game().Session();
}
Hoopy::SessionUI& PlayGame::hud() {
    return *session()._sessionUi.get();
}
Hoopy::Baskets& PlayGame::baskets() {
    return *session().getChild<Hoopy::Baskets>();
}
Hoopy::BallBehaviour* PlayGame::ball() {
    return session().ball();
}
Hoopy::Basket* PlayGame::activeBasket() {
    return baskets().activeBasket();
}
platform::FakeGameServices& PlayGame::gameServices() {
    return *fake<platform::FakeGameServices>();
}

Vec2 PlayGame::playAreaPoint() {
    Hoopy::TapCapture* capture = session().input();
    const Vec2 size = world().screenSize();
    auto& events = engine::ui::UiSystem::of(world()).events();
    // Tries a few spots as fractions of the screen, so it works at different sizes: the first is
    // (500, 160) on 1000 by 500. A spot counts only if the raycast hits this session's own
    // TapCapture, so a panel lying over it moves the tap elsewhere.
    for (Vec2 c : {Vec2{0.5f, 0.32f}, Vec2{0.5f, 0.5f}, Vec2{0.3f, 0.25f}, Vec2{0.7f, 0.25f}}) {
        const Vec2 at{size.x * c.x, size.y * c.y};
        engine::ui::RectTransform* hit = events.raycast(at);
        if (hit && capture && hit->gameObject().getComponent<Hoopy::TapCapture>() == capture)
            return at;
    }
    throw std::runtime_error("play: no point of the screen reaches the play area");
}

void PlayGame::tap() {
    tapAt(playAreaPoint());
}

// Works out x from the place in play, so the aim holds while the basket is still sliding; only y
// is read from the basket. With edge 3, offset 0.2 and mid 1, a right basket gives 3.2 - 1 = 2.2,
// and the left one mirrors it to -2.2.
Vec2 PlayGame::rimCentre(Hoopy::Basket& b) {
    engine::Camera* cam = engine::Camera::main();
    const float edge = b.isLeftBasket() ? cam->screenToWorldPoint({0, 0, 0}).x
                                        : cam->screenToWorldPoint({cam->screenSize().x, 0, 0}).x;
    const float offset = session().Config()->get<float>(Hoopy::HoopyConfig::BasketMinX, b._xOffset);
    const float origin = b.isLeftBasket() ? edge - offset : edge + offset;
    const float mid = 0.5f * (Hoopy::Geometry::kRimStart + Hoopy::Geometry::kRimEnd);
    return {origin + (b.isLeftBasket() ? mid : -mid), b.transform().position().y};
}

void PlayGame::parkWhileBasketSlides(Hoopy::BallBehaviour& ball) {
    // Low over the court: a parked ball must not make the next shot a high one.
    ball.freeze();
    ball.body()->setPosition({0, -3.5f});
    runSeconds(0.8);
    ball.unfreeze();
}

bool PlayGame::dropThroughHoop(float height) {
    Hoopy::Basket* b = activeBasket();
    Hoopy::BallBehaviour* ball = this->ball();
    if (!b || !ball) return false;
    parkWhileBasketSlides(*ball);
    const Vec2 c = rimCentre(*b);
    // The count is read before the ball is placed, so that only this drop can end the wait. A miss
    // gives false after 3 s.
    const int before = session().Instance()->get<int>(Hoopy::HoopyInstance::BasketScored, 0);
    ball->body()->setPosition({c.x, c.y + height});
    ball->body()->setVelocity({0, -1});
    ball->body()->setAngularVelocity(0);
    return runUntil(
        [&] {
            return session().Instance()->get<int>(Hoopy::HoopyInstance::BasketScored, 0) > before;
        },
        3);
}

void PlayGame::touchFrame() {
    Hoopy::Basket* b = activeBasket();
    Hoopy::BallBehaviour* ball = this->ball();
    if (!b || !ball) return;
    parkWhileBasketSlides(*ball);
    const Vec2 c = rimCentre(*b);
    const float mid = 0.5f * (Hoopy::Geometry::kRimStart + Hoopy::Geometry::kRimEnd);
    // The board's face, towards the court, well above the rim.
    const float face = c.x + (b->isLeftBasket() ? -mid : mid);
    // Points from the board to the court: the ball starts 0.6 out on that side and flies back
    // against it.
    const float side = b->isLeftBasket() ? 1.0f : -1.0f;
    ball->body()->setPosition({face + side * 0.6f, c.y + 1.6f});
    ball->body()->setVelocity({-side * 3.0f, 0});
    runFrames(6);
    // The ball stays frozen on return; the next dropThroughHoop releases it through
    // parkWhileBasketSlides.
    ball->freeze();
    ball->body()->setPosition({0, -3.5f});
}

// A label that is gone reads as an empty string, so callers can compare without checking first.
std::string PlayGame::text(const engine::Weak<engine::ui::Text>& t) {
    return t ? t->text() : std::string();
}

}  // namespace playtest
