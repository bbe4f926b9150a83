/*
 * Stores pictures as 8-bit RGBA with straight (not premultiplied) alpha, edits their pixels, and
 * reads and writes them through SDL_image. Loading from a file or from memory yields an SDL
 * surface, which is converted to RGBA byte order if needed and copied row by row. Saving wraps the
 * pixels in a surface, encodes into a string and hands that to the atomic file writer. The
 * SDL_image functions come from a lookup that can fail, so each of these paths checks it before
 * use. Failures return an empty image or false, with a message if the caller asked for one.
 */
#include "engine/render/image.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "engine/io/atomic_file.h"
#include "engine/render/sdl_image_api.h"

namespace engine {
namespace {

// For a surface built over someone else's pixels, as in savePng, SDL frees only the surface and
// leaves the pixels alone.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

/// Any SDL surface as an RGBA image (converting its format); empty with `error` set on failure.
Image imageFromSurface(SDL_Surface* surface, std::string* error) {
    // The surface must not be null; callers check that first.
    if (surface->w <= 0 || surface->h <= 0) {
        setError(error, "the picture is empty (" + std::to_string(surface->w) + "x" +
                            std::to_string(surface->h) + ")");
        return {};
    }
    // Owns the converted copy, if one is made, and must live until the pixels are copied, because
    // `src` may point into it.
    SurfacePtr converted;
    SDL_Surface* src = surface;
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        converted.reset(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0));
        if (!converted) {
            setError(error, std::string("cannot convert the pixels: ") + SDL_GetError());
            return {};
        }
        src = converted.get();
    }
    // Some surfaces, such as RLE-encoded ones, have readable pixels only while locked, so `pixels`
    // is read after this. The flag ensures that only a lock really taken is released.
    const bool locked = SDL_MUSTLOCK(src) && SDL_LockSurface(src) == 0;
    Image img =
        Image::fromRgba(static_cast<const uint8_t*>(src->pixels), src->w, src->h, src->pitch);
    if (locked) SDL_UnlockSurface(src);
    return img;
}

}  // namespace

// Source rows may be padded: at width 3 a row needs 12 bytes, and with a pitch of 16 the last 4
// are skipped. A pitch too short for the width is refused, as the copy would read past the row.
Image Image::fromRgba(const uint8_t* rows, int width, int height, int pitch) {
    if (!rows || width <= 0 || height <= 0 || pitch < width * 4) return {};
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(img.data() + static_cast<size_t>(y) * img.pitch(),
                    rows + static_cast<size_t>(y) * pitch, img.pitch());
    return img;
}

// If either side is not positive both become 0, so 5 x 0 gives a 0 x 0 image without pixels.
Image::Image(int width, int height, Color fillColor)
    : _w(width > 0 && height > 0 ? width : 0), _h(width > 0 && height > 0 ? height : 0) {
    // Widened before multiplying: 40000 x 40000 x 4 bytes would overflow an int.
    _pixels.resize(static_cast<size_t>(_w) * _h * 4);
    if (!_pixels.empty()) fill(fillColor);
}

// Reading outside the picture gives clear, and writing there does nothing, so callers need not
// clip.
Color Image::pixel(int x, int y) const {
    if (!contains(x, y)) return Color::clear();
    // Rows are packed without padding, four bytes per pixel: in a picture 10 wide, (3, 2) starts
    // at byte (2 * 10 + 3) * 4 = 92.
    const uint8_t* p = &_pixels[(static_cast<size_t>(y) * _w + x) * 4];
    return Color::rgb8(p[0], p[1], p[2], p[3]);
}

void Image::setPixel(int x, int y, Color c) {
    if (!contains(x, y)) return;
    uint8_t* p = &_pixels[(static_cast<size_t>(y) * _w + x) * 4];
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    p[3] = toByte(c.a);
}

// Source-over blending, where `alpha` is extra coverage multiplied into the colour's own alpha.
void Image::blendPixel(int x, int y, Color c, float alpha) {
    if (!contains(x, y)) return;
    const float sa = clamp01(c.a * alpha);
    // Also keeps outA above zero for the division below.
    if (sa <= 0.0f) return;
    uint8_t* p = &_pixels[(static_cast<size_t>(y) * _w + x) * 4];
    const float da = p[3] / 255.0f;
    const float outA = sa + da * (1.0f - sa);
    const float keep = da * (1.0f - sa);
    // Stored colours are not premultiplied, so the weighted sum is divided by the new alpha. White
    // at 0.5 over opaque black gives 0.5 grey with alpha 1; over a clear pixel it stays pure white
    // with alpha 0.5.
    const float inv = 1.0f / outA;
    p[0] = toByte((c.r * sa + p[0] / 255.0f * keep) * inv);
    p[1] = toByte((c.g * sa + p[1] / 255.0f * keep) * inv);
    p[2] = toByte((c.b * sa + p[2] / 255.0f * keep) * inv);
    p[3] = toByte(outA);
}

