/*
 * Checks how anchors, pivot, position and size become rectangles on the canvas, and how these
 * follow changes to the parent, the transform or the output size. Most expectations are worked out
 * by hand for a 1080 x 1920 canvas with its origin at the lower left and y up. Many tests read a
 * rectangle straight after a setter without running a frame, so the layout must be current
 * whenever it is read. Frames are run where a tween or the output size is involved.
 */
#include <gtest/gtest.h>

#include "engine/tween/tween.h"
#include "engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using ui_test::UiFixture;

namespace {

// The tolerance is absolute, in canvas units; tests whose canvas size comes from a division pass a
// wider one.
void expectRect(const Rect& got, const Rect& want, const std::string& what, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
    EXPECT_NEAR(got.w, want.w, eps) << what;
    EXPECT_NEAR(got.h, want.h, eps) << what;
}

void expectVec(Vec2 got, Vec2 want, const std::string& what, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
}

// Each case is checked both ways: from position and size to rectangle and offsets, then from the
// offsets back to position and size.
TEST(LayoutTest, AnchorsPivotPositionAndSizeGiveTheRectangleAndItsOffsets) {
    // The offsets are the distances from the lower-left anchor to the rectangle's lower-left
    // corner and from the upper-right anchor to its upper-right corner. Both are positive to the
    // right and up.
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
        Rect canvasRect;  // expected, in the 1080 x 1920 canvas
        Vec2 offsetMin, offsetMax;
    };
    // The size is the span between the anchors plus sizeDelta, and the position moves the pivot
    // from the matching point within that span. In the last case the anchors span 270 to 810, the
    // pivot lies at 270 + 0.25 * 540 + 10 = 415, and the left edge is 415 - 0.25 * 540 = 280. Its
    // offsets are both 10 across, since the rectangle is simply shifted by 10.
    const Case cases[] = {
        {"centred",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {100, 50},
         {490, 935, 100, 50},
         {-50, -25},
         {50, 25}},
        {"fills the parent",
         {0, 0},
         {1, 1},
         {.5f, .5f},
         {0, 0},
         {0, 0},
         {0, 0, 1080, 1920},
         {0, 0},
         {0, 0}},
        {"inset by a negative size",
         {0, 0},
         {1, 1},
         {.5f, .5f},
         {0, 0},
         {-100, -200},
         {50, 100, 980, 1720},
         {50, 100},
         {-50, -100}},
        {"upper-left corner",
         {0, 1},
         {0, 1},
         {0, 1},
         {20, -30},
         {200, 100},
         {20, 1790, 200, 100},
         {20, -130},
         {220, -30}},
        {"lower-right corner",
         {1, 0},
         {1, 0},
         {1, 0},
         {-10, 10},
         {50, 50},
         {1020, 10, 50, 50},
         {-60, 10},
         {-10, 60}},
        {"horizontal band",
         {0, .5f},
         {1, .5f},
         {.5f, .5f},
         {0, 100},
         {-40, 80},
         {20, 1020, 1040, 80},
         {20, 60},
         {-20, 140}},
        {"pivot at its lower-left",
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {0, 0},
         {100, 100},
         {540, 960, 100, 100},
         {0, 0},
         {100, 100}},
        {"vertical line outside the parent",
         {-1.2f, 0},
         {-1.2f, 1},
         {.5f, .5f},
         {0, 0},
         {300, 0},
         {-1446, 0, 300, 1920},
         {-150, 0},
         {150, 0}},
        {"anchors spread and pivot off-centre",
         {.25f, .5f},
         {.75f, .5f},
         {.25f, 0},
         {10, 0},
         {0, 40},
         {280, 960, 540, 40},
         {10, 0},
         {10, 40}},
    };
    for (const Case& c : cases) {
        UiFixture f;
        RectTransform& r = createChild(f.root(), c.name);
        r.setAnchors(c.anchorMin, c.anchorMax);
        r.setPivot(c.pivot);
        r.setSizeDelta(c.sizeDelta);
        r.setAnchoredPosition(c.position);
        expectRect(r.canvasRect(), c.canvasRect, c.name);
        expectVec(r.offsetMin(), c.offsetMin, std::string(c.name) + " offsetMin");
        expectVec(r.offsetMax(), c.offsetMax, std::string(c.name) + " offsetMax");
        EXPECT_NEAR(r.rect().w, c.canvasRect.w, 1e-3f) << c.name;
        // The transform carries the pivot, so world positions are canvas positions.
        const Vec2 pivotAt{c.canvasRect.x + c.pivot.x * c.canvasRect.w,
                           c.canvasRect.y + c.pivot.y * c.canvasRect.h};
        expectVec(r.transform().position().xy(), pivotAt, std::string(c.name) + " pivot");

        // Setting the offsets of that rectangle back gives the same rectangle, whatever the pivot.
        RectTransform& copy = createChild(f.root(), "copy");
        copy.setAnchors(c.anchorMin, c.anchorMax);
        copy.setPivot(c.pivot);
        // Offsets are measured from the anchors, so the anchors are set first. For the centred
        // case the difference of the two offsets, 50 - (-50) by 25 - (-25), gives back the size of
        // 100 x 50.
        copy.setOffsetMin(c.offsetMin);
        copy.setOffsetMax(c.offsetMax);
        expectRect(copy.canvasRect(), c.canvasRect, std::string(c.name) + " from offsets");
        expectVec(copy.sizeDelta(), c.sizeDelta, std::string(c.name) + " sizeDelta from offsets");
        expectVec(copy.anchoredPosition(), c.position,
                  std::string(c.name) + " position from offsets");
    }
}

