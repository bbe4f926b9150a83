/*
 * Builds small UI trees in a fixture, runs frames and checks what reaches the recording backend:
 * the order of draw calls, their textures, vertices, colours and clip rectangles. The tree is set
 * up first, then a frame is run, and only then are the calls read, because they describe the
 * latest frame. Layout is in canvas units with y up from the lower left, while vertices are in
 * output pixels with y down from the top, so expected heights are flipped and scaled. Several
 * tests go on changing the same tree, so their later expectations depend on the earlier steps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/text.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using ui_test::UiFixture;

namespace {

// The bounds start inside out, so the first vertex replaces all four. With no vertices the minimum
// stays above the maximum.
struct Extent {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
};

// Works on any run of vertices, so it can measure a whole draw call or, given a copied slice, a
// single glyph.
Extent extentOf(const std::vector<Vertex2D>& vs) {
    Extent e;
    for (auto& v : vs) {
        e.minX = std::min(e.minX, v.x);
        e.minY = std::min(e.minY, v.y);
        e.maxX = std::max(e.maxX, v.x);
        e.maxY = std::max(e.maxY, v.y);
    }
    return e;
}

// Each image has its own texture, so none of them are merged and the list of texture names is the
// draw order itself: a parent, then its subtree, then the next sibling.
TEST(DrawingTest, ChildrenDrawOverParentsAndLaterSiblingsOverEarlierOnes) {
    UiFixture f;
    ui::Image& back = createImage(f.root(), "back", UiFixture::sprite(4, 4, "back"));
    ui::Image& a = createImage(*back.rectTransform(), "a", UiFixture::sprite(4, 4, "a"));
    createImage(*a.rectTransform(), "a child", UiFixture::sprite(4, 4, "a child"));
    createImage(*back.rectTransform(), "b", UiFixture::sprite(4, 4, "b"));
    createImage(f.root(), "front", UiFixture::sprite(4, 4, "front"));
    f.frame();
    EXPECT_EQ(f.callTextures(), (std::vector<std::string>{"back", "a", "a child", "b", "front"}));

    // Moving "a" takes its child along, so the pair is now drawn after "b". "front" still comes
    // last because it is a sibling of "back", not of "a".
    a.gameObject().setAsLastSibling();
    f.frame();
    EXPECT_EQ(f.callTextures(), (std::vector<std::string>{"back", "b", "a", "a child", "front"}));

    // Another canvas with a higher sort order draws over this one, whatever the creation order.
    Canvas& over = createCanvas(f.world, "over", 5);
    // Created after "over" but sorted below it, so creation order alone would give the opposite
    // result. The fixture's own canvas draws in between, which is why only the first and last
    // names are checked.
    Canvas& under = createCanvas(f.world, "under", -5);
    createImage(*over.rectTransform(), "over", UiFixture::sprite(4, 4, "over"));
    createImage(*under.rectTransform(), "under", UiFixture::sprite(4, 4, "under"));
    f.frame();
    EXPECT_EQ(f.callTextures().front(), "under");
    EXPECT_EQ(f.callTextures().back(), "over");
}

TEST(DrawingTest, ImagesAreQuadsInOutputPixelsWithTheirSpriteRegion) {
    UiFixture f({540, 960});  // half scale
    auto tex = Texture::create(engine::Image(200, 100, Color::white()), "atlas");
    // The right half and upper half of the 200 x 100 texture: u runs from 100/200 = 0.5 to 1, v
    // from 0 to 50/100 = 0.5.
    auto cell = Sprite::region(tex, {100, 0, 100, 50});
    ui::Image& img = createImage(f.root(), "cell", cell, Color(1, 0, 0, 0.5f));
    // 200 x 100 units at half scale are 100 x 50 pixels. Resting on the canvas's bottom edge, they
    // take rows 960 - 50 = 910 to 960.
    place(*img.rectTransform(), {0, 0}, {0, 0}, {200, 100});
    f.frame();
    ASSERT_EQ(f.backend.calls.size(), 1u);
    const auto& vs = f.backend.calls[0].vertices;
    // A quad is two separate triangles with no shared vertices, hence six rather than four. The
    // other vertex counts in these tests rest on the same figure.
    ASSERT_EQ(vs.size(), 6u);
    const Extent e = extentOf(vs);
    EXPECT_NEAR(e.minX, 0, 1e-3f);
    EXPECT_NEAR(e.maxX, 100, 1e-3f);
    EXPECT_NEAR(e.minY, 910, 1e-3f);
    EXPECT_NEAR(e.maxY, 960, 1e-3f);
    // The quad's middle is (50, 935), so comparing with it tells which corner a vertex is,
    // whatever order the vertices come in. The colour must arrive unchanged, with red still 1 at
    // half opacity.
    for (const Vertex2D& v : vs) {
        EXPECT_NEAR(v.u, v.x < 50 ? 0.5f : 1.0f, 1e-5f);
        EXPECT_NEAR(v.v, v.y < 935 ? 0.0f : 0.5f, 1e-5f);  // the top of the region is the top row
        EXPECT_EQ(v.color, Color(1, 0, 0, 0.5f));
    }
}

// One sprite, 30 x 30 with borders of 10, is drawn in different ways into the same rectangle. A
// new fixture for each case keeps settings from carrying over.
TEST(DrawingTest, ImageTypesShapeTheirTriangles) {
    auto tex = Texture::create(engine::Image(30, 30, Color::white()), "frame");
    auto framed = Sprite::sliced(tex, 10, 10, 10, 10);
    // The extent is in output pixels and is not read when no triangles are expected, so the empty
    // case can leave it at its inside-out default.
    struct Case {
        const char* name;
        ui::Image::Type type;
        float fill;
        bool preserveAspect;
        int triangles;
        Extent extent;
    };
    // A 300 x 100 rectangle at the canvas's lower-left corner: pixels x 0..300, y 1820..1920.
    const Case cases[] = {
        {"simple", ui::Image::Type::Simple, 1, false, 2, {0, 1820, 300, 1920}},
        {"sliced: nine quads", ui::Image::Type::Sliced, 1, false, 18, {0, 1820, 300, 1920}},
        {"filled to 40 percent", ui::Image::Type::Filled, 0.4f, false, 2, {0, 1820, 120, 1920}},
        {"filled to nothing", ui::Image::Type::Filled, 0, false, 0, {}},
        {"square sprite kept square", ui::Image::Type::Simple, 1, true, 2, {0, 1820, 100, 1920}},
    };
    // The expected widths follow from the 300 x 100 rectangle. A fill of 0.4 gives 300 * 0.4 = 120
    // pixels, and a square sprite keeping its shape is limited by the height to 100 x 100, here at
    // the left end. Nine sliced quads make 18 triangles.
    for (const Case& c : cases) {
        UiFixture f;
        ui::Image& img = createImage(f.root(), "img", framed);
        place(*img.rectTransform(), {0, 0}, {0, 0}, {300, 100});
        img.type = c.type;
        img.setFillAmount(c.fill);
        img.preserveAspect = c.preserveAspect;
        f.frame();
        EXPECT_EQ(f.backend.triangleCount(), c.triangles) << c.name;
        // With nothing drawn there may be no first call, so this has to come before the calls are
        // indexed.
        if (c.triangles == 0) continue;
        const Extent e = extentOf(f.backend.calls[0].vertices);
        EXPECT_NEAR(e.minX, c.extent.minX, 1e-3f) << c.name;
        EXPECT_NEAR(e.minY, c.extent.minY, 1e-3f) << c.name;
        EXPECT_NEAR(e.maxX, c.extent.maxX, 1e-3f) << c.name;
        EXPECT_NEAR(e.maxY, c.extent.maxY, 1e-3f) << c.name;
        if (c.type == ui::Image::Type::Sliced) {
            // Corners keep their ten pixels; only the middle stretches.
            std::vector<float> xs;
            for (auto& v : f.backend.calls[0].vertices) xs.push_back(v.x);
            // std::unique only drops equal neighbours, so the list must be sorted first. The
            // tolerance merges columns that differ by rounding, leaving the four grid lines: 0,
            // 10, 300 - 10 = 290 and 300.
            std::sort(xs.begin(), xs.end());
            xs.erase(std::unique(xs.begin(), xs.end(),
                                 [](float a, float b) { return std::fabs(a - b) < 1e-3f; }),
                     xs.end());
            EXPECT_EQ(xs, (std::vector<float>{0, 10, 290, 300})) << c.name;
        }
        if (c.type == ui::Image::Type::Filled) {
            // A sprite squeezed into the 120 pixels would still reach u = 1 at its right edge. A
            // cut one stops at u = 0.4.
            float maxU = 0;
            for (auto& v : f.backend.calls[0].vertices) maxU = std::max(maxU, v.u);
            EXPECT_NEAR(maxU, c.fill, 1e-5f) << c.name << ": the sprite is cut, not squeezed";
        }
    }
}

// Of all the things created here only "no sprite" may draw: an image without a sprite is a plain
// quad in its own colour, while an empty texture, a zero side, full transparency, an empty string
// or a disabled component gives no vertices.
TEST(DrawingTest, MissingSpritesEmptyRectanglesAndInvisibleThingsDrawNothingOrPlainQuads) {
    UiFixture f;
    ui::Image& plain = createImage(f.root(), "no sprite", nullptr, Color(0, 1, 0, 1));
    auto empty = Sprite::whole(Texture::create(engine::Image(0, 0), "empty"));
    createImage(f.root(), "empty texture", empty);
    // Only the width is zero; one empty side is enough to draw nothing.
    place(*createImage(f.root(), "zero size", UiFixture::sprite(2, 2, "zero")).rectTransform(),
          {0, 0}, {0, 0}, {0, 50});
    createImage(f.root(), "transparent catcher", nullptr, Color::clear());
    createText(f.root(), "empty text", "");
    ui::Image& hidden = createImage(f.root(), "hidden", UiFixture::sprite(2, 2, "hidden"));
    hidden.setEnabled(false);
    f.frame();
    ASSERT_EQ(f.backend.calls.size(), 1u);
    EXPECT_EQ(f.backend.calls[0].texture, nullptr);
    // The transparent catcher has no texture either, so if drawn it could join this call instead
    // of adding one. Six vertices, not twelve, show that it was left out.
    EXPECT_EQ(f.backend.calls[0].vertices.size(), 6u);
    EXPECT_EQ(f.backend.calls[0].vertices[0].color, Color(0, 1, 0, 1));
    // With the one visible image inactive the frame has no calls at all, so the call seen before
    // was its own.
    plain.gameObject().setActive(false);
    f.frame();
    EXPECT_TRUE(f.backend.calls.empty());
}

// A group's alpha multiplies with those of the groups above it and then with the image's own
// colour. The same tree is changed step by step, so the order of the steps matters.
TEST(DrawingTest, GroupOpacityMultipliesDownTheTree) {
    UiFixture f;
    RectTransform& outer = stretch(createChild(f.root(), "outer"));
    CanvasGroup& outerGroup = addGroup(outer, 0.5f);
    RectTransform& inner = stretch(createChild(outer, "inner"));
    CanvasGroup& innerGroup = addGroup(inner, 0.5f);
    ui::Image& img = createImage(inner, "img", nullptr, Color(1, 1, 1, 0.8f));
    createImage(outer, "sibling", nullptr, Color(1, 1, 1, 1));
    f.frame();
    ASSERT_EQ(f.backend.calls.size(), 1u);  // both untextured: one batch
    const auto& vs = f.backend.calls[0].vertices;
    ASSERT_EQ(vs.size(), 12u);
    // The first six vertices belong to "img", whose branch was created first: 0.8 * 0.5 * 0.5 =
    // 0.2. The next six are the sibling's, which is under the outer group only and so gets 0.5.
    EXPECT_NEAR(vs[0].color.a, 0.8f * 0.25f, 1e-5f);
    EXPECT_NEAR(vs[6].color.a, 0.5f, 1e-5f);
    EXPECT_NEAR(innerGroup.effectiveAlpha(), 0.25f, 1e-6f);

    // Now only the inner group's own 0.5 counts, giving 0.8 * 0.5 = 0.4.
    innerGroup.ignoreParentGroups = true;
    f.frame();
    EXPECT_NEAR(f.backend.calls[0].vertices[0].color.a, 0.8f * 0.5f, 1e-5f);

    // The inner group is still ignoring its parents here, so multiplication alone would leave the
    // image visible at 0.4. An alpha of zero has to stop the whole subtree instead.
    outerGroup.setAlpha(0);
    f.frame();
    EXPECT_TRUE(f.backend.calls.empty())
        << "a hidden group hides its subtree, ignoring groups included";
    outerGroup.setAlpha(1);
    innerGroup.ignoreParentGroups = false;
    // Replaces the image's own 0.8, so the result is 1 * 0.5 * 0.5 = 0.25.
    img.setAlpha(0.5f);
    f.frame();
    EXPECT_NEAR(f.backend.calls[0].vertices[0].color.a, 0.25f, 1e-5f);
}

// Nested masks intersect, and the clip ends with the masked subtree. Clip rectangles are given in
// output pixels from the top, so at half scale the canvas values are halved and flipped.
TEST(DrawingTest, MasksClipTheirChildrenToTheirPixelRectangle) {
    UiFixture f({540, 960});
    RectTransform& panel = f.box(f.root(), "panel", {0, 0}, {100, 200}, {400, 300});
    panel.gameObject().addComponent<RectMask>();
    createImage(panel, "child", UiFixture::sprite(2, 2, "child"));
    RectTransform& inner = f.box(panel, "inner", {0, 0}, {200, 100}, {400, 400});
    inner.gameObject().addComponent<RectMask>();
    createImage(inner, "deep", UiFixture::sprite(2, 2, "deep"));
    createImage(f.root(), "after", UiFixture::sprite(2, 2, "after"));
    f.frame();
    // Stops the test unless there are exactly three calls, since the next lines index them by
    // position.
    ASSERT_EQ(f.callTextures(), (std::vector<std::string>{"child", "deep", "after"}));
    const auto& child = f.backend.calls[0];
    const auto& deep = f.backend.calls[1];
    const auto& after = f.backend.calls[2];
    // The panel spans canvas (100, 200) to (500, 500): pixels x 50..250, rows 710..860.
    EXPECT_TRUE(child.clipped);
    // The panel's top edge at canvas 500 becomes row 960 - 500 / 2 = 710, and its 400 x 300 units
    // become 200 x 150 pixels.
    EXPECT_EQ(child.clip, Rect(50, 710, 200, 150));
    // The inner mask, canvas (300, 300) to (700, 700), is cut by the panel's.
    EXPECT_TRUE(deep.clipped);
    // The overlap is canvas (300, 300) to (500, 500), which is x 150 to 250 and rows 710 to 810.
    EXPECT_EQ(deep.clip, Rect(150, 710, 100, 100));
    // Drawn after the panel's subtree, it must not inherit the clip that was in force there.
    EXPECT_FALSE(after.clipped);

    // A mask of no size hides its children and draws on.
    panel.setSizeDelta({0, 300});
    f.frame();
    EXPECT_EQ(f.callTextures(), (std::vector<std::string>{"after"}));
}

TEST(DrawingTest, ImagesOfOneTextureShareADrawCall) {
    UiFixture f;
    auto tex = Texture::create(engine::Image(8, 8, Color::white()), "atlas");
    // Each tile gets a Sprite object of its own, so the batching has to go by texture, not by
    // sprite.
    for (int i = 0; i < 10; ++i) createImage(f.root(), "tile", Sprite::region(tex, {0, 0, 4, 4}));
    createImage(f.root(), "other", UiFixture::sprite(2, 2, "other"));
    createImage(f.root(), "tile again", Sprite::region(tex, {4, 4, 4, 4}));
    f.frame();
    // The last tile uses the atlas too but comes after "other". Joining it to the first batch
    // would change the draw order, so it needs a third call.
    EXPECT_EQ(f.callTextures(), (std::vector<std::string>{"atlas", "other", "atlas"}));
    // Ten quads of six vertices each.
    EXPECT_EQ(f.backend.calls[0].vertices.size(), 60u);
    EXPECT_EQ(f.canvas->lastDrawCalls(), 3);
}

// The first half checks the glyph quads against the atlas, the second counts renders while
// properties change. The render count is what shows whether a cached result was used again.
TEST(DrawingTest, TextIsRenderedAtThePixelScaleAndOnlyAgainWhenSomethingChanges) {
    UiFixture f({540, 960});
    ui::Text& t = createText(f.root(), "score", "12", 100, Color(1, 1, 0, 1));
    place(*t.rectTransform(), {.5f, .5f}, {0, 0}, {600, 200});
    // Three frames with nothing changed must still leave the render count at one.
    f.frames(3);
    // One draw call of the atlas: two glyph quads (six vertices each).
    ASSERT_EQ(f.backend.calls.size(), 1u);
    const Texture* atlas = f.backend.calls[0].texture;
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(f.backend.calls[0].vertices.size(), 12u);
    EXPECT_EQ(t.renderCount(), 1u);
    // Laid out at 50 pixels (100 units at half scale), each glyph drawn one texel per pixel.
    const auto& v = f.backend.calls[0].vertices;
    for (int q = 0; q < 2; ++q) {
        const Extent g = extentOf(std::vector<Vertex2D>(v.begin() + q * 6, v.begin() + q * 6 + 6));
        // Starts inside out, like Extent, so the glyph's first vertex sets both ends.
        float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
        for (int i = q * 6; i < q * 6 + 6; ++i) {
            u0 = std::min(u0, v[i].u), u1 = std::max(u1, v[i].u);
            v0 = std::min(v0, v[i].v), v1 = std::max(v1, v[i].v);
        }
        // The u range times the atlas width is the glyph's width in texels. If that equals its
        // width in pixels, the glyph is neither stretched nor shrunk when drawn.
        EXPECT_NEAR(g.maxX - g.minX, (u1 - u0) * atlas->width(), 1e-2f) << "glyph " << q;
        EXPECT_NEAR(g.maxY - g.minY, (v1 - v0) * atlas->height(), 1e-2f) << "glyph " << q;
        EXPECT_NEAR(g.minX, std::round(g.minX), 1e-3f) << "on whole pixels";
        EXPECT_NEAR(g.minY, std::round(g.minY), 1e-3f) << "on whole pixels";
    }
    const Extent e = extentOf(v);
    // The rectangle is centred on a 540 pixel wide output, so the ink should centre near 270. It
    // is not exact because the space beside the two glyphs may differ.
    EXPECT_NEAR((e.minX + e.maxX) / 2, 270, 3.0f);
    // renderedSize() is in canvas units, so half of it is compared with a layout made directly at
    // 100 * 0.5 = 50 pixels.
    EXPECT_NEAR(t.renderedSize().y * 0.5f, TextRenderer::instance().layout("12", {50}).size.y,
                1e-3f);
    EXPECT_LT(e.maxY - e.minY, t.renderedSize().y * 0.5f) << "ink within the line";
    EXPECT_EQ(v[0].color, Color(1, 1, 0, 1));

    // The render count is a running total and the steps share one text, so adding, removing or
    // moving a step changes the expected numbers after it.
    struct Step {
        const char* name;
        std::function<void()> change;
        uint64_t renders;
    };
    const Step steps[] = {
        {"same string", [&] { t.setText("12"); }, 1},
        {"colour and opacity", [&] { t.setColor(Color(0, 1, 1, 0.5f)); }, 1},
        {"moved and scaled",
         [&] {
             t.rectTransform()->setAnchoredPosition({10, 10});
             // Scaling the transform does not count as a change of pixel size, so the glyphs
             // already rendered are used again.
             t.transform().setLocalScale({1.7f, 1.7f, 1});
         },
         1},
        {"new string", [&] { t.setText("13"); }, 2},
        {"font size", [&] { t.setFontSize(80); }, 3},
        {"output size (canvas scale)",
         [&] {
             // Doubles the canvas scale from 0.5 to 1, so 80 units go from 40 to 80 pixels and the
             // old glyphs no longer match.
             f.backend.size = {1080, 1920};
         },
         4},
        {"rectangle width without wrapping",
         [&] {
             // Without wrapping the width does not affect where the line breaks, so nothing is
             // rendered again. The same kind of change after wrapping is turned on costs a render.
             t.rectTransform()->setSizeDelta({500, 200});
         },
         4},
        {"wrapping", [&] { t.setWrap(true); }, 5},
        {"rectangle width with wrapping",
         [&] {
             t.rectTransform()->setSizeDelta({400, 200});
         },
         6},
    };
    for (const Step& s : steps) {
        s.change();
        // Running several frames shows that a change costs one render at most, not one for each
        // frame.
        f.frames(3);
        EXPECT_EQ(t.renderCount(), s.renders) << s.name;
    }
    // Hidden texts are not rendered at all.
    t.gameObject().setActive(false);
    // The string does change, but the count stays at the last step's 6 because the object is
    // inactive.
    t.setText("14");
    f.frames(3);
    EXPECT_EQ(t.renderCount(), 6u);
}

// Checks the ink's bounds instead of single glyphs. The text is too long for its rectangle on
// purpose, so the overflow mode decides what happens at the sides.
TEST(DrawingTest, TextAlignmentAndOverflow) {
    struct Case {
        const char* name;
        TextAnchor anchor;
        TextOverflow overflow;
        // Expected placement of the drawn quad relative to the 200 x 100 rectangle at pixel
        // (100, 1720) to (300, 1820): which edges it touches, or whether it is inside.
        bool left, right, top, bottom, inside;
    };
    const Case cases[] = {
        {"upper left", TextAnchor::UpperLeft, TextOverflow::Overflow, true, false, true, false,
         false},
        {"lower right", TextAnchor::LowerRight, TextOverflow::Overflow, false, true, false, true,
         false},
        {"truncated", TextAnchor::MiddleCenter, TextOverflow::Truncate, true, true, false, false,
         true},
        {"shrunk to fit", TextAnchor::MiddleCenter, TextOverflow::Shrink, false, false, false,
         false, true},
    };
    // Only the edges a case flags are checked. The two Overflow cases leave the far side out
    // because the line may run past it, while the truncated line is cut to fill the width and so
    // comes near both sides.
    for (const Case& c : cases) {
        UiFixture f;
        ui::Text& t = createText(f.root(), "label", "A much longer line than fits", 60);
        place(*t.rectTransform(), {0, 0}, {100, 100}, {200, 100});
        t.setAlignment(c.anchor);
        t.setOverflow(c.overflow);
        f.frame();
        ASSERT_EQ(f.backend.calls.size(), 1u) << c.name;
        // Glyph ink sits a little inside the line's box: a side bearing across, the space above
        // capitals and below the baseline down.
        const Extent e = extentOf(f.backend.calls[0].vertices);
        // Accepts ink that starts 0 to 6 pixels in from the left edge at 100; the right side
        // mirrors this from 300.
        if (c.left) {
            EXPECT_NEAR(e.minX, 103, 3.0f) << c.name;
        }
        if (c.right) {
            EXPECT_NEAR(e.maxX, 297, 3.0f) << c.name;
        }
        if (c.top) {
            EXPECT_NEAR(e.minY, 1720 + 8, 6.0f) << c.name;
        }
        if (c.bottom) {
            EXPECT_NEAR(e.maxY, 1820 - 6, 6.0f) << c.name;  // the descender of g reaches lower
        }
        // The tolerance only absorbs float rounding: no ink may leave the rectangle.
        if (c.inside) {
            EXPECT_GE(e.minX, 100 - 1e-3f) << c.name;
            EXPECT_LE(e.maxX, 300 + 1e-3f) << c.name;
            EXPECT_GE(e.minY, 1720 - 1e-3f) << c.name;
            EXPECT_LE(e.maxY, 1820 + 1e-3f) << c.name;
        }
        // Only one frame has run, so a count above one means the text was rendered at more than
        // one size while looking for one that fits.
        if (c.overflow == TextOverflow::Shrink) {
            EXPECT_GT(t.renderCount(), 1u) << c.name;
        }
    }
}

}  // namespace
