/*
 * Draws 2D triangle batches through an SDL renderer, either into a window or into a memory
 * surface. Engine textures are uploaded on their first draw and cached by id, then uploaded again
 * when their version or filter changes; strongly shrunk draws use halved copies made on demand. A
 * frame runs from beginFrame through setClip and drawTriangles calls to endFrame, which presents
 * the window or flushes the surface. Ids of dead textures queue up under a mutex, and their SDL
 * textures are destroyed later, at beginFrame or when the cache is counted.
 */
#include "engine/backend/sdl/sdl_render_backend.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/paint.h"

namespace engine {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so none of these four needs a null
// check.
struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

/// Holds one reference on an SDL subsystem for as long as it lives.
class SubsystemRef {
  public:
    SubsystemRef() = default;
    explicit SubsystemRef(Uint32 flags) : _flags(flags) {}
    SubsystemRef(SubsystemRef&& o) noexcept : _flags(o._flags) { o._flags = 0; }
    // Swapping hands the old reference to the temporary on the right, whose destructor then
    // releases it. Assigning to an empty object leaves that temporary with 0, so nothing is quit.
    SubsystemRef& operator=(SubsystemRef&& o) noexcept {
        std::swap(_flags, o._flags);
        return *this;
    }
    ~SubsystemRef() {
        if (_flags) SDL_QuitSubSystem(_flags);
    }

  private:
    Uint32 _flags = 0;
};

Uint8 channel(float v) {
    return static_cast<Uint8>(clamp01(v) * 255.0f + 0.5f);
}

/// How many times to halve a texture so that its texels come about one per pixel (0 when it is
/// not shrunk by half or more). A batch shares one texture but may mix scales (particles that
/// shrink over their life, sprites of several sizes): the least-shrunk triangle decides, so that
/// no quad in the batch samples a copy smaller than it needs.
int mipLevel(const Vertex2D* v, int count, const int* idx, int indexCount, int texW, int texH) {
    const int triangles = idx ? indexCount / 3 : count / 3;
    float least = -1;
    for (int t = 0; t < triangles; ++t) {
        // Without indices, every three consecutive vertices form a triangle.
        int a = 3 * t, b = 3 * t + 1, c = 3 * t + 2;
        if (idx) {
            a = idx[a];
            b = idx[b];
            c = idx[c];
            // A bad index would read outside the vertex array here, so the batch falls back to the
            // full-size texture.
            if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) return 0;
        }
        // Both cross products give twice the triangle's area; the factor cancels in the ratio
        // below. The texel side is scaled by the texture size because u and v run from 0 to 1
        // across it.
        const float pixelArea = std::fabs((v[b].x - v[a].x) * (v[c].y - v[a].y) -
                                          (v[c].x - v[a].x) * (v[b].y - v[a].y));
        const float texelArea = std::fabs((v[b].u - v[a].u) * (v[c].v - v[a].v) -
                                          (v[c].u - v[a].u) * (v[b].v - v[a].v)) *
                                static_cast<float>(texW) * static_cast<float>(texH);
        // Triangles without area on screen or in the texture say nothing about scale. Written as a
        // negated comparison, the test also skips NaN.
        if (!(pixelArea > 0) || !(texelArea > 0)) continue;
        // The root turns an area ratio into a ratio of lengths. A 256x256 texture drawn whole on
        // 64x64 pixels gives 65536 / 4096 = 16, so shrink is 4 and the level is 2, a 64x64 copy.
        const float shrink = std::sqrt(texelArea / pixelArea);
        if (least < 0 || shrink < least) least = shrink;
        // The minimum can only fall further, so the remaining triangles cannot change the answer.
        if (least < 2.0f) return 0;
    }
    // Still -1 here when every triangle was skipped.
    if (!(least >= 2.0f)) return 0;
    // Halving past this level would change nothing, as the longer side is already one texel: 256
    // wide gives 8.
    const int maxLevel =
        static_cast<int>(std::floor(std::log2(static_cast<float>(std::max(texW, texH)))));
    return std::min(static_cast<int>(std::floor(std::log2(least))), maxLevel);
}

}  // namespace

