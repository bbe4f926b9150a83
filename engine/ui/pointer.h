#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/ui/ui_behaviour.h"

namespace engine::ui {

class Canvas;

/// What a UI handler hears about a pointer. Positions are in the units of the canvas that took
/// the press (`canvas`), origin at its lower-left corner.
struct PointerEventData {
    int pointerId = 0;
    Vec2 position;
    Vec2 pressPosition;
    /// Movement since the previous event of this pointer.
    Vec2 delta;
    /// Output pixels, origin bottom-left, y up (as the input system gives them).
    Vec2 screenPosition;
    Canvas* canvas = nullptr;
    bool dragging = false;
};

/// The events a handler takes part in.
enum PointerCaps : uint32_t {
    PointerDown = 1u << 0,
    PointerUp = 1u << 1,
    PointerClick = 1u << 2,
    PointerDrag = 1u << 3,
};

/// A UI component that reacts to the pointer. The event system looks up the parent chain from
/// the object under the pointer: the first object with a down or click handler becomes the
/// pressed object (it gets down, up, and a click when the pointer is released over it), the
/// first with a drag handler gets the drag once the pointer has moved far enough. When the drag
/// belongs to another object, the press is cancelled (up without a click).
class PointerHandler : public UIBehaviour {
  public:
    PointerHandler() = default;
    PointerHandler(const PointerHandler&) = default;

    virtual uint32_t pointerCaps() const = 0;
    /// Whether a drag starts only after the pointer has moved past the drag threshold.
    virtual bool usesDragThreshold() const { return true; }

    // Named as verbs so that widgets can offer events called onPointerDown, onClick...
    virtual void pointerDown(const PointerEventData&) {}
    virtual void pointerUp(const PointerEventData&) {}
    virtual void pointerClick(const PointerEventData&) {}
    virtual void beginDrag(const PointerEventData&) {}
    virtual void drag(const PointerEventData&) {}
    virtual void endDrag(const PointerEventData&) {}
};

}  // namespace engine::ui
