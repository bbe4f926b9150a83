#pragma once

#include <cstdint>
#include <functional>

#include "engine/tween/ease.h"

namespace engine::ui {
class RectTransform;
}

namespace Brindle::Utils {

/// Slides UI rectangles in from outside their parent and out again by tweening their anchors
/// (the cheer line of the HUD comes in from the left and leaves to the right). Each call first
/// stops whatever tweens the rectangle had, so the latest slide always wins.
class UIHelp {
  public:
    enum class OffscreenPositions : int32_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };

    /// Called once when a slide arrives; may be empty.
    using Callback = std::function<void()>;

    static constexpr float kDefaultDuration = 0.5f;

    /// The slide to the centre over 0.5 s with a sine ease-out.
    static void AnimateToCenter(engine::ui::RectTransform& rect, OffscreenPositions pos,
                                Callback onComplete);
    /// From a line 1.2 parent sizes outside side `pos` to a line through the centre; the
    /// anchored position is reset so the pivot rides on that line. `onComplete` fires when the
    /// minimum anchor arrives.
    static void AnimateToCenter(engine::ui::RectTransform& rect, OffscreenPositions pos,
                                float duration, engine::tween::Ease ease, Callback onComplete);
    /// Out to the right (a line half a width beyond the right edge) or, for every other side,
    /// above the top edge, after `delay`. `onComplete` fires when the maximum anchor arrives.
    static void AnimateToOffscreen(engine::ui::RectTransform& rect, OffscreenPositions pos,
                                   float delay, float duration, engine::tween::Ease ease,
                                   Callback onComplete);
};

}  // namespace Brindle::Utils
