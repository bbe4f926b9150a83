/*
 * Loads SDL2_image at run time and hands out its functions as a table of pointers. The first
 * sdlImageApi() call goes through library() to openSdlImage, and reset() makes a later call open
 * it again.
 */
#include "engine/render/sdl_image_api.h"

#include "engine/core/shared_library.h"

namespace engine {
namespace {

// Every SDL2 library keeps this ABI name.
constexpr const char* kSoname = "libSDL2_image-2.0.so.0";

std::string gSoname = kSoname;  // under the library's own lock while it opens

bool openSdlImage(SdlImageApi& api, std::string& error) {
    SharedLibrary lib;
    // The chain stops at the first failure, so a library lacking any one of these functions is
    // refused as a whole.
    return lib.open(gSoname, error) && lib.take(api.load, "IMG_Load", error) &&
           lib.take(api.loadRw, "IMG_Load_RW", error) &&
           lib.take(api.loadTypedRw, "IMG_LoadTyped_RW", error) &&
           lib.take(api.savePng, "IMG_SavePNG", error) &&
           lib.take(api.savePngRw, "IMG_SavePNG_RW", error);
}

LazyLibrary<SdlImageApi>& library() {
    // A function-local static is built on first use.
    static LazyLibrary<SdlImageApi> lib("pictures can be neither read nor written", openSdlImage);
    return lib;
}

}  // namespace

const SdlImageApi* sdlImageApi(std::string* why) {
    return library().get(why);
}

void reopenSdlImageForTesting(const std::string& soname) {
    library().reset([&] { gSoname = soname.empty() ? kSoname : soname; });
}

}  // namespace engine
