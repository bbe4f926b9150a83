#pragma once

// What the ball art's files share: the sphere's maths and a ball design (the pattern laid on the
// sphere and how it is turned to the viewer).

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/math.h"
#include "game/progression/ball.h"

namespace Hoopy::Content::art::detail {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

inline constexpr float kPi = engine::kPi;

inline Vec3 normalize(Vec3 v) {
    const float l = v.length();
    return l > 1e-9f ? v / l : Vec3{0, 0, 1};
}
inline float fract(float v) {
    return v - std::floor(v);
}

using Pattern = std::function<Color(Vec3)>;

struct Design {
    Pattern pattern;
    Vec3 view;  // Euler degrees turning the view into the pattern's space
    float grain = 0;
};

/// The design of a ball look (its pattern name; an unknown one is drawn as a basketball).
Design designFor(const Virtuals::BallLook& l);

}  // namespace Hoopy::Content::art::detail
