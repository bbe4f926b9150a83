#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_behaviour.h"

namespace engine::ui {

class RectTransform;

/// The root of a UI tree, drawn over the world in output pixels.
///
/// The tree is laid out in canvas units at a reference resolution (1080 x 1920) scaled to the
/// output so that the whole reference area stays visible: scale = min(outW / refW, outH / refH)
/// output pixels per unit, and the canvas is output / scale units large, wider or taller than
/// the reference on other aspect ratios. The canvas follows output size changes by itself.
/// Canvas units have their origin at the canvas's lower-left corner.
///
/// Canvases draw by sort order (higher over lower; ties in the order they were enabled) and the
/// pointer reaches them in the reverse order.
class Canvas : public Cloneable<Canvas, UIBehaviour>, public OverlayDrawer {
  public:
    static constexpr Vec2 kReferenceResolution{1080, 1920};

    Canvas() = default;
    Canvas(const Canvas& o);
    ~Canvas() override;

    Vec2 referenceResolution() const { return _reference; }
    void setReferenceResolution(Vec2 r);

    int sortOrder() const { return _sortOrder; }
    void setSortOrder(int order) { _sortOrder = order; }

    /// Output pixels per canvas unit.
    float scale() const { return _scale; }
    /// Size in canvas units.
    Vec2 size() const { return _size; }
    /// The output size the canvas is laid out for.
    Vec2 outputSize() const { return _output; }

    /// Screen pixels (origin bottom-left, y up, as pointer events give them) to canvas units.
    Vec2 screenToCanvas(Vec2 screen) const { return screen / _scale; }
    Vec2 canvasToScreen(Vec2 p) const { return p * _scale; }
    /// Canvas units to output pixels with the origin at the top-left corner (as backends draw).
    Vec2 canvasToPixels(Vec2 p) const { return {p.x * _scale, _output.y - p.y * _scale}; }

    /// Adopts an output size: new scale and size, and a new layout when they changed.
    void resize(Vec2 outputSize);
    /// resize() to the world's screen size, then lays the active tree out.
    void layout();

    /// The top-most raycast target under a canvas point (reverse drawing order), or null. Lays
    /// the tree out first, so that it answers for what the next frame will show.
    RectTransform* raycast(Vec2 canvasPoint);
    /// The same for a screen point (pixels, origin bottom-left), converted after the layout.
    RectTransform* raycastScreen(Vec2 screen);

    /// Draws the tree into `backend` (the render system calls this after the world).
    void draw(RenderBackend& backend, Vec2 outputSize);
    /// Backend draw calls of the last draw.
    int lastDrawCalls() const { return _lastDrawCalls; }

    int overlayOrder() const override { return _sortOrder; }
    void drawOverlay(RenderBackend& backend, Vec2 outputSize) override {
        draw(backend, outputSize);
    }

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    /// Canvas space from world space (identity when the canvas object sits at the world origin).
    const Mat4& worldToCanvas() const;

  private:
    RectTransform* raycastLaidOut(Vec2 canvasPoint);

    Vec2 _reference = kReferenceResolution;
    int _sortOrder = 0;
    float _scale = 1;
    Vec2 _size = kReferenceResolution;
    Vec2 _output = kReferenceResolution;
    bool _registered = false;
    DrawBuffers _buffers;
    mutable Mat4 _worldToCanvas;
    mutable uint64_t _worldVersion = 0;
    int _lastDrawCalls = 0;
};

}  // namespace engine::ui
