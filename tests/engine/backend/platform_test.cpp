/*
 * Feeds hand-built SDL events to the platform layer and checks what comes out, so no window,
 * mouse, finger or gamepad is needed. Small builder functions zero an SDL_Event and fill in the
 * fields a test cares about; the events go either straight into a PointerTranslator or through
 * SdlPlatform::handleEvent. In the fixture tests the platform feeds a World, whose InputSystem
 * holds pointer and key events until world.frame runs, so a test has to run a frame before it
 * looks at what its listeners got. Pause, resume and quit come back as counters raised by
 * callbacks. Link filtering and frame pacing are checked as functions over tables of cases.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_platform.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

using namespace engine;

namespace {

// Positions are window points with y growing downwards, as SDL reports them. The default `which`
// of 0 stands for an ordinary mouse; passing SDL_TOUCH_MOUSEID builds the copy SDL makes of a
// touch.
SDL_Event mouseButton(bool down, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMove(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// Unlike the mouse builders, x and y are fractions of the window from 0 to 1, the way SDL reports
// fingers. Passing SDL_MOUSE_TOUCHID as `touch` builds the touch copy SDL makes of a mouse click.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Window events share one SDL type; which of them it is goes into window.event, so that is the
// field to vary here.
SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// A non-zero `repeat` marks a press the system generated because the key is held down. The
// modifier bits stay zero, which means no Shift.
SDL_Event key(bool down, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

// --- Links ----------------------------------------------------------------------------------

TEST(UrlFilter, OnlyWebAndStoreLinksPass) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.org/game", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"market://details?id=com.example.game", true},
        {"itms-apps://itunes.apple.com/app/id123", true},
        {"ITMS-APPS://itunes.apple.com/app/id123", true},
        {"", false},
        {"https:", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"market:", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"httpx://example.org", false},
        {"mailto:someone@example.org", false},
        {"://example.org", false},
        {"example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n", false},
        {" https://example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAllowedUrl(c.url), c.allowed) << "'" << c.url << "'";
}

TEST(UrlFilter, RefusedLinksNeverReachTheOpenerAndAreLogged) {
    std::string error;
    // No video keeps the test headless, and leaving the signal handlers out keeps the test
    // process's own handling of SIGINT and SIGTERM as it was.
    auto p = SdlPlatform::create({.video = false, .installSignalHandlers = false}, &error);
    ASSERT_TRUE(p) << error;
    std::vector<std::string> opened;
    // Stands in for the system's link opener, so that no browser starts and the test can see
    // exactly which links got through. Returning 0 reports success.
    p->urlOpener = [&](const char* u) {
        opened.emplace_back(u);
        return 0;
    };
    log::Capture logs;
    EXPECT_FALSE(p->openUrl("file:///home/user/secrets"));
    EXPECT_TRUE(logs.contains("file:///home/user/secrets"));
    EXPECT_TRUE(p->openUrl("https://example.org/more-games"));
    // The list holds the second link and not the first, which proves that the refused one was
    // stopped before the opener and not merely reported as failed.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/more-games"}));

    // Now the opener itself fails. The link passes the filter, yet openUrl has to return false and
    // log the link, the same as for a refused one.
    p->urlOpener = [](const char*) { return -1; };
    EXPECT_FALSE(p->openUrl("market://details?id=x"));
    EXPECT_TRUE(logs.contains("market://details?id=x"));
}

// --- Pointers -------------------------------------------------------------------------------

TEST(PointerTranslatorTest, MouseMapsToOutputPixelsFromTheBottomLeft) {
    PointerTranslator t;
    t.setSizes({450, 800}, {900, 1600});  // a high-density screen: two pixels per point
    PointerEvent e;
    ASSERT_TRUE(t.translate(mouseButton(true, 0, 0), e));
    EXPECT_EQ(e.type, PointerEvent::Type::Down);
    EXPECT_EQ(e.pointerId, 0);
    // A mouse position names a whole point, so its centre is what gets mapped: (0 + 0.5) * 900 /
    // 450 = 1. For y the result is then measured from the bottom: 1600 - 0.5 * 2 = 1599.
    EXPECT_FLOAT_EQ(e.position.x, 1);
    EXPECT_FLOAT_EQ(e.position.y, 1599) << "the top row is near the top of the screen";
    ASSERT_TRUE(t.translate(mouseMove(449, 799), e));
    EXPECT_EQ(e.type, PointerEvent::Type::Move);
    // The last point in each direction: 449.5 * 2 = 899 across, and 1600 - 799.5 * 2 = 1 up from
    // the bottom. Both stay inside the output, one pixel from its edge.
    EXPECT_FLOAT_EQ(e.position.x, 899);
    EXPECT_FLOAT_EQ(e.position.y, 1);
    ASSERT_TRUE(t.translate(mouseButton(false, 225, 400), e));
    EXPECT_EQ(e.type, PointerEvent::Type::Up);
    // Near the middle the same sum gives 225.5 * 2 = 451 and 1600 - 400.5 * 2 = 799.
    EXPECT_FLOAT_EQ(e.position.x, 451);
    EXPECT_FLOAT_EQ(e.position.y, 799);
}

TEST(PointerTranslatorTest, ButtonsAndMovesThatAreNotAPressAreIgnored) {
    PointerTranslator t;
    PointerEvent e;
    // The translator remembers whether the left button is held, so the order of these calls is
    // part of the test: nothing before the accepted down may leave it believing that a press is
    // under way.
    EXPECT_FALSE(t.translate(mouseMove(10, 10), e)) << "hovering";
    EXPECT_FALSE(t.translate(mouseButton(true, 10, 10, 0, SDL_BUTTON_RIGHT), e));
    // This also shows that the right-button press just before did not count as a press, or this up
    // would have ended it.
    EXPECT_FALSE(t.translate(mouseButton(false, 10, 10), e)) << "an up without a down";
    EXPECT_TRUE(t.translate(mouseButton(true, 10, 10), e));
    // The left button is still held from the call before. Letting a second down through would give
    // listeners two presses for a single release.
    EXPECT_FALSE(t.translate(mouseButton(true, 10, 10), e)) << "a second down";
    SDL_Event other{};
    other.type = SDL_KEYDOWN;
    EXPECT_FALSE(t.translate(other, e));
}

TEST(PointerTranslatorTest, SyntheticCopiesAreDroppedSoOneTapIsOnePointer) {
    struct Step {
        SDL_Event event;
        bool delivered;
    };
    // SDL can report one touch as finger and mouse events, and one click as mouse and finger
    // events. The steps mix both directions in one translator, so a copy that slipped through
    // would also disturb the state the later steps rely on.
    PointerTranslator t;
    t.setSizes({450, 800}, {450, 800});
    const Step steps[] = {
        {finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), true},
        {mouseButton(true, 225, 200, SDL_TOUCH_MOUSEID), false},  // SDL's mouse copy of the touch
        {mouseMove(230, 210, SDL_TOUCH_MOUSEID), false},
        {finger(SDL_FINGERMOTION, 7, 0.5f, 0.3f), true},
        {finger(SDL_FINGERUP, 7, 0.5f, 0.3f), true},
        {mouseButton(false, 230, 210, SDL_TOUCH_MOUSEID), false},
        {mouseButton(true, 100, 100), true},  // a real mouse click
        {finger(SDL_FINGERDOWN, 1, 0.2f, 0.1f, SDL_MOUSE_TOUCHID),
         false},  // SDL's touch copy of it
        {mouseButton(false, 100, 100), true},
        {finger(SDL_FINGERUP, 1, 0.2f, 0.1f, SDL_MOUSE_TOUCHID), false},
    };
    int i = 0;
    int delivered = 0;
    for (const Step& s : steps) {
        PointerEvent e;
        EXPECT_EQ(t.translate(s.event, e), s.delivered) << "step " << i;
        delivered += s.delivered;
        ++i;
    }
    // Guards the table itself: three finger events and two real mouse events are meant to arrive,
    // and the other five are copies.
    EXPECT_EQ(delivered, 5);
    PointerEvent e;
    ASSERT_TRUE(t.translate(finger(SDL_FINGERDOWN, 9, 0.5f, 0.25f), e));
    // A finger position is already continuous, so no half point is added as for the mouse: 0.5 *
    // 450 = 225, and 800 - 0.25 * 800 = 600 from the bottom.
    EXPECT_FLOAT_EQ(e.position.x, 225);
    EXPECT_FLOAT_EQ(e.position.y, 600) << "a quarter down from the top";
}

TEST(PointerTranslatorTest, FingersGetSmallIdsReusedAfterTheyLift) {
    PointerTranslator t;
    PointerEvent e;
    ASSERT_TRUE(t.translate(finger(SDL_FINGERDOWN, 1001, 0.1f, 0.1f), e));
    // Finger numbers start at 1 because 0 is the mouse's, so a finger and the mouse can be down
    // together without being mixed up. SDL's own ids, such as 1001, do not reach the game.
    EXPECT_EQ(e.pointerId, 1);
    ASSERT_TRUE(t.translate(finger(SDL_FINGERDOWN, 2002, 0.2f, 0.2f), e));
    EXPECT_EQ(e.pointerId, 2);
    EXPECT_EQ(t.fingersDown(), 2);
    ASSERT_TRUE(t.translate(finger(SDL_FINGERUP, 1001, 0.1f, 0.1f), e));
    EXPECT_EQ(e.pointerId, 1);
    // The first finger has gone, but the second keeps number 2. Renumbering it in the middle of a
    // drag would look like another pointer to whoever follows it.
    ASSERT_TRUE(t.translate(finger(SDL_FINGERMOTION, 2002, 0.3f, 0.3f), e));
    EXPECT_EQ(e.pointerId, 2);
    ASSERT_TRUE(t.translate(finger(SDL_FINGERDOWN, 3003, 0.5f, 0.5f), e));
    EXPECT_EQ(e.pointerId, 1) << "the lifted finger's number is free again";
    // Without a down there is no number to report under, so a stray move is dropped, and so is the
    // up after it.
    EXPECT_FALSE(t.translate(finger(SDL_FINGERMOTION, 4004, 0.5f, 0.5f), e)) << "never landed";
    EXPECT_FALSE(t.translate(finger(SDL_FINGERUP, 4004, 0.5f, 0.5f), e));
}

// --- Platform events ------------------------------------------------------------------------

struct RecordingListener : PointerListener {
    std::vector<PointerEvent> events;
    // Copies the event, so that a test can still look at it after the frame that delivered it.
    bool onPointer(const PointerEvent& e) override {
        events.push_back(e);
        return true;
    }
};

// The world is declared before the platform that points at it. Members are destroyed in reverse
// order, so the platform goes first and is not left with a dangling world; keep the two in this
// order.
struct PlatformTest : ::testing::Test {
    World world;
    std::unique_ptr<SdlPlatform> platform;
    int pauses = 0, resumes = 0, quits = 0;
    // A failed ASSERT in here makes gtest skip the test body, so the tests can use `platform`
    // without checking it for null. The callbacks may capture `this` because the platform is a
    // member of the same fixture.
    void SetUp() override {
        std::string error;
        platform = SdlPlatform::create({.video = false, .installSignalHandlers = false}, &error);
        ASSERT_TRUE(platform) << error;
        platform->setWorld(&world);
        platform->onPause = [this] { ++pauses; };
        platform->onResume = [this] { ++resumes; };
        platform->onQuit = [this] { ++quits; };
    }
    // The received-signal flag is static, shared by every platform in the process. Left set, it
    // would make pumpEvents report a quit in whichever test runs next; the signal test below does
    // end with it set.
    void TearDown() override { SdlPlatform::clearSignal(); }
};

TEST_F(PlatformTest, FocusAndMinimisingPauseOnceAndResumeOnce) {
    platform->handleEvent(windowEvent(SDL_WINDOWEVENT_SHOWN));
    EXPECT_EQ(resumes, 0) << "not paused: nothing to resume";
    platform->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // Minimising a window usually brings both events. The second one finds the platform already
    // paused and must not call onPause again, since a game may save or stop its sound there.
    platform->handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(platform->paused());
    platform->handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    platform->handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(platform->paused());
    // The event a mobile system sends when it moves the app away. It pauses just as losing focus
    // does, and because the platform had resumed in between, it counts as a second pause.
    SDL_Event bg{};
    bg.type = SDL_APP_WILLENTERBACKGROUND;
    platform->handleEvent(bg);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(quits, 0);
}

// Three routes ask to quit in turn: the window's close button, SDL's own quit event and the game
// itself. The callback runs for the first of them, so its work is not repeated.
TEST_F(PlatformTest, ClosingQuitsOnceWhateverAsks) {
    platform->handleEvent(windowEvent(SDL_WINDOWEVENT_CLOSE));
    SDL_Event q{};
    q.type = SDL_QUIT;
    platform->handleEvent(q);
    platform->requestQuit();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(platform->quitRequested());
    // pumpEvents returns false once a quit has been asked for, which is how a main loop learns
    // that it should stop.
    EXPECT_FALSE(platform->pumpEvents());
}

TEST_F(PlatformTest, TerminationSignalsQuitLikeClosingTheWindow) {
    // SetUp creates the platform without handlers, so they have to be installed before anything is
    // raised: by default SIGTERM ends the process, and the whole test run with it.
    SdlPlatform::installSignalHandlers();
    std::raise(SIGTERM);
    EXPECT_TRUE(SdlPlatform::signalReceived());
    // The quit callback is counted after the pump has noticed the signal. From here on the signal
    // looks just like a closed window.
    EXPECT_FALSE(platform->pumpEvents());
    EXPECT_EQ(quits, 1);
    SdlPlatform::clearSignal();
    // With the flag cleared, SIGINT must set it again. This platform has already quit, so the flag
    // is all that is left to check; TearDown clears it.
    std::raise(SIGINT);
    EXPECT_TRUE(SdlPlatform::signalReceived());
}

TEST_F(PlatformTest, PointersAndKeysReachTheInputSystemAtItsStage) {
    auto& input = world.system<InputSystem>();
    RecordingListener pointers;
    // The listener is a local that the input system refers to, while the world lives on in the
    // fixture. It has to be removed before the test returns, as the last line does.
    input.addPointerListener(pointers);
    std::vector<KeyEvent> keys;
    input.addKeyListener([&](const KeyEvent& k) { keys.push_back(k); });

    // Seven events go in and five should come out: one pointer press and four key events. The
    // touch-made mouse copy and the auto-repeated Space are dropped on the way.
    platform->handleEvent(mouseButton(true, 10, 20));
    platform->handleEvent(mouseButton(true, 10, 20, SDL_TOUCH_MOUSEID));
    platform->handleEvent(key(true, SDLK_SPACE));
    platform->handleEvent(key(true, SDLK_SPACE, 1));  // auto-repeat
    platform->handleEvent(key(false, SDLK_SPACE));
    platform->handleEvent(key(true, SDLK_AC_BACK));
    platform->handleEvent(key(true, SDLK_a));
    EXPECT_TRUE(pointers.events.empty()) << "delivered at the Input stage, not from the pump";
    world.frame(1.0 / 60);
    ASSERT_EQ(pointers.events.size(), 1u);
    EXPECT_EQ(pointers.events[0].type, PointerEvent::Type::Down);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, Key::Space);
    EXPECT_TRUE(keys[0].down);
    EXPECT_EQ(keys[1].key, Key::Space);
    EXPECT_FALSE(keys[1].down);
    // The Android back button arrives as Escape, so a game handles going back in one place. The
    // letter after it has no key of its own and arrives as Key::Other instead of being lost.
    EXPECT_EQ(keys[2].key, Key::Escape);
    EXPECT_EQ(keys[3].key, Key::Other);
    input.removePointerListener(pointers);
}

TEST_F(PlatformTest, ATextFieldTakesTypedTextAndEveryKeyWhileItHoldsTheKeyboard) {
    auto& input = world.system<InputSystem>();
    std::vector<KeyEvent> keys;
    input.addKeyListener([&](const KeyEvent& k) { keys.push_back(k); });
    // snprintf cuts the text to SDL's fixed-size array and always ends it with a zero, so a longer
    // sample could not write past the event.
    auto text = [](const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
        return e;
    };
    platform->handleEvent(text("lost"));  // no field: typed text goes nowhere
    platform->handleEvent(key(true, SDLK_BACKSPACE));
    world.frame(1.0 / 60);
    // One key event, from the backspace: typed text with no field to take it must not turn into
    // key presses for the game.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key, Key::Other);
    keys.clear();

    std::string typed;
    std::vector<Key> fieldKeys;
    // The field's callback serves two purposes. Typed text comes with a null `k`; a key press
    // comes with `k` set. Backspace is the odd one out, as it arrives as the text "\b" and not as
    // a key.
    input.setTextField([&](const std::string& t, const KeyEvent* k) {
        if (k) {
            fieldKeys.push_back(k->key);
            // Replaces the callback from inside its own call, so the input system must not go on
            // using the old one once it returns.
            if (k->key == Key::Enter) input.setTextField({});  // lets go while handling
        } else {
            typed += t;
        }
    });
    platform->handleEvent(text("An"));
    platform->handleEvent(key(true, SDLK_BACKSPACE));
    platform->handleEvent(key(true, SDLK_SPACE));
    platform->handleEvent(text("n "));
    platform->handleEvent(key(true, SDLK_RETURN));
    platform->handleEvent(text("after"));  // arrived before the field let go: not its
    EXPECT_TRUE(input.pending().empty()) << "nothing queued for the game or a recording";
    world.frame(1.0 / 60);
    // The field gets the raw stream of edits: "An", then "\b", then "n ". Nothing is deleted for
    // it; applying the backspace is the field's own job. The word "after" is missing because Enter
    // had given the keyboard up by then.
    EXPECT_EQ(typed, "An\bn ");
    // Space is reported as a key as well as in the typed text, so a field that handles both would
    // enter it twice. Backspace is not in this list.
    EXPECT_EQ(fieldKeys, (std::vector<Key>{Key::Space, Key::Enter}));
    // While the field held the keyboard, the game's own listener heard nothing, not even the Space
    // or Enter that the field also saw.
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(input.textFieldActive());
    platform->handleEvent(key(true, SDLK_RETURN));
    world.frame(1.0 / 60);
    ASSERT_EQ(keys.size(), 1u) << "the keyboard is the game's again";
    EXPECT_EQ(keys[0].key, Key::Enter);
}

TEST_F(PlatformTest, HeadlessClipboardKeepsTextForThisProcess) {
    platform->setClipboardText("I scored 42 in Hoopland!");
    EXPECT_EQ(platform->clipboardText(), "I scored 42 in Hoopland!");
    // Setting an empty text has to replace the old one, not be taken as nothing to do.
    platform->setClipboardText("");
    EXPECT_EQ(platform->clipboardText(), "");
}

TEST(HeadlessPlatformTest, StartsPumpsAndQuitsWithoutOpeningSdl) {
    // SDL and its libraries are opened on the first SDL call; a headless run makes none.
    const auto sdlOpen = [] {
        // RTLD_NOLOAD loads nothing: it gives a handle if the library is in the process already
        // and null otherwise. The handle still counts as a use of the library, so dlclose gives it
        // back and leaves things as they were.
        void* h = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    };
    // A library opened earlier may stay loaded, and then the check at the end could prove nothing
    // about this platform.
    if (sdlOpen()) GTEST_SKIP() << "an earlier test in this process opened SDL";
    std::string error;
    auto p = SdlPlatform::create({.video = false, .installSignalHandlers = false}, &error);
    ASSERT_TRUE(p) << error;
    World world;
    p->setWorld(&world);
    EXPECT_TRUE(p->pumpEvents());
    p->setClipboardText("kept");
    EXPECT_EQ(p->clipboardText(), "kept");
    p->requestQuit();
    EXPECT_FALSE(p->pumpEvents());
    // The platform is destroyed before the last check, so that shutting down is covered too and
    // not just starting and pumping.
    p.reset();
    EXPECT_FALSE(sdlOpen()) << "a headless platform opened SDL";
}

// --- Frame pacing ---------------------------------------------------------------------------

TEST(FramePacerTest, SleepsToTheNextDueFrameAndRestartsAfterAStall) {
    struct Step {
        double now;
        double sleep;
    };
    // Ten frames a second. The comments in the table name the due times: frames fall on a grid of
    // 10.0, 10.1, 10.2 and so on, and a sleep is the time left until the next point of it.
    const double p = 0.1;
    const Step steps[] = {
        {10.00, 0.00},  // first frame: no wait
        {10.02, 0.08},  // early: wait for 10.1
        {10.15, 0.05},  // wait for 10.2
        {10.32, 0.00},  // the 10.3 frame is late: run now...
        {10.35, 0.05},  // ...and stay on the grid (10.4)
        {11.00, 0.00},  // a long stall: no burst of catch-up frames...
        {11.01, 0.09},  // ...the grid restarts at the stall
    };
    // A negative due time stands for no frame yet. The same variable is handed to each call and
    // carries the grid forward, so the steps depend on each other. For example, the late call at
    // 10.32 leaves 10.4 as the next due time, and 10.35 then waits 0.05; after the stall at 11.00
    // it is 11.1, and 11.01 waits 0.09.
    double due = -1;
    for (const Step& s : steps)
        EXPECT_NEAR(FramePacer::sleepNeeded(s.now, due, p), s.sleep, 1e-9) << s.now;
    double d = -1;
    EXPECT_EQ(FramePacer::sleepNeeded(5, d, 0), 0) << "no target rate: never waits";
}

}  // namespace

namespace {

// Sets the button's state along with the event type, as SDL does, so the event reads the same
// whichever of the two is looked at.
SDL_Event controllerButton(bool down, Uint8 button) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Axis values run from -32768 to 32767, with 0 for a stick at rest.
SDL_Event controllerAxis(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

// Builds on key() and adds the modifier bits, which is where Shift held together with another key
// shows up.
SDL_Event keyWithMod(SDL_Keycode sym, Uint16 mod) {
    SDL_Event e = key(true, sym);
    e.key.keysym.mod = mod;
    return e;
}

}  // namespace

TEST_F(PlatformTest, NavigationKeysAndGamepadArriveAsTheKeysTheyStandFor) {
    auto& input = world.system<InputSystem>();
    std::vector<KeyEvent> keys;
    input.addKeyListener([&](const KeyEvent& k) { keys.push_back(k); });
    struct Case {
        const char* name;
        SDL_Event event;
        Key key;
        bool down;
        bool shift;
    };
    // A gamepad's buttons arrive as the keys a menu already understands, so screens need no code
    // of their own for it. Shift is expected for the one case whose modifier bits say so;
    // KMOD_LSHIFT alone has to be enough.
    const Case cases[] = {
        {"Return", key(true, SDLK_RETURN), Key::Enter, true, false},
        {"keypad Enter", key(true, SDLK_KP_ENTER), Key::Enter, true, false},
        {"Tab", key(true, SDLK_TAB), Key::Tab, true, false},
        {"Shift+Tab", keyWithMod(SDLK_TAB, KMOD_LSHIFT), Key::Tab, true, true},
        {"Up", key(true, SDLK_UP), Key::Up, true, false},
        {"Down", key(true, SDLK_DOWN), Key::Down, true, false},
        {"A", controllerButton(true, SDL_CONTROLLER_BUTTON_A), Key::Enter, true, false},
        {"A released", controllerButton(false, SDL_CONTROLLER_BUTTON_A), Key::Enter, false, false},
        {"B", controllerButton(true, SDL_CONTROLLER_BUTTON_B), Key::Escape, true, false},
        {"Start", controllerButton(true, SDL_CONTROLLER_BUTTON_START), Key::Pause, true, false},
        {"D-pad up", controllerButton(true, SDL_CONTROLLER_BUTTON_DPAD_UP), Key::Up, true, false},
        {"D-pad down", controllerButton(true, SDL_CONTROLLER_BUTTON_DPAD_DOWN), Key::Down, true,
         false},
        {"D-pad left", controllerButton(true, SDL_CONTROLLER_BUTTON_DPAD_LEFT), Key::Left, true,
         false},
        {"D-pad right", controllerButton(true, SDL_CONTROLLER_BUTTON_DPAD_RIGHT), Key::Right, true,
         false},
        {"other button", controllerButton(true, SDL_CONTROLLER_BUTTON_X), Key::Other, true, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own frame and an empty list. Exactly one event then shows both that
        // the press arrived and that nothing was left over from the case before.
        keys.clear();
        platform->handleEvent(c.event);
        world.frame(1.0 / 60);
        ASSERT_EQ(keys.size(), 1u) << c.name;
        EXPECT_EQ(keys[0].key, c.key) << c.name;
        EXPECT_EQ(keys[0].down, c.down) << c.name;
        EXPECT_EQ(keys[0].shift, c.shift) << c.name;
    }
}

TEST_F(PlatformTest, LeftStickLeansLikeTheDpadWithoutJitter) {
    auto& input = world.system<InputSystem>();
    std::vector<std::pair<Key, bool>> keys;
    input.addKeyListener([&](const KeyEvent& k) { keys.emplace_back(k.key, k.down); });
    // Two thresholds keep a stick that trembles near one of them from flickering. 3000 is too
    // little to press a direction and 20000 presses it, while on the way back 12000 still holds
    // it. -32768 is included because its opposite, 32768, does not fit in a Sint16.
    const std::pair<Uint8, Sint16> moves[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 3000},    // resting jitter: nothing
        {SDL_CONTROLLER_AXIS_LEFTX, 20000},   // leans right: Right down
        {SDL_CONTROLLER_AXIS_LEFTX, 30000},   // further: nothing new
        {SDL_CONTROLLER_AXIS_LEFTX, 12000},   // between the thresholds: still held
        {SDL_CONTROLLER_AXIS_LEFTX, -20000},  // straight over to the left: Right up, Left down
        {SDL_CONTROLLER_AXIS_LEFTX, 0},       // back to the middle: Left up
        {SDL_CONTROLLER_AXIS_LEFTY, -32768},  // pushed away (SDL's y grows downwards): Up down
        {SDL_CONTROLLER_AXIS_LEFTY, 100},     // Up up
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767},  // the right stick navigates nothing
    };
    // The moves are all sent before a single frame runs, so the input system has to queue the
    // presses and releases and keep their order.
    for (auto& [axis, value] : moves) platform->handleEvent(controllerAxis(axis, value));
    world.frame(1.0 / 60);
    // Six key events come from nine moves. The jump from 12000 to -20000 makes two of them, and
    // the release of Right has to come before the press of Left so that both are never held at
    // once.
    const std::vector<std::pair<Key, bool>> expected = {{Key::Right, true}, {Key::Right, false},
                                                        {Key::Left, true},  {Key::Left, false},
                                                        {Key::Up, true},    {Key::Up, false}};
    EXPECT_EQ(keys, expected);
}

TEST_F(PlatformTest, ControllerHotPlugOfUnknownDevicesIsHarmless) {
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // SDL uses this field in two ways: a device index when a controller is added, and an instance
    // id when one is removed. 42 matches nothing in either sense.
    added.cdevice.which = 42;  // no such device: nothing opens
    platform->handleEvent(added);
    EXPECT_EQ(platform->controllerCount(), 0);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 42;
    // Removing a controller that was never opened must leave the count at 0 and not take it below.
    platform->handleEvent(removed);
    EXPECT_EQ(platform->controllerCount(), 0);
}
