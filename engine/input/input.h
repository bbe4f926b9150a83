#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace engine {

/// A pointer (mouse button or finger) going down, moving or coming up. Positions are screen
/// pixels with the origin at the bottom-left corner, y up (the camera's screen space).
struct PointerEvent {
    enum class Type { Down, Move, Up };
    Type type = Type::Down;
    int pointerId = 0;
    Vec2 position;
};

/// Keys the game listens to. A turn of the mouse wheel arrives as a press of WheelBack (up or
/// left) or WheelForward (down or right), one per notch. Gamepad buttons arrive as the keys they
/// stand for (A as Enter, B as Escape, Start as Pause, the D-pad and left stick as the arrows).
enum class Key {
    Space,
    Escape,
    Left,
    Right,
    WheelBack,
    WheelForward,
    Enter,
    Tab,
    Up,
    Down,
    Pause,
    Other
};

struct KeyEvent {
    Key key = Key::Other;
    bool down = true;
    /// Shift was held (Shift+Tab steps backwards).
    bool shift = false;
};

/// Receives pointer events in priority order (higher first); answering true consumes the event.
class PointerListener {
  public:
    virtual ~PointerListener() = default;
    virtual int pointerPriority() const { return 0; }
    virtual bool onPointer(const PointerEvent& e) = 0;
};

/// Collects input from the backend (or a test) and hands it out at the Input stage of the frame,
/// so that every reaction runs on the main thread in a fixed place of the frame.
class InputSystem : public System {
  public:
    explicit InputSystem(World&) {}

    void pushPointer(PointerEvent e) { _pending.push_back({true, e, {}}); }
    /// Queued for the next Input stage; while a text field holds the keyboard, its instead.
    void pushKey(KeyEvent e) {
        if (_textField)
            _typed.push_back({std::string(), e, true});
        else
            _pending.push_back({false, {}, e});
    }

    /// A text field that holds the keyboard (a name being typed) is handed every key and
    /// every piece of typed text ("\b" for Backspace) at the Input stage, and nothing else is:
    /// the keys are not queued, so no key listener, button or recording sees them. What is
    /// typed changes nothing of the play, and a replay (which shows no such field) must meet
    /// the same keys the game met. An empty function hands the keyboard back.
    using TextField = std::function<void(const std::string& typed, const KeyEvent* key)>;
    void setTextField(TextField field) {
        _textField = std::move(field);
        if (!_textField) _typed.clear();
    }
    bool textFieldActive() const { return static_cast<bool>(_textField); }
    /// Text typed on a keyboard: for the text field, dropped when there is none.
    void pushText(const std::string& typed) {
        if (_textField) _typed.push_back({typed, {}, false});
    }

    void addPointerListener(PointerListener& l);
    void removePointerListener(PointerListener& l);
    /// Key listeners run in the order added; returns an id for removal.
    int addKeyListener(std::function<void(const KeyEvent&)> fn);
    void removeKeyListener(int id);

    /// Where each pointer is now (for drags and hover); false when that pointer is up.
    bool pointerDown(int pointerId) const;
    Vec2 pointerPosition(int pointerId) const;

    void stage(Stage s) override;
    int order() const override { return -100; }

    /// Delivers everything pending now (tests).
    void dispatch();

    /// An event waiting for the next Input stage: a pointer event or a key event.
    struct Pending {
        bool pointer;
        PointerEvent p;
        KeyEvent k;
    };
    /// What arrived from outside since the last Input stage (a recorder reads it; a replay
    /// drops it and pushes what was recorded instead).
    const std::vector<Pending>& pending() const { return _pending; }
    void clearPending() { _pending.clear(); }

  private:
    struct PointerState {
        int id;
        bool down;
        Vec2 pos;
    };
    std::vector<Pending> _pending;
    std::vector<Pending> _dispatching;
    std::vector<PointerListener*> _listeners;
    std::vector<PointerListener*> _snapshot;  // reused, so that routing allocates nothing
    std::vector<std::pair<int, std::function<void(const KeyEvent&)>>> _keyListeners;
    int _nextKeyId = 1;
    std::vector<PointerState> _pointers;
    struct Typed {
        std::string text;
        KeyEvent key;
        bool isKey;
    };
    TextField _textField;
    std::vector<Typed> _typed;
};

}  // namespace engine
