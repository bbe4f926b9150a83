#pragma once

#include <SDL2/SDL_image.h>

#include <string>

namespace engine {

/// The SDL2_image functions the program calls. Pictures are read and written only for
/// screenshots, downloads and tools, never before the first frame: the library (and the half a
/// dozen image libraries it brings) is opened when first needed.
struct SdlImageApi {
    decltype(&::IMG_Load) load = nullptr;
    decltype(&::IMG_Load_RW) loadRw = nullptr;
    decltype(&::IMG_LoadTyped_RW) loadTypedRw = nullptr;
    decltype(&::IMG_SavePNG) savePng = nullptr;
    decltype(&::IMG_SavePNG_RW) savePngRw = nullptr;
};

/// SDL2_image, opened on the first call. nullptr when it cannot be had: `why` then names the
/// library, and a warning has been logged once.
const SdlImageApi* sdlImageApi(std::string* why = nullptr);

/// Tests: the next sdlImageApi() opens `soname` in place of SDL2_image (empty: SDL2_image
/// again), so that a missing or wrong library can be forced.
void reopenSdlImageForTesting(const std::string& soname);

}  // namespace engine
