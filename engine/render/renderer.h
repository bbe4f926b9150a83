#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class DrawContext;
class RenderSystem;

/// Base of every world-space drawable (sprites, particles). Enabled renderers are drawn each frame
/// by the render system in (sortingOrder, registration) order, after the camera is applied.
/// Subclasses that override onEnable / onDisable must call these.
class Renderer : public Component {
  public:
    Renderer() = default;
    Renderer(const Renderer& o)
        : Component(o), sortingOrder(o.sortingOrder), sortingLayer(o.sortingLayer) {}

    int sortingOrder = 0;
    /// 0: drawn with the world, below the UI overlays; 1: drawn above them (effects over menus).
    int sortingLayer = 0;

    /// Emits this renderer's triangles, in world units.
    virtual void draw(DrawContext& ctx) = 0;
    /// World-space bounds of what is drawn (size 0 when nothing is).
    virtual Bounds bounds() const = 0;

    void onEnable() override;
    void onDisable() override;

  private:
    friend class RenderSystem;
    uint64_t _registration = 0;  // when it was last enabled; ties of sortingOrder go by it
    bool _registered = false;
};

}  // namespace engine
