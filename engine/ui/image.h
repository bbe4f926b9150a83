#pragma once

#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

/// A sprite drawn in the object's rectangle. Without a sprite it is a plain rectangle in its
/// colour (fully transparent ones are the usual touch catchers).
class Image : public Cloneable<Image, Graphic> {
  public:
    enum class Type {
        Simple,  // the sprite stretched over the rectangle
        Sliced,  // nine-slice: the sprite's borders keep their size, the middle stretches
        Filled,  // horizontal fill: only the first fillAmount of the width is drawn
    };
    enum class FillOrigin { Left, Right };

    Image() = default;
    explicit Image(SpritePtr sprite, Color color = Color::white());

    const SpritePtr& sprite() const { return _sprite; }
    void setSprite(SpritePtr sprite) { _sprite = std::move(sprite); }

    Type type = Type::Simple;
    /// Simple and filled images keep the sprite's aspect ratio inside the rectangle.
    bool preserveAspect = false;
    FillOrigin fillOrigin = FillOrigin::Left;
    /// Scales sliced borders down (2 halves them).
    float pixelsPerUnitMultiplier = 1;

    float fillAmount() const { return _fillAmount; }
    void setFillAmount(float f) { _fillAmount = clamp01(f); }

    /// Sizes the rectangle to the sprite's pixels (at 100 pixels per unit: one pixel per unit).
    void setNativeSize();

    void draw(const GraphicDraw& d) override;

  private:
    SpritePtr _sprite;
    float _fillAmount = 1;
};

}  // namespace engine::ui
