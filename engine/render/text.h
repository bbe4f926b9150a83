#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    float pixelSize = 32;  // glyph height in output pixels
    int wrapWidth = 0;     // wrap at this width in pixels; 0 keeps each line whole
    TextAlign align = TextAlign::Center;
    bool operator==(const TextStyle&) const = default;
};

/// A rendered string: white glyphs on transparent pixels (tint them when drawing).
/// An empty string (or one that could not be rendered) has no texture and zero width; its height
/// is the font's line height.
struct TextImage {
    TexturePtr texture;
    Vec2 size;  // pixels
};

/// One glyph of a laid-out string: its rectangle in pixels from the top-left corner of the
/// string's box (y down) and where it lies in the atlas (normalised UVs).
struct GlyphQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

/// A string laid out with the glyphs of one font size. The quads stay valid until the next call
/// to `layout` (the renderer keeps one buffer for them); the atlas until the atlas cache drops it.
struct TextLayout {
    const Texture* atlas = nullptr;
    Vec2 size;  // the string's box in pixels: lines of the font's height, as wide as the widest
    const GlyphQuad* glyphs = nullptr;
    int glyphCount = 0;
};

/// Draws text with the game's font (DejaVu Sans Bold by default) from glyph atlases: each pixel
/// size has one atlas into which each glyph is rasterised the first time a string uses it, so a
/// string that changes every frame costs a layout and nothing else. Lines break at '\n' and, with
/// a wrap width, between words (inside a word that is wider than a line); lines are aligned
/// within the widest one, or within the wrap width when the text has several lines. Main thread
/// only.
class TextRenderer {
  public:
    static TextRenderer& instance();
    /// Debian's DejaVu Sans Bold.
    static constexpr const char* kDefaultFontPath =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    /// Opens the font; false with a message naming the path on failure (the previous font, if any,
    /// stays in use).
    bool load(const std::string& path, std::string* error);
    bool loaded() const;
    const std::string& path() const;

    /// Lays `utf8` out. Without a loaded font this first tries the default path once, logging an
    /// error naming it when that fails; then it answers empty layouts. Allocates only when a size
    /// or a glyph is met for the first time, or a longer string than any before.
    TextLayout layout(std::string_view utf8, const TextStyle& style);
    /// Rasterises the glyphs of `utf8` into the atlas of the style's size, so that a text that
    /// first shows later (a cheer during play) finds them there.
    void preload(std::string_view utf8, const TextStyle& style);
    /// The string as an image of its own (for art made once; drawing uses `layout`).
    TextImage render(std::string_view utf8, const TextStyle& style);

    /// Atlases are kept while their bytes (atlas pixels, counted twice for the copy a backend
    /// keeps) fit this budget; the least recently used go first, never the one just used.
    void setAtlasBudget(size_t bytes);
    size_t atlasBudget() const;
    size_t atlasBytes() const;
    size_t atlasCount() const;
    /// Glyphs rasterised since start.
    uint64_t glyphsRasterised() const;
    /// Drops every atlas.
    void clearAtlases();

  private:
    TextRenderer();
    ~TextRenderer();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
