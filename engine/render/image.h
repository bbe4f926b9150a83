#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

/// A CPU pixel buffer, 8-bit RGBA with straight (not premultiplied) alpha, rows top to bottom.
/// Procedural art is drawn into images and then turned into textures.
class Image {
  public:
    Image() = default;
    /// Negative sizes count as 0 (an empty image).
    Image(int width, int height, Color fill = Color::clear());

    int width() const { return _w; }
    int height() const { return _h; }
    bool empty() const { return _w == 0 || _h == 0; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < _w && y < _h; }
    uint8_t* data() { return _pixels.data(); }
    const uint8_t* data() const { return _pixels.data(); }
    size_t byteSize() const { return _pixels.size(); }
    /// Bytes per row (always width * 4: rows are packed).
    int pitch() const { return _w * 4; }

    /// Clear outside the image.
    Color pixel(int x, int y) const;
    /// Ignored outside the image.
    void setPixel(int x, int y, Color c);
    /// Blends `c` over the pixel with coverage `alpha` (0..1), straight-alpha "over".
    void blendPixel(int x, int y, Color c, float alpha = 1.0f);
    void fill(Color c);

    /// Writes a PNG; false with `error` set on failure.
    bool savePng(const std::string& path, std::string* error = nullptr) const;
    /// Reads a PNG (or any format SDL_image knows); an empty image with `error` set on failure.
    static Image loadPng(const std::string& path, std::string* error = nullptr);
    /// Copies packed 8-bit RGBA rows (top to bottom, `pitch` bytes apart): video frames, SDL
    /// surfaces. Empty for a null pointer, a non-positive size or a pitch shorter than a row.
    static Image fromRgba(const uint8_t* rows, int width, int height, int pitch);
    /// Decodes an encoded picture held in memory (a download); `what` names it in errors.
    static Image decode(const void* bytes, size_t size, const std::string& what,
                        std::string* error = nullptr);

    bool operator==(const Image& o) const = default;

  private:
    int _w = 0, _h = 0;
    std::vector<uint8_t> _pixels;
};

/// 0..1 to 0..255 with rounding and clamping.
inline uint8_t toByte(float v) {
    return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f);
}

}  // namespace engine
