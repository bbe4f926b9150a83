#pragma once

#include <cstddef>
#include <string>

#include "engine/render/image.h"

namespace platform {

/// Largest downloaded picture shown, per side (64 MB of RGBA at most).
inline constexpr int kMaxImageSide = 4096;

/// Decodes downloaded bytes (PNG, JPEG, GIF or BMP) into RGBA. The size is read from the file's
/// header first, so a picture over `maxSide` on either side is refused before any pixel is
/// decoded; the decoder used is the one the header names. `what` names the download in errors.
/// An empty image with `error` set on failure.
engine::Image decodeDownloadedImage(const std::string& bytes, const std::string& what,
                                    std::string* error = nullptr, int maxSide = kMaxImageSide);

}  // namespace platform
