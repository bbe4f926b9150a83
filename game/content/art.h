#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/sprite.h"

namespace Hoopy::Virtuals {
struct BallLook;
struct FireBackgroundLook;
}  // namespace Hoopy::Virtuals

// The art generators. Each call draws one picture from scratch and packs it as a named sprite;
// sizes, pivots and densities are those documented in library.h.
namespace Hoopy::Content::art {

// Balls.
/// The ball in play (`fire`: the hotter look with a glowing rim and a halo).
engine::SpritePtr ball(const Virtuals::BallLook& look, bool fire, const std::string& name);
/// The catalogue icon: the ball on a soft glow, square; made from the drawn ball.
engine::SpritePtr ballIcon(const engine::Sprite& ball, const Virtuals::BallLook& look,
                           const std::string& name);
/// The full-screen flash of a fire score.
engine::SpritePtr fireBackground(const Virtuals::FireBackgroundLook& look, const std::string& name);

// The court and the basket.
engine::SpritePtr backboard();
engine::SpritePtr rimBack();
engine::SpritePtr rimFront();
constexpr int kNetFrames = 4;
/// Frame 0 is the net at rest ("net").
engine::SpritePtr net(int frame, const std::string& name);
engine::SpritePtr star();
engine::SpritePtr shadow();
engine::SpritePtr floor();
engine::SpritePtr background();
engine::SpritePtr spikes();

// Interface pieces.
engine::SpritePtr white();
engine::SpritePtr flash();
engine::SpritePtr timerBack();
engine::SpritePtr timerFill(bool low);
engine::SpritePtr tapCircle();
engine::SpritePtr panel();
engine::SpritePtr button();
engine::SpritePtr buttonRound();
engine::SpritePtr logo();
/// The logo in two halves, so that each fits in a loading step: the mark, then the lettering.
engine::Image logoMark();
engine::SpritePtr logoLettering(engine::Image mark);
engine::SpritePtr progressBack();
engine::SpritePtr progressFill();
engine::SpritePtr giftMarker();

/// Names of the glyph icons ("icon/<name>").
const std::vector<std::string>& iconNames();
engine::SpritePtr icon(std::string_view name);

// Small soft sprites of the particle effects.
engine::SpritePtr particleDot();
engine::SpritePtr particleSpark();
engine::SpritePtr particleFlame();
engine::SpritePtr particleSmoke();
engine::SpritePtr particleStar();
engine::SpritePtr particleRing();
engine::SpritePtr particleConfetti();

}  // namespace Hoopy::Content::art