// Owns all SDL objects of one backend. Members are destroyed in reverse order of declaration, so
// the renderer goes before the surface or window it draws to, and the video subsystem goes last.
struct SdlRenderBackend::Impl {
    struct Level {
        std::unique_ptr<SDL_Texture, TextureDeleter> texture;
        // The blend mode last set on the SDL texture, remembered so that it is set again only when
        // a draw needs another one.
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    };
    struct Uploaded {
        std::unique_ptr<SDL_Texture, TextureDeleter> texture;
        // The Texture version and filter that the SDL copy was made from; a mismatch with either
        // makes upload() refresh it.
        uint32_t version = 0;
        int width = 0, height = 0;
        bool linear = true;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        // Halved copies (1: half size, 2: quarter...), made the first time a draw shrinks the
        // texture that much: sampling one texel per pixel from the full size would sparkle.
        std::vector<Level> mips;
    };

    SubsystemRef video;  // released last: declared first
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unordered_map<uint64_t, Uploaded> textures;
    // Stands in for "no texture" where SDL would not honour the blend mode: SDL's software
    // renderer turns upright one-colour quads into rectangle fills, which always blend "over".
    std::unique_ptr<SDL_Texture, TextureDeleter> white;
    SDL_BlendMode whiteBlend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;  // reused conversion buffer
    // 0 means no known limit, and upload() then skips the size check.
    int maxTextureW = 0, maxTextureH = 0;
    // Counts full-size uploads only; halved copies and the white pixel are not included.
    uint64_t uploads = 0;
    Image captured;
    bool hasCaptured = false;

    // Textures may die on any thread; their ids wait here for the render thread.
    int releaseHandle = 0;
    std::mutex releasedMutex;
    std::vector<uint64_t> released;

    ~Impl() {
        // Must come first: the listener captures this object and may run on another thread, so it
        // has to be gone before the members are.
        if (releaseHandle) Texture::removeReleaseListener(releaseHandle);
        textures.clear();  // before the renderer that owns them
        white.reset();
    }

