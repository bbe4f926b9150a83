#pragma once

#include "engine/core/math.h"
#include "engine/ui/pointer.h"
#include "engine/ui/ui_event.h"

namespace engine::ui {

class Graphic;

/// Tints of a button's target graphic in each state.
struct ColorBlock {
    Color normal{1, 1, 1, 1};
    Color pressed{0.784f, 0.784f, 0.784f, 1};
    Color disabled{0.784f, 0.784f, 0.784f, 0.5f};
    float colorMultiplier = 1;
    /// Seconds (real time) a tint change takes.
    float fadeDuration = 0.1f;
};

/// A pressable widget. onPointerDown fires when a pointer goes down on it, onClick when a
/// pointer pressed on it is released over it (a press that turns into a drag of a parent,
/// such as a pager, gives no click). A button that is not interactable, or that sits under a
/// group that is not, raises nothing but still takes the pointer.
class Button : public Cloneable<Button, PointerHandler> {
  public:
    enum class Transition { None, ColorTint };

    Button() = default;
    Button(const Button&) = default;

    Event<> onClick;
    Event<> onPointerDown;
    Event<> onPointerUp;

    bool interactable() const { return _interactable; }
    void setInteractable(bool v) { _interactable = v; }
    /// Interactable, enabled on an active object, and allowed by the groups above.
    bool isInteractable() const;
    /// Held down by a pointer.
    bool pressed() const { return _pressed; }

    /// What keyboard and gamepad navigation make of the button: Main takes the focus when its
    /// screen appears, Back is pressed by Escape (or a gamepad's B), Skip never takes the focus.
    enum class FocusRole { Normal, Main, Back, Skip };
    FocusRole focusRole = FocusRole::Normal;

    /// Presses the button as a tap would (down, up, click) without a pointer; false when it is not
    /// interactable. Keyboard and gamepad confirmation use this.
    bool press();

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    /// The graphic tinted by the transition; the graphic on the button's object when unset.
    Weak<Graphic> targetGraphic;

    uint32_t pointerCaps() const override { return PointerDown | PointerUp | PointerClick; }
    void pointerDown(const PointerEventData& e) override;
    void pointerUp(const PointerEventData& e) override;
    void pointerClick(const PointerEventData& e) override;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void remapReferences(const CloneMap& map) override;

  private:
    Color targetTint() const;
    void applyTint(bool instant);

    bool _interactable = true;
    bool _pressed = false;
    Color _tintFrom{1, 1, 1, 1};
    Color _tintTo{1, 1, 1, 1};
    Color _tint{1, 1, 1, 1};
    float _tintTime = 0;
};

}  // namespace engine::ui
