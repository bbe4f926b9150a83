#pragma once

#include <deque>
#include <functional>
#include <utility>

namespace engine::ui {

/// A list of callbacks raised by widgets (clicks, value and page changes). Callbacks run in the
/// order added. A callback may add or remove callbacks (or destroy the widget's object) while the
/// event runs: new ones first run at the next raise, removed ones are skipped at once.
///
/// Copying a widget does not copy its listeners: they usually capture the original's owner, so
/// a copied event starts empty.
template <class... Args>
class Event {
  public:
    using Fn = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }

    /// Returns an id for remove().
    int add(Fn fn) {
        if (!fn) return 0;
        _slots.push_back({_nextId, std::move(fn)});
        return _nextId++;
    }
    void remove(int id) {
        for (auto& s : _slots)
            if (s.id == id) s.id = 0;
        _dirty = true;
        compact();
    }
    void clear() {
        for (auto& s : _slots) s.id = 0;
        _dirty = true;
        compact();
    }
    /// Listeners currently subscribed.
    size_t size() const {
        size_t n = 0;
        for (auto& s : _slots) n += s.id != 0;
        return n;
    }

    void invoke(Args... args) {
        ++_depth;
        // A deque keeps the running callback in place when a listener adds another one.
        const size_t n = _slots.size();
        for (size_t i = 0; i < n && i < _slots.size(); ++i)
            if (_slots[i].id != 0) _slots[i].fn(args...);
        --_depth;
        compact();
    }

  private:
    struct Slot {
        int id;
        Fn fn;
    };
    void compact() {
        if (_depth > 0 || !_dirty) return;
        std::erase_if(_slots, [](const Slot& s) { return s.id == 0; });
        _dirty = false;
    }

    std::deque<Slot> _slots;
    int _nextId = 1;
    int _depth = 0;
    bool _dirty = false;
};

}  // namespace engine::ui
