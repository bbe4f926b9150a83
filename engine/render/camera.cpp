/*
 * Converts between screen pixels and world units for an orthographic camera, and registers the
 * camera with the render system while it is enabled. The conversions share one scale,
 * unitsPerPixel(), and treat the camera's position as the centre of the screen. Of these,
 * worldToPixels() alone adds shakeOffset and turns y upside down.
 */
#include "engine/render/camera.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/render_system.h"

namespace engine {

Camera* Camera::main() {
    World* w = World::current();
    auto* rs = w ? w->findSystem<RenderSystem>() : nullptr;
    return rs ? rs->mainCamera() : nullptr;
}

Vec2 Camera::screenSize() const {
    return world().screenSize();
}

float Camera::unitsPerPixel() const {
    const float h = screenSize().y;
    // A zero-height output (a minimised window) keeps conversions finite.
    return h > 0 ? orthographicSize * 2.0f / h : 0.0f;
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
    const Vec2 size = screenSize();
    const Vec3 cam = transform().position();
    const float upp = unitsPerPixel();
    return {cam.x + (screen.x - size.x * 0.5f) * upp, cam.y + (screen.y - size.y * 0.5f) * upp,
            cam.z + screen.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 p) const {
    const Vec2 size = screenSize();
    const Vec3 cam = transform().position();
    const float upp = unitsPerPixel();
    // With no scale, as on a zero-height output, the division would give infinities, so every
    // point maps to the screen centre.
    if (upp <= 0) return {size.x * 0.5f, size.y * 0.5f, p.z - cam.z};
    return {(p.x - cam.x) / upp + size.x * 0.5f, (p.y - cam.y) / upp + size.y * 0.5f, p.z - cam.z};
}

Rect Camera::worldViewRect() const {
    const Vec2 size = screenSize();
    const float upp = unitsPerPixel();
    const Vec3 cam = transform().position();
    const float w = size.x * upp, h = size.y * upp;
    return {cam.x - w * 0.5f, cam.y - h * 0.5f, w, h};
}

Mat4 Camera::worldToPixels() const {
    const Vec2 size = screenSize();
    const float upp = unitsPerPixel();
    const float ppu = upp > 0 ? 1.0f / upp : 0.0f;
    const Vec3 cam = transform().position() + shakeOffset;
    Mat4 m;
    m.m[0][0] = ppu;
    // Puts the camera at the middle of the output: with ppu 50, a width of 1200 and cam.x 2, world
    // x 2 gives 2 * 50 + 600 - 100 = 600.
    m.m[0][3] = size.x * 0.5f - cam.x * ppu;
    m.m[1][1] = -ppu;  // output rows go down
    m.m[1][3] = size.y * 0.5f + cam.y * ppu;
    m.m[2][2] = 1.0f;
    m.m[2][3] = -cam.z;
    return m;
}

void Camera::onEnable() {
    world().system<RenderSystem>().addCamera(*this);
}

void Camera::onDisable() {
    // The render system may be absent here, and then there is no list to leave.
    if (auto* rs = world().findSystem<RenderSystem>()) rs->removeCamera(*this);
}

}  // namespace engine
