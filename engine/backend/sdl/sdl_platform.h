#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/text_rules.h"
#include "engine/input/input.h"

union SDL_Event;

namespace engine {

class World;
class WindowView;

/// Turns SDL mouse and touch events into pointer events in output pixels, origin bottom-left,
/// y up. The synthetic copies SDL makes (a mouse event for every touch, a touch for every mouse
/// event) are dropped so that one tap is one pointer. The mouse is pointer 0 (left button only);
/// fingers are 1, 2, ... in the order they land, and their numbers are reused once lifted.
class PointerTranslator {
  public:
    /// Window size in points and output size in pixels (they differ on high-density screens).
    void setSizes(Vec2 window, Vec2 output);
    /// False when the event is not a pointer event or is a synthetic duplicate.
    bool translate(const SDL_Event& e, PointerEvent& out);
    /// Fingers currently down.
    int fingersDown() const;

  private:
    Vec2 mapWindowPoint(float x, float y) const;
    Vec2 _window{450, 800}, _output{450, 800};
    static constexpr int kMaxFingers = 10;
    int64_t _fingers[kMaxFingers] = {};
    bool _fingerUsed[kMaxFingers] = {};
    bool _mouseDown = false;
};

struct PlatformOptions {
    bool video = true;   // a windowed run (events of a window)
    bool audio = false;  // also start SDL audio (the window build)
    // With neither, SDL is not started (nor loaded): a headless run has no events to pump.
    bool installSignalHandlers = true;  // SIGINT and SIGTERM request a quit
};

/// SDL set-up and the event pump: input into the world's InputSystem, focus and minimising as
/// pause and resume, window close and termination signals as quit; clipboard and links.
class SdlPlatform {
  public:
    /// Null with `error` set when SDL cannot start (a failing audio start only logs a warning).
    static std::unique_ptr<SdlPlatform> create(const PlatformOptions& options, std::string* error);
    ~SdlPlatform();
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    /// Where input goes and whose screen size follows the output.
    void setWorld(World* world) { _world = world; }
    /// The window whose size and density map pointers; null for headless runs.
    void setBackend(WindowView* backend);

    std::function<void()> onPause, onResume, onQuit;

    /// Handles every pending event; false once a quit was requested.
    bool pumpEvents();
    /// Handles one event (pumpEvents feeds every polled event here).
    void handleEvent(const SDL_Event& e);

    bool quitRequested() const { return _quit; }
    /// Raises onQuit once.
    void requestQuit();
    bool paused() const { return _paused; }

    /// The system clipboard, or a clipboard of this process when there is no video (headless).
    std::string clipboardText() const;
    void setClipboardText(const std::string& text);

    /// Opens an allowed link with the system (see isAllowedUrl); anything else is refused with a
    /// logged warning. False when refused or when opening failed.
    bool openUrl(std::string_view url);
    /// Replaces the system opener (tests); answers 0 on success like SDL_OpenURL.
    std::function<int(const char*)> urlOpener;

    /// True once SIGINT or SIGTERM arrived (after installSignalHandlers).
    static bool signalReceived();
    static void installSignalHandlers();
    /// Forgets a received signal (tests).
    static void clearSignal();

    PointerTranslator& pointers() { return _pointers; }

    /// Game controllers open now (plugged in before the start or since).
    int controllerCount() const { return static_cast<int>(_controllers.size()); }

  private:
    SdlPlatform() = default;
    void setPaused(bool paused);
    void refreshSizes();
    void pushKey(Key key, bool down, bool shift = false);
    void controllerAdded(int deviceIndex);
    void controllerRemoved(int instanceId);
    void stickMoved(int axis, int value);

    uint32_t _initFlags = 0;
    World* _world = nullptr;
    WindowView* _backend = nullptr;
    PointerTranslator _pointers;
    bool _quit = false;
    bool _paused = false;
    bool _video = false;
    std::string _localClipboard;
    std::vector<std::pair<int, void*>> _controllers;  // instance id, SDL_GameController
    int _stickDirection[2] = {0, 0};                  // left stick x, y: -1, 0 or 1
};

/// Holds a frame rate when nothing else does (vsync off, headless runs that should run in real
/// time): wait() sleeps until the next frame is due.
class FramePacer {
  public:
    explicit FramePacer(int framesPerSecond = 60) { setTargetFrameRate(framesPerSecond); }
    /// 0 or less: no waiting.
    void setTargetFrameRate(int framesPerSecond);
    int targetFrameRate() const { return _fps; }
    /// Sleeps until the next frame is due; answers the real seconds since the previous call.
    double wait();

    /// The pacing rule, on plain seconds: how long to sleep at `now` so that frames keep the
    /// `period`; `nextDue` advances by one period per frame and, after a stall of more than one
    /// period, restarts from `now` instead of rushing to catch up.
    static double sleepNeeded(double now, double& nextDue, double period);

  private:
    int _fps = 60;
    double _nextDue = -1;
    double _last = -1;
};

}  // namespace engine