    /// The copy of `t` for drawing it shrunk by 2^level, made on first use; null when it cannot be.
    SDL_Texture* mip(Uploaded& u, const Texture& t, int level, SDL_BlendMode blend) {
        // Levels are built in order without gaps, so mips[k - 1] always holds level k. Asking for
        // level 3 first also makes 1 and 2.
        while (static_cast<int>(u.mips.size()) < level) {
            const int k = static_cast<int>(u.mips.size()) + 1;
            // Clamped to 1 because a narrow side runs out first: 100x3 at level 2 is 25 wide,
            // while 3 >> 2 would be 0.
            const int w = std::max(1, u.width >> k), h = std::max(1, u.height >> k);
            // Each level is scaled from the full image rather than from the level before it.
            const Image small = paint::resized(t.image(), w, h);
            Level l;
            l.texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32,
                                              SDL_TEXTUREACCESS_STATIC, w, h));
            // Levels already finished stay usable; the caller draws with the full-size texture
            // instead.
            if (!l.texture) return nullptr;
            SDL_UpdateTexture(l.texture.get(), nullptr, small.data(), small.pitch());
            SDL_SetTextureScaleMode(l.texture.get(),
                                    t.linearFilter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(l.texture.get(), l.blend);
            u.mips.push_back(std::move(l));
        }
        // Needs level to be at least 1; drawTriangles calls this only then.
        Level& l = u.mips[level - 1];
        if (l.blend != blend) {
            SDL_SetTextureBlendMode(l.texture.get(), blend);
            l.blend = blend;
        }
        return l.texture.get();
    }

    SDL_Texture* whitePixel(SDL_BlendMode blend) {
        if (!white) {
            white.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32,
                                          SDL_TEXTUREACCESS_STATIC, 1, 1));
            if (!white) return nullptr;
            const Uint32 px = 0xffffffffu;
            SDL_UpdateTexture(white.get(), nullptr, &px, 4);
            // Matches no mode a draw asks for, so the check below always sets the blend mode on a
            // new texture, including one made again after invalidateTextures().
            whiteBlend = SDL_BLENDMODE_INVALID;
        }
        if (whiteBlend != blend) {
            SDL_SetTextureBlendMode(white.get(), blend);
            whiteBlend = blend;
        }
        return white.get();
    }

    // The callback only queues the id, since SDL textures have to be destroyed on the render
    // thread. It keeps a pointer to this object, which therefore must not move; the backend holds
    // it through a unique_ptr.
    void listenForReleases() {
        releaseHandle = Texture::addReleaseListener([this](uint64_t id) {
            std::lock_guard lock(releasedMutex);
            released.push_back(id);
        });
    }

    // Call on the render thread only, as erasing an entry destroys its SDL textures. Ids that were
    // never uploaded are simply not found.
    void dropReleased() {
        std::lock_guard lock(releasedMutex);
        for (uint64_t id : released) textures.erase(id);
        released.clear();
    }

    void readLimits() {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer.get(), &info) == 0) {
            maxTextureW = info.max_texture_width;
            maxTextureH = info.max_texture_height;
        }
        SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);
    }

    /// The uploaded copy of `t`, current; null when it cannot be drawn.
    Uploaded* upload(const Texture& t) {
        auto it = textures.find(t.id());
        if (it != textures.end() && it->second.version == t.version() &&
            it->second.linear == t.linearFilter)
            return &it->second;
        const Image& img = t.image();
        if (img.empty()) return nullptr;
        if ((maxTextureW > 0 && img.width() > maxTextureW) ||
            (maxTextureH > 0 && img.height() > maxTextureH)) {
            log::warning("render: texture '" + t.name() + "' is " + std::to_string(img.width()) +
                         "x" + std::to_string(img.height()) +
                         ", larger than the renderer allows; not drawn");
            return nullptr;
        }
        // Map references survive the insertion of other entries, so the returned pointer stays
        // good until this entry is erased or the cache is cleared.
        Uploaded& u = textures[t.id()];
        // A texture of unchanged size is kept and only its pixels are replaced, so the remembered
        // blend mode still holds.
        if (!u.texture || u.width != img.width() || u.height != img.height()) {
            u.texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32,
                                              SDL_TEXTUREACCESS_STATIC, img.width(), img.height()));
            if (!u.texture) {
                log::warning("render: cannot create texture '" + t.name() + "': " + SDL_GetError());
                textures.erase(t.id());
                return nullptr;
            }
            u.width = img.width();
            u.height = img.height();
            u.blend = SDL_BLENDMODE_BLEND;
            SDL_SetTextureBlendMode(u.texture.get(), u.blend);
        }
        // The halved copies were made from the earlier pixels and filter; mip() rebuilds them when
        // a draw next needs them.
        u.mips.clear();
        SDL_UpdateTexture(u.texture.get(), nullptr, img.data(), img.pitch());
        SDL_SetTextureScaleMode(u.texture.get(),
                                t.linearFilter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        u.version = t.version();
        u.linear = t.linearFilter;
        ++uploads;
        return &u;
    }
};

// The factories pass in an Impl that already has its renderer, which both readLimits() and
// refreshOutputSize() query.
SdlRenderBackend::SdlRenderBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {
    _impl->readLimits();
    _impl->listenForReleases();
    refreshOutputSize();
}

SdlRenderBackend::~SdlRenderBackend() = default;

