/*
 * Checks how the renderer for a window is chosen and that the chosen one really draws into it.
 * chooseRenderer is given hand-made DisplayFacts, so its rules are tested without a display;
 * createWindowBackend then runs for real under SDL's dummy video driver, where each kind of
 * request ends up with the software renderer. A DummyVideo has to exist before the window is
 * created, because SDL takes the driver's name from the environment. The reasons for a choice are
 * read back from captured log lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/backend/soft/soft_render_backend.h"
#include "engine/backend/window/renderer_choice.h"
#include "engine/backend/window/soft_window_backend.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"

using namespace engine;

namespace {

/// SDL's dummy video driver for one test: a real window and surface, no display and no GPU.
class DummyVideo {
  public:
    DummyVideo() {
        // The old value is copied into a string at once, since the pointer getenv returns may stop
        // being valid when setenv changes the variable.
        if (const char* old = std::getenv("SDL_VIDEODRIVER")) _old = old;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // Puts the environment back for later tests. A variable that was not set before is removed
    // again, which is different from leaving it set to an empty value.
    ~DummyVideo() {
        if (_old)
            setenv("SDL_VIDEODRIVER", _old->c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }

  private:
    std::optional<std::string> _old;
};

// `dri` has three states: the server offers direct rendering, it does not, or nobody could tell.
// The default is the last one, and the table below expects it to be treated unlike a plain no.
DisplayFacts facts(const char* driver, bool gpuDevice, std::optional<bool> dri = std::nullopt,
                   bool forced = false) {
    DisplayFacts f;
    f.videoDriver = driver;
    f.gpuDevice = gpuDevice;
    f.directRendering = dri;
    f.softwareGlForced = forced;
    f.softwareGlReason = forced ? "LIBGL_ALWAYS_SOFTWARE" : "";
    return f;
}

TEST(RendererChoice, AutoPicksSoftWhereverOpenGlWouldBeSoftware) {
    struct Case {
        const char* name;
        DisplayFacts facts;
        bool soft;
        const char* reasonHas;
    };
    // One bad fact is enough for software. Forced software GL wins although the GPU and direct
    // rendering are both there, while an unknown answer about direct rendering still gives the GPU
    // its chance.
    const Case cases[] = {
        {"a desktop with a GPU", facts("x11", true, true), false, "GPU"},
        {"wayland with a GPU", facts("wayland", true), false, "GPU"},
        {"Xvfb: no DRI on the server", facts("x11", true, false), true, "direct rendering"},
        {"no GPU device at all", facts("x11", false, true), true, "no GPU device"},
        {"software GL forced", facts("x11", true, true, true), true, "LIBGL_ALWAYS_SOFTWARE"},
        {"the dummy driver", facts("dummy", true), true, "dummy"},
        {"unknown X server answer", facts("x11", true, std::nullopt), false, "GPU"},
    };
    for (const Case& c : cases) {
        const RendererChoice r = chooseRenderer(RendererRequest::Auto, c.facts);
        EXPECT_EQ(r.soft, c.soft) << c.name;
        EXPECT_NE(r.reason.find(c.reasonHas), std::string::npos) << c.name << ": " << r.reason;
    }
    // A forced choice wins over any facts.
    EXPECT_TRUE(chooseRenderer(RendererRequest::Soft, facts("x11", true, true)).soft);
    // The choice stays with the GPU although these facts offer none. Falling back happens later,
    // when the window is created, as ForcedGpuWithoutOneFallsBackWithAWarning shows.
    EXPECT_FALSE(chooseRenderer(RendererRequest::Gpu, facts("x11", false, false)).soft);
}

TEST(RendererChoice, ParsesTheThreeModesOnly) {
    // Starts at a value other than the first one parsed, so that a parser which returns true
    // without writing its result is caught.
    RendererRequest r = RendererRequest::Soft;
    EXPECT_TRUE(parseRendererRequest("auto", r));
    EXPECT_EQ(r, RendererRequest::Auto);
    EXPECT_TRUE(parseRendererRequest("gpu", r));
    EXPECT_EQ(r, RendererRequest::Gpu);
    EXPECT_TRUE(parseRendererRequest("soft", r));
    EXPECT_EQ(r, RendererRequest::Soft);
    // Names match exactly, so a capital letter or a trailing space is an error and not quietly
    // accepted.
    for (const char* bad : {"", "Soft", "opengl", "soft "})
        EXPECT_FALSE(parseRendererRequest(bad, r)) << bad;
}

// The dummy video driver (set for every test) gives a real window with a surface and no GPU.
TEST(WindowPresentation, ForcedSoftDrawsOurFrameIntoTheWindowAndSaysWhy) {
    DummyVideo dummy;
    log::Capture logs;
    // The choice is an info line: it shows at the default level.
    std::optional<log::Level> choiceLevel;
    // setSink hands back the sink it replaces. Passing each line on to that one keeps `logs`
    // filled while this lambda notes the level, which `logs` is not asked about here.
    log::Sink inner = log::setSink([&](log::Level l, std::string_view m) {
        if (m.find("render: presenting") != std::string_view::npos) choiceLevel = l;
        if (inner) inner(l, m);
    });
    std::string error;
    WindowOptions o;
    o.width = 120;
    o.height = 200;
    WindowBackend w = createWindowBackend(o, RendererRequest::Soft, &error);
    ASSERT_TRUE(w.backend) << error;
    EXPECT_TRUE(w.soft);
    // The lambda refers to locals of this test, so the earlier sink has to be back before they go
    // out of scope.
    log::setSink(inner);
    EXPECT_EQ(choiceLevel, log::Level::Info);
    EXPECT_TRUE(logs.contains(
        "render: presenting with our software renderer: asked for with --renderer soft"))
        << logs.text();
    EXPECT_EQ(w.backend->outputSize(), (Vec2{120, 200}));
    EXPECT_EQ(w.view->refreshOutputSize(), (Vec2{120, 200}));

    w.backend->beginFrame({0, 0, 1, 1});
    // The triangle covers the top-left half of the window. Pixel (5, 5) lies well inside it and
    // turns red; (115, 195) lies beyond the long edge and keeps the blue the frame was cleared to.
    Vertex2D v[3] = {
        {0, 0, Color{1, 0, 0, 1}}, {120, 0, Color{1, 0, 0, 1}}, {0, 200, Color{1, 0, 0, 1}}};
    w.backend->drawTriangles(nullptr, v, 3, nullptr, 0);
    w.backend->endFrame();
    // Presenting to the window happens as the frame ends. Reading the pixels back would not show a
    // failure there, so the log is checked for one.
    EXPECT_FALSE(logs.contains("cannot present")) << logs.text();
    Image img;
    ASSERT_TRUE(w.backend->readPixels(img));
    EXPECT_GT(img.pixel(5, 5).r, 0.9f);
    EXPECT_GT(img.pixel(115, 195).b, 0.9f);
}

TEST(WindowPresentation, ForcedGpuWithoutOneFallsBackWithAWarning) {
    DummyVideo dummy;
    log::Capture logs;
    std::string error;
    // Even a forced GPU request must end with a usable window: the missing GPU costs a warning,
    // not the backend. The default options also fix the size expected below, 450 x 800.
    WindowBackend w = createWindowBackend(WindowOptions{}, RendererRequest::Gpu, &error);
    ASSERT_TRUE(w.backend) << error;
    EXPECT_TRUE(w.soft);
    EXPECT_TRUE(logs.contains("render: no GPU renderer")) << logs.text();
    EXPECT_EQ(w.backend->outputSize(), (Vec2{450, 800}));
}

TEST(WindowPresentation, AutoUnderTheDummyDriverIsSoft) {
    DummyVideo dummy;
    log::Capture logs;
    std::string error;
    WindowBackend w = createWindowBackend(WindowOptions{}, RendererRequest::Auto, &error);
    ASSERT_TRUE(w.backend) << error;
    EXPECT_TRUE(w.soft);
    EXPECT_TRUE(logs.contains("the video driver 'dummy' has no GPU")) << logs.text();
    EXPECT_FALSE(logs.contains("no GPU renderer")) << "auto must not try the GPU first";
}

}  // namespace
