/*
 * Turns downloaded picture bytes into an RGBA image, using the declared size as a gate before the
 * decoder runs. The header reader recognises the format by its leading bytes and extracts width
 * and height. The decoder then checks those against the limit, loads the surface with the named
 * format, compares the real size with the declared one and converts the pixels. Each failure
 * returns an empty image, with the reason written if the caller asked for it.
 */
#include "platform/web/image_decode.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/render/sdl_image_api.h"

namespace platform {
namespace {

// Bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t be16(const unsigned char* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
// Low byte first: 40 01 in hex gives 0x0140, which is 320.
uint32_t le16(const unsigned char* p) {
    return uint32_t(p[1]) << 8 | p[0];
}
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// 64-bit sides hold any unsigned 32-bit PNG size without turning negative.
struct Header {
    const char* type = nullptr;  // SDL_image's name of the format
    int64_t width = -1, height = -1;
};

// The format and size a picture's header declares; type null when it is none we show.
Header readHeader(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    Header h;
    if (n >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 &&
        std::memcmp(p + 12, "IHDR", 4) == 0) {
        h.type = "PNG";
        h.width = be32(p + 16);
        h.height = be32(p + 20);
    } else if (n >= 10 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) {
        h.type = "GIF";
        h.width = le16(p + 6);
        h.height = le16(p + 8);
    } else if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
        h.type = "BMP";
        h.width = int32_t(le32(p + 18));
        int32_t height = int32_t(le32(p + 22));
        // Widened before negating, because -2147483648 has no positive 32-bit counterpart.
        h.height = height < 0 ? -int64_t(height) : height;  // negative: rows top to bottom
    } else if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
        // Walk the markers up to the first start-of-frame, which holds the size.
        size_t i = 2;
        // The furthest byte read in a pass is i + 8, the low byte of the width, so this bound
        // keeps all reads inside the data.
        while (i + 9 < n) {
            if (p[i] != 0xFF) break;
            unsigned char m = p[i + 1];
            // A marker may be preceded by extra 0xFF fill bytes; step over one at a time.
            if (m == 0xFF) {
                ++i;
                continue;
            }
            // These markers stand alone with no length field, so reading one would misplace the
            // walk.
            if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
                i += 2;
                continue;
            }
            uint32_t len = be16(p + i + 2);
            // C4, C8 and CC lie within the range but are not frame headers.
            bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (sof) {
                h.type = "JPG";
                // The marker, the length and a one-byte sample precision take five bytes; height
                // comes before width.
                h.height = be16(p + i + 5);
                h.width = be16(p + i + 7);
                break;
            }
            // The length counts its own two bytes but not the marker: at i = 2 a length of 16
            // leads to i = 20.
            if (len < 2) break;
            i += 2 + len;
        }
    }
    return h;
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

}  // namespace

engine::Image decodeDownloadedImage(const std::string& bytes, const std::string& what,
                                    std::string* error, int maxSide) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot show the picture from " + what + ": " + why;
        return engine::Image();
    };
    if (bytes.empty()) return fail("the download is empty");
    Header h = readHeader(bytes);
    if (!h.type) return fail("it is not a PNG, JPEG, GIF or BMP picture");
    if (h.width <= 0 || h.height <= 0 || h.width > maxSide || h.height > maxSide) {
        return fail("its size " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                    " is outside 1.." + std::to_string(maxSide) + " per side");
    }
    std::string why;
    const engine::SdlImageApi* api = engine::sdlImageApi(&why);
    if (!api) return fail(why);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    // The 1 makes the loader close rw, on failure too, so it is not freed here.
    std::unique_ptr<SDL_Surface, SurfaceFree> surface(rw ? api->loadTypedRw(rw, 1, h.type)
                                                         : nullptr);
    if (!surface) return fail(std::string("it does not decode (") + IMG_GetError() + ")");
    // The limit was checked against the declared size, so the decoded surface must agree with it.
    if (surface->w != h.width || surface->h != h.height)
        return fail("its header does not match its pixels");
    std::unique_ptr<SDL_Surface, SurfaceFree> rgba(
        SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return fail(std::string("it cannot be converted (") + SDL_GetError() + ")");
    // Some surfaces allow access to their pixels only while locked. The pitch is passed along
    // because rows may be padded.
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    engine::Image out = engine::Image::fromRgba(static_cast<const uint8_t*>(rgba->pixels), rgba->w,
                                                rgba->h, rgba->pitch);
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    if (out.empty()) return fail("it holds no pixels");
    return out;
}

}  // namespace platform
