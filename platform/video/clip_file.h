#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace platform {

/// A rectangle of a frame, in pixels, ends exclusive.
struct ClipRect {
    int x0, y0, x1, y1;
};

/// The game's own clip files (".clip"): 8-bit RGBA frames, each stored as its difference from
/// the frame before (XOR), deflated. The generated trailers are flat colour and a few moving
/// shapes, so this is small and exact, and playing one needs only zlib, which the process has
/// loaded anyway: none of the video libraries and the hundred libraries they bring.
///
/// Layout, little-endian: "HLCLIP" 0x1A 0x0A, u16 version (2; 1 is still read), u16 rows per
/// band, u32 width, u32 height, u32 frames per second in thousandths, u32 frame count; then per
/// frame a u32 byte count, (from version 2) a u32 CRC-32 of the bytes, and that many bytes: for
/// each band of rows, u16 first and u16 end column of what changed (equal when nothing did), then
/// one zlib stream of those spans' rows XORed with the frame before (all zero before the first
/// frame).
constexpr const char* kClipExtension = ".clip";

/// Writes a clip of `frameCount` frames of `width` x `height` at `fps`, drawing each with
/// `draw` into a cleared image (it answers false to stop: nothing is written then). Written
/// beside `path` and renamed into place, so a cut-short run leaves no half clip. False with
/// `error` set (naming the file) on failure.
bool writeClipFile(const std::string& path, int width, int height, int fps, int frameCount,
                   const std::function<bool(int frame, engine::Image& into)>& draw,
                   std::string* error = nullptr);

/// True when the file at `path` starts like one of our clips (it may still be damaged).
bool isClipFile(const std::string& path);

/// Checks the header, that the frame records fill the file exactly and (version 2) each frame's
/// checksum, without decoding: cheap enough to vet a cache at start. Refuses a link, a FIFO or
/// anything else that is not a regular file, without blocking.
bool checkClipFile(const std::string& path, std::string* error = nullptr);

/// Reads a clip frame by frame. Every fault (a short file, a frame that does not inflate to
/// its size, a size over the caps) is an error ("the file ...", for the caller to name it); nothing
/// throws.
class ClipFileReader {
  public:
    ClipFileReader();
    ~ClipFileReader();
    ClipFileReader(const ClipFileReader&) = delete;
    ClipFileReader& operator=(const ClipFileReader&) = delete;

    bool open(const std::string& path, int maxWidth, int maxHeight, std::string* error);
    int width() const { return _w; }
    int height() const { return _h; }
    double frameRate() const { return _fps; }
    int frameCount() const { return _count; }

    enum class Next { Frame, End, Bad };
    /// Decodes the next frame into `frame()`; End after the last one.
    Next next(std::string* error);
    /// Packed RGBA rows of the frame decoded last.
    const uint8_t* frame() const { return _current.data(); }
    /// Where it differs from the frame before it (the first frame: from all zero).
    const std::vector<ClipRect>& changed() const { return _changed; }
    /// Back to the first frame.
    bool rewind(std::string* error);

  private:
    std::string fail(const std::string& why) const;

    std::FILE* _file = nullptr;
    void* _inflate = nullptr;  // z_stream, kept out of this header
    int _w = 0, _h = 0, _count = 0, _index = 0, _bandRows = 1, _version = 0;
    double _fps = 0;
    long _firstFrameAt = 0;
    std::vector<uint8_t> _packed, _delta, _current;
    std::vector<ClipRect> _changed;
};

/// Resamples packed RGBA frames of one size into another: a tent filter that widens to cover
/// the source when shrinking, so small targets do not shimmer. The weights are worked out once;
/// scaling then allocates nothing, and needs only a few rows of room.
class FrameScaler {
  public:
    FrameScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    void scale(const uint8_t* src, uint8_t* dst);
    /// Redoes only the outputs that `changed` source rectangles reach; `dst` holds the scaled
    /// frame before.
    void scaleChanged(const uint8_t* src, uint8_t* dst, const std::vector<ClipRect>& changed);

  private:
    struct Axis {
        std::vector<int> first, count;
        std::vector<int32_t> weights;             // `maxTaps` per output, 14-bit fixed point
        std::vector<int> reachedFrom, reachedTo;  // per source texel, the outputs that read it
        int maxTaps = 0;
    };
    static Axis axis(int from, int to);
    void scaleRow(const uint8_t* row, uint16_t* out, int x0, int x1) const;
    void scaleOut(const uint8_t* src, uint8_t* dst, ClipRect out);
    int _sw, _sh, _dw, _dh;
    Axis _x, _y;
    std::vector<uint16_t> _rows;  // a ring of source rows scaled across, 8 extra bits
    std::vector<int> _rowOf;      // which source row each slot of the ring holds
    std::vector<int32_t> _sums;
    std::vector<ClipRect> _boxes;
};

}  // namespace platform
