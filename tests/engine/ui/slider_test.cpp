/*
 * Tests how a slider turns a value into a clamped, normalized position and shows it through its
 * fill and handle. The Bar fixture places a slider of known size and logs each value it reports.
 * Tests set values directly or press on the bar, then compare the value, the fill's anchors or
 * rect and the log.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/slider.h"
#include "engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using ui_test::UiFixture;

namespace {

/// A 1000 x 40 bar at the bottom of the canvas: x 40..1040.
struct Bar : UiFixture {
    Slider& slider = createSlider(root(), "bar", nullptr, nullptr, Color::black(), Color::white());
    // Taken from the slider, which therefore has to be declared first.
    RectTransform& fill = *slider.fillRect().get();
    std::vector<float> changes;
    Bar() {
        // The bar spans y 100 to 140, so the presses at y 120 below hit its middle.
        place(*slider.rectTransform(), {.5f, 0}, {0, 100}, {1000, 40});
        slider.onValueChanged.add([this](float v) { changes.push_back(v); });
    }
};

TEST(SliderTest, ValueIsClampedAndDrivesTheFill) {
    struct Case {
        float min, max, value;
        bool whole;
        float expectValue, expectNormalized;
    };
    // The normalized value is (value - min) / (max - min): 5 of 0 to 40 gives 0.125. Whole numbers
    // round, so 3.6 becomes 4. An empty range would divide by zero and reads 0 instead.
    const Case cases[] = {
        {0, 1, 0.25f, false, 0.25f, 0.25f},
        {0, 1, 2, false, 1, 1},
        {0, 1, -1, false, 0, 0},
        {0, 40, 5, true, 5, 0.125f},  // five balls of forty
        {0, 10, 3.6f, true, 4, 0.4f},
        {5, 5, 5, false, 5, 0},  // an empty range reads empty
        {0, 0, 3, true, 0, 0},
    };
    for (const Case& c : cases) {
        Bar f;
        // The range comes before the value: against the initial maximum of 1, a value of 5 would
        // be cut to 1.
        f.slider.setRange(c.min, c.max);
        f.slider.setWholeNumbers(c.whole);
        f.slider.setValue(c.value);
        EXPECT_FLOAT_EQ(f.slider.value(), c.expectValue)
            << c.min << ".." << c.max << " = " << c.value;
        EXPECT_FLOAT_EQ(f.slider.normalizedValue(), c.expectNormalized);
        // The fill grows through its right anchor while its left edge stays at x 40; 0.125 makes
        // it 125 units wide.
        EXPECT_EQ(f.fill.anchorMax(), (Vec2{c.expectNormalized, 1}));
        EXPECT_NEAR(f.fill.canvasRect().w, 1000 * c.expectNormalized, 1e-3f);
        EXPECT_NEAR(f.fill.canvasRect().x, 40, 1e-3f);
    }
}

TEST(SliderTest, ValueChangedIsRaisedOnlyForRealChanges) {
    Bar f;
    f.slider.setValue(0.5f);
    f.slider.setValue(0.5f);
    f.slider.setValue(7);  // clamped to 1
    f.slider.setValue(9);  // still 1
    f.slider.setValueWithoutNotify(0.2f);
    // The silent 0.2 lies above the new maximum, so the value drops to 0.1, and that change is
    // reported.
    f.slider.setMaxValue(0.1f);  // re-clamps the value
    EXPECT_EQ(f.changes, (std::vector<float>{0.5f, 1, 0.1f}));
    EXPECT_FLOAT_EQ(f.slider.value(), 0.1f);
}

TEST(SliderTest, FilledImagesAndOtherDirectionsFollowTheValue) {
    Bar f;
    auto* image = dynamic_cast<ui::Image*>(f.fill.graphic());
    ASSERT_NE(image, nullptr);
    image->type = ui::Image::Type::Filled;
    f.slider.setValue(0.3f);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.3f);
    EXPECT_EQ(f.fill.anchorMax(), (Vec2{1, 1})) << "the fill image spans the bar and cuts itself";

    // Back to a simple image, the fill shows the value through its anchors again, as the next
    // direction change checks.
    image->type = ui::Image::Type::Simple;
    f.slider.setDirection(Slider::Direction::RightToLeft);
    // Filling from the right, 0.3 covers the span from 1 - 0.3 = 0.7 to 1.
    EXPECT_EQ(f.fill.anchorMin(), (Vec2{0.7f, 0}));
    f.slider.setDirection(Slider::Direction::BottomToTop);
    EXPECT_EQ(f.fill.anchorMax(), (Vec2{1, 0.3f}));

    RectTransform& handle = f.box(*f.fill.parentRect(), "handle", {0, 0}, {0, 0}, {20, 20});
    // box() put the pivot in the corner; centred, the handle's middle sits on the value's
    // position, 40 + 0.3 * 1000 = 340.
    handle.setPivot({.5f, .5f});
    f.slider.setHandleRect(&handle);
    f.slider.setDirection(Slider::Direction::LeftToRight);
    EXPECT_NEAR(handle.canvasRect().center().x, 40 + 300, 1e-3f);
}

TEST(SliderTest, InteractiveSlidersFollowThePointerProgressBarsDoNot) {
    Bar f;
    // (290 - 40) / 1000 = 0.25, and 790 gives 0.75 in the same way.
    f.down({290, 120});  // a quarter along
    EXPECT_NEAR(f.slider.value(), 0.25f, 1e-4f);
    f.move({790, 120});
    EXPECT_NEAR(f.slider.value(), 0.75f, 1e-4f);
    // Far off the bar the press still drives the slider, and the value stops at the maximum.
    f.move({2000, 120});
    EXPECT_FLOAT_EQ(f.slider.value(), 1);
    f.up({2000, 120});

    f.slider.interactable = false;
    f.tap({290, 120});
    EXPECT_FLOAT_EQ(f.slider.value(), 1);
}

}  // namespace
