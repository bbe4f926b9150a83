/*
 * Drives keyboard focus through real input: buttons are placed on a canvas, key events are pushed,
 * a frame is run, and the focused button's name or the click counts are checked. Focus moves in
 * reading order over the buttons that can be reached at that moment, so hiding or covering one
 * changes the order. Roles set on the buttons decide where focus starts, what Escape presses and
 * what is passed over. The ring follows the same focus but depends on whether a key or the pointer
 * was used last.
 */
#include <gtest/gtest.h>

#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigator.h"
#include "engine/ui/scroll_snap_pager.h"
#include "engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using ui_test::Counter;
using ui_test::UiFixture;

namespace {

// A fixture with shortcuts for menus. The base class is built before the members, so the world
// already exists when the navigator is looked up in it.
struct Menu : UiFixture {
    FocusNavigator& nav = UiSystem::of(world).focus();

    // Positions are measured from the parent's centre with y up, so on the 1080 x 1920 canvas the
    // visible range is about -540 to 540 across and -960 to 960 up.
    Button& button(RectTransform& parent, const std::string& name, Vec2 position,
                   Vec2 size = {200, 100}) {
        Button& b = createButton(parent, name);
        place(*b.rectTransform(), {.5f, .5f}, position, size);
        return b;
    }
    // Runs a frame after the event, so the focus can be checked as soon as this returns.
    void key(Key k, bool shift = false) {
        KeyEvent e;
        e.key = k;
        e.shift = shift;
        input.pushKey(e);
        frame();
    }
    // Names instead of pointers, so a failed comparison prints a readable list.
    std::vector<std::string> order() {
        std::vector<Button*> all;
        nav.reachable(all);
        std::vector<std::string> names;
        for (Button* b : all) names.push_back(b->gameObject().name());
        return names;
    }
    // A dash stands for no focus, which keeps a null button from being dereferenced.
    std::string focusName() {
        Button* b = nav.focused();
        return b ? b->gameObject().name() : "-";
    }
};

TEST(FocusTest, ReadingOrderOverReachableButtonsOnly) {
    Menu m;
    // Made out of order on purpose; rows from the top, left to right, a little unevenness in y.
    m.button(m.root(), "Bottom right", {300, -600});
    m.button(m.root(), "Middle", {0, 0});
    // Twenty units higher than "Top left" but still expected after it: buttons at nearly the same
    // height count as one row and are then ordered by x. Sorting strictly by y would swap them.
    m.button(m.root(), "Top right", {300, 620});
    m.button(m.root(), "Top left", {-300, 600});
    m.button(m.root(), "Bottom left", {-300, -600});
    m.button(m.root(), "Inactive", {0, 300}).gameObject().setActive(false);
    m.button(m.root(), "Not interactable", {0, -300}).setInteractable(false);
    m.button(m.root(), "Skipped", {300, 0}).focusRole = Button::FocusRole::Skip;
    // The canvas ends 960 above its centre, so a button at 2000 is wholly outside.
    m.button(m.root(), "Off screen", {0, 2000});
    m.button(m.root(), "Covered", {-300, 0});
    // Created after "Covered" and so drawn above it. At 300 x 200 on the same centre it hides the
    // whole 200 x 100 button, yet it ends at x = -150, short of "Middle".
    createImage(m.root(), "Panel over it");
    place(*m.root().gameObject().find("Panel over it")->getComponent<RectTransform>(), {.5f, .5f},
          {-300, 0}, {300, 200});
    CanvasGroup& hidden =
        addGroup(m.box(m.root(), "Hidden group", {.5f, .5f}, {0, 450}, {400, 150}));
    hidden.setAlpha(0);
    hidden.interactable = false;
    hidden.blocksRaycasts = false;
    m.button(*hidden.rectTransform(), "In hidden group", {0, 0});
    m.frame();
    EXPECT_EQ(m.order(), (std::vector<std::string>{"Top left", "Top right", "Middle", "Bottom left",
                                                   "Bottom right"}));
}

// The reading order is A, B, C from top to bottom. Focus is on B before any key because of its
// Main role.
TEST(FocusTest, StartsOnMainStepsBothWaysAndWraps) {
    Menu m;
    m.button(m.root(), "A", {0, 400});
    m.button(m.root(), "B", {0, 0}).focusRole = Button::FocusRole::Main;
    m.button(m.root(), "C", {0, -400});
    m.frame();
    EXPECT_EQ(m.focusName(), "B");
    // The second value is Shift. Tab, Right and Down step forwards, while Shift+Tab, Left and Up
    // step back. The second and third steps wrap round the end in each direction, C to A and back
    // to C.
    const std::pair<Key, bool> steps[] = {
        {Key::Tab, false},  {Key::Tab, false},   {Key::Tab, true},  {Key::Up, false},
        {Key::Left, false}, {Key::Right, false}, {Key::Down, false}};
    const char* expected[] = {"C", "A", "C", "B", "A", "B", "C"};
    for (size_t i = 0; i < std::size(steps); ++i) {
        m.key(steps[i].first, steps[i].second);
        EXPECT_EQ(m.focusName(), expected[i]) << "step " << i;
    }
}

// One key event gives a full press of down, up and click on the button. Escape and Pause go to the
// Back button even though the focus is on Play, so Play's count must not move.
TEST(FocusTest, EnterAndSpacePressTheFocusedButtonEscapeAndPauseTheBackOne) {
    Menu m;
    Button& play = m.button(m.root(), "Play", {0, 0});
    Button& back = m.button(m.root(), "Back", {-400, 800});
    back.focusRole = Button::FocusRole::Back;
    play.focusRole = Button::FocusRole::Main;
    Counter playCount, backCount;
    playCount.watch(play);
    backCount.watch(back);
    m.frame();
    m.key(Key::Enter);
    m.key(Key::Space);
    EXPECT_EQ(playCount.downs, 2);
    EXPECT_EQ(playCount.ups, 2);
    EXPECT_EQ(playCount.clicks, 2);
    EXPECT_EQ(backCount.clicks, 0);
    m.key(Key::Escape);
    m.key(Key::Pause);
    EXPECT_EQ(backCount.clicks, 2);
    EXPECT_EQ(playCount.clicks, 2);
    // Key releases press nothing.
    m.input.pushKey({Key::Enter, false});
    m.frame();
    EXPECT_EQ(playCount.clicks, 2);
}

TEST(FocusTest, AnotherScreenStartsOnItsMainButtonAndEscapeWithoutBackDoesNothing) {
    Menu m;
    RectTransform& home = m.box(m.root(), "Home", {.5f, .5f}, {0, 0}, {1080, 1920});
    RectTransform& sub = m.box(m.root(), "Sub", {.5f, .5f}, {0, 0}, {1080, 1920});
    m.button(home, "Home first", {0, 400});
    Button& homeMain = m.button(home, "Home main", {0, 0});
    homeMain.focusRole = Button::FocusRole::Main;
    m.button(sub, "Sub first", {0, 400});
    Button& subMain = m.button(sub, "Sub main", {0, -400});
    subMain.focusRole = Button::FocusRole::Main;
    // Must be off before the first frame, or both screens' buttons would share one order.
    sub.gameObject().setActive(false);
    m.frame();
    // Home has two buttons and the focus starts on the second, so Tab wraps to the first. This
    // also moves the focus off Main before the screens are swapped.
    m.key(Key::Tab);
    EXPECT_EQ(m.focusName(), "Home first");
    home.gameObject().setActive(false);
    sub.gameObject().setActive(true);
    // The focused button has gone with its screen, so the focus starts afresh on the new screen's
    // Main button, although "Sub first" comes earlier in reading order.
    m.frame();
    EXPECT_EQ(m.focusName(), "Sub main");
    Counter count;
    count.watch(subMain);
    // No button here has the Back role, so Escape must neither press the focused button nor move
    // the focus.
    m.key(Key::Escape);
    EXPECT_EQ(count.clicks, 0);
    EXPECT_EQ(m.focusName(), "Sub main");
    subMain.gameObject().setActive(false);
    m.frame();
    EXPECT_EQ(m.focusName(), "Sub first") << "with no Main button shown, the first one";
}

TEST(FocusTest, RingShowsAfterAKeyAroundTheButtonAndHidesOnAPointerPress) {
    Menu m;
    m.button(m.root(), "A", {0, 400});  // (440, 510) to (640, 610) in top-left pixels
    m.button(m.root(), "B", {0, 0});
    Button& capture = m.button(m.root(), "Play area", {0, 0}, {1080, 1920});
    capture.focusRole = Button::FocusRole::Main;
    // It was created last and fills the canvas, so it would cover A and B and make them
    // unreachable. Moving it to the front of the sibling list puts it beneath them.
    capture.gameObject().setSiblingIndex(0);
    // Recognises the ring by its shape: an untextured call of 48 vertices, which is 16 triangles.
    // A change in how the ring is built must be matched here.
    auto ringDrawn = [&] {
        for (auto& c : m.backend.calls)
            if (!c.texture && c.vertices.size() == 48) return true;
        return false;
    };
    m.frame();
    Rect r;
    EXPECT_FALSE(m.nav.ringRect(r)) << "no ring before a key";
    EXPECT_FALSE(ringDrawn());
    // A key has now been used, but the focus is on the play area, which fills the screen and gets
    // no ring.
    m.key(Key::Enter);
    EXPECT_FALSE(m.nav.ringRect(r)) << "no ring around the whole screen";
    m.key(Key::Tab);
    EXPECT_EQ(m.focusName(), "A");
    ASSERT_TRUE(m.nav.ringRect(r));
    // The band is drawn inwards: the ring keeps band and gap clear of the button.
    const float margin = (FocusNavigator::kRingBand + FocusNavigator::kRingGap) *
                         FocusNavigator::ringUnit({1080, 1920});
    EXPECT_NEAR(r.x, 440 - margin, 0.5);
    EXPECT_NEAR(r.y, 510 - margin, 0.5);
    EXPECT_NEAR(r.w, 200 + 2 * margin, 0.5);
    EXPECT_NEAR(r.h, 100 + 2 * margin, 0.5);
    m.frame();
    EXPECT_TRUE(ringDrawn());
    {
        // A caption hanging under the button is rung with it, not crossed.
        RectTransform& caption = place(
            createChild(*m.root().gameObject().find("A")->getComponent<RectTransform>(), "Caption"),
            {.5f, 0}, {.5f, 1}, {0, -10}, {300, 40});
        addImage(caption, nullptr);
        ASSERT_TRUE(m.nav.ringRect(r));
        EXPECT_NEAR(r.x, 440 - 50 - margin, 0.5) << "as wide as the caption";
        EXPECT_NEAR(r.h, 100 + 10 + 40 + 2 * margin, 0.5) << "down to the caption's foot";
        caption.gameObject().setActive(false);
        ASSERT_TRUE(m.nav.ringRect(r));
        EXPECT_NEAR(r.h, 100 + 2 * margin, 0.5) << "a hidden child takes no room";
    }
    m.key(Key::Tab);
    EXPECT_EQ(m.focusName(), "B");
    m.key(Key::Tab);
    EXPECT_EQ(m.focusName(), "Play area") << "the play area comes first in the round";
    EXPECT_FALSE(m.nav.ringRect(r));
    m.key(Key::Tab);
    EXPECT_EQ(m.focusName(), "A");
    // The point lies outside A and B, so any pointer press hides the ring, not just one on the
    // focused button.
    m.down({100, 100});
    m.up({100, 100});
    EXPECT_FALSE(m.nav.ringShown());
    m.frame();
    EXPECT_FALSE(ringDrawn());
}

TEST(FocusTest, LeftAndRightBelongToAPagerWhileTheFocusIsInside) {
    Menu m;
    RectTransform& pagerRect = m.box(m.root(), "Pager", {.5f, .5f}, {0, 0}, {800, 400});
    auto& pager = pagerRect.gameObject().addComponent<ScrollSnapPager>();
    // Lets the pager take Left and Right for its own steps while the focus is inside it. Tab still
    // leaves the pager.
    pager.keyboardSteps = true;
    RectTransform& row = m.box(pagerRect, "Row", {.5f, .5f}, {0, 0}, {800, 400});
    m.button(row, "Tile", {0, 0});
    m.button(m.root(), "Outside", {0, 700});
    m.frame();
    // "Outside" is higher up and so comes first in reading order. Down moves from it to the tile
    // in the pager.
    m.key(Key::Down);
    EXPECT_EQ(m.focusName(), "Tile");
    m.key(Key::Left);
    m.key(Key::Right);
    EXPECT_EQ(m.focusName(), "Tile");
    m.key(Key::Tab);
    EXPECT_EQ(m.focusName(), "Outside");
    // The focus is outside the pager now, so Right is an ordinary step forwards again and wraps to
    // the tile.
    m.key(Key::Right);
    EXPECT_EQ(m.focusName(), "Tile");
}

}  // namespace
