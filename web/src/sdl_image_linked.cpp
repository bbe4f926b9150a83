// The browser build links SDL2_image into the page: its functions are simply there.
#include "engine/render/sdl_image_api.h"

namespace engine {

const SdlImageApi* sdlImageApi(std::string*) {
    static const SdlImageApi api{&IMG_Load, &IMG_Load_RW, &IMG_LoadTyped_RW, &IMG_SavePNG,
                                 &IMG_SavePNG_RW};
    return &api;
}

}  // namespace engine
