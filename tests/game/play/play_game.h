#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "support/game_harness.h"

namespace engine::ui {
class Text;
}
namespace platform {
class FakeGameServices;
}
namespace Hoopy {
class Basket;
class BallBehaviour;
class Baskets;
class HoopyGame;
class HoopySession;
class SessionUI;
}  // namespace Hoopy

namespace playtest {

/// The whole game booted through the game harness, with what the play's tests reach for: the
/// session, its ball and baskets, the HUD, and shots set up to go in a given way.
class PlayGame : public hoopland::test::GameHarness {
  public:
    explicit PlayGame(hoopland::test::GameHarnessOptions options = {});

    Hoopy::HoopyGame& game();
    Hoopy::HoopySession& session();
    Hoopy::SessionUI& hud();
    Hoopy::Baskets& baskets();
    Hoopy::BallBehaviour* ball();
    Hoopy::Basket* activeBasket();
    platform::FakeGameServices& gameServices();

    /// A touch on the play area (not on a button): down, a frame, up, a frame.
    void tap();
    /// A screen point over the play area's tap capture.
    engine::Vec2 playAreaPoint();

    /// The middle of a basket's rim, at rim height, once it has slid in.
    engine::Vec2 rimCentre(Hoopy::Basket& b);
    /// Holds the ball still and out of the way while the basket in play slides in.
    void parkWhileBasketSlides(Hoopy::BallBehaviour& ball);
    /// Drops the ball from `height` above the basket in play, straight down through the middle
    /// of its opening, and runs until it scores (false when it did not within 3 s).
    bool dropThroughHoop(float height = 1.2f);
    /// Puts the ball against the board of the basket in play for a few frames (the shot touches
    /// the frame), then parks it frozen above the court.
    void touchFrame();

    /// The string a HUD text shows.
    static std::string text(const engine::Weak<engine::ui::Text>& t);
};

}  // namespace playtest
