/*
 * Converts a value in a range into anchors for a fill and a handle, and pointer positions back
 * into values. Changes to the value go through set(), which limits, stores, shows and then reports
 * it; range changes send the present value through it again. Pointer events take the reverse path,
 * from a position along the track to a fraction and then to a value.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

// Also holds for a reversed range: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
float Slider::normalizedValue() const {
    if (_max == _min) return 0;
    return clamp01((_value - _min) / (_max - _min));
}

void Slider::setMinValue(float v) {
    if (!std::isfinite(v) || v == _min) return;
    _min = v;
    set(_value, true);
}

void Slider::setMaxValue(float v) {
    if (!std::isfinite(v) || v == _max) return;
    _max = v;
    set(_value, true);
}

void Slider::setRange(float min, float max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    // Both ends are stored before the value is limited. Going from 0..1 to 10..20 with value 0.5
    // then reports 10 once, where setMinValue() followed by setMaxValue() would report 1 and then
    // 10.
    _min = min;
    _max = max;
    set(_value, true);
}

void Slider::setValue(float v) {
    set(v, true);
}
void Slider::setValueWithoutNotify(float v) {
    set(v, false);
}
void Slider::setNormalizedValue(float n) {
    set(lerp(_min, _max, clamp01(n)), true);
}

void Slider::setWholeNumbers(bool w) {
    if (w == _wholeNumbers) return;
    _wholeNumbers = w;
    set(_value, true);
}

void Slider::setDirection(Direction d) {
    _direction = d;
    updateVisuals();
}

void Slider::set(float v, bool notify) {
    // NaN would pass through the clamp unchanged, so non-finite input becomes the minimum.
    if (!std::isfinite(v)) v = _min;
    // std::clamp needs ordered bounds, and a range may run backwards.
    v = std::clamp(v, std::min(_min, _max), std::max(_min, _max));
    if (_wholeNumbers) v = std::round(v);
    const bool changed = v != _value;
    _value = v;
    // Done even for an unchanged value, since a new range moves its fraction. The event follows
    // last, so handlers read the stored value.
    updateVisuals();
    if (changed && notify) onValueChanged.invoke(v);
}

void Slider::setFillRect(RectTransform* r) {
    _fill = r;
    updateVisuals();
}

void Slider::setHandleRect(RectTransform* r) {
    _handle = r;
    updateVisuals();
}

void Slider::updateVisuals() {
    const float n = normalizedValue();
    const bool horizontal =
        _direction == Direction::LeftToRight || _direction == Direction::RightToLeft;
    const bool reverse =
        _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
    auto axis = [horizontal](Vec2& v) -> float& { return horizontal ? v.x : v.y; };
    if (RectTransform* f = _fill.get()) {
        Vec2 amin{0, 0}, amax{1, 1};
        // A filled image keeps the whole parent area and shows the fraction itself; other fills
        // are resized by their anchors. At 0.25, a reversed fill spans 0.75 to 1.
        auto* image = dynamic_cast<Image*>(f->graphic());
        if (image && image->type == Image::Type::Filled)
            image->setFillAmount(n);
        else if (reverse)
            axis(amin) = 1 - n;
        else
            axis(amax) = n;
        f->setAnchors(amin, amax);
    }
    if (RectTransform* h = _handle.get()) {
        Vec2 amin{0, 0}, amax{1, 1};
        // Both anchors meet at one point along the track, while the handle stays stretched across
        // it.
        axis(amin) = axis(amax) = reverse ? 1 - n : n;
        h->setAnchors(amin, amax);
    }
}

bool Slider::canInteract() const {
    return interactable && isActiveAndEnabled() && groupsAllowInteraction(rectTransform());
}

void Slider::followPointer(const PointerEventData& e) {
    // The fill's and handle's anchors are fractions of their parent, so the pointer is measured
    // against that same parent.
    RectTransform* moving = _fill.get() ? _fill.get() : _handle.get();
    RectTransform* area = moving ? moving->parentRect() : rectTransform();
    if (!area) return;
    const Rect r = area->rect();
    const Vec2 local = area->canvasToLocal(e.position);
    const bool horizontal =
        _direction == Direction::LeftToRight || _direction == Direction::RightToLeft;
    const bool reverse =
        _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
    const float len = horizontal ? r.w : r.h;
    if (!(len > 0)) return;
    // With a track 200 wide starting at -100, a pointer at -50 gives 0.25, or 0.75 when reversed.
    // Positions beyond the ends are clamped by setNormalizedValue().
    float t = horizontal ? (local.x - r.x) / len : (local.y - r.y) / len;
    if (reverse) t = 1 - t;
    setNormalizedValue(t);
}

void Slider::pointerDown(const PointerEventData& e) {
    if (canInteract()) followPointer(e);
}

void Slider::drag(const PointerEventData& e) {
    if (canInteract()) followPointer(e);
}

void Slider::onEnable() {
    updateVisuals();
}

void Slider::remapReferences(const CloneMap& map) {
    _fill = map.remap(_fill);
    _handle = map.remap(_handle);
}

}  // namespace engine::ui
