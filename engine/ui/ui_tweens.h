#pragma once

#include "engine/core/math.h"
#include "engine/tween/tween.h"

namespace engine {
class Component;
}

namespace engine::ui {

class CanvasGroup;
class Graphic;
class RectTransform;

// Tweens of UI properties. Each tween's target is the component it changes, so that
// stopTweens(component) (or tween::killAll) ends exactly those, and they die with it.

tween::Tween anchorMinTo(RectTransform& r, Vec2 end, float duration);
tween::Tween anchorMaxTo(RectTransform& r, Vec2 end, float duration);
tween::Tween anchoredPositionTo(RectTransform& r, Vec2 end, float duration);
tween::Tween anchoredPositionXTo(RectTransform& r, float end, float duration);
tween::Tween anchoredPositionYTo(RectTransform& r, float end, float duration);
tween::Tween sizeDeltaTo(RectTransform& r, Vec2 end, float duration);
tween::Tween offsetMinTo(RectTransform& r, Vec2 end, float duration);
tween::Tween offsetMaxTo(RectTransform& r, Vec2 end, float duration);

/// The group's opacity.
tween::Tween fadeTo(CanvasGroup& g, float alpha, float duration);
/// The colour's alpha of an image or a text.
tween::Tween fadeTo(Graphic& g, float alpha, float duration);
/// The whole colour of an image or a text.
tween::Tween colorTo(Graphic& g, Color end, float duration);

/// Kills the tweens made on `c` here; with `complete` each jumps to its end first.
int stopTweens(const Component& c, bool complete = false);

}  // namespace engine::ui
