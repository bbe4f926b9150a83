/*
 * Steps a World through simulated frames to check UI slides and sprite-frame animation without
 * waiting in real time. The slide tests share one canvas child and watch its anchors, which are
 * what the slides move. The animation fixture builds on the same setup and identifies the visible
 * frame by its sprite name. Times are chosen just before and just after an expected event, so both
 * early and late behaviour fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/texture.h"
#include "engine/tween/ease.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_build.h"
#include "framework/utils/image_animation.h"
#include "framework/utils/ui_help.h"

using Brindle::Utils::UIHelp;
using engine::Vec2;
using engine::tween::Ease;
using Side = UIHelp::OffscreenPositions;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The members depend on one another in order: the canvas is created in world and cheer under the
// canvas.
struct UiHelpTest : ::testing::Test {
    engine::World world;
    engine::ui::Canvas& canvas = engine::ui::createCanvas(world, "Canvas");
    engine::ui::RectTransform& cheer = engine::ui::place(engine::ui::createChild(canvas, "Cheer"),
                                                         {0.5f, 0.5f}, {40, 25}, {600, 200});

    void run(double seconds) {
        // Rounds to whole frames, so 0.3 s is 18. Plain truncation could lose a frame when the
        // division lands just below a whole number.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i)
            world.frame(kFrame);
    }
};

TEST_F(UiHelpTest, CenterSlideStartsLeftOfTheParentAndCompletesWithTheMinimumAnchor) {
    int completed = 0;
    UIHelp::AnimateToCenter(cheer, Side::Left, 0.6f, Ease::Linear, [&] { ++completed; });
    EXPECT_EQ(cheer.anchorMin(), (Vec2{-1.2f, 0}));
    EXPECT_EQ(cheer.anchorMax(), (Vec2{-1.2f, 1}));
    EXPECT_EQ(cheer.anchoredPosition(), (Vec2{0, 0})) << "the pivot rides on the anchor line";

    run(0.3);
    // Halfway through a linear slide from -1.2 to 0.5: -1.2 + 1.7 / 2 = -0.35.
    EXPECT_NEAR(cheer.anchorMin().x, -0.35f, 0.03f);
    EXPECT_NEAR(cheer.anchorMax().x, cheer.anchorMin().x, 1e-5f);
    // This brings the clock to 0.55 s, short of the 0.6 s duration; the next 0.1 s passes it.
    run(0.25);
    EXPECT_EQ(completed, 0);
    run(0.1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(cheer.anchorMin(), (Vec2{0.5f, 0}));
    EXPECT_EQ(cheer.anchorMax(), (Vec2{0.5f, 1}));
    // Running on well past the end shows that the callback is not repeated.
    run(1);
    EXPECT_EQ(completed, 1);
}

TEST_F(UiHelpTest, ShortFormSlidesForHalfASecondWithSineOut) {
    int completed = 0;
    UIHelp::AnimateToCenter(cheer, Side::Left, [&] { ++completed; });
    run(0.25);
    // At half of the 0.5 s duration, sine-out gives sin(pi/4), about 0.707, so x is about 0.002. A
    // linear slide would be at -0.35, far outside the tolerance.
    const float expected = -1.2f + 1.7f * std::sin(0.5f * std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(cheer.anchorMin().x, expected, 0.04f);
    run(0.22);
    EXPECT_EQ(completed, 0);
    run(0.06);
    EXPECT_EQ(completed, 1);
}

// Slides on one rect replace each other, and the replaced one must not report completion, since
// its callback would announce an arrival that did not happen.
TEST_F(UiHelpTest, ANewSlideStopsTheRunningOneAndDropsItsCallback) {
    int first = 0, second = 0;
    UIHelp::AnimateToCenter(cheer, Side::Left, 0.5f, Ease::Linear, [&] { ++first; });
    run(0.3);
    // After 0.3 of 0.5 s x is about -0.18, so the jump back to -1.2 below is a visible change.
    ASSERT_GT(cheer.anchorMin().x, -0.5f);
    UIHelp::AnimateToCenter(cheer, Side::Left, 0.5f, Ease::Linear, [&] { ++second; });
    EXPECT_EQ(cheer.anchorMin(), (Vec2{-1.2f, 0})) << "back to the start line at once";
    run(1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Leaving also replaces an arrival that is still under way.
    UIHelp::AnimateToCenter(cheer, Side::Left, 0.5f, Ease::Linear, [&] { ++first; });
    run(0.2);
    UIHelp::AnimateToOffscreen(cheer, Side::Right, 0, 0.3f, Ease::Linear, nullptr);
    run(1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(cheer.anchorMin(), (Vec2{1.5f, 0}));
}

// Right is the only side with its own exit. Left and Bottom leave through the top just as Top
// does, so their expected anchors are the same.
TEST_F(UiHelpTest, OffscreenSlideGoesRightOrElseAboveTheTopAfterItsDelay) {
    struct Case {
        Side side;
        Vec2 min, max;
    };
    const Case cases[] = {
        {Side::Right, {1.5f, 0}, {1.5f, 1}},
        {Side::Top, {0, 1.2f}, {1, 1.2f}},
        {Side::Left, {0, 1.2f}, {1, 1.2f}},
        {Side::Bottom, {0, 1.2f}, {1, 1.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.side));
        // The previous case left the rect offscreen, so each one starts again from the centre
        // line.
        cheer.setAnchors({0.5f, 0}, {0.5f, 1});
        // A nonzero position would expose any reset to zero, which AnimateToCenter does but this
        // slide must not.
        cheer.setAnchoredPosition({30, -10});
        int completed = 0;
        UIHelp::AnimateToOffscreen(cheer, c.side, 1.0f, 0.8f, Ease::OutSine, [&] { ++completed; });
        run(0.9);
        EXPECT_EQ(cheer.anchorMin(), (Vec2{0.5f, 0})) << "nothing moves during the delay";
        // Now at 1.75 s, just short of the 1.0 s delay plus 0.8 s duration; the next step reaches
        // 1.85 s.
        run(0.85);
        EXPECT_EQ(completed, 0) << "not before delay plus duration";
        run(0.1);
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(cheer.anchorMin(), c.min);
        EXPECT_EQ(cheer.anchorMax(), c.max);
        EXPECT_EQ(cheer.anchoredPosition(), (Vec2{30, -10}))
            << "the anchored position is left alone";
    }
}

// Every start line is 1.7 from the centre: 0.5 + 1.7 = 2.2 for Right and Top, 0.5 - 1.7 = -1.2 for
// Bottom. Sideways slides keep the anchors stretched over the height, vertical ones over the
// width.
TEST_F(UiHelpTest, CenterSlidesFromTheOtherSidesEndOnTheMatchingCentreLine) {
    struct Case {
        Side side;
        Vec2 startMin, startMax, endMin, endMax;
    };
    const Case cases[] = {
        {Side::Right, {2.2f, 0}, {2.2f, 1}, {0.5f, 0}, {0.5f, 1}},
        {Side::Top, {0, 2.2f}, {1, 2.2f}, {0, 0.5f}, {1, 0.5f}},
        {Side::Bottom, {0, -1.2f}, {1, -1.2f}, {0, 0.5f}, {1, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.side));
        UIHelp::AnimateToCenter(cheer, c.side, 0.2f, Ease::Linear, nullptr);
        // Checked before any frame runs: the call itself must place the rect at its start line,
        // wherever the previous case left it.
        EXPECT_EQ(cheer.anchorMin(), c.startMin);
        EXPECT_EQ(cheer.anchorMax(), c.startMax);
        run(0.3);
        EXPECT_EQ(cheer.anchorMin(), c.endMin);
        EXPECT_EQ(cheer.anchorMax(), c.endMax);
    }
}

// ---- ImageAnimation ---------------------------------------------------------------------------

engine::SpritePtr frameSprite(const char* name) {
    // All these sprites look the same, a white 2 by 2 image, so tests tell them apart by name.
    return engine::Sprite::whole(
        engine::Texture::create(engine::Image(2, 2, engine::Color::white()), name), 100,
        {0.5f, 0.5f}, name);
}

// The image starts with "still", which is not among the frames, so an untouched picture can be
// recognised.
struct ImageAnimationTest : UiHelpTest {
    std::vector<engine::SpritePtr> frames{frameSprite("a"), frameSprite("b"), frameSprite("c")};
    engine::ui::Image& image = engine::ui::createImage(cheer, "Icon", frameSprite("still"));

    Brindle::Extra::ImageAnimation& animate(std::vector<engine::SpritePtr> sprites,
                                            float interval) {
        engine::GameObject& o = image.gameObject();
        // Inactive while the component is added and filled in, because the animation starts on
        // enabling and would otherwise begin without its sprites and interval.
        o.setActive(false);
        auto& anim = o.addComponent<Brindle::Extra::ImageAnimation>();
        anim._sprites = std::move(sprites);
        anim._interval = interval;
        o.setActive(true);
        return anim;
    }
    std::string shown() const { return image.sprite() ? image.sprite()->name : "-"; }
    /// The frames shown at the middle of each of the next `n` intervals.
    std::vector<std::string> sample(int n, double interval) {
        std::vector<std::string> out;
        // The half-interval offset puts samples far from the moments of change: with 0.1 s they
        // fall at 0.05, 0.15, 0.25 and so on, where a frame of rounding cannot alter the result.
        run(interval / 2);
        for (int i = 0; i < n; ++i) {
            out.push_back(shown());
            run(interval);
        }
        return out;
    }
};

TEST_F(ImageAnimationTest, LoopsThroughTheFramesStartingAtOnce) {
    animate(frames, 0.1f);
    EXPECT_EQ(shown(), "a") << "the first frame shows as soon as it is enabled";
    EXPECT_EQ(sample(6, 0.1), (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
}

TEST_F(ImageAnimationTest, DisablingStopsAndReEnablingRestartsOneLoopFromTheFirstFrame) {
    auto& anim = animate(frames, 0.1f);
    run(0.15);
    ASSERT_EQ(shown(), "b");
    anim.setEnabled(false);
    run(0.5);
    EXPECT_EQ(shown(), "b") << "no frames while disabled";
    anim.setEnabled(true);
    EXPECT_EQ(shown(), "a");
    // A leftover loop running beside the new one would advance the index twice per interval and
    // skip frames here.
    EXPECT_EQ(sample(4, 0.1), (std::vector<std::string>{"a", "b", "c", "a"}))
        << "one loop, not two";

    // The same through the object.
    image.gameObject().setActive(false);
    image.gameObject().setActive(true);
    // Sampling had stopped 4.5 intervals in, with "b" showing, so index 0 proves a restart and not
    // a coincidence.
    EXPECT_EQ(anim._currIndex, 0);
    EXPECT_EQ(sample(3, 0.1), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ImageAnimationTest, WithoutSpritesTheImageKeepsItsPicture) {
    animate({}, 0.1f);
    // Five intervals pass, enough for a loop over the empty list to have replaced the picture.
    run(0.5);
    EXPECT_EQ(shown(), "still");
}

}  // namespace