TEST(LayoutTest, SettingTheUpperRightOffsetMovesOnlyThatEdge) {
    // A fill mask grows upwards from a fixed bottom edge.
    UiFixture f;
    // Covers canvas (440, 760) to (640, 1160), so the mask's bottom edge has to stay at 760.
    RectTransform& parent = f.box(f.root(), "button", {.5f, .5f}, {0, 0}, {200, 400});
    RectTransform& mask = stretch(createChild(parent, "mask"));
    // Lowers the top edge by 300 of the button's 400 units, leaving a height of 100.
    mask.setOffsetMax({0, -300});
    expectRect(mask.canvasRect(), {440, 760, 200, 100}, "a quarter");
    mask.setOffsetMax({mask.offsetMax().x, -100});
    expectRect(mask.canvasRect(), {440, 760, 200, 300}, "three quarters");
    expectVec(mask.offsetMin(), {0, 0}, "lower-left untouched");
}

TEST(LayoutTest, ChildrenFollowTheirParentsRectangleAndTransform) {
    UiFixture f;
    RectTransform& panel = f.box(f.root(), "panel", {.5f, .5f}, {0, 0}, {400, 200});
    // The insets are left, bottom, right and top. The panel spans (340, 860) to (740, 1060), which
    // leaves 400 - 10 - 30 = 360 by 200 - 20 - 40 = 140.
    RectTransform& inner = stretch(createChild(panel, "inner"), 10, 20, 30, 40);
    expectRect(inner.canvasRect(), {350, 880, 360, 140}, "inset in the panel");

    // The panel grows about its centred pivot, so its left edge moves to 240. The child keeps its
    // insets, not its size.
    panel.setSizeDelta({600, 200});
    expectRect(inner.canvasRect(), {250, 880, 560, 140}, "after the panel grew");
    panel.setAnchoredPosition({100, 0});
    expectRect(inner.canvasRect(), {350, 880, 560, 140}, "after the panel moved");

    // A pulse scales about the pivot; the child scales with it.
    panel.transform().setLocalScale({2, 2, 1});
    expectRect(panel.canvasRect(), {40, 760, 1200, 400}, "scaled panel");
    // The insets are scaled as well: 40 + 2 * 10 = 60 across and 760 + 2 * 20 = 800 up.
    expectRect(inner.canvasRect(), {60, 800, 1120, 280}, "scaled child");
    EXPECT_TRUE(inner.containsCanvasPoint({65, 805}));
    // Inside the scaled panel, which starts at 40, but left of the child, which starts at 60.
    EXPECT_FALSE(inner.containsCanvasPoint({55, 805}));

    // A quarter turn about the pivot swaps the extents.
    panel.transform().setLocalScale({1, 1, 1});
    panel.transform().setLocalEulerAngles({0, 0, 90});
    // canvasRect() gives the upright box around the turned shape: 200 wide and 600 high about the
    // unmoved pivot at (640, 960).
    expectRect(panel.canvasRect(), {540, 660, 200, 600}, "turned panel");
    // This point is inside only because of the turn, as the panel used to end at 1060. The next
    // one was inside before the turn and no longer is.
    EXPECT_TRUE(panel.containsCanvasPoint({640, 1200}));
    EXPECT_FALSE(panel.containsCanvasPoint({900, 960}));
}

