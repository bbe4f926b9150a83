/*
 * Sends touches to buttons in a test canvas and checks which events they raise and how they are
 * tinted. OneButton supplies a button at the centre with a Counter on it, and each test presses,
 * moves and releases at fixed points. A click needs both press and release on the same button,
 * whereas the down event comes with the touch itself. Sibling order decides which of two
 * overlapping elements gets a touch, so tests with a full-screen catcher move it to the back
 * first.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using ui_test::Counter;
using ui_test::UiFixture;

namespace {

// The centre is at (540, 960), the point most tests press. The base fixture is built before the
// members, so root() is ready when the button is created.
struct OneButton : UiFixture {
    Button& button = createButton(root(), "button", nullptr, Color(0.5f, 1, 1, 1));
    Counter count;
    OneButton() {
        place(*button.rectTransform(), {.5f, .5f}, {0, 0},
              {200, 100});  // (440, 910) to (640, 1010)
        count.watch(button);
    }
};

TEST(ButtonTest, DownOnTouchClickOnlyOnReleaseInside) {
    struct Case {
        const char* name;
        Vec2 releaseAt;
        bool moveOutAndBack;
        int clicks;
    };
    // The button spans y 910 to 1010, so (630, 1000) is still inside and (540, 1200) is not. In
    // the last case only the place of release counts, not the trip outside.
    const Case cases[] = {
        {"released where pressed", {540, 960}, false, 1},
        {"released elsewhere on it", {630, 1000}, false, 1},
        {"released outside", {540, 1200}, false, 0},
        {"moved out and released back inside", {540, 960}, true, 1},
    };
    for (const Case& c : cases) {
        OneButton f;
        f.down({540, 960});
        EXPECT_EQ(f.count.downs, 1) << c.name;
        EXPECT_EQ(f.count.clicks, 0) << c.name << ": nothing before the release";
        if (c.moveOutAndBack) {
            f.move({540, 1500});
            f.move({540, 960});
        }
        f.frames(30);  // holding raises nothing more
        EXPECT_EQ(f.count.downs, 1) << c.name;
        f.up(c.releaseAt);
        // The up event is raised wherever the finger lifts, even outside the button. Only the
        // click depends on the place of release.
        EXPECT_EQ(f.count.ups, 1) << c.name;
        EXPECT_EQ(f.count.clicks, c.clicks) << c.name;
        EXPECT_FALSE(f.button.pressed()) << c.name;
    }
}

TEST(ButtonTest, PressedElsewhereAndReleasedOnItIsNoClick) {
    OneButton f;
    Button& other = createButton(f.root(), "other");
    // Placed 300 above the centre, it spans y 1210 to 1310 and does not overlap the first button.
    place(*other.rectTransform(), {.5f, .5f}, {0, 300}, {200, 100});
    Counter otherCount;
    otherCount.watch(other);
    f.down({540, 1260});
    f.up({540, 960});
    EXPECT_EQ(otherCount.downs, 1);
    EXPECT_EQ(otherCount.clicks, 0);
    // A release over a button that was never pressed must not be taken as a click on it.
    EXPECT_EQ(f.count.downs + f.count.clicks, 0);
}

TEST(ButtonTest, NotInteractableGivesNothingButStillTakesThePointer) {
    struct Case {
        const char* name;
        void (*disable)(OneButton&);
    };
    const Case cases[] = {
        {"button switched off", [](OneButton& f) { f.button.setInteractable(false); }},
        {"group above not interactable",
         [](OneButton& f) {
             RectTransform& panel = stretch(createChild(f.root(), "panel"));
             addGroup(panel).interactable = false;
             // The button itself stays interactable here; it is the group on its new parent that
             // blocks it.
             f.button.gameObject().setParent(&panel.gameObject(), false);
         }},
        {"component disabled", [](OneButton& f) { f.button.setEnabled(false); }},
    };
    for (const Case& c : cases) {
        OneButton f;
        ui::Image& catcher = createTouchCatcher(f.root(), "catcher");
        // The catcher was created after the button and would cover it, so it is sent to the back.
        // There it receives only touches that the button lets through.
        catcher.gameObject().setAsFirstSibling();
        Button& catcherButton = catcher.gameObject().addComponent<Button>();
        Counter catcherCount;
        catcherCount.watch(catcherButton);
        c.disable(f);
        f.tap({540, 960});
        EXPECT_EQ(f.count.downs + f.count.ups + f.count.clicks, 0) << c.name;
        // The press stops at the button: nothing below reacts either (its image still catches).
        EXPECT_EQ(catcherCount.downs, 0) << c.name;
    }
}

TEST(ButtonTest, ColourTransitionTintsTheTargetWithoutTouchingItsColour) {
    OneButton f;
    Graphic& g = *f.button.targetGraphic.get();
    f.frame();
    EXPECT_EQ(g.stateTint(), f.button.colors.normal);
    f.down({540, 960});
    // The tint fades over time, so it is compared only after enough frames for the fade to finish.
    f.frames(10);  // past the fade
    EXPECT_EQ(g.stateTint(), f.button.colors.pressed);
    EXPECT_EQ(g.color(), Color(0.5f, 1, 1, 1));
    f.up({540, 960});
    f.frames(10);
    EXPECT_EQ(g.stateTint(), f.button.colors.normal);
    f.button.setInteractable(false);
    f.frames(10);
    EXPECT_EQ(g.stateTint(), f.button.colors.disabled);

    // The tint reaches the vertices on top of the colour.
    f.frame();
    ASSERT_FALSE(f.backend.calls.empty());
    const Color v = f.backend.calls.back().vertices[0].color;
    // The vertex colour is the product of the graphic's own colour and the disabled tint: red is
    // 0.5 * 0.784, and alpha is 1 * 0.5.
    EXPECT_NEAR(v.r, 0.5f * 0.784f, 1e-4f);
    EXPECT_NEAR(v.a, 0.5f, 1e-4f);
}

TEST(ButtonTest, TapCaptureButtonRaisesOnceAtTouchDownAndKeepsItsLook) {
    OneButton f;
    ui::Image& catcher = createTouchCatcher(f.root(), "tap capture");
    catcher.gameObject().setAsFirstSibling();
    Button& capture = catcher.gameObject().addComponent<Button>();
    // Without a transition the press leaves the tint white, so the catcher does not change its
    // look when touched.
    capture.transition = Button::Transition::None;
    int taps = 0;
    capture.onPointerDown.add([&] { ++taps; });

    f.down({100, 1500});
    EXPECT_EQ(taps, 1);
    // Neither holding for 60 frames nor the release may raise the event again.
    f.frames(60);
    f.up({100, 1500});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(catcher.stateTint(), Color::white());
    f.tap({540, 960});  // the button drawn above takes its own touches
    EXPECT_EQ(taps, 1);
    f.tap({900, 300});
    EXPECT_EQ(taps, 2);
}

TEST(ButtonTest, CopiedButtonsTintTheirOwnImageAndStartWithoutListeners) {
    OneButton f;
    GameObject& copy = f.button.gameObject().clone(&f.root().gameObject());
    Button& b = *copy.getComponent<Button>();
    // The copy's reference has to point to its own image. If it still pointed to the original's,
    // pressing the copy would tint the wrong button.
    EXPECT_EQ(b.targetGraphic.get(), copy.getComponent<ui::Image>());
    EXPECT_EQ(b.onClick.size(), 0u);
    // A clone starts on top of its source, so it is moved up by 500, which puts its centre at
    // (540, 1460). The tap there must leave the original's counter at 0.
    b.rectTransform()->setAnchoredPosition({0, 500});
    int clicks = 0;
    b.onClick.add([&] { ++clicks; });
    f.tap({540, 1460});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(f.count.clicks, 0);
}

}  // namespace
