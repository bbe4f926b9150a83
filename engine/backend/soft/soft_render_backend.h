#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/render_backend.h"

namespace engine {

/// RenderBackend that draws into an RGBA8 surface in memory with a rasterizer of its own: the
/// headless runs, tests, screenshots and benchmarks. Textures are sampled bilinearly from halved
/// copies that fit each draw's shrink; a sprite drawn at its own size is copied texel for texel.
/// Blending matches SDL's: straight-alpha "over", and added light that leaves alpha alone.
class SoftRenderBackend : public RenderBackend {
  public:
    /// A surface of `width` x `height` pixels; null with `error` set for a size it cannot have.
    static std::unique_ptr<SoftRenderBackend> create(int width, int height,
                                                     std::string* error = nullptr);
    ~SoftRenderBackend() override;
    SoftRenderBackend(const SoftRenderBackend&) = delete;
    SoftRenderBackend& operator=(const SoftRenderBackend&) = delete;

    /// Textures with a copy kept (after dropping those that went away).
    size_t cachedTextureCount() const;
    /// Full texture copies so far (first uses and new versions).
    uint64_t textureCopies() const;

    /// A new surface size (a resized window); the texture copies are kept.
    void resize(int width, int height);
    /// The surface, RGBA8 bytes per pixel, rows of outputSize().x pixels.
    const uint32_t* pixels() const;

    /// Times a large scaled background was resampled at its size on screen (it is then copied
    /// while it stays put).
    uint64_t prescaledBuilds() const;

    Vec2 outputSize() const override;
    void beginFrame(Color clear) override;
    void drawTriangles(const Texture* texture, const Vertex2D* vertices, int vertexCount,
                       const int* indices, int indexCount) override;
    void setClip(const Rect* pixels) override;
    void setBlendMode(BlendMode mode) override;
    void endFrame() override;
    bool readPixels(Image& out) override;

  private:
    struct Impl;
    explicit SoftRenderBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
