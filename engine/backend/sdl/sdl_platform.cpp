/*
 * Connects SDL to the game: it drains SDL's event queue and turns mouse, touch, keyboard, wheel
 * and controller input into the engine's own events for the world's InputSystem. Each event is
 * offered to the pointer translator first, and goes on to the key, window and device cases when
 * that declines it. Quit requests from the window, the system or a signal all set one flag, which
 * pumpEvents reports by returning false. World and backend may be unset, in which case input and
 * size updates are dropped. The frame pacer stands apart: it sleeps to hold a frame rate and
 * measures the time between frames.
 */
#include "engine/backend/sdl/sdl_platform.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/backend/window/window_view.h"
#include "engine/core/log.h"
#include "engine/core/text_rules.h"
#include "engine/core/world.h"

namespace engine {
namespace {

// The handler does no more than set this flag, since very little is allowed inside a signal
// handler; pumpEvents acts on it later. It belongs to the whole process and stays set until
// clearSignal, so a later platform would quit on its first pump.
volatile std::sig_atomic_t gSignal = 0;

extern "C" void onTerminationSignal(int sig) {
    gSignal = sig;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Links

// ---------------------------------------------------------------------------------------------
// Pointers

void PointerTranslator::setSizes(Vec2 window, Vec2 output) {
    _window = window;
    _output = output;
}

Vec2 PointerTranslator::mapWindowPoint(float x, float y) const {
    // Window units and output pixels differ on high-density displays. With a 400x300 window and an
    // 800x600 output, point (0, 0) becomes (1, 599). A size not yet set gives a scale of 1.
    const float sx = _window.x > 0 ? _output.x / _window.x : 1.0f;
    const float sy = _window.y > 0 ? _output.y / _window.y : 1.0f;
    // Pixel centres, flipped so that y grows upwards from the bottom edge.
    return {(x + 0.5f) * sx, _output.y - (y + 0.5f) * sy};
}

int PointerTranslator::fingersDown() const {
    int n = 0;
    for (bool u : _fingerUsed) n += u ? 1 : 0;
    return n;
}

// Fills `out` and returns true when the event is a pointer action worth passing on. The mouse is
// pointer 0 and fingers are numbered from 1, so the two cannot be confused.
bool PointerTranslator::translate(const SDL_Event& e, PointerEvent& out) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Drops mouse events that SDL makes out of touches, as the finger events already
            // report them.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                return false;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (down == _mouseDown) return false;  // a repeated down or an up without a down
            _mouseDown = down;
            out.type = down ? PointerEvent::Type::Down : PointerEvent::Type::Up;
            out.pointerId = 0;
            out.position =
                mapWindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            return true;
        }
        case SDL_MOUSEMOTION: {
            // Motion counts only while the left button is held, so hovering sends nothing.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) return false;
            out.type = PointerEvent::Type::Move;
            out.pointerId = 0;
            out.position =
                mapWindowPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The opposite copy: touches that SDL makes out of the mouse.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
            const int64_t finger = e.tfinger.fingerId;
            int slot = -1;
            // Looks for a finger already followed. It keeps its slot from landing to lifting, so
            // its pointerId stays the same for the whole touch.
            for (int i = 0; i < kMaxFingers; ++i)
                if (_fingerUsed[i] && _fingers[i] == finger) slot = i;
            if (e.type == SDL_FINGERDOWN) {
                if (slot < 0) {
                    for (int i = 0; i < kMaxFingers && slot < 0; ++i)
                        if (!_fingerUsed[i]) slot = i;
                    if (slot < 0) return false;  // more fingers than we follow
                    _fingerUsed[slot] = true;
                    _fingers[slot] = finger;
                }
                out.type = PointerEvent::Type::Down;
            } else {
                if (slot < 0) return false;  // never saw it land
                out.type =
                    e.type == SDL_FINGERUP ? PointerEvent::Type::Up : PointerEvent::Type::Move;
                // Frees the slot for the next finger; the local `slot` still gives this Up event
                // its id below.
                if (e.type == SDL_FINGERUP) _fingerUsed[slot] = false;
            }
            out.pointerId = slot + 1;
            // Finger positions are fractions of the window, top-left origin.
            out.position = {clamp01(e.tfinger.x) * _output.x,
                            (1.0f - clamp01(e.tfinger.y)) * _output.y};
            return true;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Platform

std::unique_ptr<SdlPlatform> SdlPlatform::create(const PlatformOptions& options,
                                                 std::string* error) {
    std::unique_ptr<SdlPlatform> p(new SdlPlatform);
    // Without a window or sound there is nothing SDL would report: a headless run leaves SDL
    // closed (and unloaded), and quits on its signals alone.
    if (!options.video && !options.audio) {
        if (options.installSignalHandlers) installSignalHandlers();
        return p;
    }
    // Touch and mouse each stay themselves; the translator drops whatever copies still arrive.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Termination signals are ours, so that headless runs (no SDL video) quit the same way.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    // The hints are set before this start-up because SDL decides on its signal handlers while it
    // initialises.
    Uint32 flags = SDL_INIT_EVENTS | SDL_INIT_TIMER;
    if (options.video) flags |= SDL_INIT_VIDEO;
    // Failing here ends the creation with a null result, while missing audio or controllers
    // further down only log a warning and the game runs on.
    if (SDL_InitSubSystem(flags) != 0) {
        if (error)
            *error = std::string("cannot start SDL") + (options.video ? " video" : "") + ": " +
                     SDL_GetError();
        return nullptr;
    }
    // Records what really started; audio and controllers add their flags on success, and the
    // destructor shuts down exactly this set.
    p->_initFlags = flags;
    p->_video = options.video;
    // A closed window's last events may still be queued (a headless run after a window run in
    // one process): they are not this platform's, and a "hidden" among them would pause it.
    SDL_FlushEvent(SDL_WINDOWEVENT);
    if (options.audio) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            p->_initFlags |= SDL_INIT_AUDIO;
        else
            log::warning(std::string("platform: no audio: ") + SDL_GetError());
    }
    // Gamepads only matter with a window; without one the game runs with no controller at all.
    if (options.video) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
            p->_initFlags |= SDL_INIT_GAMECONTROLLER;
        else
            log::warning(std::string("platform: no game controllers: ") + SDL_GetError());
    }
    // Installed last, so a failed start leaves the process's signal handling as it was.
    if (options.installSignalHandlers) installSignalHandlers();
    return p;
}

SdlPlatform::~SdlPlatform() {
    // Controllers are closed while their subsystem is still running, so this must come before the
    // shutdown below.
    for (auto& c : _controllers)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(c.second));
    // SDL counts starts per subsystem, so another user of SDL in the process keeps its own
    // running. A headless platform has no flags and skips this.
    if (_initFlags) SDL_QuitSubSystem(_initFlags);
}

