#pragma once

#include "engine/ui/pointer.h"
#include "engine/ui/ui_event.h"

namespace engine::ui {

class RectTransform;

/// A value between a minimum and a maximum shown by a fill rectangle (and an optional handle).
/// The fill spans from the start edge of its parent to the value (or, when the fill carries a
/// filled image, the image's fill amount follows the value). Interactive sliders follow the
/// pointer; with interactable off it is a plain progress bar.
class Slider : public Cloneable<Slider, PointerHandler> {
  public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Slider() = default;
    Slider(const Slider&) = default;

    float minValue() const { return _min; }
    float maxValue() const { return _max; }
    float value() const { return _value; }
    /// 0 at the minimum, 1 at the maximum; 0 when the range is empty.
    float normalizedValue() const;

    void setMinValue(float v);
    void setMaxValue(float v);
    void setRange(float min, float max);
    /// Clamps to the range (and rounds with wholeNumbers); raises onValueChanged on a change.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    void setNormalizedValue(float n);

    bool wholeNumbers() const { return _wholeNumbers; }
    void setWholeNumbers(bool w);
    Direction direction() const { return _direction; }
    void setDirection(Direction d);

    bool interactable = true;

    Weak<RectTransform> fillRect() const { return _fill; }
    void setFillRect(RectTransform* r);
    Weak<RectTransform> handleRect() const { return _handle; }
    void setHandleRect(RectTransform* r);

    Event<float> onValueChanged;

    /// Lays the fill and the handle out for the current value.
    void updateVisuals();

    uint32_t pointerCaps() const override { return PointerDown | PointerDrag; }
    bool usesDragThreshold() const override { return false; }
    void pointerDown(const PointerEventData& e) override;
    void drag(const PointerEventData& e) override;

    void onEnable() override;
    void remapReferences(const CloneMap& map) override;

  private:
    void set(float v, bool notify);
    void followPointer(const PointerEventData& e);
    bool canInteract() const;

    float _min = 0;
    float _max = 1;
    float _value = 0;
    bool _wholeNumbers = false;
    Direction _direction = Direction::LeftToRight;
    Weak<RectTransform> _fill;
    Weak<RectTransform> _handle;
};

}  // namespace engine::ui
