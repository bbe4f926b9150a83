#include "platform/video/detail/ffmpeg_api.h"

#include "engine/core/shared_library.h"

namespace platform {
namespace {

using engine::LazyLibrary;
using engine::SharedLibrary;

// The major versions are those of the headers built against: the ABI they describe.
#define HOOPLAND_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)
constexpr const char* kAvcodecSoname = HOOPLAND_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR);

std::string gAvcodec = kAvcodecSoname;  // under the library's own lock while it opens

bool openFfmpeg(FfmpegApi& api, std::string& error) {
    SharedLibrary avutil, swscale, avcodec, avformat;
    if (!avutil.open(HOOPLAND_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), error) ||
        !swscale.open(HOOPLAND_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), error) ||
        !avcodec.open(gAvcodec, error) ||
        !avformat.open(HOOPLAND_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), error)) {
        return false;
    }
#define HOOPLAND_FFMPEG_TAKE(lib, name) \
    if (!lib.take(api.name, #name, error)) return false;
    HOOPLAND_FFMPEG_FUNCTIONS(HOOPLAND_FFMPEG_TAKE)
#undef HOOPLAND_FFMPEG_TAKE
    // Failures are reported once, by us, with the clip named; the library's own chatter about a
    // broken file would only repeat it.
    api.av_log_set_level(AV_LOG_FATAL);
    return true;
}
#undef HOOPLAND_SONAME

LazyLibrary<FfmpegApi>& library() {
    static LazyLibrary<FfmpegApi> lib("mp4 and web video is off (the game's own clips still play)",
                                      openFfmpeg);
    return lib;
}

}  // namespace

const FfmpegApi* ffmpegApi(std::string* why) {
    return library().get(why);
}

void reopenFfmpegForTesting(const std::string& soname) {
    library().reset([&] { gAvcodec = soname.empty() ? kAvcodecSoname : soname; });
}

}  // namespace platform
