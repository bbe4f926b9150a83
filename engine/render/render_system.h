#pragma once

#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/render_backend.h"
#include "engine/render/sprite.h"

namespace engine {

class Renderer;
class Camera;

/// Something drawn over the world in output pixels (the UI canvases, full-screen overlays).
class OverlayDrawer {
public:
    virtual ~OverlayDrawer() = default;
    /// Draw order among overlays; lower first.
    virtual int overlayOrder() const { return 0; }
    virtual void drawOverlay(RenderBackend& backend, Vec2 outputSize) = 0;
};

/// Maps world units to output pixels through the camera and batches triangles for the backend.
class DrawContext {
public:
    DrawContext(RenderBackend& backend, const Mat4& worldToPixels);
    /// A sprite placed by `world` (its pivot at the local origin), tinted `color`.
    void drawSprite(const Sprite& sprite, const Mat4& world, Color color);
    /// A textured quad by its four world corners (bottom-left, bottom-right, top-right, top-left)
    /// with the matching normalised UVs (v = 0 at the top of the texture).
    void drawQuad(const Texture* texture, const Vec3 corners[4], const Vec2 uvs[4], Color color);
    RenderBackend& backend() { return _backend; }
    const Mat4& worldToPixels() const { return _worldToPixels; }

private:
    RenderBackend& _backend;
    Mat4 _worldToPixels;
};

/// Draws every frame at the Render stage: the main camera's clear colour, the world renderers in
/// sorting order, then the overlays. Without a backend nothing is drawn (pure simulation runs).
class RenderSystem : public System {
public:
    explicit RenderSystem(World& world);
    ~RenderSystem() override;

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

    /// Draws one frame now (normally done at the Render stage).
    void renderFrame();
    int order() const override { return 100; }
    void stage(Stage s) override;

    /// Frames drawn so far.
    uint64_t framesDrawn() const { return _framesDrawn; }

private:
    World& _world;
    RenderBackend* _backend = nullptr;
    std::vector<Renderer*> _renderers;
    std::vector<OverlayDrawer*> _overlays;
    std::vector<Camera*> _cameras;
    std::vector<Renderer*> _sorted;
    uint64_t _framesDrawn = 0;
};

}  // namespace engine
