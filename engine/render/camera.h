#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

/// Orthographic camera. The view is `orthographicSize` * 2 world units tall, centred on the
/// camera's position; its width follows the screen's aspect. Screen points are in pixels with the
/// origin at the bottom-left corner (y up), as game code expects. The camera's z is where the
/// screen sits: a screen point's z is its distance in front of the camera. Only the camera's
/// position counts; it does not rotate or zoom by scale.
class Camera : public Component {
  public:
    float orthographicSize = 8.0f;
    Color backgroundColor{0.1f, 0.1f, 0.15f, 1.0f};
    /// A drawing-only offset from the camera's position (a screen shake): the picture moves,
    /// while every point conversion and the view rectangle stay on the resting position, so
    /// nothing that reads the screen's edges feels it.
    Vec3 shakeOffset{};

    /// The enabled camera tagged "MainCamera", else the first enabled camera; null if none.
    static Camera* main();

    Vec3 screenToWorldPoint(Vec3 screen) const;
    Vec3 worldToScreenPoint(Vec3 world) const;
    /// Screen size in pixels (the render output's).
    Vec2 screenSize() const;
    /// World units per pixel.
    float unitsPerPixel() const;
    /// The world rectangle in view (lower-left corner and size).
    Rect worldViewRect() const;
    /// World units to output pixels (origin top-left, y down), as backends draw.
    Mat4 worldToPixels() const;

    void onEnable() override;
    void onDisable() override;
    std::unique_ptr<Component> clone() const override { return std::make_unique<Camera>(*this); }
};

}  // namespace engine
