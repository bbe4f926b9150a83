/*
 * Runs UI property tweens in frames of 1/60 s and compares the properties with their targets once
 * the durations have passed. Tweens on one object run side by side, and stopping them goes by
 * component.
 */
#include <gtest/gtest.h>

#include "engine/tween/tween.h"
#include "engine/ui/ui_fixture.h"
#include "engine/ui/ui_tweens.h"

using namespace engine;
using namespace engine::ui;
using ui_test::UiFixture;

namespace {

TEST(UiTweensTest, RectangleGroupAndGraphicPropertiesReachTheirEnds) {
    UiFixture f;
    RectTransform& r = f.box(f.root(), "cheer", {.5f, .5f}, {0, 0}, {300, 100});
    CanvasGroup& g = addGroup(r, 0);
    ui::Image& img = addImage(r, nullptr, Color(1, 1, 1, 1));
    RectTransform& mask = stretch(createChild(r, "mask"));

    anchorMinTo(r, {0.25f, 0}, 0.5f);
    anchorMaxTo(r, {0.25f, 1}, 0.5f);
    sizeDeltaTo(r, {100, 0}, 0.5f);
    offsetMaxTo(mask, {0, -40}, 0.5f);
    fadeTo(g, 1, 0.25f);
    colorTo(img, Color(1, 0, 0, 1), 0.25f);
    // 8 frames are about 0.13 s, inside the 0.25 s fade. The 37 that follow bring the total to
    // 0.75 s, past the longest tween.
    f.frames(8);
    EXPECT_GT(g.alpha(), 0.1f);
    EXPECT_LT(g.alpha(), 1.0f);
    f.frames(37);
    EXPECT_EQ(r.anchorMin(), (Vec2{0.25f, 0}));
    EXPECT_EQ(r.anchorMax(), (Vec2{0.25f, 1}));
    const Rect cr = r.canvasRect();
    // Both x anchors end at 0.25 * 1080 = 270, with the width of 100 centred there. Vertically the
    // anchors span the canvas, and the mask loses 40 of its 1920.
    EXPECT_NEAR(cr.x, 270 - 50, 1e-3f);
    EXPECT_NEAR(cr.h, 1920, 1e-3f);
    EXPECT_NEAR(mask.canvasRect().h, 1880, 1e-3f);
    EXPECT_FLOAT_EQ(g.alpha(), 1);
    EXPECT_EQ(img.color(), Color(1, 0, 0, 1));

    anchoredPositionTo(r, {0, 300}, 0.2f);
    fadeTo(img, 0.25f, 0.2f);
    f.frames(20);
    EXPECT_EQ(r.anchoredPosition(), (Vec2{0, 300}));
    EXPECT_FLOAT_EQ(img.alpha(), 0.25f);
}

TEST(UiTweensTest, StoppingTweensOfOneComponentLeavesTheOthersRunning) {
    UiFixture f;
    RectTransform& r = f.box(f.root(), "logo", {.5f, .5f}, {0, 0}, {300, 100});
    CanvasGroup& g = addGroup(r, 0);
    anchoredPositionTo(r, {0, 500}, 1);
    tween::scale(r.gameObject(), 2.0f, 1);
    fadeTo(g, 1, 1);
    f.frames(30);
    const Vec2 halfway = r.anchoredPosition();
    // The 1 is the position tween: the scale was started on the game object and the fade on the
    // group.
    EXPECT_EQ(stopTweens(r), 1);
    f.frames(40);
    EXPECT_EQ(r.anchoredPosition(), halfway) << "stopped where it was";
    EXPECT_FLOAT_EQ(g.alpha(), 1);
    EXPECT_FLOAT_EQ(r.transform().localScale().x, 2);

    // Completing jumps to the end; destroying the target ends its tweens.
    anchoredPositionTo(r, {0, -200}, 1);
    stopTweens(r, true);
    EXPECT_EQ(r.anchoredPosition(), (Vec2{0, -200}));
    tween::Tween fade = fadeTo(g, 0, 1);
    r.gameObject().destroy();
    f.frames(5);
    // The fade needs 60 frames, so after 5 it can have ended only because its target is gone.
    EXPECT_FALSE(fade.isActive());
}

}  // namespace
