#include "engine/backend/window/frame_copy.h"

#include <SDL2/SDL.h>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// SDL's own converter runs a generic blitter pixel by pixel; a whole window frame through it
// costs more than drawing the frame. These are the layouts X11 and Wayland actually give.
enum class Copy { Same, SwapRedBlue, None };

Copy copyFor(uint32_t format) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // Little-endian RGBA32 is ABGR8888 as a packed word.
    switch (format) {
        case SDL_PIXELFORMAT_ABGR8888:
        case SDL_PIXELFORMAT_BGR888:  // the padding byte keeps the alpha
            return Copy::Same;
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_RGB888:
            return Copy::SwapRedBlue;
        default:
            return Copy::None;
    }
#else
    (void)format;
    return Copy::None;
#endif
}

inline uint32_t swapRedBlue(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

void swapRedBlueRow(const uint8_t* src, uint8_t* dst, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
        const __m128i ga = _mm_and_si128(p, greenAlpha);
        const __m128i rb = _mm_andnot_si128(greenAlpha, p);
        // Red and blue sit in the two 16-bit halves of each pixel: swapping the halves swaps them.
        const __m128i br = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rb, 0xB1), 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), _mm_or_si128(ga, br));
    }
#endif
    for (; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, src + x * 4, 4);
        p = swapRedBlue(p);
        std::memcpy(dst + x * 4, &p, 4);
    }
}

}  // namespace

bool convertsNatively(uint32_t format) {
    return copyFor(format) != Copy::None;
}

bool convertRgba32(int width, int height, const void* src, int srcPitch, uint32_t format, void* dst,
                   int dstPitch) {
    if (width <= 0 || height <= 0) return true;
    const Copy copy = copyFor(format);
    if (copy == Copy::None)
        return SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, src, srcPitch, format, dst,
                                 dstPitch) == 0;
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if (copy == Copy::Same && srcPitch == dstPitch && static_cast<size_t>(srcPitch) == rowBytes) {
        std::memcpy(d, s, rowBytes * static_cast<size_t>(height));
        return true;
    }
    for (int y = 0; y < height; ++y, s += srcPitch, d += dstPitch) {
        if (copy == Copy::Same)
            std::memcpy(d, s, rowBytes);
        else
            swapRedBlueRow(s, d, width);
    }
    return true;
}

}  // namespace engine
