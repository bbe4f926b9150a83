#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/render/image.h"

namespace platform {

/// Caps that keep a broken or hostile clip from taking the game down.
struct VideoLimits {
    int maxWidth = 1920;  // of the coded frames
    int maxHeight = 1920;
    /// Decoded frames waiting for the screen, in bytes; at least one frame always fits.
    size_t maxQueuedBytes = size_t(32) << 20;
    int maxQueuedFrames = 4;
    /// Frames whose decoding fails in a row before the clip counts as broken.
    int maxBadPackets = 50;
    /// Off for links from outside (a remote configuration): only http(s) is opened then, and a
    /// redirect cannot lead to a local file.
    bool allowFiles = true;
};

/// One clip decoded on its own thread into RGBA frames, looping. Sources are local files or
/// http(s) links; only the protocols and containers the game needs are opened (file, http,
/// https, tcp, tls; mp4/mov, matroska/webm) and only the usual video codecs. The game's own
/// clip files (clip_file.h) play without the video libraries. A stream that cannot be opened or
/// decoded ends in the failed state with a reason; it never throws or aborts.
class VideoStream {
  public:
    enum class State { Preparing, Ready, Failed };

    /// Starts preparing at once. `outWidth` x `outHeight`: size of the frames handed out (the
    /// target texture); 0 x 0 keeps the clip's own size.
    VideoStream(std::string source, int outWidth, int outHeight, VideoLimits limits = {});
    /// Stops the decode thread (interrupting a network read) and waits for it.
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    State state() const;
    /// Why the stream failed (names the source); empty otherwise.
    std::string error() const;
    /// Known once Ready.
    int width() const;
    int height() const;
    double frameRate() const;

    /// The newest decoded frame due at `playSeconds` (counted over all loops) into `out`, dropping
    /// older ones; false when no new frame is due. The first frame is due at once.
    bool takeFrame(double playSeconds, engine::Image& out);
    /// Gives a shown frame back: its storage holds a later frame. Frames of another size are
    /// dropped.
    void recycle(engine::Image image);
    /// Frame images allocated so far: with shown frames given back, a few for the whole clip.
    long framesAllocated() const;
    /// Frames decoded so far (all loops), for tests and benchmarks.
    long framesDecoded() const;
    /// How many times the clip has started over.
    int loops() const;

  private:
    struct Core;
    std::unique_ptr<Core> _core;
};

/// True when `source` is a link or path the player may open: http(s) links, or local paths
/// (plain or file:).
bool isPlayableSource(const std::string& source);

}  // namespace platform
