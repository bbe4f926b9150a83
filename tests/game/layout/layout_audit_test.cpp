/*
 * Builds small screens and checks which overlaps and cut-off widgets the layout audit reports for
 * them. The helpers text() and image() place widgets by offsets from the centre of their parent,
 * and a table pairs such screens with the counts expected of them. Each row gets a fresh world,
 * and one frame must run before the audit. The findings are then tallied by kind and their
 * descriptions printed on a failure. A separate test covers the focus ring, which counts only
 * while it is shown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/focus_navigator.h"
#include "engine/ui/ui_fixture.h"
#include "game/layout/layout_audit.h"

namespace {

namespace ui = engine::ui;
using engine::Vec2;
using Hoopy::Layout::Finding;

struct Counts {
    int overlaps = 0, offScreen = 0;
};

Counts count(const std::vector<Finding>& found) {
    Counts c;
    // The conditional yields the counter itself, so the single increment raises the chosen one.
    // Whatever is not an overlap is counted as off screen.
    for (const Finding& f : found) (f.kind == Finding::Kind::Overlap ? c.overlaps : c.offScreen)++;
    return c;
}

ui::Text& text(ui_test::UiFixture& f, ui::RectTransform& parent, const std::string& name, Vec2 at,
               Vec2 size = {400, 100}) {
    ui::Text& t = ui::addText(f.box(parent, name, {0.5f, 0.5f}, at, size), "Words", 60);
    return t;
}

ui::Image& image(ui_test::UiFixture& f, ui::RectTransform& parent, const std::string& name, Vec2 at,
                 Vec2 size, bool sliced = false) {
    ui::Image& i = ui::addImage(f.box(parent, name, {0.5f, 0.5f}, at, size),
                                ui_test::UiFixture::sprite(8, 8, name));
    // The cases use sliced images as cards, panels and toasts, which take part in overlaps, and
    // plain ones as art, which may lie on other art.
    if (sliced) i.type = ui::Image::Type::Sliced;
    return i;
}

// Each case builds a small screen on a 1080 x 1920 canvas and says what the audit must find.
struct Case {
    const char* what;
    std::function<void(ui_test::UiFixture&, ui::RectTransform& root)> build;
    int overlaps, offScreen;
};

TEST(LayoutAudit, FindsWhatRunsIntoEachOtherOrOffTheScreenAndLetsTheRestBe) {
    const Case cases[] = {
        {"a label inside its button",
         [](auto& f, auto& root) {
             ui::Button& b = ui::createButton(root, "Button");
             ui::place(*b.rectTransform(), {0.5f, 0.5f}, {0, 0}, {500, 200});
             text(f, *b.rectTransform(), "Label", {0, 0});
         },
         0, 0},
        {"two texts on each other",
         [](auto& f, auto& root) {
             text(f, root, "A", {0, 0});
             text(f, root, "B", {100, 30});
         },
         1, 0},
        {"two texts one above the other",
         [](auto& f, auto& root) {
             text(f, root, "A", {0, 0});
             text(f, root, "B", {0, 150});
         },
         0, 0},
        {"a text the right edge cuts",
         [](auto& f, auto& root) {
             // The canvas is 1080 wide, so an offset of 540 puts the centre of the text on the
             // right edge and half of it outside.
             text(f, root, "A", {540, 0});
         },
         0, 1},
        {"a panel waiting wholly off the screen",
         [](auto& f, auto& root) {
             // The box is 400 wide and starts at 1500 - 200 = 1300, far past the edge at 540.
             // Nothing of it shows, so nothing is cut.
             text(f, root, "A", {1500, 0});
         },
         0, 0},
        {"art on art",
         [](auto& f, auto& root) {
             image(f, root, "A", {0, 0}, {300, 300});
             // The squares share an area of 200 by 200, and still there is nothing to report.
             image(f, root, "B", {100, 100}, {300, 300});
         },
         0, 0},
        {"a button half over a card",
         [](auto& f, auto& root) {
             image(f, root, "Card", {0, 0}, {600, 600}, true);
             ui::Button& b = ui::createButton(root, "Close");
             // Centred on the card's corner at 300, the button reaches from 240 to 360 both ways,
             // so it crosses the card's edges. At 200 in the next case it ends at 260 and stays
             // inside.
             ui::place(*b.rectTransform(), {0.5f, 0.5f}, {300, 300}, {120, 120});
         },
         1, 0},
        {"a button wholly on a card",
         [](auto& f, auto& root) {
             image(f, root, "Card", {0, 0}, {600, 600}, true);
             ui::Button& b = ui::createButton(root, "Close");
             ui::place(*b.rectTransform(), {0.5f, 0.5f}, {200, 200}, {120, 120});
         },
         0, 0},
        {"a text sticking out of its panel",
         [](auto& f, auto& root) {
             ui::Image& panel = image(f, root, "Panel", {0, 0}, {300, 200}, true);
             ui::Text& t = text(f, *panel.rectTransform(), "Title", {0, 0}, {300, 100});
             // The box is exactly as wide as the panel; it is the rendered words that run past it,
             // and this counts as an overlap.
             t.setText("A title far too long for the card");
         },
         1, 0},
        {"a dialog over its dimmed screen",
         [](auto& f, auto& root) {
             text(f, root, "Below", {0, 0});
             // Created between the two texts, the dim covers Below but not Above. The texts are
             // only 20 apart and would otherwise count as an overlap, as the next case shows.
             ui::addImage(ui::stretch(ui::createChild(root, "Dim")), nullptr,
                          engine::Color(0, 0, 0, 0.7f));
             text(f, root, "Above", {0, 20});
         },
         0, 0},
        {"a dim that catches no touch covers nothing",
         [](auto& f, auto& root) {
             text(f, root, "Below", {0, 0});
             ui::addImage(ui::stretch(ui::createChild(root, "Flash")), nullptr,
                          engine::Color(1, 1, 1, 0.7f))
                 .raycastTarget = false;
             text(f, root, "Above", {0, 20});
         },
         1, 0},
        {"a reward star flying over a text",
         [](auto& f, auto& root) {
             text(f, root, "Count", {0, 0});
             ui::Image& star = image(f, root, "Star", {0, 0}, {100, 100});
             star.gameObject().setTag(Hoopy::Layout::kDecorationTag);
             ui::Button& b = ui::createButton(root, "Button");
             ui::place(*b.rectTransform(), {0.5f, 0.5f}, {0, 0}, {100, 100});
         },
         1, 0},  // the star is let be; the button on the text is not
        {"a toast over the screen",
         [](auto& f, auto& root) {
             text(f, root, "Below", {0, -800});
             // The toast lies right on the text below it; the tag set on the box also spares the
             // line inside it.
             ui::Image& box = image(f, root, "Toast", {0, -800}, {900, 150}, true);
             box.gameObject().setTag(Hoopy::Layout::kToastTag);
             text(f, *box.rectTransform(), "Line", {0, 0});
         },
         0, 0},
        {"words sweeping in across the edge",
         [](auto& f, auto& root) {
             // The same spot as the text cut by the right edge above, which is a finding there;
             // only the tag makes the difference.
             text(f, root, "Cheer", {540, 0}).gameObject().setTag(Hoopy::Layout::kSweepTag);
         },
         0, 0},
        {"a hidden group shows nothing",
         [](auto& f, auto& root) {
             ui::RectTransform& g = ui::stretch(ui::createChild(root, "Hidden"));
             ui::addGroup(g).setAlpha(0);
             text(f, g, "A", {0, 0});
             text(f, g, "B", {10, 10});
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_test::UiFixture f;
        f.world.setScreenSize({1080, 1920});
        c.build(f, f.root());
        f.frame();  // texts are measured by their renderings
        const auto found = Hoopy::Layout::audit(f.world);
        const Counts n = count(found);
        std::string list;
        for (const Finding& x : found) list += x.what + "\n";
        EXPECT_EQ(n.overlaps, c.overlaps) << list;
        EXPECT_EQ(n.offScreen, c.offScreen) << list;
    }
}

TEST(LayoutAudit, TheFocusRingMayNotCrossANeighboursText) {
    ui_test::UiFixture f;
    f.world.setScreenSize({1080, 1920});
    ui::Button& b = ui::createButton(f.root(), "Button");
    ui::place(*b.rectTransform(), {0.5f, 0.5f}, {0, 0}, {300, 120});
    // The text box spans 60 to 90 and the button ends at 60, so the two only touch. A finding can
    // come only from the ring, which reaches outside the button.
    text(f, f.root(), "Near", {0, 75}, {300, 30}).setFontSize(24);
    f.frame();
    auto& nav = ui::UiSystem::of(f.world).focus();
    nav.setFocus(&b);
    EXPECT_TRUE(Hoopy::Layout::audit(f.world).empty()) << "no ring until a key is used";
    nav.setRingShown(true);
    const auto found = Hoopy::Layout::audit(f.world);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].what.find("the focus ring"), std::string::npos) << found[0].what;
}

}  // namespace
