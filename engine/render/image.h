#pragma once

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
    Image(int width, int height, Color fill = Color::clear());

    int width() const { return _w; }
    int height() const { return _h; }
    bool empty() const { return _w == 0 || _h == 0; }
    uint8_t* data() { return _pixels.data(); }
    const uint8_t* data() const { return _pixels.data(); }
    size_t byteSize() const { return _pixels.size(); }

    Color pixel(int x, int y) const;
    void setPixel(int x, int y, Color c);
    /// Blends `c` over the pixel with coverage `alpha` (0..1), straight-alpha "over".
    void blendPixel(int x, int y, Color c, float alpha = 1.0f);
    void fill(Color c);

    /// Writes a PNG; false with `error` set on failure.
    bool savePng(const std::string& path, std::string* error = nullptr) const;

private:
    int _w = 0, _h = 0;
    std::vector<uint8_t> _pixels;
};

}  // namespace engine