// Game code and tweens move the transform directly, so the anchored position has to take over such
// moves. Otherwise the next layout would put the object back where it was.
TEST(LayoutTest, TransformMovesFromOutsideBecomeTheAnchoredPosition) {
    UiFixture f;
    RectTransform& panel = f.box(f.root(), "panel", {.5f, .5f}, {0, 0}, {400, 400});
    RectTransform& r = f.box(panel, "coin", {.5f, .5f}, {0, 0}, {50, 50});
    // Local positions are relative to the parent's pivot, here the canvas centre.
    r.transform().setLocalPosition({10, 45, 0});
    expectVec(r.anchoredPosition(), {10, 45}, "local move");
    expectVec(r.canvasPosition(), {550, 1005}, "local move on the canvas");
    r.transform().setPosition({100, 200, 0});
    // The panel's pivot is at the canvas centre (540, 960), so subtracting that turns a world
    // position into an anchored one.
    expectVec(r.anchoredPosition(), {100 - 540, 200 - 960}, "world move");
    // A layout change keeps the moved place.
    r.setSizeDelta({60, 60});
    expectVec(r.canvasPosition(), {100, 200}, "after a resize");
    r.setCanvasPosition({300, 400});
    expectVec(r.transform().position().xy(), {300, 400}, "canvas position");
    expectVec(r.anchoredPosition(), {300 - 540, 400 - 960}, "anchored after canvas position");

    // A world-space tween moves it like any other object.
    tween::move(r.gameObject(), {500, 600, 0}, 0.1f);
    // The frames have to outlast the 0.1 second tween, as only its end point is checked.
    f.frames(10);
    expectVec(r.anchoredPosition(), {500 - 540, 600 - 960}, "after the tween");
}

TEST(LayoutTest, TemplatesCopiedUnderAnotherParentLayOutThere) {
    UiFixture f;
    RectTransform& small = f.box(f.root(), "small", {0, 0}, {0, 0}, {100, 100});
    // Anchored by its upper-right corner, so it spans (580, 1620) to (1080, 1920).
    RectTransform& large = f.box(f.root(), "large", {1, 1}, {0, 0}, {500, 300});
    RectTransform& tile = stretch(createChild(small, "tile"), 10, 10, 10, 10);
    // The clone takes over the anchors and insets, not the 80 x 80 size they gave under the small
    // parent. With 10 on each side, the 500 x 300 parent gives 480 x 280.
    GameObject& copy = tile.gameObject().clone(&large.gameObject());
    auto* copied = copy.getComponent<RectTransform>();
    // Stops here if the clone has no RectTransform, since the pointer is dereferenced next.
    ASSERT_NE(copied, nullptr);
    expectRect(copied->canvasRect(), {590, 1630, 480, 280}, "copy in the large parent");
    expectRect(tile.canvasRect(), {10, 10, 80, 80}, "original unchanged");
}

