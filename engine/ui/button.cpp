/*
 * Turns pointer events into button callbacks and fades a tint towards the colour of the current
 * state. Pointer handlers record the press and retarget the tint; `update` retargets it every
 * frame as well, so a change of interactability shows without an event, and then advances the fade
 * on real time.
 */
#include "engine/ui/button.h"

#include "engine/core/world.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

Color scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}

}  // namespace

bool Button::isInteractable() const {
    return _interactable && isActiveAndEnabled() && groupsAllowInteraction(rectTransform());
}

bool Button::press() {
    if (!isInteractable()) return false;
    // Callbacks may destroy the button, so this is checked before members are used again. The
    // result says the press was accepted, not that a click ran.
    Weak<Button> self(this);
    onPointerDown.invoke();
    if (!self) return true;
    onPointerUp.invoke();
    // The down may already have changed the screen; a click then has nothing left to press.
    if (self && isInteractable()) onClick.invoke();
    return true;
}

void Button::pointerDown(const PointerEventData&) {
    if (!isInteractable()) return;
    _pressed = true;
    applyTint(false);
    onPointerDown.invoke();
}

void Button::pointerUp(const PointerEventData&) {
    // A press refused in `pointerDown` was never recorded, so its release invokes nothing.
    const bool was = _pressed;
    _pressed = false;
    applyTint(false);
    if (was) onPointerUp.invoke();
}

void Button::pointerClick(const PointerEventData&) {
    if (!isInteractable()) return;
    onClick.invoke();
}

Color Button::targetTint() const {
    if (transition == Transition::None) return Color::white();
    Color c = colors.normal;
    if (!isInteractable())
        c = colors.disabled;
    else if (_pressed)
        c = colors.pressed;
    return scaled(c, colors.colorMultiplier);
}

void Button::applyTint(bool instant) {
    const Color to = targetTint();
    if (!(to == _tintTo)) {
        // Starts from the tint shown now, so a fade interrupted halfway turns around without a
        // jump.
        _tintFrom = _tint;
        _tintTo = to;
        _tintTime = 0;
    }
    if (instant || colors.fadeDuration <= 0) _tint = _tintTo;
    if (transition == Transition::None) return;
    Graphic* g = targetGraphic.get();
    if (g) g->setStateTint(_tint);
}

void Button::awake() {
    UIBehaviour::awake();
    if (!targetGraphic.get())
        if (RectTransform* r = rectTransform()) targetGraphic = r->graphic();
}

void Button::onEnable() {
    _pressed = false;
    // All three are equal, so enabling shows the state colour at once instead of fading to it.
    _tint = _tintFrom = _tintTo = targetTint();
    applyTint(true);
}

void Button::onDisable() {
    _pressed = false;
    _tint = _tintFrom = _tintTo = Color::white();
    if (Graphic* g = targetGraphic.get(); g && transition != Transition::None)
        g->setStateTint(_tint);
}

void Button::update() {
    applyTint(false);
    if (_tint == _tintTo) return;
    _tintTime += static_cast<float>(world().time().unscaledDeltaTime);
    // With a fade of 0.2 s, 0.05 s after the change gives 0.25.
    const float f = colors.fadeDuration > 0 ? clamp01(_tintTime / colors.fadeDuration) : 1.0f;
    _tint = Color::lerp(_tintFrom, _tintTo, f);
    if (Graphic* g = targetGraphic.get(); g && transition != Transition::None)
        g->setStateTint(_tint);
}

void Button::remapReferences(const CloneMap& map) {
    targetGraphic = map.remap(targetGraphic);
}

}  // namespace engine::ui
