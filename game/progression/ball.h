#pragma once

#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/prefab.h"
#include "engine/render/sprite.h"
#include "framework/virtuals/virtual.h"

namespace Brindle::Virtuals {
class ItemReader;
}

namespace Hoopy::Virtuals {

/// How a ball's picture is drawn at start-up (the art is generated, never loaded from files).
struct BallLook {
    std::string pattern =
        "basketball";  // basketball, stripes, dots, stars, beach, soccer, tennis, ...
    engine::Color primary{0.91f, 0.47f, 0.18f, 1};
    engine::Color secondary{0.2f, 0.1f, 0.05f, 1};
    engine::Color accent{1, 1, 1, 1};
    engine::Color outline{0.12f, 0.06f, 0.03f, 1};
    float gloss = 0.35f;  // strength of the highlight
    int count = 6;        // pattern repeats (stripes, dots, segments)
};

/// The full-screen flash of a fire score.
struct FireBackgroundLook {
    std::string style = "flames";  // flames, rays, burst
    engine::Color inner{1.0f, 0.85f, 0.3f, 1};
    engine::Color outer{0.9f, 0.2f, 0.05f, 1};
};

/// A particle effect of the ball, when the ball brings its own.
struct EffectLook {
    std::string style;  // trail: ribbon, sparks; smoke: puffs; fire: flames, plasma
    engine::Color start{1, 1, 1, 1};
    engine::Color end{1, 1, 1, 0};
    float size = 1.0f;
};

/// A collectible ball: how it looks in play and on fire, how it is unlocked.
class Ball : public Brindle::Virtuals::Virtual {
  public:
    enum class Cost { Mission = 0, Stars = 1, DailyChallenge = 2 };

    const engine::SpritePtr& sprite() const { return _sprite; }
    /// The fire sprite; none when the ball has no fire look of its own.
    const engine::SpritePtr& fireSprite() const { return _fireSprite; }
    const engine::SpritePtr& fireBackgroundSprite() const { return _fireBackgroundSprite; }
    const engine::Prefab* trail() const { return _trail ? &*_trail : nullptr; }
    const engine::Prefab* smoke() const { return _smoke ? &*_smoke : nullptr; }
    const engine::Prefab* fire() const { return _fire ? &*_fire : nullptr; }
    Cost cost() const { return _cost; }
    int starsCost() const { return _starsCost; }
    engine::Color baseColor() const { return _baseColor; }
    engine::Color fireColor() const { return _fireColor; }
    int storeOrder() const { return _storeOrder; }

    // Descriptors of the generated art (read from the catalogue).
    BallLook look;
    std::optional<BallLook> fireLook;
    FireBackgroundLook fireBackgroundLook;
    std::optional<EffectLook> trailLook, smokeLook, fireEffectLook;

    // Filled by the catalogue loader, and by the art generator for sprites and effects.
    engine::SpritePtr _sprite;
    engine::SpritePtr _fireSprite;
    engine::SpritePtr _fireBackgroundSprite;
    std::optional<engine::Prefab> _trail, _smoke, _fire;
    Cost _cost = Cost::Mission;
    int _starsCost = 0;
    engine::Color _baseColor{1, 1, 1, 1};
    engine::Color _fireColor{1, 0.4f, 0.1f, 1};
    int _storeOrder = 0;

    /// Reads a "ball" catalogue file.
    static std::unique_ptr<Brindle::Virtuals::Virtual> read(const Brindle::Virtuals::ItemReader& r);
};

const char* costName(Ball::Cost c);

/// Makes the "ball" type known to the catalogue loader.
void registerBallType();

}  // namespace Hoopy::Virtuals
