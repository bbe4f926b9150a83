/*
 * Gives tests of the software renderer their common steps: making a backend and input textures,
 * submitting quads as two triangles, and reading back a frame whose pixels are compared as bytes.
 * Beginning and ending the frame stays with the caller. The helpers that make a backend or read a
 * frame throw on failure, so a test never goes on with a null backend or an unread image.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/backend/soft/soft_render_backend.h"
#include "engine/render/image.h"
#include "engine/render/render_backend.h"
#include "engine/render/texture.h"

namespace soft_test {

/// A pixel in bytes, for exact comparisons.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

inline Rgba at(const engine::Image& img, int x, int y) {
    // Rows follow each other without padding, four bytes a pixel, so (2, 1) in an image 5 wide
    // starts at byte (5 + 2) * 4 = 28. Nothing checks the range: x and y must lie inside the
    // image.
    const uint8_t* p = img.data() + (static_cast<size_t>(y) * img.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline bool near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline std::string str(Rgba c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

inline engine::Color color8(Rgba c) {
    // The casts keep the low eight bits, so a channel of 256 would become 0; callers pass 0 to
    // 255.
    return engine::Color::rgb8(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                               static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.a));
}

inline std::unique_ptr<engine::SoftRenderBackend> soft(int w, int h) {
    std::string error;
    auto b = engine::SoftRenderBackend::create(w, h, &error);
    if (!b) throw std::runtime_error(error);
    return b;
}

inline engine::TexturePtr solid(engine::Color c, int w = 8, int h = 8) {
    return engine::Texture::create(engine::Image(w, h, c), "solid");
}

/// Opaque pixels that all differ from their neighbours, so that any shift or repeat shows.
inline engine::Image noise(int w, int h, uint32_t seed = 1) {
    engine::Image img(w, h);
    uint32_t s = seed;
    for (size_t i = 0; i < img.byteSize(); ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same picture on any platform.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        s = s * 1664525u + 1013904223u;
        img.data()[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(s >> 24);
    }
    return img;
}

/// A quad over a pixel rectangle with the usual two triangles (0 1 2, 0 2 3).
inline void quad(engine::RenderBackend& b, const engine::Texture* t, float x0, float y0, float x1,
                 float y1, engine::Color c, float u0 = 0, float v0 = 0, float u1 = 1,
                 float v1 = 1) {
    const engine::Vertex2D v[4] = {
        {x0, y0, c, u0, v0}, {x1, y0, c, u1, v0}, {x1, y1, c, u1, v1}, {x0, y1, c, u0, v1}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    b.drawTriangles(t, v, 4, idx, 6);
}

/// The whole texture on a square of side `size` around (cx, cy), turned by `degrees`.
inline void turnedQuad(engine::RenderBackend& b, const engine::Texture* t, float cx, float cy,
                       float size, float degrees, engine::Color c) {
    const float r = degrees * engine::kDeg2Rad, h = size / 2;
    const float cs = std::cos(r), sn = std::sin(r);
    auto p = [&](float x, float y, float u, float v) {
        // Turns the corner about the origin, then moves it to the centre. With size 8 and 90
        // degrees, corner (-4, -4) lands at (cx + 4, cy - 4).
        return engine::Vertex2D{cx + x * cs - y * sn, cy + x * sn + y * cs, c, u, v};
    };
    const engine::Vertex2D v[4] = {p(-h, -h, 0, 0), p(h, -h, 1, 0), p(h, h, 1, 1), p(-h, h, 0, 1)};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    b.drawTriangles(t, v, 4, idx, 6);
}

inline engine::Image frame(engine::RenderBackend& b) {
    engine::Image img;
    if (!b.readPixels(img)) throw std::runtime_error("no frame");
    return img;
}

}  // namespace soft_test
