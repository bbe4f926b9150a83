#pragma once

#include <memory>

#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

namespace engine {

/// One vertex in output pixels (origin top-left, y down), with a colour and normalised UVs.
struct Vertex2D {
    float x = 0, y = 0;
    Color color;
    float u = 0, v = 0;
};

/// Where frames are drawn: a window, or a software surface for headless runs and screenshots.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    /// Size of the drawable area in pixels.
    virtual Vec2 outputSize() const = 0;
    virtual void beginFrame(Color clear) = 0;
    /// Triangles with straight-alpha blending; `texture` null draws untextured (vertex colours).
    virtual void drawTriangles(const Texture* texture, const Vertex2D* vertices, int vertexCount, const int* indices,
                               int indexCount) = 0;
    /// Limits drawing to a rectangle of output pixels; null removes the limit.
    virtual void setClip(const Rect* pixels) = 0;
    virtual void endFrame() = 0;
    /// The pixels of the frame drawn last (after endFrame).
    virtual bool readPixels(Image& out) = 0;
};

}  // namespace engine
