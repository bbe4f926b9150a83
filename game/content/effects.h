#pragma once

#include <string>

#include "engine/core/prefab.h"
#include "engine/render/sprite.h"

namespace Hoopy::Virtuals {
struct EffectLook;
}

// The particle presets: templates whose root carries a ParticleSystem, with child systems for
// the layers of an effect. Sizes are world units for a ball one unit across.
namespace Hoopy::Content::effects {

/// The soft pictures the presets draw with.
struct Sprites {
    engine::SpritePtr dot, spark, flame, smoke, star, ring, confetti;
};

engine::Prefab trail(const Sprites& s);
engine::Prefab smoke(const Sprites& s);
engine::Prefab fire(const Sprites& s);
engine::Prefab explosion(const Sprites& s);
engine::Prefab starBurst(const Sprites& s);
engine::Prefab confetti(const Sprites& s);

/// A ball's own effects from its descriptor (`kind`: "trail", "smoke" or "fire").
engine::Prefab forBall(const std::string& kind, const Virtuals::EffectLook& look, const Sprites& s,
                       const std::string& name);

/// The empty effect answered for a missing name: a system that never emits.
engine::Prefab empty(const std::string& name);

}  // namespace Hoopy::Content::effects