std::unique_ptr<SdlRenderBackend> SdlRenderBackend::createWindow(const WindowOptions& o,
                                                                 std::string* error) {
    // Call it right after the failing SDL call, before another one can replace the SDL error text.
    // The null it returns converts to the factory's result.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    if (o.width <= 0 || o.height <= 0) {
        if (error)
            *error = "cannot open a window of " + std::to_string(o.width) + "x" +
                     std::to_string(o.height);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot start SDL video");
    // Taken only after the start succeeded, so a failed start is not paired with a quit. From here
    // on, every early return releases the subsystem through impl.
    impl->video = SubsystemRef(SDL_INIT_VIDEO);
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    impl->window.reset(SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, o.width, o.height, flags));
    if (!impl->window) return fail("cannot open the window");
    Uint32 rflags = SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    impl->renderer.reset(SDL_CreateRenderer(impl->window.get(), -1, rflags));
    if (!impl->renderer && !o.softwareFallback) return fail("no accelerated renderer");
    // The software renderer is requested without vsync, so presenting may no longer hold the frame
    // rate even when o.vsync is set.
    if (!impl->renderer) {
        log::warning(std::string("render: no accelerated renderer (") + SDL_GetError() +
                     "), drawing in software");
        impl->renderer.reset(SDL_CreateRenderer(impl->window.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!impl->renderer) return fail("cannot create a renderer for the window");
    return std::unique_ptr<SdlRenderBackend>(new SdlRenderBackend(std::move(impl)));
}

// Needs no window and does not start SDL video; the renderer draws straight into the surface that
// impl owns.
std::unique_ptr<SdlRenderBackend> SdlRenderBackend::createSoftware(int width, int height,
                                                                   std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error)
            *error = "cannot create a software surface of " + std::to_string(width) + "x" +
                     std::to_string(height);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->surface.reset(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!impl->surface) {
        if (error) *error = std::string("cannot create a software surface: ") + SDL_GetError();
        return nullptr;
    }
    impl->renderer.reset(SDL_CreateSoftwareRenderer(impl->surface.get()));
    if (!impl->renderer) {
        if (error) *error = std::string("cannot create the software renderer: ") + SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<SdlRenderBackend>(new SdlRenderBackend(std::move(impl)));
}

bool SdlRenderBackend::windowed() const {
    return _impl->window != nullptr;
}
// Null for a software backend. The backend keeps ownership of this and of the renderer.
SDL_Window* SdlRenderBackend::window() const {
    return _impl->window.get();
}
SDL_Renderer* SdlRenderBackend::renderer() const {
    return _impl->renderer.get();
}

// In window points, which differ from output pixels on high-density screens. Without a window both
// sizes are the same.
Vec2 SdlRenderBackend::windowSize() const {
    if (!_impl->window) return _output;
    int w = 0, h = 0;
    SDL_GetWindowSize(_impl->window.get(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// Call again after the output changes size: windowSize() without a window and readCurrent() rely
// on the stored value.
Vec2 SdlRenderBackend::refreshOutputSize() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(_impl->renderer.get(), &w, &h) != 0 && _impl->surface) {
        w = _impl->surface->w;
        h = _impl->surface->h;
    }
    _output = {static_cast<float>(w), static_cast<float>(h)};
    return _output;
}

// Forgets every SDL texture; the next draw of each one uploads it again from its Texture's image.
void SdlRenderBackend::invalidateTextures() {
    _impl->textures.clear();
    _impl->white.reset();
}

// Drops released textures first so that the count covers live ones, which ties this call to the
// render thread too.
size_t SdlRenderBackend::cachedTextureCount() const {
    _impl->dropReleased();
    return _impl->textures.size();
}

uint64_t SdlRenderBackend::textureUploads() const {
    return _impl->uploads;
}

void SdlRenderBackend::beginFrame(Color clear) {
    _impl->dropReleased();
    _blend = BlendMode::Alpha;
    SDL_Renderer* r = _impl->renderer.get();
    // The clip and the blend mode outlive a frame, so both are reset here and nothing set during
    // the last frame affects this one.
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawColor(r, channel(clear.r), channel(clear.g), channel(clear.b),
                           channel(clear.a));
    SDL_RenderClear(r);
}

void SdlRenderBackend::drawTriangles(const Texture* texture, const Vertex2D* vertices,
                                     int vertexCount, const int* indices, int indexCount) {
    if (!vertices || vertexCount <= 0) return;
    if (indices && indexCount <= 0) return;
    const SDL_BlendMode blend =
        _blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    SDL_Texture* tex = nullptr;
    if (texture) {
        Impl::Uploaded* u = _impl->upload(*texture);
        // An empty, oversized or failed texture skips the whole batch instead of drawing it
        // untextured.
        if (!u) return;
        const int level = mipLevel(vertices, vertexCount, indices, indexCount, u->width, u->height);
        tex = level > 0 ? _impl->mip(*u, *texture, level, blend) : nullptr;
        // Either the batch is not shrunk enough or the halved copy could not be made; the
        // full-size texture serves both cases.
        if (!tex) {
            tex = u->texture.get();
            if (u->blend != blend) {
                SDL_SetTextureBlendMode(tex, blend);
                u->blend = blend;
            }
        }
    } else if (blend != SDL_BLENDMODE_BLEND) {
        tex = _impl->whitePixel(blend);
    }
    auto& out = _impl->vertices;
    // Resizing keeps the buffer's capacity, so it stops allocating once it has held the largest
    // batch.
    out.resize(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const Vertex2D& v = vertices[i];
        out[i].position = {v.x, v.y};
        out[i].color = {channel(v.color.r), channel(v.color.g), channel(v.color.b),
                        channel(v.color.a)};
        out[i].tex_coord = {v.u, v.v};
    }
    if (SDL_RenderGeometry(_impl->renderer.get(), tex, out.data(), vertexCount, indices,
                           indices ? indexCount : 0) != 0) {
        // Shared by all backends in the process: only the first failure is logged, as a failing
        // draw could otherwise repeat every frame.
        static bool warned = false;
        if (!warned)
            log::warning(std::string("render: drawing triangles failed: ") + SDL_GetError());
        warned = true;
    }
}

void SdlRenderBackend::setClip(const Rect* pixels) {
    if (!pixels) {
        SDL_RenderSetClipRect(_impl->renderer.get(), nullptr);
        return;
    }
    // Rounds outwards so that partly covered pixels stay visible: x 10.5 with width 20 spans 10 to
    // 31, a clip 21 wide. A negative size counts as 0.
    const int x0 = static_cast<int>(std::floor(pixels->x)),
              y0 = static_cast<int>(std::floor(pixels->y));
    const int x1 = static_cast<int>(std::ceil(pixels->x + std::max(0.0f, pixels->w)));
    const int y1 = static_cast<int>(std::ceil(pixels->y + std::max(0.0f, pixels->h)));
    // SDL treats an empty clip rectangle as "no clip"; a clip that shows nothing must stay one.
    SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    // One pixel outside the output: not empty for SDL, yet nothing can show through it.
    if (x1 <= x0 || y1 <= y0) r = {-2, -2, 1, 1};
    SDL_RenderSetClipRect(_impl->renderer.get(), &r);
}

void SdlRenderBackend::endFrame() {
    SDL_Renderer* r = _impl->renderer.get();
    if (_impl->window) {
        // Read before presenting, because the back buffer's content is undefined afterwards. The
        // request is cleared even if the read fails, and hasCaptured then turns false.
        if (_captureNext || keepEveryFrame) {
            _impl->hasCaptured = readCurrent(_impl->captured);
            _captureNext = false;
        }
        SDL_RenderPresent(r);
    } else {
        // SDL may batch draw commands; flushing carries them out so that the surface holds the
        // finished frame.
        SDL_RenderFlush(r);
    }
}

// The image is sized from _output while SDL reads the whole viewport, so the two must agree; run
// refreshOutputSize() after a resize. The clip stays off afterwards.
bool SdlRenderBackend::readCurrent(Image& out) {
    const int w = static_cast<int>(_output.x), h = static_cast<int>(_output.y);
    if (w <= 0 || h <= 0) return false;
    if (out.width() != w || out.height() != h) out = Image(w, h);
    SDL_Renderer* r = _impl->renderer.get();
    // The clip rectangle would limit the read; the viewport is the whole output.
    SDL_RenderSetClipRect(r, nullptr);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), out.pitch()) != 0) {
        log::warning(std::string("render: cannot read the frame back: ") + SDL_GetError());
        return false;
    }
    return true;
}

// With a window this copies the last kept frame, and gives the same one again until another is
// captured. Without a window it reads the surface's current content directly.
bool SdlRenderBackend::readPixels(Image& out) {
    if (_impl->window) {
        if (!_impl->hasCaptured) {
            log::warning(
                "render: no frame was kept for reading; call captureNextFrame() before drawing it");
            return false;
        }
        out = _impl->captured;
        return true;
    }
    return readCurrent(out);
}

}  // namespace engine
