/*
 * Hands queued input to its receivers once per Input stage. Typed input goes to the text field
 * first, then the pending queue is swapped out and walked in arrival order. A pointer event
 * updates the stored pointer state before any listener runs, so a listener asking for the position
 * gets the current one. Events pushed by a handler land in the emptied queue and wait for the next
 * dispatch.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace engine {

void InputSystem::addPointerListener(PointerListener& l) {
    // Adding the same listener twice is a no-op; otherwise it would get each unconsumed event
    // twice.
    if (std::find(_listeners.begin(), _listeners.end(), &l) != _listeners.end()) return;
    _listeners.push_back(&l);
    // Stable, so listeners of equal priority keep the order they were added in. Priorities are
    // read only here: a changed one has no effect until another listener is added.
    std::stable_sort(_listeners.begin(), _listeners.end(),
                     [](PointerListener* a, PointerListener* b) {
                         return a->pointerPriority() > b->pointerPriority();
                     });
}

void InputSystem::removePointerListener(PointerListener& l) {
    std::erase(_listeners, &l);
}

int InputSystem::addKeyListener(std::function<void(const KeyEvent&)> fn) {
    _keyListeners.emplace_back(_nextKeyId, std::move(fn));
    return _nextKeyId++;
}

void InputSystem::removeKeyListener(int id) {
    std::erase_if(_keyListeners, [id](auto& p) { return p.first == id; });
}

bool InputSystem::pointerDown(int id) const {
    for (auto& p : _pointers)
        if (p.id == id) return p.down;
    return false;
}

Vec2 InputSystem::pointerPosition(int id) const {
    for (auto& p : _pointers)
        if (p.id == id) return p.pos;
    // A pointer that has sent no event yet has no entry. One that came up keeps its entry, so its
    // last position can still be read.
    return {};
}

void InputSystem::stage(Stage s) {
    if (s == Stage::Input) dispatch();
}

void InputSystem::dispatch() {
    if (!_typed.empty()) {
        std::vector<Typed> typed;
        // Swapped out because the field may push more or clear _typed while it runs, which would
        // invalidate the loop.
        typed.swap(_typed);
        for (const Typed& t : typed) {
            if (!_textField) break;              // the field let go of the keyboard
            const TextField field = _textField;  // it may let go while handling
            field(t.text, t.isKey ? &t.key : nullptr);
        }
    }
    _dispatching.swap(_pending);
    for (const Pending& e : _dispatching) {
        if (e.pointer) {
            auto it = std::find_if(_pointers.begin(), _pointers.end(),
                                   [&](auto& p) { return p.id == e.p.pointerId; });
            if (it == _pointers.end()) {
                // Entries start as up, so a mouse that moves before any press counts as hovering,
                // not dragging.
                _pointers.push_back({e.p.pointerId, false, e.p.position});
                it = _pointers.end() - 1;
            }
            it->pos = e.p.position;
            if (e.p.type == PointerEvent::Type::Down) it->down = true;
            if (e.p.type == PointerEvent::Type::Up) it->down = false;
            // Listeners may add or remove listeners while handling; walk a snapshot.
            _snapshot.assign(_listeners.begin(), _listeners.end());
            for (PointerListener* l : _snapshot) {
                // An earlier handler may have removed this listener, and the pointer may dangle by
                // now; it is looked up by address before being called.
                if (std::find(_listeners.begin(), _listeners.end(), l) == _listeners.end())
                    continue;
                if (l->onPointer(e.p)) break;
            }
        } else {
            // Copies the functions, so one that removes itself stays alive while running. A
            // listener removed midway still gets this event.
            auto snapshot = _keyListeners;
            for (auto& [id, fn] : snapshot) fn(e.k);
        }
    }
    _dispatching.clear();
}

}  // namespace engine
