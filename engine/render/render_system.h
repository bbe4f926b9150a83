#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/render_backend.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_mesh.h"

namespace engine {

class Renderer;
class Camera;

/// Something drawn over the world in output pixels (the UI canvases, full-screen overlays).
class OverlayDrawer {
  public:
    virtual ~OverlayDrawer() = default;
    /// Draw order among overlays; lower first, ties in the order they were added.
    virtual int overlayOrder() const { return 0; }
    virtual void drawOverlay(RenderBackend& backend, Vec2 outputSize) = 0;
};

/// Vertex and index storage that outlives a frame, so that steady frames do not allocate.
struct DrawBuffers {
    // Room for a busy frame (a fire trail, a burst of stars) from the start.
    DrawBuffers() {
        vertices.reserve(8192);
        indices.reserve(12288);
    }
    std::vector<Vertex2D> vertices;
    std::vector<int> indices;
};

/// Maps world units to output pixels through the camera and batches triangles for the backend:
/// consecutive triangles of one texture go out in one call. The pending batch is sent when the
/// texture changes, on flush(), on setClip() and when the context goes away.
class DrawContext {
  public:
    /// With buffers of its own (tests, one-off drawing).
    DrawContext(RenderBackend& backend, const Mat4& worldToPixels);
    /// With buffers kept by the caller across frames.
    DrawContext(RenderBackend& backend, const Mat4& worldToPixels, DrawBuffers& buffers);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    /// A sprite placed by `world` (its pivot at the local origin), tinted `color`.
    void drawSprite(const Sprite& sprite, const Mat4& world, Color color);
    /// The same with a size, nine-slicing and flips.
    void drawSprite(const Sprite& sprite, const Mat4& world, Color color,
                    const SpriteMeshOptions& options);
    /// A textured quad by its four world corners (bottom-left, bottom-right, top-right, top-left)
    /// with the matching normalised UVs (v = 0 at the top of the texture).
    void drawQuad(const Texture* texture, const Vec3 corners[4], const Vec2 uvs[4], Color color);
    /// Triangles already in output pixels, batched with the rest.
    void drawPixelTriangles(const Texture* texture, const Vertex2D* vertices, int vertexCount,
                            const int* indices, int indexCount);
    /// Sends the pending batch to the backend.
    void flush();
    /// Flushes, then limits drawing to a rectangle of output pixels (null: no limit).
    void setClip(const Rect* pixels);
    /// Flushes when the mode changes. The render system sets Alpha again after each renderer.
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const { return _blend; }

    RenderBackend& backend() { return _backend; }
    const Mat4& worldToPixels() const { return _worldToPixels; }
    /// Backend draw calls made by this context so far.
    int drawCalls() const { return _drawCalls; }

  private:
    void use(const Texture* texture);

    RenderBackend& _backend;
    Mat4 _worldToPixels;
    std::unique_ptr<DrawBuffers> _own;
    DrawBuffers& _buf;
    const Texture* _texture = nullptr;
    BlendMode _blend = BlendMode::Alpha;
    int _drawCalls = 0;
};

/// Draws every frame at the Render stage: the main camera's clear colour, the world renderers
/// (sortingLayer 0 and below) in (sortingLayer, sortingOrder, registration) order, then the
/// overlays by overlayOrder, then the renderers of sortingLayer 1 and above. Without a backend
/// nothing is drawn (pure simulation runs); without a camera only the overlays are.
class RenderSystem : public System {
  public:
    explicit RenderSystem(World& world);
    ~RenderSystem() override;

    /// Also sets the world's screen size to the backend's output size.
    void setBackend(RenderBackend* backend);
    RenderBackend* backend() const { return _backend; }
    /// Skip drawing (headless runs that need no pixels); screenshots still draw their frame.
    bool enabled = true;

    void add(Renderer& r);
    void remove(Renderer& r);
    void addOverlay(OverlayDrawer& o);
    void removeOverlay(OverlayDrawer& o);
    void addCamera(Camera& c);
    void removeCamera(Camera& c);
    const std::vector<Camera*>& cameras() const { return _cameras; }
    /// The enabled camera tagged "MainCamera", else the first enabled one; null if none.
    Camera* mainCamera() const;
    /// Registered renderers, in registration order.
    const std::vector<Renderer*>& renderers() const { return _renderers; }

    /// Draws one frame now (normally done at the Render stage).
    void renderFrame();
    int order() const override { return 100; }
    void stage(Stage s) override;

    /// Frames drawn so far.
    uint64_t framesDrawn() const { return _framesDrawn; }
    /// Backend draw calls of the last frame's world renderers (both layers).
    int lastDrawCalls() const { return _lastDrawCalls; }

  private:
    World& _world;
    RenderBackend* _backend = nullptr;
    std::vector<Renderer*> _renderers;
    std::vector<std::pair<OverlayDrawer*, uint64_t>> _overlays;
    std::vector<std::pair<OverlayDrawer*, uint64_t>> _overlaysSorted;
    std::vector<Camera*> _cameras;
    std::vector<Renderer*> _sorted;
    DrawBuffers _buffers;
    uint64_t _nextRegistration = 1;
    uint64_t _framesDrawn = 0;
    int _lastDrawCalls = 0;
};

}  // namespace engine