void SdlPlatform::pushKey(Key key, bool down, bool shift) {
    if (!_world) return;
    KeyEvent k;
    k.key = key;
    k.down = down;
    k.shift = shift;
    _world->system<InputSystem>().pushKey(k);
}

// SDL sends an "added" event for each controller present at the start as well as for new ones.
void SdlPlatform::controllerAdded(int deviceIndex) {
    // A joystick without a game controller mapping is ignored.
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        log::warning(std::string("platform: cannot open game controller: ") + SDL_GetError());
        return;
    }
    // The device index shifts as devices come and go, while the instance id lasts as long as the
    // connection and is what the removal event carries.
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    for (auto& e : _controllers)
        if (e.first == id) {
            SDL_GameControllerClose(c);  // the open count went up; one handle per device is enough
            return;
        }
    _controllers.emplace_back(id, c);
    log::info(std::string("platform: game controller connected: ") +
              (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
}

void SdlPlatform::controllerRemoved(int instanceId) {
    for (size_t i = 0; i < _controllers.size(); ++i)
        if (_controllers[i].first == instanceId) {
            SDL_GameControllerClose(static_cast<SDL_GameController*>(_controllers[i].second));
            _controllers.erase(_controllers.begin() + static_cast<long>(i));
            log::info("platform: game controller disconnected");
            return;
        }
}

// The stick acts like the D-pad: one press when it leans past a clear threshold, released only
// once it is back near the middle, so that a resting stick's jitter sends nothing.
void SdlPlatform::stickMoved(int axis, int value) {
    // Between the two limits the last direction holds: 17000 presses, falling to 10000 changes
    // nothing, and 7000 releases. SDL's axis values run from -32768 to 32767.
    constexpr int kPress = 16000, kRelease = 8000;
    int& dir = _stickDirection[axis];
    int next = dir;
    if (value >= kPress)
        next = 1;
    else if (value <= -kPress)
        next = -1;
    else if (std::abs(value) < kRelease)
        next = 0;
    if (next == dir) return;
    const Key negative = axis == 0 ? Key::Left : Key::Up;  // SDL's y axis grows downwards
    const Key positive = axis == 0 ? Key::Right : Key::Down;
    // The old direction is released before the new one is pressed: a jump from -20000 to 20000 on
    // axis 0 sends Left up, then Right down.
    if (dir != 0) pushKey(dir < 0 ? negative : positive, false);
    dir = next;
    if (dir != 0) pushKey(dir < 0 ? negative : positive, true);
}

// Reads the sizes at once, so pointers map correctly before the first window event. The destructor
// does not delete the backend, so its owner must keep it alive while it is set here; null detaches
// it.
void SdlPlatform::setBackend(WindowView* backend) {
    _backend = backend;
    refreshSizes();
}

void SdlPlatform::refreshSizes() {
    if (!_backend) return;
    const Vec2 output = _backend->refreshOutputSize();
    // Pointer mapping and the world's screen size take the same output size, so a touch and what
    // is drawn under it share one coordinate space.
    _pointers.setSizes(_backend->windowSize(), output);
    if (_world) _world->setScreenSize(output);
}

bool SdlPlatform::pumpEvents() {
    // Turns a signal into an ordinary quit here, outside the handler, where onQuit may run normal
    // code.
    if (signalReceived()) requestQuit();
    // A headless platform never started SDL, so there is no queue to poll.
    if (!_initFlags) return !_quit;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    return !_quit;
}

void SdlPlatform::handleEvent(const SDL_Event& e) {
    PointerEvent pe;
    if (_pointers.translate(e, pe)) {
        if (_world) _world->system<InputSystem>().pushPointer(pe);
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            requestQuit();
            break;
        case SDL_TEXTINPUT:
            if (_world) _world->system<InputSystem>().pushText(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is dropped, so holding a key sends one press. This stands before the
            // Backspace case, so holding that sends one "\b" too.
            if (e.key.repeat) break;
            // While a text field is active Backspace travels as text, in the same stream as typed
            // characters, and its release is swallowed. Otherwise it falls through to the key
            // mapping as Key::Other.
            if (e.key.keysym.sym == SDLK_BACKSPACE && _world &&
                _world->system<InputSystem>().textFieldActive()) {
                if (e.type == SDL_KEYDOWN) _world->system<InputSystem>().pushText("\b");
                break;
            }
            KeyEvent k;
            k.down = e.type == SDL_KEYDOWN;
            k.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            switch (e.key.keysym.sym) {
                case SDLK_SPACE:
                    k.key = Key::Space;
                    break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    k.key = Key::Enter;
                    break;
                case SDLK_TAB:
                    k.key = Key::Tab;
                    break;
                case SDLK_UP:
                    k.key = Key::Up;
                    break;
                case SDLK_DOWN:
                    k.key = Key::Down;
                    break;
                case SDLK_ESCAPE:
                // Android's back button, treated like Escape.
                case SDLK_AC_BACK:
                    k.key = Key::Escape;
                    break;
                case SDLK_LEFT:
                    k.key = Key::Left;
                    break;
                case SDLK_RIGHT:
                    k.key = Key::Right;
                    break;
                default:
                    // Keys without a mapping are still sent, so the input system can notice that
                    // some key was pressed.
                    k.key = Key::Other;
                    break;
            }
            if (_world) _world->system<InputSystem>().pushKey(k);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Key key = Key::Other;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    key = Key::Enter;
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                    key = Key::Escape;
                    break;
                case SDL_CONTROLLER_BUTTON_START:
                    key = Key::Pause;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_UP:
                    key = Key::Up;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                    key = Key::Down;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                    key = Key::Left;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                    key = Key::Right;
                    break;
                default:
                    break;
            }
            pushKey(key, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            // Axis 0 is the left stick's x and 1 its y, matching the index that stickMoved uses;
            // other axes are ignored.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickMoved(0, e.caxis.value);
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickMoved(1, e.caxis.value);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // Here `which` is a device index, but in the removal event it is an instance id, so
            // the two handlers take different numbers.
            controllerAdded(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            controllerRemoved(e.cdevice.which);
            break;
        case SDL_MOUSEWHEEL: {
            // Vertical movement wins over horizontal. SDL counts scrolling away from the user as
            // positive, so the sign is flipped: y = 1 gives -1 and becomes WheelBack.
            const int steps = e.wheel.y != 0 ? -e.wheel.y : e.wheel.x;
            if (steps == 0 || !_world) break;
            KeyEvent k;
            k.key = steps < 0 ? Key::WheelBack : Key::WheelForward;
            // At most three steps per event, so a fast spin reported as 10 sends 3 keys.
            for (int i = 0; i < std::min(std::abs(steps), 3); ++i)
                _world->system<InputSystem>().pushKey(k);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    // Minimising a window can raise several of these events in a row; setPaused
                    // ignores the repeats.
                    setPaused(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    setPaused(false);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    requestQuit();
                    break;
                default:
                    break;
            }
            // Size, density or display may have changed with any window event.
            refreshSizes();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            setPaused(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setPaused(false);
            break;
        case SDL_APP_TERMINATING:
            requestQuit();
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // SDL reports here that the contents of render targets, or all textures, are lost, so
            // the backend must be told.
            if (_backend) _backend->invalidateTextures();
            break;
        default:
            break;
    }
}

void SdlPlatform::setPaused(bool paused) {
    if (paused == _paused) return;
    // Stored before the callbacks run, so one that asks for the same state again returns at once
    // instead of recursing.
    _paused = paused;
    if (paused && onPause) onPause();
    if (!paused && onResume) onResume();
}

void SdlPlatform::requestQuit() {
    if (_quit) return;
    // Nothing here clears this flag again, so onQuit runs once at most, and a repeated request
    // from inside it has no effect.
    _quit = true;
    if (onQuit) onQuit();
}

std::string SdlPlatform::clipboardText() const {
    // SDL's clipboard needs its video part. Without that, text set earlier comes back from the
    // local copy, so copy and paste still work within a headless run.
    if (_video && SDL_WasInit(SDL_INIT_VIDEO)) {
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        // SDL allocated the text, so SDL must free it, after the copy into `s`.
        SDL_free(t);
        return s;
    }
    return _localClipboard;
}

void SdlPlatform::setClipboardText(const std::string& text) {
    // Kept even when the system clipboard is in use, though reading prefers the system's text
    // there.
    _localClipboard = text;
    if (_video && SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0)
        log::warning(std::string("platform: cannot set the clipboard: ") + SDL_GetError());
}

bool SdlPlatform::openUrl(std::string_view url) {
    // Checked before either opener, so a replacement in urlOpener also receives allowed links
    // only.
    if (!isAllowedUrl(url)) {
        log::warning("platform: refusing to open link '" + std::string(url) +
                     "': only http, https, market and "
                     "itms-apps links are opened");
        return false;
    }
    // A string_view need not end in a null character, which the C-style openers rely on.
    const std::string u(url);
    const int rc = urlOpener ? urlOpener(u.c_str()) : SDL_OpenURL(u.c_str());
    if (rc != 0) {
        log::warning("platform: cannot open link '" + u +
                     "': " + (urlOpener ? "the opener failed" : SDL_GetError()));
        return false;
    }
    return true;
}

bool SdlPlatform::signalReceived() {
    return gSignal != 0;
}
void SdlPlatform::clearSignal() {
    gSignal = 0;
}

void SdlPlatform::installSignalHandlers() {
    // The zeroed struct leaves sa_flags empty, so a blocking system call that a signal interrupts
    // may return early instead of resuming.
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Frame pacing

void FramePacer::setTargetFrameRate(int fps) {
    _fps = fps;
    // -1 means no schedule yet, so the new rate starts counting from the next wait. A rate of 0 or
    // less turns the sleeping off.
    _nextDue = -1;
}

double FramePacer::sleepNeeded(double now, double& nextDue, double period) {
    if (period <= 0) return 0;
    // More than one period late, the schedule restarts from now: due 1.0, now 1.25 and period 0.1
    // give a new start at 1.25, not a burst of hurried frames.
    if (nextDue < 0 || now > nextDue + period) nextDue = now;
    const double sleep = nextDue > now ? nextDue - now : 0.0;
    // Steps from the due time, not from now, so small delays do not add up. Due 1.0, now 1.03 and
    // period 0.1 mean no sleep, and the next frame is still due at 1.1.
    nextDue += period;
    return sleep;
}

double FramePacer::wait() {
    using Clock = std::chrono::steady_clock;
    auto seconds = [] {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    };
    if (_fps > 0) {
        const double sleep = sleepNeeded(seconds(), _nextDue, 1.0 / _fps);
        if (sleep > 0) std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
    }
    // Read again after the sleep, so the result covers the whole time since the previous wait
    // returned, sleep included. The first call has nothing to measure from and returns 0.
    const double now = seconds();
    const double dt = _last < 0 ? 0.0 : now - _last;
    _last = now;
    return dt;
}

}  // namespace engine
