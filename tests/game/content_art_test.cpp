/*
 * Measures the generated pictures pixel by pixel and compares them with the geometry constants of
 * the game, so that what is drawn lines up with what the ball hits. Most tests fetch sprites by
 * name from the fixture's library, turn their solid pixels into a world-space box around the pivot
 * with solidExtent, and compare its edges within about two pixels. The pattern test instead draws
 * balls directly and compares the images with each other. The remaining tests check properties the
 * screens depend on, such as white centred icons, stretchable borders and full-height backgrounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "game/content/art.h"
#include "game/content/geometry.h"

namespace {

namespace G = Hoopy::Geometry;
using engine::Sprite;
using engine::SpritePtr;

/// The world-space box of a sprite's solid pixels (alpha at least `threshold`), placed with its
/// pivot at the origin.
struct Extent {
    // Starts inside out, so the first solid pixel sets all four edges. A picture without solid
    // pixels keeps these values and fails any size check.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    float width() const { return maxX - minX; }
    float height() const { return maxY - minY; }
};
// Walks the sprite's rectangle in its texture and widens the box by the edges of each solid pixel,
// divided by the pixels per unit.
Extent solidExtent(const Sprite& s, float threshold = 0.5f) {
    const engine::Image& img = s.texture->image();
    Extent e;
    // The pivot is a fraction of the rectangle, measured from its lower left corner; here it
    // becomes pixels.
    const float pivotX = s.pivot.x * s.rect.w, pivotY = s.pivot.y * s.rect.h;
    for (int y = 0; y < static_cast<int>(s.rect.h); ++y)
        for (int x = 0; x < static_cast<int>(s.rect.w); ++x) {
            // Offset by the rectangle's corner, since a sprite may cover just a part of its
            // texture.
            if (img.pixel(static_cast<int>(s.rect.x) + x, static_cast<int>(s.rect.y) + y).a <
                threshold)
                continue;
            // Pixel edges in sprite space (y up from the bottom).
            const float left = x - pivotX, right = x + 1 - pivotX;
            // Image rows count down from the top, world y counts up. With a height of 100 and the
            // pivot at 0.5, row 0 spans 49 to 50 above the pivot and row 99 spans -50 to -49.
            const float bottom = (s.rect.h - y - 1) - pivotY, top = (s.rect.h - y) - pivotY;
            e.minX = std::min(e.minX, left / s.pixelsPerUnit);
            e.maxX = std::max(e.maxX, right / s.pixelsPerUnit);
            e.minY = std::min(e.minY, bottom / s.pixelsPerUnit);
            e.maxY = std::max(e.maxY, top / s.pixelsPerUnit);
        }
    return e;
}

// Grows a to cover b as well. Merging into a fresh Extent simply gives b, because its starting
// edges lose every comparison.
void merge(Extent& a, const Extent& b) {
    a.minX = std::min(a.minX, b.minX);
    a.minY = std::min(a.minY, b.minY);
    a.maxX = std::max(a.maxX, b.maxX);
    a.maxY = std::max(a.maxY, b.maxY);
}

// Two pixels of the world density: edges are anti-aliased, strings have a width.
constexpr float kTol = 2.0f / G::kPixelsPerUnit;

TEST(ContentArt, BasketPartsSitOnTheCollidersGeometry) {
    auto& lib = content_test::library();
    struct Case {
        std::vector<std::string> sprites;
        float minX, maxX, minY, maxY;
    };
    // The rim is placed by its distance from the board, but the net's pivot lies at the rim's
    // middle, so the net's expected edges are shifted by this amount.
    const float mid = 0.5f * (G::kRimStart + G::kRimEnd);
    // The sprites of one row are measured as a single box: the rim is drawn in two halves, and
    // only the two together have to fill the rim's span.
    const Case cases[] = {
        {{"backboard"}, -G::kBoardWidth, 0, G::kBoardBottom, G::kBoardTop},
        {{"rim_back", "rim_front"},
         G::kRimStart,
         G::kRimEnd,
         -G::kRimThickness / 2,
         G::kRimThickness / 2},
        // The net hangs from the rim's line, its pivot in the middle of its top edge.
        {{"net"},
         G::kRimStart + G::kNetTopInset - mid,
         G::kRimEnd - G::kNetTopInset - mid,
         -G::kNetDepth,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprites.front());
        Extent e;
        for (const auto& n : c.sprites) {
            const SpritePtr s = lib.sprite(n);
            // The tolerance is computed from this density, so a sprite of another density would be
            // judged by the wrong margin.
            EXPECT_FLOAT_EQ(s->pixelsPerUnit, G::kPixelsPerUnit);
            merge(e, solidExtent(*s));
        }
        EXPECT_NEAR(e.minX, c.minX, kTol);
        EXPECT_NEAR(e.maxX, c.maxX, kTol);
        EXPECT_NEAR(e.minY, c.minY, kTol);
        EXPECT_NEAR(e.maxY, c.maxY, kTol);
    }
    // The net's bottom edge: its strings meet the narrower opening.
    const SpritePtr net = lib.sprite("net");
    const engine::Image& img = net->texture->image();
    // The pivot's row, counted from the top, plus the net's depth in pixels gives the bottom edge;
    // two rows less lands within the strings instead of on the blurred edge. With a height of 100,
    // a pivot at 0.9 and a depth of 80 pixels this is 10 + 80 - 2 = 88.
    const int bottomRow = static_cast<int>(std::lround((1 - net->pivot.y) * net->rect.h +
                                                       G::kNetDepth * G::kPixelsPerUnit)) -
                          2;
    float left = 1e9f, right = -1e9f;
    for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, bottomRow).a >= 0.5f) {
            left = std::min(left, (x - net->pivot.x * net->rect.w) / G::kPixelsPerUnit);
            right = std::max(right, (x + 1 - net->pivot.x * net->rect.w) / G::kPixelsPerUnit);
        }
    // The row lies two pixels above the bottom, where a narrowing net is still slightly wider, so
    // the tolerance is doubled.
    EXPECT_NEAR(left, G::kRimStart + G::kNetBottomInset - mid, 2 * kTol);
    EXPECT_NEAR(right, G::kRimEnd - G::kNetBottomInset - mid, 2 * kTol);
}

TEST(ContentArt, NetFramesShareOneCanvasAndPivotAndDiffer) {
    auto& lib = content_test::library();
    const SpritePtr rest = lib.sprite("net_frame_0");
    // Frame 0 is the net at rest and must be the same picture as the plain net, or the net would
    // jump when its animation begins or ends.
    EXPECT_EQ(rest->texture->image(), lib.sprite("net")->texture->image());
    for (int i = 1; i < Hoopy::Content::art::kNetFrames; ++i) {
        const SpritePtr f = lib.sprite("net_frame_" + std::to_string(i));
        SCOPED_TRACE(i);
        // Equal size and pivot let one frame replace another without moving the net.
        EXPECT_EQ(f->rect.w, rest->rect.w);
        EXPECT_EQ(f->rect.h, rest->rect.h);
        EXPECT_EQ(f->pivot, rest->pivot);
        EXPECT_NE(f->texture->image(), rest->texture->image());
        // Every frame still hangs from the rim's line.
        EXPECT_NEAR(solidExtent(*f).maxY, 0, kTol);
    }
}

TEST(ContentArt, EveryBallIsADiscOfTheBallsDiameterAroundItsPivot) {
    auto& lib = content_test::library();
    for (const auto* b : content_test::catalogue().get<Hoopy::Virtuals::Ball>()) {
        SCOPED_TRACE(b->id());
        const SpritePtr s = lib.sprite("ball/" + b->id());
        const Extent e = solidExtent(*s);
        // Sprites may differ in density, so two pixels are converted with the sprite's own value.
        const float tol = 2.0f / s->pixelsPerUnit;
        // Height, not width: a planet's ring reaches out sideways.
        EXPECT_NEAR(e.height(), G::kBallDiameter, tol);
        // A box centred on the pivot has opposite edges that cancel out, such as -0.5 and 0.5.
        EXPECT_NEAR(e.minY + e.maxY, 0, tol) << "centred on the pivot";
        if (b->look.pattern != "planet") {
            EXPECT_NEAR(e.width(), G::kBallDiameter, tol);
            EXPECT_NEAR(e.minX + e.maxX, 0, tol);
        }
        // The icon shows the disc at the same world size, so it can stand in for the ball.
        const SpritePtr icon = lib.sprite("ball/" + b->id() + "/icon");
        const Extent ie = solidExtent(*icon);
        if (b->look.pattern != "planet") {
            EXPECT_NEAR(ie.width(), G::kBallDiameter, 2.0f / icon->pixelsPerUnit);
        }
        if (b->fireLook) {
            const SpritePtr fire = lib.sprite("ball/" + b->id() + "/fire");
            EXPECT_FLOAT_EQ(fire->pixelsPerUnit, s->pixelsPerUnit);
            // Widths in pixels can be compared directly because the line above requires equal
            // densities.
            EXPECT_GE(fire->rect.w, s->rect.w) << "the halo surrounds the same disc";
        }
    }
}

TEST(ContentArt, EveryPatternDrawsItsOwnDesignWithItsSecondColour) {
    using Hoopy::Virtuals::BallLook;
    const std::vector<std::string> patterns = {
        "basketball", "stripes", "dots",  "stars",   "beach", "soccer", "tennis", "planet",
        "eightball",  "smiley",  "rings", "checker", "swirl", "gem",    "volley", "flame"};
    // Gives the share of pixels whose red, green and blue differ by more than 0.15 in total,
    // ignoring alpha. Images of unequal size count as entirely different.
    const auto differing = [](const engine::Image& a, const engine::Image& b) {
        if (a.width() != b.width() || a.height() != b.height()) return 1.0f;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const engine::Color p = a.pixel(x, y), q = b.pixel(x, y);
                // The comparison binds tighter than the assignment, so each pixel adds 0 or 1. The
                // primary and secondary colours below differ by 0.8 + 0.2 + 0.7 = 1.7, far above
                // the limit.
                n += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.15f;
            }
        return static_cast<float>(n) / (a.width() * a.height());
    };
    std::vector<engine::Image> pictures;
    for (const auto& p : patterns) {
        SCOPED_TRACE(p);
        BallLook look;
        look.pattern = p;
        look.primary = {0.9f, 0.5f, 0.2f, 1};
        look.secondary = {0.1f, 0.3f, 0.9f, 1};
        look.accent = {0.2f, 0.9f, 0.3f, 1};
        // The same pattern with all three colours alike: a pattern that ignored its second and
        // third colour would look identical and fail.
        BallLook plain = look;
        plain.secondary = plain.primary;
        plain.accent = plain.primary;
        const auto drawn = Hoopy::Content::art::ball(look, false, "a");
        const auto flat = Hoopy::Content::art::ball(plain, false, "b");
        EXPECT_GT(differing(drawn->texture->image(), flat->texture->image()), 0.02f)
            << "the pattern shows";
        pictures.push_back(drawn->texture->image());
    }
    // Compares each pair once; 16 patterns make 120 pairs.
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(differing(pictures[i], pictures[j]), 0.02f)
                << patterns[i] << " looks like " << patterns[j];
}

TEST(ContentArt, IconsAreCentredWhiteGlyphs) {
    auto& lib = content_test::library();
    for (const std::string& name : Hoopy::Content::art::iconNames()) {
        SCOPED_TRACE(name);
        const SpritePtr s = lib.sprite("icon/" + name);
        const engine::Image& img = s->texture->image();
        // Sums for the centre of gravity, with each pixel weighted by its alpha so that soft edges
        // count in part.
        double covered = 0, cx = 0, cy = 0;
        bool white = true;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const engine::Color c = img.pixel(x, y);
                // Nearly transparent pixels are left out, as their stored colour is not visible
                // and need not be white.
                if (c.a <= 0.02f) continue;
                white = white && c.r > 0.97f && c.g > 0.97f && c.b > 0.97f;
                covered += c.a;
                // Half a pixel is added to use the pixel's centre; otherwise a symmetric glyph
                // would come out slightly off 0.5.
                cx += c.a * (x + 0.5);
                cy += c.a * (y + 0.5);
            }
        EXPECT_TRUE(white) << "tinted by the buttons, so drawn white";
        const double area = covered / (img.width() * img.height());
        // The lower bound refuses an empty or barely visible icon, the upper one a mostly filled
        // square.
        EXPECT_GT(area, 0.08);
        EXPECT_LT(area, 0.7);
        EXPECT_NEAR(cx / covered / img.width(), 0.5, 0.12);
        EXPECT_NEAR(cy / covered / img.height(), 0.5, 0.12);
    }
}

TEST(ContentArt, SlicedPiecesHaveBordersThatFit) {
    auto& lib = content_test::library();
    for (const char* name : {"panel", "button", "timer_back", "timer_fill", "timer_fill_low",
                             "progress_back", "progress_fill"}) {
        SCOPED_TRACE(name);
        const SpritePtr s = lib.sprite(name);
        ASSERT_TRUE(s->sliced());
        // Borders wider than the piece would overlap and leave no middle to stretch.
        EXPECT_LE(s->borderLeft + s->borderRight, s->rect.w);
        EXPECT_LE(s->borderBottom + s->borderTop, s->rect.h);
        // The middle must be stretchable: its columns are alike.
        const engine::Image& img = s->texture->image();
        const int y = img.height() / 2;
        // Samples two neighbouring pixels at the centre; a difference there would be smeared out
        // when the piece is stretched.
        EXPECT_EQ(img.pixel(img.width() / 2, y), img.pixel(img.width() / 2 + 1, y));
    }
}

TEST(ContentArt, FullScreenPicturesCoverTheCameraHeight) {
    auto& lib = content_test::library();
    std::vector<std::string> names = {"background", "flash"};
    // A fire background is expected for every ball, also for those without a fire look of their
    // own.
    for (const auto* b : content_test::catalogue().get<Hoopy::Virtuals::Ball>())
        names.push_back("ball/" + b->id() + "/fire_background");
    for (const auto& n : names) {
        SCOPED_TRACE(n);
        const SpritePtr s = lib.sprite(n);
        // The height is 16 world units and the shape 9 to 16, so the width comes to about 9 units.
        EXPECT_NEAR(s->size().y, 16.0f, 1e-3f);
        EXPECT_NEAR(s->size().x / s->size().y, 9.0f / 16.0f, 0.01f);
    }
}

}  // namespace
