/*
 * Turns raw pointer events into down, up, click and drag calls on UI handlers, and keeps the
 * enabled canvases in pointer order. Pressing on a target creates a record per pointer, moves
 * update it, and the release removes it; those later events are routed by the record, not by what
 * is under the pointer. Handlers may destroy objects or end presses while they run, so targets are
 * held weakly, event data is copied before delivery, and records are looked up again afterwards.
 * The UI system owns the router, connects it to input and supplies the canvases it searches.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

/// The first object from `hit` up whose handlers take part in any of `caps`.
RectTransform* handlerUp(RectTransform* hit, uint32_t caps) {
    // One matching capability is enough to stop the climb. The canvas root itself is still
    // checked, but a press inside a nested canvas does not reach handlers of the canvas around it.
    for (RectTransform* r = hit; r; r = r->parentRect()) {
        for (const auto& h : r->handlers())
            if (PointerHandler* p = h.get();
                p && p->isActiveAndEnabled() && (p->pointerCaps() & caps))
                return r;
        if (r->ownCanvas()) break;
    }
    return nullptr;
}

using Call = void (PointerHandler::*)(const PointerEventData&);

/// Runs `call` on every handler of `target` that takes part in `caps`. Handlers may change the
/// tree (even destroy `target`) from inside, so each one is re-checked before it is called.
void deliver(const Weak<RectTransform>& target, uint32_t caps, Call call,
             const PointerEventData& data) {
    // Goes by index and fetches the target anew each round, since a call may resize the handler
    // list or destroy its owner, which would invalidate an iterator.
    for (size_t i = 0;; ++i) {
        RectTransform* r = target.get();
        if (!r || i >= r->handlers().size()) return;
        PointerHandler* h = r->handlers()[i].get();
        if (h && h->isActiveAndEnabled() && (h->pointerCaps() & caps)) (h->*call)(data);
    }
}

// A single such handler starts the drag at once for the whole object, including its other drag
// handlers.
bool anyIgnoresThreshold(RectTransform* r) {
    if (!r) return false;
    for (const auto& h : r->handlers())
        if (PointerHandler* p = h.get(); p && p->isActiveAndEnabled() &&
                                         (p->pointerCaps() & PointerDrag) &&
                                         !p->usesDragThreshold())
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// EventSystem

EventSystem::EventSystem(World&, UiSystem& ui) : _ui(ui) {
    // Room for eight pointers without allocating; more still work.
    _presses.reserve(8);
}

// The result points into _presses and goes stale when a press is added or erased, so do not keep
// it across a handler call.
EventSystem::Press* EventSystem::find(int pointerId) {
    for (Press& p : _presses)
        if (p.pointerId == pointerId) return &p;
    return nullptr;
}

bool EventSystem::pointerCaptured(int pointerId) const {
    for (const Press& p : _presses)
        if (p.pointerId == pointerId) return true;
    return false;
}

RectTransform* EventSystem::raycast(Vec2 screen, Canvas** canvasOut) {
    if (canvasOut) *canvasOut = nullptr;
    for (Canvas* c : _ui.canvasesTopFirst()) {
        // The first canvas with a hit ends the search, even if no handler there wants the event;
        // canvases below are not asked.
        if (RectTransform* hit = c->raycastScreen(screen)) {
            if (canvasOut) *canvasOut = c;
            return hit;
        }
    }
    return nullptr;
}

// The result tells whether the UI consumed the event: a down when it hit a target, a move or up
// when that pointer has a recorded press.
bool EventSystem::onPointer(const PointerEvent& e) {
    switch (e.type) {
        case PointerEvent::Type::Down:
            _ui.focus().pointerUsed();
            // A press whose release never came ends here, without a click.
            if (find(e.pointerId)) release(e.pointerId, &e, true);
            return down(e);
        case PointerEvent::Type::Move:
            if (!find(e.pointerId)) return false;
            move(e.pointerId, e);
            return true;
        case PointerEvent::Type::Up:
            if (!find(e.pointerId)) return false;
            release(e.pointerId, &e, false);
            return true;
    }
    return false;
}

bool EventSystem::down(const PointerEvent& e) {
    Canvas* canvas = nullptr;
    RectTransform* hit = raycast(e.position, &canvas);
    if (!hit) return false;
    Press p;
    p.pointerId = e.pointerId;
    p.canvas = canvas;
    const Vec2 cp = canvas->screenToCanvas(e.position);
    p.data.pointerId = e.pointerId;
    p.data.position = cp;
    p.data.pressPosition = cp;
    p.data.screenPosition = e.position;
    p.data.canvas = canvas;
    // Looked up separately, as the two may differ: a button inside a pager gives the button as
    // pressed object and the pager as drag target. Either may be null; the press is recorded all
    // the same, so its later events are consumed too.
    p.pressed = handlerUp(hit, PointerDown | PointerClick);
    p.dragTarget = handlerUp(hit, PointerDrag);
    // Copies taken before the record is moved into the list, because a handler may change that
    // list during delivery.
    const Weak<RectTransform> pressed = p.pressed;
    const PointerEventData data = p.data;
    _presses.push_back(std::move(p));
    deliver(pressed, PointerDown, &PointerHandler::pointerDown, data);
    return true;
}

void EventSystem::move(int pointerId, const PointerEvent& e) {
    Press* p = find(pointerId);
    Canvas* canvas = p ? p->canvas.get() : nullptr;
    // The canvas was destroyed during the press, so positions can no longer be converted; the
    // press ends without a click.
    if (!canvas) {
        release(pointerId, &e, true);
        return;
    }
    const Vec2 cp = canvas->screenToCanvas(e.position);
    // Must come before the position is overwritten: the delta is measured from the previous event.
    p->data.delta = cp - p->data.position;
    p->data.position = cp;
    p->data.screenPosition = e.position;
    RectTransform* dragTarget = p->dragTarget.get();
    if (!dragTarget) return;
    const Weak<RectTransform> dragWeak = p->dragTarget;
    if (!p->dragging) {
        // Measured from the press point, so slow moves add up. With a threshold of 20, a pointer
        // 12 units away and then 21 begins its drag on the second move.
        const bool far = Vec2::distance(cp, p->data.pressPosition) >= dragThreshold;
        if (!far && !anyIgnoresThreshold(dragTarget)) return;
        p->dragging = true;
        p->data.dragging = true;
        const Weak<RectTransform> pressed = p->pressed;
        const PointerEventData data = p->data;
        if (pressed.get() && pressed.get() != dragTarget) {
            // The drag belongs to someone else (a pager under a button): the press ends unclicked.
            p->pressed = nullptr;
            deliver(pressed, PointerUp, &PointerHandler::pointerUp, data);
        }
        deliver(dragWeak, PointerDrag, &PointerHandler::beginDrag, data);
        // The handlers above may have ended this press or moved the records in memory, so the old
        // pointer cannot be used.
        p = find(pointerId);
        if (!p) return;
    }
    const PointerEventData data = p->data;
    // The move that begins a drag also gets its first drag call here, so its distance is not lost.
    deliver(dragWeak, PointerDrag, &PointerHandler::drag, data);
}

void EventSystem::release(int pointerId, const PointerEvent* e, bool cancelled) {
    auto it = std::find_if(_presses.begin(), _presses.end(),
                           [&](const Press& p) { return p.pointerId == pointerId; });
    if (it == _presses.end()) return;
    // Out of the list before any handler runs, so that handlers may press, cancel or route again.
    Press p = std::move(*it);
    _presses.erase(it);
    // Without an event, as from cancelAll(), the data keeps the last known position.
    if (e) {
        if (Canvas* canvas = p.canvas.get()) {
            const Vec2 cp = canvas->screenToCanvas(e->position);
            p.data.delta = cp - p.data.position;
            p.data.position = cp;
        }
        p.data.screenPosition = e->position;
    }
    if (RectTransform* pressed = p.pressed.get()) {
        deliver(p.pressed, PointerUp, &PointerHandler::pointerUp, p.data);
        // A drag of the pressed object itself (a slider) still clicks when released over it.
        if (!cancelled && e) {
            // Searched after the up was delivered, so changes made by that handler count.
            RectTransform* hit = raycast(e->position);
            // Compares handler objects, not the graphics hit: pressing a button's icon and
            // releasing over its caption still clicks.
            if (hit && handlerUp(hit, PointerDown | PointerClick) == pressed)
                deliver(p.pressed, PointerClick, &PointerHandler::pointerClick, p.data);
        }
    }
    // Sent for cancelled presses too, so that a drag target which still exists can finish what
    // beginDrag started.
    if (p.dragging) deliver(p.dragTarget, PointerDrag, &PointerHandler::endDrag, p.data);
}

void EventSystem::cancelAll() {
    while (!_presses.empty()) release(_presses.back().pointerId, nullptr, true);
}

// ---------------------------------------------------------------------------------------------
// UiSystem

UiSystem::UiSystem(World& world) : _world(world), _events(world, *this), _focus(*this) {
    _canvases.reserve(8);
    _topFirst.reserve(8);
    _world.system<InputSystem>().addPointerListener(_events);
    _world.system<InputSystem>().addKeyListener([this](const KeyEvent& k) { _focus.onKey(k); });
}

// The input system may be torn down before this one; it never calls listeners from then on.
UiSystem::~UiSystem() = default;

void UiSystem::addCanvas(Canvas& c) {
    // Adding a canvas twice keeps its first registration number and so its place among equal sort
    // orders.
    for (auto& e : _canvases)
        if (e.first == &c) return;
    _canvases.emplace_back(&c, _nextRegistration++);
    if (!_focusDrawn) {
        _world.system<RenderSystem>().addOverlay(_focus);
        _focusDrawn = true;
    }
}

void UiSystem::removeCanvas(Canvas& c) {
    std::erase_if(_canvases, [&](const auto& e) { return e.first == &c; });
    // The focus ring's overlay goes with the last canvas, and addCanvas() brings it back with the
    // next one.
    if (_canvases.empty() && _focusDrawn) {
        if (auto* rs = _world.findSystem<RenderSystem>()) rs->removeOverlay(_focus);
        _focusDrawn = false;
    }
}

const std::vector<Canvas*>& UiSystem::canvasesTopFirst() {
    // Few canvases: an insertion sort in place keeps this free of allocations.
    for (size_t i = 1; i < _canvases.size(); ++i) {
        // Sorted on each call because setSortOrder() only stores its value. The list is usually in
        // order already, which costs one comparison per canvas.
        auto v = _canvases[i];
        size_t j = i;
        auto above = [](const std::pair<Canvas*, uint64_t>& a,
                        const std::pair<Canvas*, uint64_t>& b) {
            const int oa = a.first->sortOrder(), ob = b.first->sortOrder();
            // Equal orders put the later registration on top: orders 0, 5, 0 registered as 1, 2, 3
            // come out as 2, 3, 1.
            return oa != ob ? oa > ob : a.second > b.second;
        };
        while (j > 0 && above(v, _canvases[j - 1])) {
            _canvases[j] = _canvases[j - 1];
            --j;
        }
        _canvases[j] = v;
    }
    // The returned list is shared and rebuilt by the next call, so callers should not store it.
    _topFirst.clear();
    for (auto& e : _canvases) _topFirst.push_back(e.first);
    return _topFirst;
}

}  // namespace engine::ui
