/*
 * Checks how a camera maps between screen pixels and world units, how the main camera is picked,
 * and what colour clears a frame. The conversion tests give a world a screen size, attach a camera
 * and compare results within small tolerances. The selection test changes tags, enabled flags and
 * active objects one after another, so each check depends on the steps before it.
 */
#include <gtest/gtest.h>

#include "engine/render/render_fixture.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

TEST(CameraTest, ScreenAndWorldPointsConvertBothWaysForSeveralScreens) {
    struct Case {
        Vec2 screen;
        Vec3 cameraPos;
        Vec3 screenPoint;
        Vec3 worldPoint;
    };
    // The view is 16 units tall whatever the pixel count; the width follows the aspect.
    const Case cases[] = {
        {{450, 800}, {0, 0, -10}, {225, 400, 10}, {0, 0, 0}},
        {{450, 800}, {0, 0, -10}, {0, 0, 10}, {-4.5f, -8, 0}},
        {{450, 800}, {0, 0, -10}, {450, 800, 10}, {4.5f, 8, 0}},
        {{1080, 1920}, {0, 0, -10}, {0, 1920, 10}, {-4.5f, 8, 0}},
        {{1080, 1920}, {0, 0, -10}, {540 + 135, 960, 10}, {1.125f, 0, 0}},
        {{800, 450}, {0, 0, -10}, {0, 0, 10}, {-800.0f / 450 * 8, -8, 0}},
        {{450, 800}, {1, 2, -10}, {225, 400, 10}, {1, 2, 0}},
        {{450, 800}, {1, 2, -10}, {275, 450, 0}, {2, 3, -10}},
    };
    // A new World per row keeps cameras and screen sizes from carrying over. On 450x800 the scale
    // is 16 / 800 = 0.02 units per pixel, so in the last row 50 pixels right and up of the centre
    // (225, 400) are one unit each, and camera (1, 2) gives (2, 3). Screen z is the distance in
    // front of the camera, so 0 lands on its own plane at -10.
    for (const Case& c : cases) {
        World world;
        world.setScreenSize(c.screen);
        auto& go = GameObject::create(world, "cam");
        go.transform().setPosition(c.cameraPos);
        auto& cam = go.addComponent<Camera>();
        const Vec3 w = cam.screenToWorldPoint(c.screenPoint);
        EXPECT_NEAR(w.x, c.worldPoint.x, 1e-4f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(w.y, c.worldPoint.y, 1e-4f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(w.z, c.worldPoint.z, 1e-4f);
        const Vec3 s = cam.worldToScreenPoint(c.worldPoint);
        EXPECT_NEAR(s.x, c.screenPoint.x, 1e-3f);
        EXPECT_NEAR(s.y, c.screenPoint.y, 1e-3f);
        EXPECT_NEAR(s.z, c.screenPoint.z, 1e-4f);
        EXPECT_NEAR(cam.unitsPerPixel(), 16 / c.screen.y, 1e-7f);
    }
}

TEST(CameraTest, PixelMatrixAgreesWithScreenPointsFlippedToRowsGoingDown) {
    World world;
    world.setScreenSize({450, 800});
    auto& go = GameObject::create(world, "cam");
    go.transform().setPosition({-1, 3, -10});
    auto& cam = go.addComponent<Camera>();
    // This is half the view height, so the view is 10 units tall and one unit covers 800 / 10 = 80
    // pixels. The world origin lies one unit right of the camera and three below it, at screen
    // (305, 160), which is row 640 counted from the top.
    cam.orthographicSize = 5;
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{2.5f, -4, 0}, Vec3{-3, 7, 0}}) {
        const Vec3 screen = cam.worldToScreenPoint(p);
        const Vec3 pixel = cam.worldToPixels().transformPoint(p);
        EXPECT_NEAR(pixel.x, screen.x, 1e-3f);
        EXPECT_NEAR(pixel.y, 800 - screen.y, 1e-3f);
    }
    const Rect view = cam.worldViewRect();
    EXPECT_NEAR(view.x, -1 - 450 * 0.5f * 10 / 800, 1e-4f);
    EXPECT_NEAR(view.y, 3 - 5, 1e-4f);
    EXPECT_NEAR(view.h, 10, 1e-4f);
}

TEST(CameraTest, ZeroHeightScreenKeepsConversionsFinite) {
    World world;
    world.setScreenSize({0, 0});
    auto& cam = GameObject::create(world, "cam").addComponent<Camera>();
    // Units per pixel is the view height over the screen height, so a height of 0 must not reach
    // that division unguarded.
    const Vec3 w = cam.screenToWorldPoint({10, 10, 0});
    const Vec3 s = cam.worldToScreenPoint({1, 1, 0});
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
}

TEST(CameraTest, MainIsTheTaggedEnabledCameraElseTheFirstEnabled) {
    World world;
    EXPECT_EQ(Camera::main(), nullptr);
    auto& first = GameObject::create(world, "first").addComponent<Camera>();
    auto& tagged = GameObject::create(world, "tagged");
    auto& main = tagged.addComponent<Camera>();
    EXPECT_EQ(Camera::main(), &first) << "no camera tagged yet";
    tagged.setTag("MainCamera");
    EXPECT_EQ(Camera::main(), &main);
    main.setEnabled(false);
    EXPECT_EQ(Camera::main(), &first);
    // The tagged camera is still disabled here, so once the first one's object is inactive no
    // candidate is left.
    first.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    tagged.destroyImmediate();
    first.gameObject().setActive(true);
    EXPECT_EQ(Camera::main(), &first);
}

TEST(CameraTest, BackgroundColourOfTheMainCameraClearsTheFrame) {
    RenderFixture f;
    f.camera.backgroundColor = {0.2f, 0.3f, 0.4f, 1};
    f.draw();
    EXPECT_EQ(f.backend.clearColor, (Color{0.2f, 0.3f, 0.4f, 1}));
    f.camera.setEnabled(false);
    f.draw();
    EXPECT_EQ(f.backend.clearColor, Color::black()) << "without a camera";
}

}  // namespace
