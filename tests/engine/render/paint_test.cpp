/*
 * Draws shapes, paints, patterns and effects into small images and reads the pixels back. White
 * paint on a clear image leaves each pixel's alpha equal to its covered share, so the sum of alpha
 * measures an area and single probes show where the edges lie. Pixel (x, y) has its centre at (x +
 * 0.5, y + 0.5), which explains the half coordinates in many arguments. Exact comparisons are used
 * where a pixel is wholly inside or outside, tolerances where an edge or a filter spreads over it.
 * The final test feeds unusable arguments to the drawing calls and expects untouched images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/paint.h"

using namespace engine;
namespace pt = engine::paint;

namespace {

// With opaque paint the result is an area in pixels; paint of alpha 0.5 would give half of it. An
// empty image sums to 0.
float alphaSum(const Image& img) {
    float s = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) s += img.pixel(x, y).a;
    return s;
}

float alphaAt(const Image& img, int x, int y) {
    return img.pixel(x, y).a;
}

// --- Coverage of shapes ---------------------------------------------------------------------

TEST(PaintShapes, DiscEdgesAreCoveredByTheirSubPixelArea) {
    // The disc is centred on the middle of pixel 32, so its rim at 42.5 cuts pixel 42 through the
    // centre and covers about half of it. The area should be about 314.2, and 0.5% of that allows
    // an error of 1.6 pixels.
    Image img(64, 64);
    pt::fillCircle(img, {32.5f, 32.5f}, 10, Color::white());
    EXPECT_NEAR(alphaSum(img), kPi * 100, kPi * 100 * 0.005f) << "area of the disc";
    EXPECT_FLOAT_EQ(alphaAt(img, 32, 32), 1.0f);
    EXPECT_NEAR(alphaAt(img, 41, 32), 1.0f, 0.01f) << "one pixel inside the rim";
    EXPECT_NEAR(alphaAt(img, 42, 32), 0.5f, 0.02f) << "the rim runs through this pixel's centre";
    EXPECT_NEAR(alphaAt(img, 43, 32), 0.0f, 0.01f) << "one pixel outside the rim";
    EXPECT_NEAR(alphaAt(img, 32, 22), 0.5f, 0.02f) << "top rim";
}

TEST(PaintShapes, AreasOfFilledShapesMatchTheirGeometry) {
    struct Case {
        const char* what;
        std::function<void(Image&)> draw;
        float area;
    };
    // Fractional corners make the edges cross pixels, so the area comes out right only if partial
    // coverage does.
    const std::vector<Vec2> lShape = {{10.3f, 10.2f}, {40.6f, 10.2f}, {40.6f, 20.7f},
                                      {20.4f, 20.7f}, {20.4f, 50.1f}, {10.3f, 50.1f}};
    // The bar across the top is 30.3 by 10.5 and the leg below it 10.1 by 29.4, together about
    // 615.1.
    const float lArea = 30.3f * 10.5f + 10.1f * 29.4f;
    const Case cases[] = {
        {"rectangle with fractional edges",
         [](Image& i) {
             pt::fillRect(i, {10.25f, 5.5f, 20.5f, 10.25f}, Color::white());
         },
         20.5f * 10.25f},
        {"rounded rectangle",
         [](Image& i) {
             // Each corner loses a 10 by 10 square less a quarter disc. The four together lose (4
             // - pi) * 100, about 85.8 of the 1200.
             pt::fillRoundedRect(i, {10, 10, 40, 30}, 10, Color::white());
         },
         1200 - (4 - kPi) * 100},
        {"concave polygon", [&](Image& i) { pt::fillPolygon(i, lShape, Color::white()); }, lArea},
        {"ellipse",
         [](Image& i) {
             pt::fillEllipse(i, {32, 32}, {20, 8}, Color::white());
         },
         kPi * 20 * 8},
        {"quarter sector",
         [](Image& i) {
             pt::fillSector(i, {32, 32}, 20, 0, 90, Color::white());
         },
         kPi * 400 / 4},
        {"ring",
         [](Image& i) {
             // A width of 4 is centred on the radius of 15, so the ring runs from 13 to 17.
             pt::strokeCircle(i, {32, 32}, 15, 4, Color::white());
         },
         kPi * (17 * 17 - 13 * 13)},
        {"thick line with butt caps",
         [](Image& i) {
             pt::line(i, {10, 30}, {50, 30}, 3, Color::white(), pt::Cap::Butt);
         },
         40 * 3},
        {"thick line with round caps",
         [](Image& i) {
             // Each round cap adds a half disc of radius 2 beyond its end; the two make one disc
             // of area 4 pi.
             pt::line(i, {10, 30}, {50, 30}, 4, Color::white(), pt::Cap::Round);
         },
         40 * 4 + kPi * 4},
    };
    for (const Case& c : cases) {
        Image img(64, 64);
        c.draw(img);
        // The tolerance scales with the shape: 1.5% of the butt-capped line's 120 is 1.8 pixels.
        // The shapes must lie wholly within the 64 by 64 image, or clipping would lower the sum.
        EXPECT_NEAR(alphaSum(img), c.area, c.area * 0.015f) << c.what;
    }
}

TEST(PaintShapes, ConcavePartsAndCornersStayClear) {
    Image img(64, 64);
    // Whole-number corners put the edges between pixels, so the probes can expect exactly 0 or 1.
    // Pixel (30, 30) lies within the bounding box but outside the outline.
    const std::vector<Vec2> lShape = {{10, 10}, {40, 10}, {40, 20}, {20, 20}, {20, 50}, {10, 50}};
    pt::fillPolygon(img, lShape, Color::white());
    EXPECT_FLOAT_EQ(alphaAt(img, 15, 45), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(img, 35, 15), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(img, 30, 30), 0.0f) << "inside the notch";

    Image rr(64, 64);
    pt::fillRoundedRect(rr, {10, 10, 40, 30}, 10, Color::white());
    // The corner's arc is centred at (20, 20). This pixel's centre is about 13.4 away from it,
    // well beyond the radius of 10.
    EXPECT_FLOAT_EQ(alphaAt(rr, 10, 10), 0.0f) << "rounded-off corner";
    EXPECT_FLOAT_EQ(alphaAt(rr, 30, 10), 1.0f) << "straight top edge";
    EXPECT_FLOAT_EQ(alphaAt(rr, 30, 9), 0.0f);

    Image outline(64, 64);
    pt::strokeRoundedRect(outline, {10, 10, 40, 30}, 6, 2, Color::white());
    EXPECT_FLOAT_EQ(alphaAt(outline, 30, 25), 0.0f) << "a stroke leaves the inside empty";
    // The stroke is centred on the edge at y = 10, so rows 9 and 10 each get a share. A stroke
    // laid wholly inside or outside would fail one of the two checks.
    EXPECT_GT(alphaAt(outline, 30, 9), 0.4f);
    EXPECT_GT(alphaAt(outline, 30, 10), 0.4f);
}

TEST(PaintShapes, FillRulesDecideSelfIntersections) {
    // A pentagram drawn in one stroke: its centre is wound twice.
    std::vector<Vec2> star;
    // Steps of 144 degrees visit every second corner of a pentagon: 90, 234, 18, 162 and 306
    // degrees. The sine is subtracted because rows grow downwards, which puts the first point at
    // the top.
    for (int i = 0; i < 5; ++i) {
        const float a = (90 + i * 144) * kDeg2Rad;
        star.push_back({32 + 25 * std::cos(a), 32 - 25 * std::sin(a)});
    }
    Image nonZero(64, 64), evenOdd(64, 64);
    pt::fillPolygon(nonZero, star, Color::white(), pt::FillRule::NonZero);
    pt::fillPolygon(evenOdd, star, Color::white(), pt::FillRule::EvenOdd);
    // A winding number of 2 is not zero, so the first rule fills the centre; it is even, so the
    // second leaves it clear.
    EXPECT_FLOAT_EQ(alphaAt(nonZero, 32, 32), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(evenOdd, 32, 32), 0.0f);
    // The inner pentagon's corners are about 9.5 from the centre and the tip is 25 away, so a
    // distance of 20 falls inside the point.
    const Vec2 tip{32, 32 - 20};  // inside the upper point, wound once
    EXPECT_FLOAT_EQ(alphaAt(evenOdd, static_cast<int>(tip.x), static_cast<int>(tip.y)), 1.0f);

    // A square with a square hole, as two contours of opposite winding.
    const std::vector<std::vector<Vec2>> contours = {{{10, 10}, {50, 10}, {50, 50}, {10, 50}},
                                                     {{20, 20}, {20, 40}, {40, 40}, {40, 20}}};
    // The windings of +1 and -1 cancel to 0 in the hole. If both contours ran the same way, the
    // non-zero rule would fill it.
    Image holed(64, 64);
    pt::fillContours(holed, contours, Color::white());
    EXPECT_FLOAT_EQ(alphaAt(holed, 30, 30), 0.0f);
    EXPECT_FLOAT_EQ(alphaAt(holed, 15, 30), 1.0f);
    EXPECT_NEAR(alphaSum(holed), 1600 - 400, 2);
}

TEST(PaintShapes, ArcsCoverTheirSweepAndCapsDifferAtTheEnds) {
    // The stroke covers radii 18 to 22. Pixel (46, 17) has its centre 14.5 right of and 14.5 above
    // the middle, a radius of about 20.5.
    Image round(64, 64), butt(64, 64);
    pt::strokeArc(round, {32, 32}, 20, 4, 0, 90, Color::white(), pt::Cap::Round);
    pt::strokeArc(butt, {32, 32}, 20, 4, 0, 90, Color::white(), pt::Cap::Butt);
    // Upper right (45 degrees, y grows downwards in rows) is inside the sweep; lower left is not.
    EXPECT_FLOAT_EQ(alphaAt(round, 46, 17), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(round, 17, 46), 0.0f);
    EXPECT_FLOAT_EQ(alphaAt(round, 12, 32), 0.0f) << "180 degrees";
    // Just below the start point (0 degrees, going clockwise): a round cap reaches it.
    EXPECT_GT(alphaAt(round, 51, 33), 0.8f);
    // The pixel's centre is about 1.6 from the arc's start at (52, 32), within the round cap's
    // radius of 2. The butt end stops at y = 32, just above this pixel.
    EXPECT_FLOAT_EQ(alphaAt(butt, 51, 33), 0.0f);
    // A sweep crossing 0 degrees (from 300 to 60) covers the right side only.
    Image wrap(64, 64);
    // An end angle below the start angle wraps through 0, giving a sweep of 120 degrees rather
    // than the 240 back through the left side.
    pt::strokeArc(wrap, {32, 32}, 20, 4, 300, 60, Color::white());
    EXPECT_FLOAT_EQ(alphaAt(wrap, 52, 32), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(wrap, 12, 32), 0.0f);
}

TEST(PaintShapes, PolylineJoinsAreCoveredOnce) {
    Image img(64, 64);
    const std::vector<Vec2> pts = {{10, 10}, {50, 10}, {50, 50}};
    // Blending the two segments one after the other would give 0.5 + 0.5 * 0.5 = 0.75 where they
    // overlap, far outside the tolerance. The stroke must therefore be painted as one shape.
    pt::polyline(img, pts, 4, Color(1, 1, 1, 0.5f));
    // A half-transparent stroke stays half-transparent where its segments overlap at the join.
    EXPECT_NEAR(alphaAt(img, 50, 10), 0.5f, 0.01f);
    EXPECT_NEAR(alphaAt(img, 30, 10), 0.5f, 0.01f);
}

// --- Paints ---------------------------------------------------------------------------------

TEST(PaintGradients, EndsTakeTheEndColoursAndClampBeyond) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    Image img(100, 1);
    // The ends sit on the centres of pixels 20 and 79, so those two take the exact end colours.
    // Pixel 50 is at (50.5 - 20.5) / 59, about 0.51 of the way.
    pt::fillAll(img, pt::Paint::linear({20.5f, 0}, {79.5f, 0}, pt::Gradient(red, blue)));
    EXPECT_EQ(img.pixel(0, 0), red) << "before the start";
    EXPECT_EQ(img.pixel(20, 0), red) << "at the start";
    EXPECT_EQ(img.pixel(79, 0), blue) << "at the end";
    EXPECT_EQ(img.pixel(99, 0), blue) << "past the end";
    const Color mid = img.pixel(50, 0);
    EXPECT_NEAR(mid.r, 0.5f, 0.02f);
    EXPECT_NEAR(mid.b, 0.5f, 0.02f);

    Image radial(41, 41);
    // The corner pixel is about 28.3 from the centre, past the radius of 20, and so takes the last
    // colour.
    pt::fillAll(radial, pt::Paint::radial({20.5f, 20.5f}, 20,
                                          pt::Gradient(Color::white(), Color::black())));
    EXPECT_EQ(radial.pixel(20, 20), Color::white());
    EXPECT_EQ(radial.pixel(0, 0), Color::black());
}

TEST(PaintGradients, StopsMixPremultipliedSoFadesDoNotDarken) {
    // Halfway, premultiplied red is 0.5 and alpha is 0.5, which divides back to a full red of 1.
    // Mixing straight channels would let the colour of the invisible stop leak in.
    pt::Gradient fade(Color{1, 0, 0, 1}, Color::clear());
    const Color half = fade.at(0.5f);
    EXPECT_NEAR(half.r, 1.0f, 1e-4f);
    EXPECT_NEAR(half.a, 0.5f, 1e-4f);

    pt::Gradient three;
    // The stops are added out of order on purpose: a lookup must find them by position, not by the
    // order of the calls.
    three.add(1, Color::black()).add(0, Color::white()).add(0.5f, Color{1, 0, 0, 1});
    EXPECT_EQ(three.at(0), Color::white());
    EXPECT_EQ(three.at(0.5f), (Color{1, 0, 0, 1}));
    EXPECT_EQ(three.at(2), Color::black());
    EXPECT_EQ(pt::Gradient().at(0.5f), Color::clear());
    // NaN compares false with every stop position, so it needs a defined answer; here it is the
    // first stop's colour.
    EXPECT_EQ(three.at(std::numeric_limits<float>::quiet_NaN()), Color::white());
}

// --- Patterns -------------------------------------------------------------------------------

TEST(PaintPatterns, StripesDotsAndChecksRepeat) {
    Image bands(20, 20);
    // With a period of 10 and a width of 5, rows 0 to 4 are painted and rows 5 to 9 stay clear,
    // then row 10 starts again. Half of the 400 pixels are covered.
    pt::stripes(bands, 0, 10, 5, Color::white());
    EXPECT_FLOAT_EQ(alphaAt(bands, 3, 0), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(bands, 3, 5), 0.0f);
    EXPECT_FLOAT_EQ(alphaAt(bands, 3, 10), 1.0f);
    EXPECT_NEAR(alphaSum(bands) / 400, 0.5f, 0.01f);

    Image vertical(20, 20);
    // An angle of 90 degrees makes the bands run down the image, so the same pattern now shows
    // along x.
    pt::stripes(vertical, 90, 10, 5, Color::white());
    EXPECT_FLOAT_EQ(alphaAt(vertical, 0, 7), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(vertical, 5, 7), 0.0f);

    Image check(8, 8);
    // Cells are 4 pixels wide. The painted cells are those whose column and row numbers add up to
    // an odd number, such as (1, 0) for pixel (5, 1), so the top left cell stays clear.
    pt::checker(check, 4, Color::white());
    EXPECT_FLOAT_EQ(alphaAt(check, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(alphaAt(check, 5, 1), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(check, 5, 5), 0.0f);

    Image polka(40, 40);
    // The row at y = 10 has dots at x = 10 and 30, which leaves x = 20 bare. The next row, at y =
    // 30, is shifted by 10 and has a dot there.
    pt::dots(polka, 20, 3, Color::white(), {10, 10});
    EXPECT_FLOAT_EQ(alphaAt(polka, 10, 10), 1.0f);
    EXPECT_FLOAT_EQ(alphaAt(polka, 20, 10), 0.0f);
    EXPECT_FLOAT_EQ(alphaAt(polka, 20, 30), 1.0f) << "odd rows shift by half the spacing";
}

TEST(PaintPatterns, BasketballSeamsStayOnTheBallAndTurn) {
    Image ball(64, 64);
    pt::basketballSeams(ball, {32, 32}, 24, 2, Color::black());
    EXPECT_FLOAT_EQ(alphaAt(ball, 2, 32), 0.0f) << "outside the disc";
    EXPECT_GT(alphaAt(ball, 45, 32), 0.9f) << "horizontal centre line";
    EXPECT_GT(alphaAt(ball, 32, 15), 0.9f) << "vertical centre line";
    EXPECT_FLOAT_EQ(alphaAt(ball, 40, 22), 0.0f) << "leather between the seams";
    EXPECT_GT(alphaAt(ball, 43, 20), 0.9f) << "right side seam";
    // Columns x and 63 - x have their centres equally far from the middle at 32, so they form
    // mirrored pairs. Sampling each third pixel of the left half is enough to compare the two
    // sides.
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 32; x += 3)
            ASSERT_NEAR(alphaAt(ball, x, y), alphaAt(ball, 63 - x, y), 0.02f)
                << "mirror symmetric at " << x << "," << y;

    Image turned(64, 64);
    pt::basketballSeams(turned, {32, 32}, 24, 2, Color::black(), 45);
    // The unturned ball is probed at the same spot first, which shows that a seam was there to
    // turn away.
    EXPECT_GT(alphaAt(ball, 38, 32), 0.9f);
    EXPECT_FLOAT_EQ(alphaAt(turned, 38, 32), 0.0f) << "the centre line turned away";
    // The pixel's centre is 9.5 right of and 9.5 above the middle, exactly on the 45 degree line.
    EXPECT_GT(alphaAt(turned, 41, 22), 0.5f) << "now along the diagonal";
}

TEST(PaintNoise, IsDeterministicPerSeedAndInRange) {
    // The limits start at opposite ends of the expected range, so samples can only pull them
    // apart. One value below 0 or above 1 is enough to fail the checks after the loop.
    float lo = 1, hi = 0;
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        const float x = i * 3.7f, y = i * 1.3f;
        const float a = pt::noise(x, y, 8, 7, 3);
        EXPECT_EQ(a, pt::noise(x, y, 8, 7, 3));
        // Two seeds may agree at some points by chance, so a single sample that differs by more
        // than 0.05 is enough.
        differs = differs || std::fabs(a - pt::noise(x, y, 8, 8, 3)) > 0.05f;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    EXPECT_TRUE(differs) << "another seed gives another pattern";
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT(hi - lo, 0.3f) << "the noise actually varies";
    EXPECT_TRUE(pt::noiseImage(16, 16, 4, 3, 2, Color::black(), Color::white()) ==
                pt::noiseImage(16, 16, 4, 3, 2, Color::black(), Color::white()));

    Image leather(16, 16, Color{0.8f, 0.4f, 0.1f, 1});
    leather.setPixel(0, 0, Color::clear());
    pt::grain(leather, 4, 0.2f, 1);
    EXPECT_EQ(leather.pixel(0, 0), Color::clear()) << "grain keeps clear pixels clear";
    // Grain may change the colour but must leave an opaque pixel fully opaque.
    EXPECT_EQ(leather.pixel(5, 5).a, 1.0f);
}

// --- Compositing ----------------------------------------------------------------------------

TEST(PaintCompositing, StampCopiesScalesTurnsAndTints) {
    // Four different colours, so that a flipped or transposed copy would show.
    Image src(2, 2);
    src.setPixel(0, 0, {1, 0, 0, 1});
    src.setPixel(1, 0, {0, 1, 0, 1});
    src.setPixel(0, 1, {0, 0, 1, 1});
    src.setPixel(1, 1, Color::white());

    Image copy(6, 6);
    // The position is where the source's top left corner lands: source (0, 0) goes to (3, 2) and
    // source (1, 1) to (4, 3). A sum of 4 shows that no other pixel was touched.
    pt::stamp(copy, src, {3, 2});
    EXPECT_EQ(copy.pixel(3, 2), (Color{1, 0, 0, 1}));
    EXPECT_EQ(copy.pixel(4, 3), Color::white());
    EXPECT_EQ(copy.pixel(2, 2), Color::clear());
    EXPECT_FLOAT_EQ(alphaSum(copy), 4);

    Image tinted(6, 6);
    pt::StampOptions half;
    half.tint = {1, 1, 1, 0.5f};
    pt::stamp(tinted, src, {0, 0}, half);
    EXPECT_NEAR(tinted.pixel(1, 1).a, 0.5f, 0.01f);
    EXPECT_EQ(tinted.pixel(1, 1).r, 1.0f) << "tint alpha does not darken the colour";

    Image block(4, 4, Color{1, 0, 0, 1});
    Image big(20, 20);
    pt::StampOptions twice;
    twice.scale = {2, 2};
    // The 4 by 4 block grows to 8 by 8, 64 pixels. The tolerance leaves room for filtering along
    // its edges.
    pt::stamp(big, block, {2, 2}, twice);
    EXPECT_EQ(big.pixel(5, 5), (Color{1, 0, 0, 1}));
    EXPECT_NEAR(alphaSum(big), 64, 1.5f);

    Image bar(4, 2, Color::white());
    Image turned(20, 20);
    pt::StampOptions quarter;
    quarter.pivot = {0.5f, 0.5f};
    quarter.rotationDeg = 90;
    // Turned about its centre, the 4 by 2 bar covers x from 9 to 11 and y from 8 to 12. Its area
    // stays 8.
    pt::stamp(turned, bar, {10, 10}, quarter);
    EXPECT_FLOAT_EQ(alphaAt(turned, 10, 8), 1.0f) << "the bar now stands upright";
    EXPECT_FLOAT_EQ(alphaAt(turned, 12, 10), 0.0f);
    EXPECT_NEAR(alphaSum(turned), 8, 0.1f);

    // One-pixel columns, on and off, shrunk to a third: each target pixel averages three of them
    // (point sampling would land on single columns and answer 0 or 1).
    Image columns(12, 12);
    pt::stripes(columns, 90, 2, 1, Color::white(), {0.5f, 0});
    // Both asserts confirm the pattern, even columns on and odd ones off, because the averages
    // below depend on it.
    ASSERT_EQ(alphaAt(columns, 0, 0), 1.0f);
    ASSERT_EQ(alphaAt(columns, 1, 0), 0.0f);
    Image shrunk(8, 8);
    pt::StampOptions third;
    third.scale = {1.0f / 3, 1.0f / 3};
    pt::stamp(shrunk, columns, {0, 0}, third);
    // Target pixel 0 averages columns 0 to 2 (on, off, on), and pixel 1 averages columns 3 to 5
    // (off, on, off).
    EXPECT_NEAR(alphaAt(shrunk, 0, 1), 2.0f / 3, 0.03f);
    EXPECT_NEAR(alphaAt(shrunk, 1, 1), 1.0f / 3, 0.03f);
}

TEST(PaintCompositing, ResizeAveragesAndMaskClips) {
    Image src(4, 1);
    src.setPixel(0, 0, Color::black());
    src.setPixel(1, 0, Color::white());
    src.setPixel(2, 0, Color::black());
    src.setPixel(3, 0, Color::white());
    // Each target pixel covers one black and one white source pixel; picking a single one would
    // give 0 or 1.
    Image half = pt::resized(src, 2, 1);
    EXPECT_NEAR(half.pixel(0, 0).r, 0.5f, 0.01f);
    EXPECT_NEAR(half.pixel(1, 0).r, 0.5f, 0.01f);
    Image grown = pt::resized(Image(1, 1, Color{0, 1, 0, 1}), 3, 3);
    // Enlarging a single pixel must not fade towards the border, where there is no neighbour to
    // mix with.
    EXPECT_EQ(grown.pixel(2, 2), (Color{0, 1, 0, 1}));
    EXPECT_TRUE(pt::resized(Image(), 3, 3).pixel(0, 0) == Color::clear());

    Image layer(8, 8, Color::white());
    Image mask(8, 8);
    // The mask is painted black to show that its alpha decides and not its brightness: the layer
    // survives under it.
    pt::fillRect(mask, {0, 0, 4, 8}, Color::black());
    pt::maskWith(layer, mask);
    EXPECT_EQ(alphaAt(layer, 1, 1), 1.0f);
    EXPECT_EQ(alphaAt(layer, 6, 1), 0.0f);
}

TEST(PaintEffects, BlurSpreadsKeepsMassAndColour) {
    Image img(41, 41);
    // The square holds 25 pixels of alpha and sits 18 pixels from each border, so the blur has
    // room to spread without losing any of it over the edge.
    pt::fillRect(img, {18, 18, 5, 5}, Color{1, 0, 0, 1});
    pt::blur(img, 3);
    EXPECT_NEAR(alphaSum(img), 25, 0.5f);
    EXPECT_LT(alphaAt(img, 20, 20), 0.5f);
    EXPECT_GT(alphaAt(img, 26, 20), 0.01f);
    // Columns 14 and 26 are both 6 away from the centre column 20.
    EXPECT_NEAR(alphaAt(img, 14, 20), alphaAt(img, 26, 20), 0.01f) << "symmetric";
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            if (img.pixel(x, y).a > 0.05f) {
                ASSERT_NEAR(img.pixel(x, y).r, 1.0f, 0.05f) << "no dark fringe from clear pixels";
                ASSERT_NEAR(img.pixel(x, y).g, 0.0f, 0.05f);
            }
}

TEST(PaintEffects, DropShadowFallsOnTheOffsetSideUnderTheShape) {
    Image src(40, 40);
    pt::fillCircle(src, {20, 20}, 8, Color::white());
    Image out = pt::withDropShadow(src, {4, 4}, 1.5f, Color{0, 0, 0, 0.6f});
    EXPECT_EQ(out.pixel(20, 20), Color::white()) << "the shape stays on top";
    // This pixel's centre is about 11.9 from the disc's centre, outside its radius of 8, but only
    // 6.7 from the shadow's centre at (24, 24). What shows here is therefore shadow alone.
    const Color shadow = out.pixel(30, 25);
    EXPECT_GT(shadow.a, 0.3f);
    EXPECT_LT(shadow.r, 0.1f);
    EXPECT_LT(out.pixel(9, 15).a, 0.02f) << "nothing on the far side";

    Image only = pt::shadowOf(src, 2, Color::black());
    // The rim is at y = 28 and this pixel's centre at 29.5, so the blur alone can have brought
    // alpha here.
    EXPECT_GT(alphaAt(only, 20, 29), 0.05f) << "blurred past the rim";
    // The shadow takes its outline from the source's alpha but its colour from the argument, so
    // the white disc turns black.
    EXPECT_EQ(only.pixel(20, 20).r, 0.0f);
}

TEST(PaintRobustness, DegenerateArgumentsDrawNothingAndDoNotCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two points enclose no area, and the third list mixes usable points with coordinates that are
    // not finite.
    const std::vector<Vec2> none, two = {{1, 1}, {3, 3}}, bad = {{nan, 1}, {3, inf}, {5, 5}};
    const std::function<void(Image&)> calls[] = {
        [](Image& i) {
            pt::fillCircle(i, {4, 4}, 0, Color::white());
        },
        [&](Image& i) {
            pt::fillCircle(i, {nan, 4}, 3, Color::white());
        },
        [&](Image& i) {
            // An infinite radius counts as unusable and draws nothing, although such a disc would
            // cover the whole image.
            pt::fillCircle(i, {4, 4}, inf, Color::white());
        },
        [&](Image& i) {
            pt::fillEllipse(i, {4, 4}, {0, 3}, Color::white());
        },
        [](Image& i) {
            pt::strokeCircle(i, {4, 4}, 3, -1, Color::white());
        },
        [](Image& i) {
            // Equal start and end angles mean an empty sweep, not a full circle.
            pt::strokeArc(i, {4, 4}, 3, 1, 10, 10, Color::white());
        },
        [](Image& i) {
            pt::fillSector(i, {4, 4}, -2, 0, 90, Color::white());
        },
        [&](Image& i) {
            pt::line(i, {1, 1}, {nan, 2}, 2, Color::white());
        },
        [](Image& i) {
            pt::line(i, {1, 1}, {1, 1}, 0, Color::white());
        },
        [&](Image& i) { pt::polyline(i, none, 2, Color::white()); },
        [](Image& i) {
            // A negative width is not flipped into a rectangle that extends to the left; it is
            // treated as empty.
            pt::fillRect(i, {1, 1, -2, 3}, Color::white());
        },
        [](Image& i) {
            pt::fillRoundedRect(i, {1, 1, 0, 3}, 1, Color::white());
        },
        [&](Image& i) { pt::fillPolygon(i, two, Color::white()); },
        [&](Image& i) { pt::fillPolygon(i, bad, Color::white()); },
        [](Image& i) { pt::stripes(i, 0, 0, 1, Color::white()); },
        [](Image& i) { pt::dots(i, 4, 0, Color::white()); },
        [](Image& i) { pt::checker(i, -1, Color::white()); },
        [](Image& i) {
            pt::basketballSeams(i, {4, 4}, 0, 1, Color::white());
        },
        [](Image& i) {
            pt::stamp(i, Image(), {0, 0});
        },
        [](Image& i) {
            pt::StampOptions flat;
            // A scale of 0 cannot be inverted to map target pixels back to the source.
            flat.scale = {0, 1};
            pt::stamp(i, Image(2, 2, Color::white()), {0, 0}, flat);
        },
        [](Image& i) { pt::blur(i, 0); },
        [](Image& i) {
            pt::fillDistance(i, {0, 0, 8, 8}, nullptr, Color::white());
        },
    };
    int index = 0;
    for (const auto& call : calls) {
        // Each call also runs on an image without pixels, where no row or column may be touched.
        Image empty;
        call(empty);
        Image img(8, 8);
        call(img);
        // The sum catches NaN written to alpha as well, since NaN never equals 0. The index counts
        // from 0 in the order of the list above.
        EXPECT_EQ(alphaSum(img), 0.0f) << "call " << index;
        ++index;
    }
    Image e;
    pt::blur(e, 4);
    EXPECT_TRUE(pt::withDropShadow(e, {1, 1}, 2, Color::black()).empty());
    // One point makes no star, so the list is empty. Five points give ten corners, an outer and an
    // inner one for each.
    EXPECT_TRUE(pt::starPoints({0, 0}, 1, 0.5f, 1).empty());
    EXPECT_EQ(pt::starPoints({0, 0}, 2, 1, 5).size(), 10u);
}

}  // namespace
