#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/tracked.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/focus_navigator.h"
#include "engine/ui/pointer.h"

namespace engine::ui {

class Canvas;
class RectTransform;
class UiSystem;

/// Routes pointer events to the UI. On a press it finds the top-most raycast target under the
/// pointer over all canvases (the highest sort order first, within a canvas the reverse drawing
/// order; hidden groups, groups that let the pointer through, inactive objects and masks are
/// respected), then hands the press to the first handler up the parent chain. Moves and the
/// release go to the pressed object; a click needs the release over it. Events over a UI
/// target, and every event of a pointer pressed on one, are consumed so that nothing below
/// (the world, the game's own listeners) sees them.
class EventSystem : public PointerListener {
  public:
    static constexpr int kPriority = 1000;

    EventSystem(World& world, UiSystem& ui);

    /// How far (canvas units) a pressed pointer must move before a drag begins.
    float dragThreshold = 20;

    int pointerPriority() const override { return kPriority; }
    bool onPointer(const PointerEvent& e) override;

    /// The top-most raycast target under a screen point, with its canvas; null when none.
    RectTransform* raycast(Vec2 screen, Canvas** canvas = nullptr);
    /// A pointer is held on a UI object.
    bool pointerCaptured(int pointerId) const;
    /// Ends every press and drag (up without clicks), e.g. when the application pauses.
    void cancelAll();

  private:
    struct Press {
        int pointerId = 0;
        Weak<RectTransform> pressed;  // holds the down / click handlers; null once cancelled
        Weak<RectTransform> dragTarget;
        Weak<Canvas> canvas;
        PointerEventData data;
        bool dragging = false;
    };
    Press* find(int pointerId);
    bool down(const PointerEvent& e);
    void move(int pointerId, const PointerEvent& e);
    void release(int pointerId, const PointerEvent* e, bool cancelled);

    UiSystem& _ui;
    std::vector<Press> _presses;
};

/// The UI's part of the world: the canvases in pointer order and the event system, which it
/// registers with the input system. Created on first use (a canvas creates it when enabled).
class UiSystem : public System {
  public:
    explicit UiSystem(World& world);
    ~UiSystem() override;

    static UiSystem& of(World& world) { return world.system<UiSystem>(); }

    EventSystem& events() { return _events; }
    /// Keyboard and gamepad focus over the shown buttons.
    FocusNavigator& focus() { return _focus; }

    void addCanvas(Canvas& c);
    void removeCanvas(Canvas& c);
    /// Enabled canvases, top-most first (the order the pointer reaches them).
    const std::vector<Canvas*>& canvasesTopFirst();

  private:
    World& _world;
    EventSystem _events;
    FocusNavigator _focus;
    bool _focusDrawn = false;  // the ring is an overlay while any canvas is shown
    std::vector<std::pair<Canvas*, uint64_t>> _canvases;
    std::vector<Canvas*> _topFirst;
    uint64_t _nextRegistration = 1;
};

}  // namespace engine::ui
