#pragma once

#include <memory>
#include <vector>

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

/// How triangles combine with what is under them: straight-alpha "over", or added light (fire,
/// glows) where the colour is scaled by its alpha and added.
enum class BlendMode { Alpha, Additive };

/// Where frames are drawn: a window, or a software surface for headless runs and screenshots.
class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    /// Size of the drawable area in pixels.
    virtual Vec2 outputSize() const = 0;
    virtual void beginFrame(Color clear) = 0;
    /// Triangles with straight-alpha blending; `texture` null draws untextured (vertex colours).
    virtual void drawTriangles(const Texture* texture, const Vertex2D* vertices, int vertexCount,
                               const int* indices, int indexCount) = 0;
    /// Blending of the triangles drawn from now on; beginFrame goes back to Alpha.
    virtual void setBlendMode(BlendMode) {}
    /// Limits drawing to a rectangle of output pixels (x, y its top-left corner, y down as for
    /// vertices); null removes the limit. beginFrame removes it too.
    virtual void setClip(const Rect* pixels) = 0;
    virtual void endFrame() = 0;
    /// The pixels of the frame drawn last (after endFrame).
    virtual bool readPixels(Image& out) = 0;
};

/// A backend that draws nothing and keeps every call of the current frame, for tests of anything
/// that emits triangles (sprites, particles, UI).
class RecordingBackend : public RenderBackend {
  public:
    struct Call {
        const Texture* texture = nullptr;
        std::vector<Vertex2D> vertices;  // expanded by the indices: three per triangle
        bool clipped = false;
        Rect clip;
        BlendMode blend = BlendMode::Alpha;
    };
    explicit RecordingBackend(Vec2 size = {450, 800}) : size(size) {}

    Vec2 size;
    Color clearColor;
    std::vector<Call> calls;
    int frames = 0;

    Vec2 outputSize() const override { return size; }
    void beginFrame(Color clear) override;
    void drawTriangles(const Texture* texture, const Vertex2D* vertices, int vertexCount,
                       const int* indices, int indexCount) override;
    void setClip(const Rect* pixels) override;
    void setBlendMode(BlendMode mode) override { _blend = mode; }
    void endFrame() override { ++frames; }
    bool readPixels(Image&) override { return false; }
    /// Triangles drawn this frame, over all calls.
    int triangleCount() const;

  private:
    bool _clipped = false;
    Rect _clip;
    BlendMode _blend = BlendMode::Alpha;
};

}  // namespace engine
