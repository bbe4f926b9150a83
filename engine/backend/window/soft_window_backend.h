#pragma once

#include <memory>
#include <string>

#include "engine/backend/sdl/sdl_render_backend.h"
#include "engine/backend/window/window_view.h"
#include "engine/render/render_backend.h"

namespace engine {

class SoftRenderBackend;

/// A window whose frames our own rasterizer draws, copied into the window's surface at the end
/// of each frame: no OpenGL library is ever loaded, which where GL would only be software
/// (Xvfb, machines without a GPU) is both lighter and faster than SDL's renderers.
class SoftWindowBackend : public RenderBackend, public WindowView {
  public:
    /// Null with `error` set when the window or its surface cannot be made. SDL video must be up.
    static std::unique_ptr<SoftWindowBackend> create(const WindowOptions& options,
                                                     std::string* error);
    ~SoftWindowBackend() override;
    SoftWindowBackend(const SoftWindowBackend&) = delete;
    SoftWindowBackend& operator=(const SoftWindowBackend&) = delete;

    SoftRenderBackend& surface() { return *_soft; }

    Vec2 refreshOutputSize() override;
    Vec2 windowSize() const override;

    Vec2 outputSize() const override;
    void beginFrame(Color clear) override;
    void drawTriangles(const Texture* texture, const Vertex2D* vertices, int vertexCount,
                       const int* indices, int indexCount) override;
    void setClip(const Rect* pixels) override;
    void setBlendMode(BlendMode mode) override;
    void endFrame() override;
    bool readPixels(Image& out) override;

  private:
    SoftWindowBackend() = default;
    struct WindowDeleter {
        void operator()(void* w) const;
    };
    std::unique_ptr<void, WindowDeleter> _window;  // SDL_Window
    std::unique_ptr<SoftRenderBackend> _soft;
    bool _warned = false;
    bool _video = false;  // holds one reference on SDL video
};

/// The window's presentation, chosen as `request` says on this machine (see chooseRenderer), with
/// the choice and its reason logged at info level. A GPU that cannot be had falls back to the
/// software presentation with a warning.
struct WindowBackend {
    std::unique_ptr<RenderBackend> backend;
    WindowView* view = nullptr;  // the same object as `backend`
    bool soft = false;
};
enum class RendererRequest;
WindowBackend createWindowBackend(const WindowOptions& options, RendererRequest request,
                                  std::string* error);

}  // namespace engine
