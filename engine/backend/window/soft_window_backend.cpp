/*
 * Presents frames drawn in memory by SoftRenderBackend through an SDL window's surface, and
 * chooses at startup between that and the GPU renderer. Drawing calls go straight to the
 * rasterizer; the window sees the pixels only in endFrame, which converts them to the surface's
 * format. The rasterizer's size follows the window when refreshOutputSize is called, so the two
 * can differ for a while after a resize. createWindowBackend tries the GPU first if the choice
 * says so and otherwise, or on failure, makes the software window.
 */
#include "engine/backend/window/soft_window_backend.h"

#include <SDL2/SDL.h>
#include <algorithm>

#include "engine/backend/soft/soft_render_backend.h"
#include "engine/backend/window/frame_copy.h"
#include "engine/backend/window/renderer_choice.h"
#include "engine/core/log.h"

namespace engine {

void SoftWindowBackend::WindowDeleter::operator()(void* w) const {
    SDL_DestroyWindow(static_cast<SDL_Window*>(w));
}

std::unique_ptr<SoftWindowBackend> SoftWindowBackend::create(const WindowOptions& o,
                                                             std::string* error) {
    if (o.width <= 0 || o.height <= 0) {
        if (error)
            *error = "cannot open a window of " + std::to_string(o.width) + "x" +
                     std::to_string(o.height);
        return nullptr;
    }
    // Without this SDL may back the window surface with a GL texture, loading the very GL we avoid.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // Made before SDL is started, so that every early return below runs the destructor, which
    // undoes just the steps reached.
    std::unique_ptr<SoftWindowBackend> b(new SoftWindowBackend);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // Set only once the init succeeded; the destructor would otherwise give back a reference never
    // taken.
    b->_video = true;
    SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!w) {
        if (error) *error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    b->_window.reset(w);
    // Asked for now so that a window without a surface fails here and not at the first frame. The
    // pointer is not kept, because a resize makes it invalid.
    if (!SDL_GetWindowSurface(w)) {
        if (error) *error = std::string("cannot get the window's surface: ") + SDL_GetError();
        return nullptr;
    }
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    b->_soft = SoftRenderBackend::create(pw, ph, error);
    if (!b->_soft) return nullptr;
    return b;
}

// The window has to go while SDL video is still up. Left to the members' own destructors, it would
// be destroyed after the quit call.
SoftWindowBackend::~SoftWindowBackend() {
    _soft.reset();
    _window.reset();
    if (_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Resizes the rasterizer only when the pixel size really changed. A zero side is ignored and the
// last usable size stays.
Vec2 SoftWindowBackend::refreshOutputSize() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(static_cast<SDL_Window*>(_window.get()), &w, &h);
    const Vec2 now = _soft->outputSize();
    if (w > 0 && h > 0 && (w != static_cast<int>(now.x) || h != static_cast<int>(now.y)))
        _soft->resize(w, h);
    return _soft->outputSize();
}

// In SDL's window coordinates, which can differ from the pixels that outputSize counts.
Vec2 SoftWindowBackend::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(_window.get()), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SoftWindowBackend::outputSize() const {
    return _soft->outputSize();
}
void SoftWindowBackend::beginFrame(Color clear) {
    _soft->beginFrame(clear);
}
void SoftWindowBackend::drawTriangles(const Texture* t, const Vertex2D* v, int n, const int* idx,
                                      int ni) {
    _soft->drawTriangles(t, v, n, idx, ni);
}
void SoftWindowBackend::setClip(const Rect* pixels) {
    _soft->setClip(pixels);
}
void SoftWindowBackend::setBlendMode(BlendMode mode) {
    _soft->setBlendMode(mode);
}
bool SoftWindowBackend::readPixels(Image& out) {
    return _soft->readPixels(out);
}

void SoftWindowBackend::endFrame() {
    SDL_Window* w = static_cast<SDL_Window*>(_window.get());
    SDL_Surface* s = SDL_GetWindowSurface(w);  // a new one after a resize
    const Vec2 size = _soft->outputSize();
    const int fw = static_cast<int>(size.x), fh = static_cast<int>(size.y);
    bool ok = s != nullptr;
    if (ok) {
        // A resize may not have reached us yet: copy what both sizes share.
        const int cw = std::min(fw, s->w), ch = std::min(fh, s->h);
        // For surfaces that need locking, `pixels` may be used only between lock and unlock, so
        // the unlock runs even when the conversion failed.
        if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
        // The source pitch is the full frame's even when fewer columns are copied: with a frame
        // 800 wide and a surface 640 wide, each row copies 640 pixels and the next starts 3200
        // bytes on.
        ok = convertRgba32(cw, ch, _soft->pixels(), fw * 4, s->format->format, s->pixels, s->pitch);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        ok = ok && SDL_UpdateWindowSurface(w) == 0;
    }
    // Warns once per window, since a lasting failure would otherwise log on each frame. Later
    // frames still try to present.
    if (!ok && !_warned) {
        log::warning(std::string("render: cannot present the frame to the window: ") +
                     SDL_GetError());
        _warned = true;
    }
}

// On failure `backend` and `view` are both null. `view` does not own anything and is valid only as
// long as `backend` lives.
WindowBackend createWindowBackend(const WindowOptions& options, RendererRequest request,
                                  std::string* error) {
    WindowBackend out;
    // The probe asks SDL which video driver runs; the backends hold video up on their own.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("cannot start SDL video: ") + SDL_GetError();
        return out;
    }
    // Returns the probe's reference on every way out. SDL counts them, so a software window made
    // below keeps video up through its own.
    struct VideoRef {
        ~VideoRef() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    } videoRef;
    const RendererChoice choice = chooseRenderer(request, probeDisplayFacts());
    if (!choice.soft) {
        WindowOptions gpu = options;
        // Falling back is done below with our rasterizer, so it is turned off in a copy; `options`
        // stays as given for that second attempt.
        gpu.softwareFallback = false;
        std::string why;
        if (auto b = SdlRenderBackend::createWindow(gpu, &why)) {
            log::info("render: presenting through the GPU renderer: " + choice.reason);
            // Taken before the move, which leaves `b` null.
            out.view = b.get();
            out.backend = std::move(b);
            return out;
        }
        log::warning("render: no GPU renderer (" + why +
                     "); presenting with our software renderer instead");
    } else {
        log::info("render: presenting with our software renderer: " + choice.reason);
    }
    // A forced GPU request that failed also ends up here; `soft` tells the caller which
    // presentation it got.
    auto b = SoftWindowBackend::create(options, error);
    if (!b) return out;
    out.view = b.get();
    out.soft = true;
    out.backend = std::move(b);
    return out;
}

}  // namespace engine