void Image::fill(Color c) {
    const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
    for (size_t i = 0; i < _pixels.size(); i += 4) std::memcpy(&_pixels[i], px, 4);
}

// All checks and the whole encoding come before the file is written, so a failure up to there
// leaves the path untouched.
bool Image::savePng(const std::string& path, std::string* error) const {
    if (path.empty()) {
        setError(error, "cannot save a PNG: empty path");
        return false;
    }
    if (empty()) {
        setError(error, "cannot save '" + path + "': the image is empty (" + std::to_string(_w) +
                            "x" + std::to_string(_h) + ")");
        return false;
    }
    // SDL only reads the pixels here; the const_cast does not let it write them.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(_pixels.data()), _w,
                                                          _h, 32, pitch(), SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        setError(error, "cannot save '" + path + "': " + SDL_GetError());
        return false;
    }
    std::string why;
    const SdlImageApi* api = sdlImageApi(&why);
    if (!api) {
        setError(error, "cannot save '" + path + "': " + why);
        return false;
    }
    // A FIFO, folder or device in the picture's place is refused, not written into or replaced.
    struct stat st {};
    // lstat looks at a link itself, so links are let through whatever they point to. A path that
    // does not exist fails the call and passes too.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        setError(error, "cannot save '" + path + "': " +
                            (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file") +
                            "; nothing was written");
        return false;
    }
    // Encoded in memory, then written whole through the atomic writer: a full disk or a file
    // that cannot be replaced is an error, never a cut picture.
    std::string bytes;
    // A write-only stream that appends to `bytes`, which therefore has to outlive it.
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        setError(error, "cannot save '" + path + "': " + SDL_GetError());
        return false;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &bytes;
    // -1 tells SDL that the size is unknown.
    rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
    rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
        auto* out = static_cast<std::string*>(ctx->hidden.unknown.data1);
        // PNG writers only ask where they are.
        if (offset == 0 && whence == RW_SEEK_CUR) return Sint64(out->size());
        // Writes only append, so the current position and the end are the same place.
        if (offset == 0 && whence == RW_SEEK_END) return Sint64(out->size());
        // SDL_SetError returns -1, which is also the failure value of a seek.
        return SDL_SetError("seeking is not supported here");
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t n) -> size_t {
        static_cast<std::string*>(ctx->hidden.unknown.data1)
            ->append(static_cast<const char*>(p), size * n);
        // SDL expects the number of items written, not bytes.
        return n;
    };
    // Frees the stream structure only; the string belongs to savePng.
    rw->close = [](SDL_RWops* ctx) -> int {
        SDL_FreeRW(ctx);
        return 0;
    };
    // The final 1 makes the encoder close the stream, so `rw` must not be used afterwards. Empty
    // output counts as failure even if the encoder reports success.
    if (api->savePngRw(surface.get(), rw, 1) != 0 || bytes.empty()) {
        setError(error, "cannot save '" + path + "': " + IMG_GetError());
        return false;
    }
    std::string writeError;
    if (!writeFileAtomically(path, bytes, &writeError)) {
        setError(error, writeError + "; nothing was written");
        return false;
    }
    return true;
}

Image Image::loadPng(const std::string& path, std::string* error) {
    std::string unavailable;
    const SdlImageApi* api = sdlImageApi(&unavailable);
    if (!api) {
        setError(error, "cannot read image '" + path + "': " + unavailable);
        return {};
    }
    SurfacePtr surface(api->load(path.c_str()));
    if (!surface) {
        setError(error, "cannot read image '" + path + "': " + IMG_GetError());
        return {};
    }
    // Collected separately so that the path can be put in front of the reason.
    std::string why;
    Image img = imageFromSurface(surface.get(), &why);
    if (img.empty()) setError(error, "cannot read image '" + path + "': " + why);
    return img;
}

// `what` only names the data in error messages.
Image Image::decode(const void* bytes, size_t size, const std::string& what, std::string* error) {
    if (!bytes || size == 0) {
        setError(error, "cannot decode image '" + what + "': no data");
        return {};
    }
    std::string unavailable;
    const SdlImageApi* api = sdlImageApi(&unavailable);
    if (!api) {
        setError(error, "cannot decode image '" + what + "': " + unavailable);
        return {};
    }
    // The stream reads the caller's bytes in place, so they must stay valid during the call; the
    // returned image has its own copy of the pixels.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    // The 1 hands the stream over to be closed by the loader. If no stream could be made, the null
    // surface takes the same error path, and IMG_GetError, an alias of SDL_GetError, still has the
    // reason.
    SurfacePtr surface(rw ? api->loadRw(rw, 1) : nullptr);
    if (!surface) {
        setError(error, "cannot decode image '" + what + "': " + IMG_GetError());
        return {};
    }
    std::string why;
    Image img = imageFromSurface(surface.get(), &why);
    if (img.empty()) setError(error, "cannot decode image '" + what + "': " + why);
    return img;
}

}  // namespace engine
