/*
 * Builds tweens that each animate one property of a UI component. The functions hand tween::to the
 * component as target, a getter, a setter, the end value and the duration; the returned Tween is
 * the caller's handle. The shared target ties the set together: stopTweens finds the tweens
 * through the component alone.
 */
#include "engine/ui/ui_tweens.h"

#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

// The tweens die with their target, so capturing it by reference is safe.

tween::Tween anchorMinTo(RectTransform& r, Vec2 end, float duration) {
    return tween::to<Vec2>(
        r, [&r] { return r.anchorMin(); }, [&r](Vec2 v) { r.setAnchorMin(v); }, end, duration);
}

tween::Tween anchorMaxTo(RectTransform& r, Vec2 end, float duration) {
    return tween::to<Vec2>(
        r, [&r] { return r.anchorMax(); }, [&r](Vec2 v) { r.setAnchorMax(v); }, end, duration);
}

tween::Tween anchoredPositionTo(RectTransform& r, Vec2 end, float duration) {
    return tween::to<Vec2>(
        r, [&r] { return r.anchoredPosition(); }, [&r](Vec2 v) { r.setAnchoredPosition(v); }, end,
        duration);
}

tween::Tween anchoredPositionXTo(RectTransform& r, float end, float duration) {
    return tween::to<float>(
        r, [&r] { return r.anchoredPosition().x; },
        [&r](float x) {
            // Reads y afresh at each step, so a Y tween can run alongside: if y has reached 60, a
            // step to x = 10 writes (10, 60), not the y from the start.
            r.setAnchoredPosition({x, r.anchoredPosition().y});
        },
        end, duration);
}

tween::Tween anchoredPositionYTo(RectTransform& r, float end, float duration) {
    return tween::to<float>(
        r, [&r] { return r.anchoredPosition().y; },
        [&r](float y) {
            r.setAnchoredPosition({r.anchoredPosition().x, y});
        },
        end, duration);
}

tween::Tween sizeDeltaTo(RectTransform& r, Vec2 end, float duration) {
    return tween::to<Vec2>(
        r, [&r] { return r.sizeDelta(); }, [&r](Vec2 v) { r.setSizeDelta(v); }, end, duration);
}

tween::Tween offsetMinTo(RectTransform& r, Vec2 end, float duration) {
    return tween::to<Vec2>(
        r, [&r] { return r.offsetMin(); }, [&r](Vec2 v) { r.setOffsetMin(v); }, end, duration);
}

tween::Tween offsetMaxTo(RectTransform& r, Vec2 end, float duration) {
    return tween::to<Vec2>(
        r, [&r] { return r.offsetMax(); }, [&r](Vec2 v) { r.setOffsetMax(v); }, end, duration);
}

tween::Tween fadeTo(CanvasGroup& g, float alpha, float duration) {
    return tween::to<float>(
        g, [&g] { return g.alpha(); }, [&g](float a) { g.setAlpha(a); }, alpha, duration);
}

tween::Tween fadeTo(Graphic& g, float alpha, float duration) {
    return tween::to<float>(
        g, [&g] { return g.alpha(); }, [&g](float a) { g.setAlpha(a); }, alpha, duration);
}

// Writes the alpha too, so a fadeTo running on the same graphic would compete with it over that
// value.
tween::Tween colorTo(Graphic& g, Color end, float duration) {
    return tween::to<Color>(
        g, [&g] { return g.color(); }, [&g](Color c) { g.setColor(c); }, end, duration);
}

// Matches by target only, so a tween made elsewhere with `c` as its target ends too. Returns what
// killAll returns.
int stopTweens(const Component& c, bool complete) {
    return tween::killAll(c, complete);
}

}  // namespace engine::ui
