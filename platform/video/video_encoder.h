#pragma once

#include <functional>
#include <string>

#include "engine/render/image.h"

namespace platform {

/// Writes an MP4 clip (the plain mpeg4 codec, which every FFmpeg build can encode) of
/// `frameCount` frames of `width` x `height` at `fps`, drawing each frame with `draw` (which
/// answers false to stop: the clip is then not written). The file
/// is written beside `path` and renamed into place, so a cut-short run leaves no half clip.
/// False with `error` set on failure.
bool encodeClip(const std::string& path, int width, int height, int fps, int frameCount,
                const std::function<bool(int frame, engine::Image& into)>& draw,
                std::string* error = nullptr);

}  // namespace platform
