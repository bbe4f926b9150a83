#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    float pixelSize = 32;   // glyph height in output pixels
    int wrapWidth = 0;      // wrap at this width in pixels; 0 keeps each line whole
    TextAlign align = TextAlign::Center;
    bool operator==(const TextStyle&) const = default;
};

/// A rendered string: white glyphs on transparent pixels (tint them when drawing).
struct TextImage {
    TexturePtr texture;
    Vec2 size;  // pixels
};

/// Renders text with the game's font (DejaVu Sans Bold by default), caching each
/// (text, style) so that unchanged strings are not rendered again.
class TextRenderer {
public:
    static TextRenderer& instance();
    /// Debian's DejaVu Sans Bold.
    static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    /// Opens the font; false with a message naming the path on failure.
    bool load(const std::string& path, std::string* error);
    bool loaded() const;
    const std::string& path() const;
    TextImage render(std::string_view utf8, const TextStyle& style);
    /// Drops cached strings (e.g. after many distinct texts).
    void clearCache();

private:
    TextRenderer();
    ~TextRenderer();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
