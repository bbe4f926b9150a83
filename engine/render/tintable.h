#pragma once

#include "engine/core/math.h"

namespace engine {

/// Anything with a colour that tweens and animation clips may drive (sprite renderers, UI
/// images and texts).
class Tintable {
  public:
    virtual ~Tintable() = default;
    virtual Color color() const = 0;
    virtual void setColor(Color c) = 0;
};

}  // namespace engine
