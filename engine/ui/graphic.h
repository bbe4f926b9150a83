#pragma once

#include "engine/core/math.h"
#include "engine/render/tintable.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {
class DrawContext;
}

namespace engine::ui {

class Canvas;

/// What a graphic needs to emit its triangles. The context maps canvas units to output pixels.
struct GraphicDraw {
    DrawContext& ctx;
    /// The object's local space (origin at its pivot) to canvas space.
    const Mat4& localToCanvas;
    /// The object's rectangle in its local space.
    const Rect& rect;
    /// Opacity of the canvas groups above (already multiplied down the tree).
    float alpha;
    /// Output pixels per canvas unit.
    float canvasScale;
};

/// Something a canvas draws in its object's rectangle: an image or a text. It is also what the
/// pointer hits: with raycastTarget set it catches the pointer over its rectangle, whatever its
/// opacity (a fully transparent image is how a screen area catches touches).
class Graphic : public UIBehaviour, public Tintable {
  public:
    Graphic() = default;
    Graphic(const Graphic&) = default;

    Color color() const override { return _color; }
    void setColor(Color c) override { _color = c; }
    float alpha() const { return _color.a; }
    void setAlpha(float a) { _color.a = a; }

    bool raycastTarget = true;

    /// A colour multiplied over `color`, driven by a button's colour transition, so that pressing
    /// never overwrites the colour the game gave the graphic.
    Color stateTint() const { return _stateTint; }
    void setStateTint(Color c) { _stateTint = c; }

    /// The vertex colour under a group opacity.
    Color drawColor(float groupAlpha) const {
        Color c = _color * _stateTint;
        c.a *= groupAlpha;
        return c;
    }

    virtual void draw(const GraphicDraw& d) = 0;

  private:
    Color _color{1, 1, 1, 1};
    Color _stateTint{1, 1, 1, 1};
};

}  // namespace engine::ui
