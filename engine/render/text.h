#pragma once

#include <cstddef>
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
/// An empty string (or one that could not be rendered) has no texture and zero width; its height
/// is the font's line height.
struct TextImage {
    TexturePtr texture;
    Vec2 size;  // pixels
};

/// Renders text with the game's font (DejaVu Sans Bold by default), caching each
/// (text, style) so that unchanged strings are not rendered again. Lines break at '\n' and, with a
/// wrap width, between words; lines are aligned within the widest one. Main thread only.
class TextRenderer {
public:
    static TextRenderer& instance();
    /// Debian's DejaVu Sans Bold.
    static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    /// Opens the font; false with a message naming the path on failure (the previous font, if any,
    /// stays in use).
    bool load(const std::string& path, std::string* error);
    bool loaded() const;
    const std::string& path() const;
    /// Without a loaded font this first tries the default path once, logging an error naming it
    /// when that fails; then it answers empty images.
    TextImage render(std::string_view utf8, const TextStyle& style);
    /// Drops cached strings (e.g. after many distinct texts).
    void clearCache();

    /// At most this many strings stay cached; the least recently used go first (default 256).
    void setCacheCapacity(size_t entries);
    size_t cacheCapacity() const;
    size_t cacheSize() const;
    /// Lookups answered from the cache, and strings rendered, since start.
    uint64_t cacheHits() const;
    uint64_t cacheMisses() const;

private:
    TextRenderer();
    ~TextRenderer();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
