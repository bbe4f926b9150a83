// Video of the browser build: FFmpeg is not part of it, so a clip fails at once with a reason
// (the cross-promotion then shows its still picture) and no clip is ever written.
#include <string>

#include "platform/video/clip_file.h"
#include "platform/video/video_encoder.h"
#include "platform/video/video_stream.h"

namespace platform {

namespace {
// Shared by the two parts of the story: the constructor puts it in front of the source it was
// asked to play.
const char* const kUnavailable = "video playback is unavailable in the browser build";
}

struct VideoStream::Core {
    std::string error;
};

// Size and limits are ignored and nothing is opened. Construction itself does not report the
// failure: the caller learns of it from state() and reads the reason from error().
VideoStream::VideoStream(std::string source, int, int, VideoLimits)
    : _core(std::make_unique<Core>()) {
    // The source is cut to its first 200 characters, so a very long one cannot swell the message.
    _core->error = std::string(kUnavailable) + " (" + source.substr(0, 200) + ")";
}
// Defaulted here, below the definition of Core, because destroying the owned object needs the
// complete type.
VideoStream::~VideoStream() = default;
VideoStream::State VideoStream::state() const {
    return State::Failed;
}
std::string VideoStream::error() const {
    return _core->error;
}
int VideoStream::width() const {
    return 0;
}
int VideoStream::height() const {
    return 0;
}
double VideoStream::frameRate() const {
    return 0;
}
// False means no frame was handed over, and the caller's image is left untouched.
bool VideoStream::takeFrame(double, engine::Image&) {
    return false;
}
void VideoStream::recycle(engine::Image) {}
long VideoStream::framesDecoded() const {
    return 0;
}
int VideoStream::loops() const {
    return 0;
}

// The frame callback is never called, so no frame is drawn for nothing. A null error is allowed,
// and the false result then stands alone.
bool encodeClip(const std::string& path, int, int, int, int,
                const std::function<bool(int, engine::Image&)>&, std::string* error) {
    if (error)
        *error = "cannot write '" + path + "': video encoding is unavailable in the browser build";
    return false;
}

bool writeClipFile(const std::string& path, int, int, int, int,
                   const std::function<bool(int, engine::Image&)>&, std::string* error) {
    if (error) *error = "cannot write '" + path + "': clips are not written in the browser build";
    return false;
}
// Answers no for every path without looking at the file; checkClipFile() is the one that gives a
// reason.
bool isClipFile(const std::string&) {
    return false;
}
bool checkClipFile(const std::string& path, std::string* error) {
    if (error) *error = "clip '" + path + "' cannot be played in the browser build";
    return false;
}

}  // namespace platform
