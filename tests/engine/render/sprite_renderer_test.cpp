/*
 * Draws sprites through the render system into a recording backend and checks the triangles that
 * come out: their pixel positions, texture coordinates, order, batching and blend mode. Expected
 * numbers rest on the fixture's scale of 50 output pixels per world unit, with pixel y growing
 * downwards while world y grows upwards. Several tests draw more than once and expect the recorded
 * calls to be those of the latest frame alone. Small helper classes stand in for overlays and for
 * a renderer that changes the blend mode.
 */
#include <gtest/gtest.h>

#include "engine/render/render_fixture.h"

using namespace engine;
using render_test::extentOf;
using render_test::RenderFixture;

namespace {

/// The vertex of the call nearest to a pixel position.
const Vertex2D& nearest(const std::vector<Vertex2D>& vs, float x, float y) {
    // Needs at least one vertex, since front() of an empty vector is undefined. On a tie the
    // earlier vertex stays.
    const Vertex2D* best = &vs.front();
    for (auto& v : vs)
        if (std::hypot(v.x - x, v.y - y) < std::hypot(best->x - x, best->y - y)) best = &v;
    return *best;
}

// Inheriting the fixture gives each test its own world, backend and camera, so no sprite carries
// over to the next test.
struct SpriteRendererTest : ::testing::Test, RenderFixture {};

TEST_F(SpriteRendererTest, SpriteIsPlacedAtItsTransformInPixels) {
    // 100x50 texture pixels at 100 per unit: 1 x 0.5 units, 50 x 25 output pixels.
    auto& sr = sprite("ball", texture(100, 50), {1, 2, 0});
    sr.setColor({1, 0, 0, 0.5f});
    draw();
    ASSERT_EQ(backend.calls.size(), 1u);
    const auto& vs = backend.calls[0].vertices;
    ASSERT_EQ(vs.size(), 6u);
    const auto e = extentOf(vs);
    // The centre (1, 2) lands at pixel 225 + 50 = 275 across and 400 - 100 = 300 down; half the
    // size, 25 by 12.5, to each side gives 250 to 300 and 287.5 to 312.5.
    EXPECT_FLOAT_EQ(e.minX, 250);
    EXPECT_FLOAT_EQ(e.maxX, 300);
    EXPECT_FLOAT_EQ(e.minY, 287.5f);
    EXPECT_FLOAT_EQ(e.maxY, 312.5f);
    const Vertex2D& topLeft = nearest(vs, 250, 287.5f);
    EXPECT_FLOAT_EQ(topLeft.u, 0);
    EXPECT_FLOAT_EQ(topLeft.v, 0) << "v = 0 at the top of the texture";
    EXPECT_EQ(topLeft.color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(backend.calls[0].texture, sr.sprite->texture.get());
}

TEST_F(SpriteRendererTest, RotationScaleFlipsAndTheYTurnMoveTheCorners) {
    struct Case {
        const char* what;
        Vec3 euler, scale;
        bool flipX;
        float minX, maxX, minY, maxY;
        // A negative value skips the check: after a quarter turn u runs along the vertical, so the
        // right edge has no single u.
        float uAtRight;  // texture u of the right-most vertices
    };
    // The sprite is 1 x 0.5 units at the origin (pixel 225, 400); pivot in its centre.
    const Case cases[] = {
        {"plain", {0, 0, 0}, {1, 1, 1}, false, 200, 250, 387.5f, 412.5f, 1},
        {"turned 90 about z", {0, 0, 90}, {1, 1, 1}, false, 212.5f, 237.5f, 375, 425, -1},
        {"scaled", {0, 0, 0}, {2, 3, 1}, false, 175, 275, 362.5f, 437.5f, 1},
        {"turned 180 about y mirrors", {0, 180, 0}, {1, 1, 1}, false, 200, 250, 387.5f, 412.5f, 0},
        {"negative x scale mirrors", {0, 0, 0}, {-1, 1, 1}, false, 200, 250, 387.5f, 412.5f, 0},
        {"flipX mirrors", {0, 0, 0}, {1, 1, 1}, true, 200, 250, 387.5f, 412.5f, 0},
        {"flipX and the y turn cancel", {0, 180, 0}, {1, 1, 1}, true, 200, 250, 387.5f, 412.5f, 1},
    };
    auto& sr = sprite("s", texture(100, 50));
    // One sprite goes through all cases, so each pass sets rotation, scale and flip anew;
    // otherwise a case would inherit the one before.
    for (const Case& c : cases) {
        sr.transform().setLocalEulerAngles(c.euler);
        sr.transform().setLocalScale(c.scale);
        sr.flipX = c.flipX;
        draw();
        ASSERT_EQ(backend.calls.size(), 1u) << c.what;
        const auto& vs = backend.calls[0].vertices;
        const auto e = extentOf(vs);
        EXPECT_NEAR(e.minX, c.minX, 1e-3f) << c.what;
        EXPECT_NEAR(e.maxX, c.maxX, 1e-3f) << c.what;
        EXPECT_NEAR(e.minY, c.minY, 1e-3f) << c.what;
        EXPECT_NEAR(e.maxY, c.maxY, 1e-3f) << c.what;
        if (c.uAtRight >= 0) {
            // Looks at the top right corner of the expected box. A u of 1 there means the texture
            // reads normally, 0 that it is mirrored, which the extent alone cannot tell.
            EXPECT_FLOAT_EQ(nearest(vs, c.maxX, c.minY).u, c.uAtRight) << c.what;
        }
    }
}

TEST_F(SpriteRendererTest, PivotAndYTurnMirrorTheBounds) {
    auto& sr = sprite("s", texture(100, 50), {2, 1, 0});
    // Pivot (0, 0) puts the sprite's lower left corner at the transform, so a 1 x 0.5 sprite at
    // (2, 1) has its centre at (2.5, 1.25).
    sr.sprite = Sprite::whole(sr.sprite->texture, 100, {0, 0});
    Bounds b = sr.bounds();
    EXPECT_NEAR(b.center.x, 2.5f, 1e-5f);
    EXPECT_NEAR(b.center.y, 1.25f, 1e-5f);
    EXPECT_NEAR(b.size.x, 1, 1e-5f);
    EXPECT_NEAR(b.size.y, 0.5f, 1e-5f);

    // Turning about the pivot swaps the side: x now spans 1 to 2 instead of 2 to 3, with the width
    // unchanged.
    sr.transform().setLocalEulerAngles({0, 180, 0});
    b = sr.bounds();
    EXPECT_NEAR(b.center.x, 1.5f, 1e-5f) << "the sprite now extends to the left of its pivot";
    EXPECT_NEAR(b.size.x, 1, 1e-5f);

    sr.transform().setLocalEulerAngles({0, 0, 45});
    // At 45 degrees each side of the box is width times cosine plus height times sine, (1 + 0.5) *
    // 0.7071, or about 1.06.
    b = sr.bounds();
    EXPECT_NEAR(b.size.x, (1 + 0.5f) * std::sqrt(0.5f), 1e-4f)
        << "the box around the turned corners";
    EXPECT_NEAR(b.size.y, (1 + 0.5f) * std::sqrt(0.5f), 1e-4f);

    auto& child = GameObject::create(world, "child", &sr.gameObject());
    auto& inner = child.addComponent<SpriteRenderer>();
    // The rotation is cleared first so that the child's local x step runs along world x: 2 + 1 * 2
    // = 4.
    sr.transform().setLocalEulerAngles({});
    sr.transform().setLocalScale({2, 2, 1});
    child.transform().setLocalPosition({1, 0, 0});
    // 50 pixels at 100 per unit are 0.5 units, which the parent's scale of 2 doubles to 1.
    inner.sprite = Sprite::whole(texture(50, 50), 100);
    b = inner.bounds();
    EXPECT_NEAR(b.center.x, 4, 1e-5f) << "parent at 2, child 1 local unit right at scale 2";
    EXPECT_NEAR(b.size.x, 1, 1e-5f);

    // Without a sprite the bounds shrink to zero size but stay at the transform's position, rather
    // than falling back to the world origin.
    inner.sprite = nullptr;
    b = inner.bounds();
    EXPECT_NEAR(b.center.x, 4, 1e-5f);
    EXPECT_EQ(b.size, Vec3());
}

TEST_F(SpriteRendererTest, SlicedSpriteKeepsItsBordersAndStretchesTheMiddle) {
    // 30x30 pixels with 10-pixel borders at 10 pixels per unit: corners are 1 unit (50 px).
    auto& sr = sprite("panel", texture(30, 30));
    // The sprite's natural size is 30 / 10 = 3 units; the size set below stretches it to 6 across,
    // 300 output pixels.
    sr.sprite = Sprite::sliced(sr.sprite->texture, 10, 10, 10, 10, 10);
    sr.drawMode = SpriteDrawMode::Sliced;
    sr.size = {6, 3};
    draw();
    ASSERT_EQ(backend.calls.size(), 1u);
    const auto& vs = backend.calls[0].vertices;
    EXPECT_EQ(vs.size(), 9u * 6) << "nine quads";
    // Collects the distinct columns. The comparison is exact, so neighbouring quads must share the
    // very same edge values or more than four would turn up.
    std::vector<float> xs, us;
    for (auto& v : vs) {
        if (std::find(xs.begin(), xs.end(), v.x) == xs.end()) xs.push_back(v.x);
        if (std::find(us.begin(), us.end(), v.u) == us.end()) us.push_back(v.u);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(us.begin(), us.end());
    ASSERT_EQ(xs.size(), 4u);
    // Outer edges lie 3 units, 150 pixels, from the centre. A border takes 50 pixels off each
    // side, leaving the inner edges at 100.
    EXPECT_FLOAT_EQ(xs[0], 225 - 150);
    EXPECT_FLOAT_EQ(xs[1], 225 - 100);
    EXPECT_FLOAT_EQ(xs[2], 225 + 100);
    EXPECT_FLOAT_EQ(xs[3], 225 + 150);
    ASSERT_EQ(us.size(), 4u);
    // The 10-pixel borders of a 30-pixel texture end at a third and two thirds, however wide the
    // panel is drawn.
    EXPECT_NEAR(us[1], 1.0f / 3, 1e-6f);
    EXPECT_NEAR(us[2], 2.0f / 3, 1e-6f);
    EXPECT_NEAR(sr.bounds().size.x, 6, 1e-5f);
    EXPECT_NEAR(sr.bounds().size.y, 3, 1e-5f);

    // Narrower than its two borders: both shrink in proportion and the middle disappears.
    sr.size = {1, 3};
    draw();
    const auto e = extentOf(backend.calls[0].vertices);
    // The size of 1 unit is 50 pixels, while the two borders would want 100; the extent must
    // follow the size, not the borders.
    EXPECT_FLOAT_EQ(e.minX, 225 - 25);
    EXPECT_FLOAT_EQ(e.maxX, 225 + 25);

    // The simple mode ignores the size and draws one quad at the sprite's own size.
    sr.drawMode = SpriteDrawMode::Simple;
    draw();
    EXPECT_EQ(backend.calls[0].vertices.size(), 6u);
    // The sprite's own 3 units are 150 pixels, half of them to the right of the centre.
    EXPECT_FLOAT_EQ(extentOf(backend.calls[0].vertices).maxX, 225 + 75);
}

// --- Order and batching ---------------------------------------------------------------------

class MarkerOverlay : public OverlayDrawer {
  public:
    // Carries a texture of the given name, so that callOrder() shows where in the frame this
    // overlay was drawn.
    MarkerOverlay(std::string name, int order)
        : _tex(RenderFixture::texture(1, 1, std::move(name))), _order(order) {}
    int overlayOrder() const override { return _order; }
    // One triangle is enough to leave a recorded call; the output size passed in is not used.
    void drawOverlay(RenderBackend& b, Vec2) override {
        const Vertex2D v[3] = {{0, 0, Color::white(), 0, 0},
                               {1, 0, Color::white(), 1, 0},
                               {0, 1, Color::white(), 0, 1}};
        b.drawTriangles(_tex.get(), v, 3, nullptr, 0);
    }

  private:
    TexturePtr _tex;
    int _order;
};

// Layers outrank orders, which is why "below" with order 100 comes first and "top" with order -100
// last. Overlays come after layer 0 and before layer 1, sorted by their own order and not by the
// order in which they were added.
TEST_F(SpriteRendererTest, DrawOrderIsLayerThenOrderThenRegistrationWithOverlaysBetweenLayers) {
    auto& a = sprite("a", texture(4, 4, "a"));
    auto& b = sprite("b", texture(4, 4, "b"));
    auto& c = sprite("c", texture(4, 4, "c"));
    auto& top = sprite("top", texture(4, 4, "top"));
    auto& below = sprite("below", texture(4, 4, "below"));
    a.sortingOrder = 5;
    b.sortingOrder = -1;
    // Equal to the order of "a", so only the order of registration decides between the two.
    c.sortingOrder = 5;
    top.sortingLayer = 1;
    top.sortingOrder = -100;
    below.sortingLayer = -1;
    below.sortingOrder = 100;
    MarkerOverlay ui("ui", 10), fader("fader", 20), hud("hud", 0);
    rs.addOverlay(fader);
    rs.addOverlay(ui);
    rs.addOverlay(hud);
    draw();
    EXPECT_EQ(callOrder(),
              (std::vector<std::string>{"below", "b", "a", "c", "hud", "ui", "fader", "top"}));

    // Re-enabling registers again: among equal orders it now comes last.
    a.setEnabled(false);
    a.setEnabled(true);
    rs.removeOverlay(ui);
    draw();
    EXPECT_EQ(callOrder(),
              (std::vector<std::string>{"below", "b", "c", "a", "hud", "fader", "top"}));

    c.gameObject().setActive(false);
    // Changing the order of a registered sprite takes effect at the next draw, without registering
    // again: "b" moves behind "a".
    b.sortingOrder = 50;
    draw();
    EXPECT_EQ(callOrder(), (std::vector<std::string>{"below", "a", "b", "hud", "fader", "top"}));
}

TEST_F(SpriteRendererTest, ConsecutiveSpritesOfOneTextureShareADrawCall) {
    auto atlas = texture(8, 8, "atlas");
    auto other = texture(8, 8, "other");
    for (int i = 0; i < 4; ++i) sprite("s" + std::to_string(i), atlas).sortingOrder = i;
    draw();
    ASSERT_EQ(backend.calls.size(), 1u);
    // Four sprites of two triangles each, merged into a single call.
    EXPECT_EQ(backend.triangleCount(), 8);
    EXPECT_EQ(rs.lastDrawCalls(), 1);

    // It shares order 1 with s1 but registered later, so it falls between s1 and s2 and splits the
    // batch. Merging the atlas sprites across it would change what covers what.
    sprite("between", other).sortingOrder = 1;  // after s1, before s2
    draw();
    EXPECT_EQ(callOrder(), (std::vector<std::string>{"atlas", "other", "atlas"}));
    EXPECT_EQ(backend.triangleCount(), 10);
}

/// Draws one additive quad, as fire particles do, and leaves the mode set.
class GlowRenderer : public Renderer {
  public:
    TexturePtr tex = RenderFixture::texture(2, 2, "glow");
    void draw(DrawContext& ctx) override {
        ctx.setBlendMode(BlendMode::Additive);
        const Vec3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // The lower corners take v = 1 and the upper ones v = 0, because v grows downwards in the
        // texture.
        const Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        ctx.drawQuad(tex.get(), corners, uvs, Color::white());
    }
    // Empty bounds do not keep the renderer from being drawn; the test below counts on its call.
    Bounds bounds() const override { return {}; }
};

// The renderer in the middle never restores the blend mode. The sprites on either side share a
// texture, so the last call shows that the mode goes back to Alpha between renderers.
TEST_F(SpriteRendererTest, AdditiveDrawingEndsWithItsRenderer) {
    auto shared = texture(4, 4, "shared");
    sprite("before", shared).sortingOrder = 0;
    auto& glowObj = GameObject::create(world, "glow");
    glowObj.addComponent<GlowRenderer>().sortingOrder = 1;
    sprite("after", shared).sortingOrder = 2;
    draw();
    ASSERT_EQ(callOrder(), (std::vector<std::string>{"shared", "glow", "shared"}));
    EXPECT_EQ(backend.calls[0].blend, BlendMode::Alpha);
    EXPECT_EQ(backend.calls[1].blend, BlendMode::Additive);
    EXPECT_EQ(backend.calls[2].blend, BlendMode::Alpha)
        << "the next renderer blends normally again";
}

// Four separate reasons to draw nothing: zero alpha, no sprite, a texture without pixels and a
// disabled renderer. A call from any of them would make the list non-empty.
TEST_F(SpriteRendererTest, NothingIsDrawnForInvisibleOrEmptySprites) {
    auto& clear = sprite("clear", texture(4, 4));
    clear.setColor(Color::white().withAlpha(0));
    auto& none = sprite("none", texture(4, 4));
    none.sprite = nullptr;
    sprite("empty texture", texture(0, 0));
    auto& off = sprite("off", texture(4, 4));
    off.setEnabled(false);
    draw();
    EXPECT_TRUE(backend.calls.empty());
}

// Sprites need a camera to be placed in pixels, while overlays draw straight to the output and
// must still appear.
TEST_F(SpriteRendererTest, WithoutACameraOnlyOverlaysDraw) {
    sprite("s", texture(4, 4, "s"));
    MarkerOverlay ui("ui", 0);
    rs.addOverlay(ui);
    camera.setEnabled(false);
    draw();
    EXPECT_EQ(callOrder(), (std::vector<std::string>{"ui"}));
}

TEST_F(SpriteRendererTest, RenderStageDrawsUnlessDisabledAndFollowsTheOutputSize) {
    sprite("s", texture(4, 4));
    world.frame(1.0 / 60);
    EXPECT_EQ(backend.frames, 1);
    EXPECT_EQ(rs.framesDrawn(), 1u);
    // The switch stops only the drawing that world.frame() triggers; a direct renderFrame() call
    // goes past it.
    rs.enabled = false;
    world.frame(1.0 / 60);
    EXPECT_EQ(backend.frames, 1) << "disabled: no drawing at the Render stage";
    rs.renderFrame();
    EXPECT_EQ(backend.frames, 2) << "an explicit frame still draws (screenshots)";

    backend.size = {900, 1600};
    rs.renderFrame();
    EXPECT_EQ(world.screenSize(), (Vec2{900, 1600}));
    // The fixture shows 800 / 50 = 16 units in height. With the output twice as tall the camera
    // still shows 16, so a pixel is 16 / 1600 = 0.01 units.
    EXPECT_NEAR(camera.unitsPerPixel(), 0.01f, 1e-7f);
}

TEST_F(SpriteRendererTest, CopiedRendererKeepsItsLookAndRegistersOnItsOwn) {
    auto& sr = sprite("orig", texture(4, 4, "t"));
    sr.setColor({0, 1, 0, 1});
    sr.sortingOrder = 3;
    sr.sortingLayer = 1;
    sr.flipY = true;
    GameObject& copy = sr.gameObject().clone(nullptr);
    auto* csr = copy.getComponent<SpriteRenderer>();
    ASSERT_NE(csr, nullptr);
    EXPECT_EQ(csr->color(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(csr->sortingOrder, 3);
    EXPECT_EQ(csr->sortingLayer, 1);
    EXPECT_TRUE(csr->flipY);
    // The copy points to the same sprite, and so to the same texture, which lets both renderers
    // share the single call checked below.
    EXPECT_EQ(csr->sprite, sr.sprite);
    draw();
    EXPECT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.triangleCount(), 4);
    // Removed at once, so the very next draw must already do without its two triangles.
    copy.destroyImmediate();
    draw();
    EXPECT_EQ(backend.triangleCount(), 2) << "a destroyed renderer leaves the list";
}

}  // namespace
