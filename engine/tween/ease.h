#pragma once

namespace engine::tween {

/// Easing curves: Penner's set. Each maps progress 0..1 to eased progress, with f(0) = 0 and
/// f(1) = 1 exactly; Back and Elastic overshoot in between.
enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

/// Number of curves in Ease (for tables and loops).
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

/// Eased progress for `t`; `t` is clamped to 0..1 (NaN reads as 0).
float evaluate(Ease ease, float t);

/// "OutQuad" for Ease::OutQuad; "?" for values outside the enumeration.
const char* easeName(Ease ease);

/// The ease new tweens get unless they set their own; OutQuad until changed.
Ease defaultEase();
void setDefaultEase(Ease ease);

}  // namespace engine::tween
