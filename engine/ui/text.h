#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/render/text.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

enum class TextOverflow {
    Overflow,  // drawn whole, even beyond the rectangle
    Truncate,  // cut at the rectangle's edges
    Shrink,    // rendered smaller until it fits (not below minFontSize)
};

/// A string drawn in the object's rectangle. Glyphs come from the text renderer's atlas of the
/// canvas's pixel scale, so they stay crisp on every output; the layout's size (and, for texts
/// that shrink to fit, its font size) is worked out again only when the string, the font size,
/// the wrap width or the canvas scale change.
///
/// Unlike images, texts do not catch the pointer unless raycastTarget is set: labels over a
/// play area must let taps through.
class Text : public Cloneable<Text, Graphic> {
  public:
    Text();
    explicit Text(std::string text, float fontSize = 48, Color color = Color::white());

    const std::string& text() const { return _text; }
    void setText(std::string_view text);

    /// Glyph height in canvas units.
    float fontSize() const { return _fontSize; }
    void setFontSize(float size);

    TextAnchor alignment() const { return _alignment; }
    void setAlignment(TextAnchor a);

    /// Breaks lines between words at the rectangle's width.
    bool wrap() const { return _wrap; }
    void setWrap(bool wrap);

    TextOverflow overflow() const { return _overflow; }
    void setOverflow(TextOverflow o);
    float minFontSize() const { return _minFontSize; }
    void setMinFontSize(float size);

    /// Other strings this text will show (the words of a cheer): their glyphs are rasterised
    /// whenever this one is laid out anew, so that changing to them later costs no rasterising.
    void setPreloadedGlyphs(std::string_view text) { _preloaded.assign(text); }

    /// Size of the rendered string in canvas units (zero before the first draw).
    Vec2 renderedSize() const { return _renderedSize; }
    /// How many times this text has had its string laid out anew.
    uint64_t renderCount() const { return _renderCount; }

    void draw(const GraphicDraw& d) override;

    /// Where the last rendering lands inside `rect` (local space), as draw() places it; `cut`
    /// tells whether a truncating rectangle cuts part of it off. Empty before the first draw.
    Rect drawnRect(const Rect& rect, bool* cut = nullptr) const;

  private:
    void refreshImage(const Rect& rect, float canvasScale);

    std::string _text;
    std::string _preloaded;
    float _fontSize = 48;
    float _minFontSize = 8;
    TextAnchor _alignment = TextAnchor::MiddleCenter;
    TextOverflow _overflow = TextOverflow::Overflow;
    bool _wrap = false;

    // The layout's style and what it was made from (the glyphs are laid out again at each draw,
    // from the atlas: nothing per string is kept).
    bool _dirty = true;
    bool _visible = false;  // a string with ink at a size above zero
    TextStyle _style;
    Vec2 _layoutSize{0, 0};  // pixels
    float _imageScale = 0;   // canvas pixels per unit of the rendering
    float _lastScale = 0;
    int _lastWrapPixels = -1;
    Vec2 _lastRectSize{-1, -1};
    Vec2 _renderedSize{0, 0};
    uint64_t _renderCount = 0;
};

}  // namespace engine::ui
