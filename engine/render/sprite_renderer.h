#pragma once

#include "engine/core/component.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/tintable.h"

namespace engine {

enum class SpriteDrawMode {
    Simple,  // the sprite at its own size (rect / pixelsPerUnit)
    Sliced,  // nine-sliced to `size`: the borders keep their size
};

/// Draws a sprite at its object's transform (the sprite's pivot on the object's origin).
class SpriteRenderer : public Cloneable<SpriteRenderer, Renderer>, public Tintable {
  public:
    SpritePtr sprite;
    bool flipX = false, flipY = false;
    SpriteDrawMode drawMode = SpriteDrawMode::Simple;
    /// Size in local units for the sliced mode; zero takes the sprite's own size.
    Vec2 size{0, 0};

    Color color() const override { return _color; }
    void setColor(Color c) override { _color = c; }

    /// The local rectangle covered (lower-left corner and size, y up), before flips.
    Rect localRect() const;
    void draw(DrawContext& ctx) override;
    /// The world-space box around the four transformed corners; size 0 at the object's position
    /// without a sprite.
    Bounds bounds() const override;

  private:
    Color _color = Color::white();
};

}  // namespace engine
