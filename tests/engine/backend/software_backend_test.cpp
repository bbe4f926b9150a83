/*
 * Draws small scenes and quads with the SDL render backend, reads the finished frame back as an
 * image and compares single pixels with colours worked out by hand. The first test goes through a
 * world, its render system and sprites; the drawing tests after it call the backend directly,
 * passing quads or triangles between beginFrame and endFrame and, where pixels matter, calling
 * readPixels afterwards. Expected values are compared with a small tolerance, since blending and
 * rounding shift channels slightly. The last test opens a window under SDL's dummy driver, where a
 * frame has to be requested before it can be read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/paint.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text.h"

using namespace engine;
namespace pt = engine::paint;

namespace {

/// Sets an environment variable (or removes it) for the length of a scope.
class EnvOverride {
  public:
    // Keeps the name as a bare pointer, so the string must outlive the scope; the callers here
    // pass literals. A null value means the variable is removed, not set to an empty string.
    EnvOverride(const char* name, const char* value) : _name(name) {
        // The old value is copied into a string before the change, because setenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name)) _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride() {
        if (_old)
            setenv(_name, _old->c_str(), 1);
        else
            unsetenv(_name);
    }

  private:
    const char* _name;
    // Empty optional means the variable did not exist, which differs from existing with an empty
    // value; the destructor unsets it in the first case and restores it in the second.
    std::optional<std::string> _old;
};

// Uses EXPECT because a fatal ASSERT needs a function returning void. On failure the result is
// null, so callers check it with ASSERT_TRUE before using it.
std::unique_ptr<SdlRenderBackend> software(int w, int h) {
    std::string error;
    auto b = SdlRenderBackend::createSoftware(w, h, &error);
    EXPECT_TRUE(b) << error;
    return b;
}

// Compares channel by channel, alpha included. The default tolerance is about 7.6 steps of 255,
// enough for a half that becomes 127/255 or 128/255, yet far too small to confuse a blended colour
// with an unblended one in these tests.
bool near(Color a, Color b, float tol = 0.03f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol &&
           std::fabs(a.b - b.b) <= tol && std::fabs(a.a - b.a) <= tol;
}

std::string str(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

/// The pixel at a point given in output pixels, top-left origin.
Color at(const Image& img, int x, int y) {
    return img.pixel(x, y);
}

// One colour in every texel, so a check in the middle of a quad does not depend on which texels
// are sampled.
TexturePtr solid(Color c, int size = 8, std::string name = "solid") {
    return Texture::create(Image(size, size, c), std::move(name));
}

// A quad covering a pixel rectangle, in the backend's own terms.
void quad(RenderBackend& b, const Texture* t, float x0, float y0, float x1, float y1, Color c) {
    // Corners run top left, top right, bottom right, bottom left with y growing downwards, and the
    // texture coordinates span the whole texture once.
    const Vertex2D v[4] = {
        {x0, y0, c, 0, 0}, {x1, y0, c, 1, 0}, {x1, y1, c, 1, 1}, {x0, y1, c, 0, 1}};
    // Two triangles share the diagonal from corner 0 to corner 2 and together fill the rectangle.
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    b.drawTriangles(t, v, 4, idx, 6);
}

TEST(SoftwareBackend, DrawsAScenePixelPerfectWithoutAnyDisplay) {
    // Nothing about a display may be needed: no X server, no video driver hint.
    EnvOverride noDisplay("DISPLAY", nullptr), noWayland("WAYLAND_DISPLAY", nullptr),
        noDriver("SDL_VIDEODRIVER", nullptr);
    World world;
    auto backend = software(450, 800);
    ASSERT_TRUE(backend);
    EXPECT_FALSE(backend->windowed());
    EXPECT_EQ(backend->outputSize(), (Vec2{450, 800}));
    auto& rs = world.system<RenderSystem>();
    rs.setBackend(backend.get());

    auto& camObj = GameObject::create(world, "Main Camera");
    camObj.setTag("MainCamera");
    camObj.transform().setPosition({0, 0, -10});
    // The pixel positions below rest on 50 output pixels per unit: 450 x 800 shows 9 x 16 units,
    // and the world origin lands on pixel (225, 400). World y points up while rows count down, so
    // a higher object has a smaller row.
    auto& cam = camObj.addComponent<Camera>();
    cam.backgroundColor = Color::rgb8(30, 60, 90);

    // A red unit square at the origin: pixels 200..250 x 375..425.
    auto& red = GameObject::create(world, "red").addComponent<SpriteRenderer>();
    // 100 texels at 100 texels per unit make a sprite one unit wide, hence 50 pixels on the
    // output.
    red.sprite = Sprite::whole(solid({1, 0, 0, 1}, 100, "red"), 100);

    // A half-transparent white square above it, drawn later (higher order), overlapping its top.
    auto& veil = GameObject::create(world, "veil").addComponent<SpriteRenderer>();
    veil.sprite = Sprite::whole(solid(Color::white(), 100, "veil"), 100);
    // Half a unit up puts the veil on rows 350 to 400, so it covers the upper half of the red
    // square and as much bare background above it.
    veil.transform().setPosition({0, 0.5f, 0});
    veil.setColor({1, 1, 1, 0.5f});
    veil.sortingOrder = 1;

    // A generated ball, seams and shading, to the right and up, turned.
    Image ballImg(128, 128);
    pt::Gradient leather(Color::rgb8(255, 150, 60), Color::rgb8(200, 80, 20));
    pt::fillCircle(ballImg, {64, 64}, 60, pt::Paint::radial({48, 44}, 90, leather));
    pt::basketballSeams(ballImg, {64, 64}, 60, 4, Color::rgb8(40, 20, 10), 20);
    auto& ball = GameObject::create(world, "ball").addComponent<SpriteRenderer>();
    // 128 texels at 64 per unit make 2 units, or 100 pixels. The painted radius of 60 texels
    // therefore becomes about 46.9 pixels, which the counting circle below has to stay within.
    ball.sprite = Sprite::whole(Texture::create(std::move(ballImg), "ball"), 64);
    ball.transform().setPosition({2, 4, 0});
    ball.transform().setLocalEulerAngles({0, 0, 30});

    // A text, tinted yellow, low on the screen.
    TextImage label = TextRenderer::instance().render("HOOPLAND", {48});
    ASSERT_TRUE(label.texture);
    auto& text = GameObject::create(world, "label").addComponent<SpriteRenderer>();
    // At 50 texels per unit the text is drawn at one texel per output pixel, so its strokes are
    // neither shrunk nor enlarged.
    text.sprite = Sprite::whole(label.texture, 50);
    text.transform().setPosition({0, -5, 0});
    text.setColor({1, 0.9f, 0, 1});

    world.frame(1.0 / 60);
    Image frame;
    ASSERT_TRUE(backend->readPixels(frame));
    ASSERT_EQ(frame.width(), 450);
    ASSERT_EQ(frame.height(), 800);
    // Leaves the picture on disk for a look by eye. A failed save fails the test, but the pixel
    // checks below still run.
    std::string error;
    EXPECT_TRUE(frame.savePng("/tmp/hoopland_render_scene.png", &error)) << error;

    const Color bg = Color::rgb8(30, 60, 90);
    EXPECT_TRUE(near(at(frame, 5, 5), bg)) << str(at(frame, 5, 5));
    EXPECT_TRUE(near(at(frame, 225, 420), {1, 0, 0, 1})) << "red square, below the veil";
    // Row 390 lies in both squares: half white plus half red gives (1, 0.5, 0.5). If the sorting
    // order were ignored and red came last, this pixel would be plain red.
    EXPECT_TRUE(near(at(frame, 225, 390), {1, 0.5f, 0.5f, 1}))
        << "veil over red: " << str(at(frame, 225, 390));
    // Row 360 is above the red square, so the veil mixes with the background alone: (30, 60, 90)
    // becomes roughly (0.56, 0.62, 0.68).
    EXPECT_TRUE(near(at(frame, 225, 360), Color::lerp(bg, Color::white(), 0.5f)))
        << "veil over the background: " << str(at(frame, 225, 360));
    EXPECT_TRUE(near(at(frame, 199, 420), bg)) << "left of the red square";
    EXPECT_TRUE(near(at(frame, 251, 420), bg)) << "right of the red square";

    // The ball is centred on (2, 4) units: pixel (325, 200); its leather is orange.
    int inside = 0, orange = 0;
    for (int y = 160; y < 240; ++y)
        for (int x = 285; x < 365; ++x) {
            // Measures from pixel centres, hence the added half. A radius of 40 keeps clear of the
            // ball's blended rim at about 46.9.
            if (std::hypot(x + 0.5f - 325, y + 0.5f - 200) > 40) continue;
            ++inside;
            const Color c = at(frame, x, y);
            // Both ends of the leather gradient pass: the darker one has red 0.78 and blue 0.08.
            // The seam colour has red 0.16 and fails, which is how seams are told from leather.
            orange += c.r > 0.7f && c.r > c.b + 0.4f ? 1 : 0;
        }
    EXPECT_GT(orange, inside * 7 / 10) << "mostly leather, some seams";
    EXPECT_LT(orange, inside) << "the seams show";
    // 70 pixels from the centre is also beyond the turned sprite's own rectangle, which reaches
    // about 58 pixels sideways at 30 degrees.
    EXPECT_TRUE(near(at(frame, 325 + 70, 200), bg)) << "outside the ball";

    // The label spans pixel rows around 400 + 5 * 50 = 650; its ink is tinted yellow.
    int yellow = 0;
    for (int y = 630; y < 670; ++y)
        for (int x = 100; x < 350; ++x) {
            const Color c = at(frame, x, y);
            // Asks for strongly yellow pixels; softened glyph edges mixed with the blue background
            // may miss the limits, so the test wants a minimum count and not an exact shape.
            if (c.r > 0.9f && c.g > 0.8f && c.b < 0.2f) ++yellow;
        }
    EXPECT_GT(yellow, 300);
}

TEST(SoftwareBackend, TintsBlendsAndClips) {
    auto b = software(40, 20);
    ASSERT_TRUE(b);
    auto white = solid(Color::white());
    b->beginFrame(Color::black());
    quad(*b, white.get(), 0, 0, 10, 10, {1, 0, 0, 1});      // texture times vertex colour
    quad(*b, nullptr, 10, 0, 20, 10, {0, 1, 0, 1});         // untextured
    quad(*b, white.get(), 20, 0, 30, 10, {1, 1, 1, 0.5f});  // half over black
    // Given as x, y, width, height: columns 0 to 19 and rows 10 to 19.
    const Rect clip{0, 10, 20, 10};
    // Set after the three quads above, so it limits just the blue one that follows.
    b->setClip(&clip);
    quad(*b, nullptr, 0, 10, 40, 20, {0, 0, 1, 1});  // only its left half shows
    b->endFrame();
    Image img;
    ASSERT_TRUE(b->readPixels(img));
    EXPECT_TRUE(near(img.pixel(5, 5), {1, 0, 0, 1})) << str(img.pixel(5, 5));
    EXPECT_TRUE(near(img.pixel(15, 5), {0, 1, 0, 1})) << str(img.pixel(15, 5));
    EXPECT_TRUE(near(img.pixel(25, 5), {0.5f, 0.5f, 0.5f, 1})) << str(img.pixel(25, 5));
    EXPECT_TRUE(near(img.pixel(35, 5), Color::black()));
    EXPECT_TRUE(near(img.pixel(10, 15), {0, 0, 1, 1}));
    EXPECT_TRUE(near(img.pixel(30, 15), Color::black())) << "clipped away";

    // The next frame starts without the clip and blending normally; added light sums up.
    b->beginFrame(Color::black());
    quad(*b, nullptr, 0, 10, 40, 20, {0, 0, 1, 1});
    quad(*b, white.get(), 0, 0, 20, 10, {0.5f, 0, 0, 1});
    // Applies to draws from here on; the dark red quad before it was still blended normally and
    // forms the base that the light is added to.
    b->setBlendMode(BlendMode::Additive);
    quad(*b, white.get(), 0, 0, 10, 10, {0, 0.5f, 0, 1});
    quad(*b, nullptr, 10, 0, 20, 10, {0.5f, 0, 0, 1});
    b->endFrame();
    ASSERT_TRUE(b->readPixels(img));
    EXPECT_TRUE(near(img.pixel(30, 15), {0, 0, 1, 1}));
    EXPECT_TRUE(near(img.pixel(5, 5), {0.5f, 0.5f, 0, 1})) << str(img.pixel(5, 5));
    // The untextured path has to add as well: 0.5 red on top of 0.5 red gives 1.
    EXPECT_TRUE(near(img.pixel(15, 5), {1, 0, 0, 1})) << str(img.pixel(15, 5));
    b->beginFrame({1, 0, 0, 1});
    quad(*b, white.get(), 0, 0, 10, 10, {0, 0.5f, 0, 0.5f});
    quad(*b, nullptr, 10, 0, 20, 10, {0, 0.5f, 0, 0.5f});
    b->endFrame();
    ASSERT_TRUE(b->readPixels(img));
    // Half of red plus half of (0, 0.5, 0) is (0.5, 0.25, 0). Had additive mode survived into this
    // frame, red would have stayed at 1.
    EXPECT_TRUE(near(img.pixel(5, 5), {0.5f, 0.25f, 0, 1}))
        << "alpha blending again: " << str(img.pixel(5, 5));
    EXPECT_TRUE(near(img.pixel(15, 5), {0.5f, 0.25f, 0, 1})) << str(img.pixel(15, 5));
}

TEST(SoftwareBackend, TexturesUploadOnceReuploadOnNewVersionsAndGoWithTheirTexture) {
    auto b = software(16, 16);
    ASSERT_TRUE(b);
    auto tex = solid({1, 0, 0, 1}, 4, "changing");
    b->beginFrame(Color::black());
    quad(*b, tex.get(), 0, 0, 16, 16, Color::white());
    quad(*b, tex.get(), 0, 0, 8, 8, Color::white());
    b->endFrame();
    // The counter runs over the backend's life, and two draws of the same unchanged texture in a
    // frame cost one upload.
    EXPECT_EQ(b->textureUploads(), 1u);
    EXPECT_EQ(b->cachedTextureCount(), 1u);

    tex->update(Image(4, 4, {0, 0, 1, 1}));
    b->beginFrame(Color::black());
    quad(*b, tex.get(), 0, 0, 16, 16, Color::white());
    b->endFrame();
    EXPECT_EQ(b->textureUploads(), 2u);
    Image img;
    ASSERT_TRUE(b->readPixels(img));
    EXPECT_TRUE(near(img.pixel(8, 8), {0, 0, 1, 1})) << "the new pixels are drawn";

    tex->update(Image(8, 2, Color::white()));  // a new size recreates the upload
    b->beginFrame(Color::black());
    quad(*b, tex.get(), 0, 0, 16, 16, Color::white());
    b->endFrame();
    EXPECT_EQ(b->textureUploads(), 3u);

    // Drops the test's reference, and the cached upload must go without another frame being drawn.
    // This also means the backend may not hold the texture alive itself.
    tex.reset();
    EXPECT_EQ(b->cachedTextureCount(), 0u) << "a texture that went away frees its upload";

    // Empty textures and empty calls are skipped without error.
    auto empty = Texture::create(Image(), "empty");
    b->beginFrame(Color::black());
    quad(*b, empty.get(), 0, 0, 16, 16, Color::white());
    // Null pointers with zero counts must return before anything is dereferenced.
    b->drawTriangles(nullptr, nullptr, 0, nullptr, 0);
    b->endFrame();
    EXPECT_EQ(b->cachedTextureCount(), 0u);
}

TEST(SoftwareBackend, StronglyShrunkTexturesAreAveragedNotPointSampled) {
    // One-pixel checks drawn eight times smaller: each output pixel covers 64 texels, half white.
    Image checks(64, 64, Color::black());
    pt::checker(checks, 1, Color::white());
    auto tex = Texture::create(std::move(checks), "checks");
    auto b = software(8, 8);
    ASSERT_TRUE(b);
    // Red makes gaps visible: an uncovered pixel would have a red channel of 1 and miss the
    // expected 0.5, just as a single sampled white or black texel would.
    b->beginFrame({1, 0, 0, 1});
    // Turned slightly so that no rectangle shortcut applies: real triangles.
    const Vertex2D v[4] = {{0, 0.01f, Color::white(), 0, 0},
                           {8, 0, Color::white(), 1, 0},
                           {8, 8, Color::white(), 1, 1},
                           {0, 8, Color::white(), 0, 1}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    b->drawTriangles(tex.get(), v, 4, idx, 6);
    b->endFrame();
    Image img;
    ASSERT_TRUE(b->readPixels(img));
    // The outermost pixels are left out because the tilted top edge does not cover its row
    // completely.
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) ASSERT_NEAR(img.pixel(x, y).r, 0.5f, 0.1f) << x << "," << y;
}

TEST(SoftwareBackend, BadSizesAreClearErrors) {
    std::string error;
    EXPECT_EQ(SdlRenderBackend::createSoftware(0, 100, &error), nullptr);
    EXPECT_NE(error.find("0x100"), std::string::npos) << error;
    WindowOptions w;
    w.width = -5;
    EXPECT_EQ(SdlRenderBackend::createWindow(w, &error), nullptr);
    // The height was left at its default of 800, so the message has to show the complete size
    // asked for and not merely the bad number.
    EXPECT_NE(error.find("-5x800"), std::string::npos) << error;
}

TEST(WindowBackend, OpensPortraitAndKeepsFramesOnlyWhenAsked) {
    // SDL's dummy video driver: a real window without a display, and none popping up on a desktop.
    EnvOverride driver("SDL_VIDEODRIVER", "dummy");
    std::string error;
    auto b = SdlRenderBackend::createWindow(WindowOptions{}, &error);
    ASSERT_TRUE(b) << error;
    EXPECT_TRUE(b->windowed());
    EXPECT_EQ(b->outputSize(), (Vec2{450, 800}));
    EXPECT_EQ(b->windowSize(), (Vec2{450, 800}));

    // Must exist before readPixels fails, as the message to be found is logged during that call.
    log::Capture logs;
    b->beginFrame(Color::black());
    b->endFrame();
    Image img;
    EXPECT_FALSE(b->readPixels(img)) << "a presented frame cannot be read";
    EXPECT_TRUE(logs.contains("captureNextFrame"));

    // The request comes before the frame it concerns; a frame already presented is lost to
    // reading.
    b->captureNextFrame();
    b->beginFrame({0, 1, 0, 1});
    b->endFrame();
    ASSERT_TRUE(b->readPixels(img));
    EXPECT_EQ(img.width(), 450);
    // Green, not the black of the earlier frame, proves that the requested frame was the one kept.
    EXPECT_TRUE(near(img.pixel(100, 100), {0, 1, 0, 1}));
}

}  // namespace
