/*
 * Tests which object receives a pointer press when buttons, groups, masks and canvases overlap,
 * and what happens to the rest of that press. The Screen fixture stacks a full-area catcher, a
 * button and a panel with a second button, and attaches a counter to each button. Tests change
 * that stack, send pointer events through the input system and read the counters. Later tests
 * cover listeners below the UI, several pointers at once, cancelled presses and handlers that
 * destroy their own object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/ui/event_system.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using ui_test::Counter;
using ui_test::UiFixture;

namespace {

/// What a game listener below the UI hears.
struct WorldListener : PointerListener {
    int events = 0;
    // Presses, moves and releases count alike, so a press with one move and its release adds 3.
    bool onPointer(const PointerEvent&) override {
        ++events;
        return true;
    }
};

/// The play area of a screen: a full-area transparent catcher at the bottom, a button drawn over
/// it, and a panel under a group holding a second button.
struct Screen : UiFixture {
    // Members are initialised in the order declared here, and that order creates the objects: the
    // catcher comes first and so lies at the bottom, with the button and the panel above it.
    // Reordering these fields would change which of them is hit.
    Button& catcher;
    Button& play;
    CanvasGroup& group;
    Button& inGroup;
    Counter catcherCount, playCount, groupCount;

    Screen()
        : catcher(makeCatcher()),
          play(createButton(root(), "play")),
          group(addGroup(box(root(), "panel", {.5f, 0}, {0, 0}, {1080, 400}))),
          inGroup(createButton(*group.rectTransform(), "in group")) {
        place(*play.rectTransform(), {.5f, .5f}, {0, 0}, {200, 100});  // (440, 910) to (640, 1010)
        place(*inGroup.rectTransform(), {.5f, .5f}, {0, 0},
              {200, 100});  // (440, 150) to (640, 250)
        // The counters subscribe with their own address, so a Screen has to stay where it was
        // built.
        catcherCount.watch(catcher);
        playCount.watch(play);
        groupCount.watch(inGroup);
    }

    // Runs while the other members are not yet constructed, so it may use nothing but the base
    // fixture. The Button is what turns a hit on the image into countable events.
    Button& makeCatcher() {
        ui::Image& image = createTouchCatcher(root(), "tap capture");
        Button& b = image.gameObject().addComponent<Button>();
        b.transition = Button::Transition::None;
        return b;
    }

    // Joins the name and press count of each button that was hit. A press that reached two of them
    // would read "catcher1play1", so comparing with "play1" also proves that no other counted
    // button got it.
    std::string whoWasPressed() const {
        std::string s;
        if (catcherCount.downs) s += "catcher" + std::to_string(catcherCount.downs);
        if (playCount.downs) s += "play" + std::to_string(playCount.downs);
        if (groupCount.downs) s += "group" + std::to_string(groupCount.downs);
        return s.empty() ? "nobody" : s;
    }
};

TEST(RoutingTest, ThePressGoesToTheTopMostTargetAndTheCatcherGetsTheRest) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> setup;
        Vec2 at;
        const char* pressed;
    };
    // Hits include the lower left corner of a rect: (440, 910) is on the button, (439, 909) falls
    // through to the catcher. Each setup gets a fresh Screen, so no case depends on the one
    // before.
    const Case cases[] = {
        {"button over the catcher", [](Screen&) {}, {540, 960}, "play1"},
        {"empty play area", [](Screen&) {}, {100, 1500}, "catcher1"},
        {"edge of the button", [](Screen&) {}, {440, 910}, "play1"},
        {"just outside the button", [](Screen&) {}, {439, 909}, "catcher1"},
        {"button in a visible group", [](Screen&) {}, {540, 200}, "group1"},
        {"group at half opacity still catches",
         [](Screen& s) { s.group.setAlpha(0.5f); },
         {540, 200},
         "group1"},
        {"hidden group lets the press through",
         [](Screen& s) { s.group.setAlpha(0); },
         {540, 200},
         "catcher1"},
        {"nearly hidden group too",
         [](Screen& s) { s.group.setAlpha(0.001f); },
         {540, 200},
         "catcher1"},
        {"group that does not block raycasts",
         [](Screen& s) { s.group.blocksRaycasts = false; },
         {540, 200},
         "catcher1"},
        {"disabled group component is ignored",
         [](Screen& s) {
             // Alpha 0 alone would let the press through, as in the hidden case; with the
             // component disabled the alpha no longer counts.
             s.group.setAlpha(0);
             s.group.setEnabled(false);
         },
         {540, 200},
         "group1"},
        {"inactive panel",
         [](Screen& s) { s.group.gameObject().setActive(false); },
         {540, 200},
         "catcher1"},
        {"inactive button",
         [](Screen& s) { s.play.gameObject().setActive(false); },
         {540, 960},
         "catcher1"},
        {"image without raycast target",
         [](Screen& s) { s.play.rectTransform()->graphic()->raycastTarget = false; },
         {540, 960},
         "catcher1"},
        {"label over the button passes to the button",
         [](Screen& s) {
             // The icon covers the button's centre but has no Button of its own, so the press
             // counts for its parent.
             ui::Image& icon = createImage(*s.play.rectTransform(), "icon");
             place(*icon.rectTransform(), {.5f, .5f}, {0, 0}, {50, 50});
         },
         {540, 960},
         "play1"},
        {"text over the catcher does not catch",
         [](Screen& s) {
             // The text spans y 1360 to 1560 around the press at 1460, and the press still lands
             // on the catcher beneath.
             place(*createText(s.root(), "score", "12").rectTransform(), {.5f, .5f}, {0, 500},
                   {600, 200});
         },
         {540, 1460},
         "catcher1"},
        {"a later sibling is drawn on top",
         [](Screen& s) {
             // The cover has no counter, so "nobody" means that it took the press and neither the
             // button nor the catcher saw it.
             Button& cover = createButton(s.root(), "cover");
             place(*cover.rectTransform(), {.5f, .5f}, {0, 0}, {400, 400});
         },
         {540, 960},
         "nobody"},
        {"moved to the front of its siblings",
         [](Screen& s) {
             Button& cover = createButton(s.root(), "cover");
             place(*cover.rectTransform(), {.5f, .5f}, {0, 0}, {400, 400});
             // Sibling order decides what is on top: as the last sibling the button lies above the
             // cover again.
             s.play.gameObject().setAsLastSibling();
         },
         {540, 960},
         "play1"},
        {"outside the mask of its parent",
         [](Screen& s) {
             s.group.gameObject().addComponent<RectMask>();
             // The button's centre moves from y 200 to 500, so it spans 450 to 550 while the panel
             // ends at 400. The press is inside the button's rect but outside the mask, and the
             // mask wins.
             s.inGroup.rectTransform()->setAnchoredPosition({0, 300});  // above the 400-high panel
         },
         {540, 500},
         "catcher1"},
        {"inside the mask of its parent",
         [](Screen& s) {
             s.group.gameObject().addComponent<RectMask>();
             // Here the centre moves to y 300 and the button spans 250 to 350, still within the
             // panel.
             s.inGroup.rectTransform()->setAnchoredPosition({0, 100});
         },
         {540, 300},
         "group1"},
        {"scaled button is hit where it is drawn",
         [](Screen& s) {
             // Doubled about its centre the button spans x 340 to 740, so x 340 is its left edge;
             // unscaled it would start at 440.
             s.play.transform().setLocalScale({2, 2, 1});
         },
         {340, 960},
         "play1"},
    };
    for (const Case& c : cases) {
        Screen s;
        c.setup(s);
        // down() queues the press and runs one frame, so the setup's changes must take effect by
        // then.
        s.down(c.at);
        EXPECT_EQ(s.whoWasPressed(), c.pressed) << c.name;
    }
}

TEST(RoutingTest, CanvasesAreReachedFromTheHighestSortOrder) {
    Screen s;
    Canvas& overlay = createCanvas(s.world, "overlay", 10);
    Button& dialog = createButton(*overlay.rectTransform(), "dialog button");
    // The dialog button covers the point where the play button has its centre, so the sort order
    // alone decides who gets the tap.
    place(*dialog.rectTransform(), {.5f, .5f}, {0, 0}, {100, 100});
    Counter dialogCount;
    dialogCount.watch(dialog);

    s.tap({540, 960});
    EXPECT_EQ(dialogCount.clicks, 1);
    EXPECT_EQ(s.playCount.downs, 0);

    // Below the main canvas the dialog loses the same tap, and its count stays at 1.
    overlay.setSortOrder(-1);
    s.tap({540, 960});
    EXPECT_EQ(dialogCount.clicks, 1);
    EXPECT_EQ(s.playCount.clicks, 1);

    // A switched-off canvas takes nothing.
    overlay.setSortOrder(10);
    overlay.gameObject().setActive(false);
    s.tap({540, 960});
    EXPECT_EQ(s.playCount.clicks, 2);
}

TEST(RoutingTest, EventsTakenByTheUiNeverReachListenersBelow) {
    Screen s;
    WorldListener below;
    s.input.addPointerListener(below);

    s.tap({540, 960});
    s.tap({100, 1500});
    EXPECT_EQ(below.events, 0) << "the catcher takes the whole play area";

    // Without the catcher, presses that hit nothing go on, and so do their moves and releases.
    s.catcher.gameObject().setActive(false);
    s.down({100, 1500});
    s.move({120, 1500});
    s.up({120, 1500});
    EXPECT_EQ(below.events, 3);

    // A pointer pressed on the UI keeps its moves and release, even off every target.
    s.down({540, 960});
    // (100, 1500) is off the button and nothing there takes events now, yet the move and release
    // stay with the UI because the press began on it.
    s.move({100, 1500});
    s.up({100, 1500});
    EXPECT_EQ(below.events, 3);
    EXPECT_FALSE(s.world.system<UiSystem>().events().pointerCaptured(0));
    // The listener is declared after the screen and is destroyed first, so it has to be
    // unregistered before the scope ends.
    s.input.removePointerListener(below);
}

TEST(RoutingTest, SeveralPointersArePressedIndependently) {
    Screen s;
    s.down({540, 960}, 1);
    s.down({540, 200}, 2);
    EXPECT_TRUE(s.play.pressed());
    EXPECT_TRUE(s.inGroup.pressed());
    // Releasing pointer 2 clicks its own button and leaves pointer 1 holding the other one.
    s.up({540, 200}, 2);
    EXPECT_EQ(s.groupCount.clicks, 1);
    EXPECT_TRUE(s.play.pressed());
    s.up({540, 960}, 1);
    EXPECT_EQ(s.playCount.clicks, 1);

    // A second press of a pointer that never came up ends the first without a click.
    s.down({540, 960}, 3);
    s.down({540, 200}, 3);
    // One release came from pointer 1, the other from the press that pointer 3 abandoned.
    EXPECT_EQ(s.playCount.ups, 2);
    EXPECT_EQ(s.playCount.clicks, 1);
    s.up({540, 200}, 3);
    EXPECT_EQ(s.groupCount.clicks, 2);
}

TEST(RoutingTest, CancellingEndsPressesWithoutClicks) {
    // What the application does when it goes to the background with a finger down.
    Screen s;
    s.down({540, 960});
    s.world.system<UiSystem>().events().cancelAll();
    EXPECT_FALSE(s.play.pressed());
    // Cancelling raises the pointer-up event but no click. The real release that follows finds no
    // press and adds nothing.
    EXPECT_EQ(s.playCount.ups, 1);
    s.up({540, 960});
    EXPECT_EQ(s.playCount.clicks, 0);
    EXPECT_EQ(s.playCount.ups, 1);
}

TEST(RoutingTest, HandlersMayDestroyTheirObjectWhileHandling) {
    Screen s;
    // After this handler has run, s.play refers to a destroyed object and must not be used again.
    // The move and release that follow have to cope with a press whose target is gone.
    s.play.onPointerDown.add([&] { s.play.gameObject().destroyImmediate(); });
    s.down({540, 960});
    s.move({560, 960});
    s.up({560, 960});
    s.tap({540, 960});
    // The later tap is the one press counted here; the move and release of the lost press did not
    // start a new one.
    EXPECT_EQ(s.catcherCount.downs, 1);

    s.inGroup.onClick.add([&] { s.group.gameObject().destroy(); });
    s.tap({540, 200});
    // The group is removed with destroy() rather than destroyImmediate(), and a frame runs before
    // the next tap is expected to reach the catcher.
    s.frame();
    s.tap({540, 200});
    EXPECT_EQ(s.groupCount.clicks, 1);
    EXPECT_EQ(s.catcherCount.downs, 2);
}

}  // namespace
