#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/backend/window/window_view.h"
#include "engine/render/render_backend.h"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

struct WindowOptions {
    int width = 450;  // window points; the output may have more pixels on high-density screens
    int height = 800;
    std::string title = "Hoopland";
    bool resizable = true;
    bool highDpi = true;
    bool vsync = true;
    bool softwareFallback = true;  // no accelerated renderer: SDL's software one (else fail)
};

/// RenderBackend over SDL_Renderer: either a window, or a software renderer drawing into a
/// surface that needs no display at all (headless runs, screenshots). Textures are uploaded on
/// first use, re-uploaded when their version changes and freed when the Texture goes away.
class SdlRenderBackend : public RenderBackend, public WindowView {
  public:
    /// A window with an accelerated renderer (falling back to SDL's software one). Initialises
    /// SDL's video subsystem for as long as the backend lives. Null with `error` set on failure.
    static std::unique_ptr<SdlRenderBackend> createWindow(const WindowOptions& options,
                                                          std::string* error);
    /// An offscreen software surface of `width` x `height` pixels.
    static std::unique_ptr<SdlRenderBackend> createSoftware(int width, int height,
                                                            std::string* error);
    ~SdlRenderBackend() override;
    SdlRenderBackend(const SdlRenderBackend&) = delete;
    SdlRenderBackend& operator=(const SdlRenderBackend&) = delete;

    bool windowed() const;
    SDL_Window* window() const;
    SDL_Renderer* renderer() const;
    /// Window size in points (equal to the output size without high density); the output size
    /// for the software surface.
    Vec2 windowSize() const override;
    /// Re-reads the drawable size; call after every window event (size, density, display).
    Vec2 refreshOutputSize() override;
    /// Forgets every uploaded texture (after the device lost them); they upload again on use.
    void invalidateTextures() override;

    /// Window mode: read back the next frame before it is presented, so that readPixels answers it
    /// (presented frames cannot be read back reliably). `keepEveryFrame` does so for every frame.
    void captureNextFrame() override { _captureNext = true; }
    bool keepEveryFrame = false;

    size_t cachedTextureCount() const;
    /// Texture uploads so far (first uploads and re-uploads).
    uint64_t textureUploads() const;

    Vec2 outputSize() const override { return _output; }
    void beginFrame(Color clear) override;
    void drawTriangles(const Texture* texture, const Vertex2D* vertices, int vertexCount,
                       const int* indices, int indexCount) override;
    void setClip(const Rect* pixels) override;
    void setBlendMode(BlendMode mode) override { _blend = mode; }
    void endFrame() override;
    bool readPixels(Image& out) override;

  private:
    struct Impl;
    explicit SdlRenderBackend(std::unique_ptr<Impl> impl);
    bool readCurrent(Image& out);

    std::unique_ptr<Impl> _impl;
    Vec2 _output;
    bool _captureNext = false;
    BlendMode _blend = BlendMode::Alpha;
};

}  // namespace engine
