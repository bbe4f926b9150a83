#pragma once

#include <cstdint>

namespace engine {

/// Whether convertRgba32 converts into the SDL pixel format `format` with its own loops rather
/// than through SDL_ConvertPixels: the 32-bit formats window systems hand out.
bool convertsNatively(uint32_t format);

/// Writes `width` x `height` pixels of RGBA32 (bytes R, G, B, A) into `dst` in the SDL pixel
/// format `format`. The formats of convertsNatively are done here, several pixels per step;
/// anything else goes through SDL_ConvertPixels. For formats with an unused padding byte, the
/// padding receives the source's alpha. False when the format cannot be converted (SDL_GetError
/// says why).
bool convertRgba32(int width, int height, const void* src, int srcPitch, uint32_t format, void* dst,
                   int dstPitch);

}  // namespace engine