// The scale is the smaller of width / 1080 and height / 1920, so the whole reference area fits,
// and the canvas grows along the other axis. For 2000 x 1000 the ratios are 1.85 and 0.52; the
// smaller gives a canvas 2000 / 0.5208 = 3840 wide and 1920 high.
TEST(LayoutTest, ReferenceResolutionScalesToShowTheWholeReferenceArea) {
    struct Case {
        Vec2 output;
        float scale;
        Vec2 size;
    };
    const Case cases[] = {
        {{1080, 1920}, 1, {1080, 1920}},
        {{540, 960}, 0.5f, {1080, 1920}},
        {{720, 1280}, 2.0f / 3.0f, {1080, 1920}},
        {{1170, 2532}, 1170.0f / 1080, {1080, 2532 * 1080.0f / 1170}},  // taller than the reference
        {{1440, 1920}, 1, {1440, 1920}},                                // wider
        {{2000, 1000}, 1000.0f / 1920, {3840, 1920}},                   // landscape
    };
    for (const Case& c : cases) {
        UiFixture f(c.output);
        RectTransform& top = f.box(f.root(), "top bar", {.5f, 1}, {0, 0}, {1080, 100});
        RectTransform& full = stretch(createChild(f.root(), "full"));
        f.frame();
        const std::string what =
            std::to_string(int(c.output.x)) + "x" + std::to_string(int(c.output.y));
        EXPECT_NEAR(f.canvas->scale(), c.scale, 1e-5f) << what;
        expectVec(f.canvas->size(), c.size, what, 1e-2f);
        expectRect(full.canvasRect(), {0, 0, c.size.x, c.size.y}, what, 1e-2f);
        // The top bar hugs the top edge on every shape.
        expectRect(top.canvasRect(), {(c.size.x - 1080) / 2, c.size.y - 100, 1080, 100}, what,
                   1e-2f);
        // The output's far corner maps to the canvas's upper-right corner, so the screen points
        // taken here have y up, unlike the vertices that are drawn.
        expectVec(f.canvas->screenToCanvas(c.output), c.size, what, 1e-2f);
    }
}

TEST(LayoutTest, ResizingTheOutputLaysTheCanvasOutAgain) {
    UiFixture f({1080, 1920});
    RectTransform& full = stretch(createChild(f.root(), "full"));
    RectTransform& corner = f.box(f.root(), "corner", {1, 1}, {-10, -10}, {100, 100});
    f.frame();
    // Only the backend's size changes; the canvas picks it up during the next frame. The width
    // ratio is now 1.33 but the height still limits the scale to 1, so the canvas becomes 1440
    // wide.
    f.backend.size = {1440, 1920};  // the window became wider
    f.frame();
    expectRect(full.canvasRect(), {0, 0, 1440, 1920}, "full after resize");
    expectRect(corner.canvasRect(), {1330, 1810, 100, 100}, "corner after resize");

    // Without a backend the canvas follows the world's screen size when the pointer needs it.
    f.rs.setBackend(nullptr);
    f.world.setScreenSize({540, 1200});
    // Called directly because no frame is run here. For 540 x 1200 the width limits the scale to
    // 0.5, so the canvas is 1200 / 0.5 = 2400 high.
    f.canvas->layout();
    EXPECT_NEAR(f.canvas->scale(), 0.5f, 1e-6f);
    expectRect(full.canvasRect(), {0, 0, 1080, 2400}, "full after the screen size changed");
}

TEST(LayoutTest, DegenerateSizesNeverBreakLayout) {
    // An output of no size, as a window might briefly report, must still leave a canvas that can
    // be laid out.
    UiFixture f({0, 0});
    RectTransform& r = f.box(f.root(), "zero", {.5f, .5f}, {0, 0}, {0, 0});
    f.frame();
    EXPECT_EQ(r.size(), (Vec2{0, 0}));
    EXPECT_FALSE(r.containsCanvasPoint(r.canvasPosition() + Vec2{1, 1}));
    // A scale of zero has no inverse, so a canvas point cannot be carried back into the
    // rectangle's own space. The answer must be no, even at the pivot itself.
    r.transform().setLocalScale({0, 0, 0});
    EXPECT_FALSE(r.containsCanvasPoint(r.canvasPosition()));
    f.canvas->resize({0, 100});  // ignored
    // Sizes come from dividing the output by the scale, so the scale has to stay above zero, here
    // after both a 0 x 0 output and a resize with one zero side.
    EXPECT_GT(f.canvas->scale(), 0);
}

}  // namespace
