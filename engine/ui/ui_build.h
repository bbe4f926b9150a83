#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/render/sprite.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace engine::ui {

class Button;
class Canvas;
class CanvasGroup;
class Image;
class RectTransform;
class ScrollSnapPager;
class Slider;
class Text;

// Helpers to build UI trees in code. Each returns the new part so that calls chain.

/// A root object carrying a RectTransform and a Canvas, at the world origin.
Canvas& createCanvas(World& world, std::string name, int sortOrder = 0);

/// A new child object with a RectTransform: anchored at the parent's centre, 100 x 100 units.
RectTransform& createChild(RectTransform& parent, std::string name);
RectTransform& createChild(Canvas& canvas, std::string name);
/// Under a plain object (a RectTransform is added to it when it has none).
RectTransform& createChild(GameObject& parent, std::string name);

/// Fills the parent, inset by the given margins (left, bottom, right, top) in canvas units.
RectTransform& stretch(RectTransform& r, float left = 0, float bottom = 0, float right = 0,
                       float top = 0);
/// Anchors and pivot at one normalised point of the parent ((0.5, 0.5) its centre, (0, 1) its
/// upper-left corner), the pivot `position` away from it, `size` large.
RectTransform& place(RectTransform& r, Vec2 anchor, Vec2 position, Vec2 size);
RectTransform& place(RectTransform& r, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);
/// Spans the parent's width (inset left and right), `height` high, anchored at height `anchorY`.
RectTransform& stretchHorizontally(RectTransform& r, float anchorY, float height, float left = 0,
                                   float right = 0);
/// Spans the parent's height (inset bottom and top), `width` wide, anchored at `anchorX`.
RectTransform& stretchVertically(RectTransform& r, float anchorX, float width, float bottom = 0,
                                 float top = 0);

Image& addImage(RectTransform& r, SpritePtr sprite = nullptr, Color color = Color::white());
Text& addText(RectTransform& r, std::string text, float fontSize = 48,
              Color color = Color::white());
CanvasGroup& addGroup(RectTransform& r, float alpha = 1);

Image& createImage(RectTransform& parent, std::string name, SpritePtr sprite = nullptr,
                   Color color = Color::white());
Text& createText(RectTransform& parent, std::string name, std::string text, float fontSize = 48,
                 Color color = Color::white());
/// A button with an image (its target graphic) on the same object.
Button& createButton(RectTransform& parent, std::string name, SpritePtr sprite = nullptr,
                     Color color = Color::white());
/// A transparent image that stretches over the parent and catches the pointer.
Image& createTouchCatcher(RectTransform& parent, std::string name);
/// A slider: a background image, a "Fill Area" child stretched over it and a "Fill" image in
/// it driven by the value. Set interactable to false for a progress bar.
Slider& createSlider(RectTransform& parent, std::string name, SpritePtr background, SpritePtr fill,
                     Color backgroundColor = Color::white(), Color fillColor = Color::white());
/// A pager: the viewport (masked, catching drags over its whole area) with a "Content" child;
/// add the pages under content().
ScrollSnapPager& createPager(RectTransform& parent, std::string name);

}  // namespace engine::ui
