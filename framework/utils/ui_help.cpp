/*
 * Moves a rectangle in or out of its parent by tweening both anchors together, in units of the
 * parent's size, where 0 and 1 are the opposite edges. Any running tweens are stopped before new
 * ones start. A slide in first jumps to a line outside the chosen side, while a slide out leaves
 * from wherever the anchors currently are.
 */
#include "framework/utils/ui_help.h"

#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"

namespace Brindle::Utils {

using engine::Vec2;
using engine::ui::RectTransform;

namespace {

// Minimum and maximum anchors that share one coordinate, so together they form a line across the
// parent rather than an area.
struct AnchorLine {
    Vec2 min, max;
};

// Where a slide to the centre starts: a line 1.2 parent sizes beyond the chosen edge.
AnchorLine startLine(UIHelp::OffscreenPositions pos) {
    switch (pos) {
        case UIHelp::OffscreenPositions::Left:
            return {{-1.2f, 0}, {-1.2f, 1}};
        case UIHelp::OffscreenPositions::Right:
            // The right edge is at 1, so 1.2 sizes beyond it is 2.2; on the left, 0 - 1.2 gives
            // -1.2.
            return {{2.2f, 0}, {2.2f, 1}};
        case UIHelp::OffscreenPositions::Top:
            return {{0, 2.2f}, {1, 2.2f}};
        case UIHelp::OffscreenPositions::Bottom:
            return {{0, -1.2f}, {1, -1.2f}};
    }
    return {{-1.2f, 0}, {-1.2f, 1}};
}

// Vertical start lines end on the vertical centre line, horizontal ones on the horizontal one.
AnchorLine centreLine(UIHelp::OffscreenPositions pos) {
    if (pos == UIHelp::OffscreenPositions::Top || pos == UIHelp::OffscreenPositions::Bottom)
        return {{0, 0.5f}, {1, 0.5f}};
    return {{0.5f, 0}, {0.5f, 1}};
}

}  // namespace

void UIHelp::AnimateToCenter(RectTransform& rect, OffscreenPositions pos, Callback onComplete) {
    AnimateToCenter(rect, pos, kDefaultDuration, engine::tween::Ease::OutSine,
                    std::move(onComplete));
}

void UIHelp::AnimateToCenter(RectTransform& rect, OffscreenPositions pos, float duration,
                             engine::tween::Ease ease, Callback onComplete) {
    // Must come before the anchors are placed, or an earlier slide could go on moving them.
    engine::ui::stopTweens(rect);
    rect.setAnchoredPosition({0, 0});
    const AnchorLine from = startLine(pos);
    rect.setAnchors(from.min, from.max);
    const AnchorLine to = centreLine(pos);
    auto minTween = engine::ui::anchorMinTo(rect, to.min, duration);
    minTween.setEase(ease);
    // Both tweens last equally long, so the callback hangs on just one of them and is not called
    // twice.
    if (onComplete) minTween.onComplete(std::move(onComplete));
    engine::ui::anchorMaxTo(rect, to.max, duration).setEase(ease);
}

void UIHelp::AnimateToOffscreen(RectTransform& rect, OffscreenPositions pos, float delay,
                                float duration, engine::tween::Ease ease, Callback onComplete) {
    engine::ui::stopTweens(rect);
    // Right ends at 1 + 0.5 = 1.5; the other three sides all end at 1 + 0.2 = 1.2, above the top.
    const AnchorLine to = pos == OffscreenPositions::Right ? AnchorLine{{1.5f, 0}, {1.5f, 1}}
                                                           : AnchorLine{{0, 1.2f}, {1, 1.2f}};
    engine::ui::anchorMinTo(rect, to.min, duration).setDelay(delay).setEase(ease);
    auto maxTween = engine::ui::anchorMaxTo(rect, to.max, duration);
    maxTween.setDelay(delay).setEase(ease);
    if (onComplete) maxTween.onComplete(std::move(onComplete));
}

}  // namespace Brindle::Utils
