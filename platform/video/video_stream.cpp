/*
 * Decodes a clip or web stream on a thread of its own and hands timed RGBA pictures to the game
 * through a bounded queue. The constructor starts the thread, which picks one of two paths: the
 * game's own clip format, read by ClipFileReader, or everything else through FFmpeg. Both loop
 * over the source until told to stop, and wait when the queue is full. takeFrame pops what is due
 * and wakes the decoder, and shown images come back through recycle. One mutex guards the state
 * shared by the two sides, and the destructor stops and joins the thread.
 */
#include "platform/video/video_stream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/core/text_rules.h"
#include "platform/video/clip_file.h"
#include "platform/video/detail/ffmpeg_api.h"
#include "platform/web/web_requests.h"

namespace platform {
namespace {

constexpr const char* kProtocols = "file,http,https,tcp,tls";
// Has no "file", so that a web source which refers on to a local path cannot open it.
constexpr const char* kWebProtocols = "http,https,tcp,tls";
// Containers that hold their media themselves; playlist formats, whose entries name further
// addresses, are not in the list.
constexpr const char* kFormats = "mov,mp4,matroska,webm";
// These are matched against decoder names, not codec ids, which is why one codec can appear under
// several names.
constexpr const char* kCodecs = "h264,hevc,mpeg4,vp8,vp9,libvpx,libvpx-vp9,av1,libdav1d,libaom-av1";

std::string avError(const FfmpegApi* av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av->av_strerror(code, text, sizeof text);
    return text;
}

// The deleters carry the function table because FFmpeg is loaded at run time and there is no
// linked symbol to call.
struct FormatCloser {
    const FfmpegApi* av = nullptr;
    void operator()(AVFormatContext* c) const { av->avformat_close_input(&c); }
};
struct CodecCloser {
    const FfmpegApi* av = nullptr;
    void operator()(AVCodecContext* c) const { av->avcodec_free_context(&c); }
};
struct PacketFree {
    const FfmpegApi* av = nullptr;
    void operator()(AVPacket* p) const { av->av_packet_free(&p); }
};
struct FrameFree {
    const FfmpegApi* av = nullptr;
    void operator()(AVFrame* f) const { av->av_frame_free(&f); }
};
struct ScaleFree {
    const FfmpegApi* av = nullptr;
    void operator()(SwsContext* s) const { av->sws_freeContext(s); }
};

struct Frame {
    // Seconds on a timeline that runs on across loops, not the position within the clip.
    double pts;
    engine::Image image;
};

}  // namespace

bool isPlayableSource(const std::string& source) {
    if (source.empty()) return false;
    // Unsigned, so that the bytes of UTF-8 names, 0x80 and up, do not compare as negative and get
    // refused.
    for (unsigned char c : source) {
        if (c < ' ' || c == 0x7f) return false;
    }
    if (engine::startsWithIgnoreCase(source, "http://") ||
        engine::startsWithIgnoreCase(source, "https://") ||
        engine::startsWithIgnoreCase(source, "file:")) {
        return true;
    }
    // Anything else with a scheme is refused; plain paths are files.
    size_t colon = source.find(':');
    size_t slash = source.find('/');
    return colon == std::string::npos || (slash != std::string::npos && slash < colon);
}

// What the decode thread and the game share. It lives on the heap, so its address stays put for
// the thread and for FFmpeg's interrupt callback. The mutex guards the queue, the spare images,
// the counters, the state and the published size and rate.
struct VideoStream::Core {
    std::string source;
    std::string where;
    int outW, outH;
    VideoLimits limits;

    mutable std::mutex mutex;
    // Signalled when takeFrame has removed frames and when the stream is being destroyed.
    std::condition_variable room;
    std::deque<Frame> queue;
    size_t queuedBytes = 0;
    // Frame images to fill again. Each frame (up to a megabyte) allocated on the decode thread
    // and freed on the game's would fragment the heap over thousands of clips.
    std::vector<engine::Image> spare;
    long allocated = 0;
    State state = State::Preparing;
    std::string error;
    // The size of the pictures handed out, after scaling; 0 until the source is open.
    int width = 0, height = 0;
    double fps = 0;
    long decoded = 0;
    int loops = 0;
    bool shownFirst = false;

    // Atomic because the interrupt callback and the decode loops read it without the mutex.
    std::atomic<bool> stop{false};
    std::thread thread;
    const FfmpegApi* av = nullptr;  // set by the decode thread before it opens the clip

    // One opened source. The decoder is declared after the container and so destroyed before it;
    // stream points into fmt and is valid no longer than that.
    struct Opened {
        explicit Opened(const FfmpegApi* av) : fmt(nullptr, {av}), dec(nullptr, {av}) {}
        std::unique_ptr<AVFormatContext, FormatCloser> fmt;
        std::unique_ptr<AVCodecContext, CodecCloser> dec;
        int index = -1;
        AVStream* stream = nullptr;
        int width = 0, height = 0;
        double frameRate = 30;
    };

    // FFmpeg polls this during blocking network calls, and a nonzero answer aborts them. Without
    // it the join in the destructor could wait out the network timeout.
    static int interrupt(void* self) { return static_cast<Core*>(self)->stop.load() ? 1 : 0; }

    void fail(std::string why) {
        std::lock_guard lock(mutex);
        // The first fault is kept; a later one does not overwrite its message.
        if (state != State::Failed) {
            state = State::Failed;
            error = "video " + where + ": " + why;
        }
    }
    // Waits for room for one more frame of `bytes`; false when stopping.
    bool waitForRoom(size_t bytes) {
        std::unique_lock lock(mutex);
        // An empty queue takes a frame of any size, otherwise one larger than the byte limit would
        // wait for ever. With a limit of 1,000,000 bytes, one 640x360 frame (921,600) goes in and
        // a second waits until the first is taken.
        room.wait(lock, [&] {
            return stop.load() || queue.empty() ||
                   (int(queue.size()) < limits.maxQueuedFrames &&
                    queuedBytes + bytes <= limits.maxQueuedBytes);
        });
        return !stop.load();
    }
    bool open(Opened& o);
    void run();
    void playClipFile(const std::string& path);

    // A reused image still holds its old picture, so the caller must overwrite all of it. The lock
    // is released before a new image is allocated, so that takeFrame is not held up by that.
    engine::Image frameImage(int w, int h) {
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                engine::Image image = std::move(spare.back());
                spare.pop_back();
                return image;
            }
            ++allocated;
        }
        return engine::Image(w, h);
    }
    // Called with the mutex held.
    void keepSpare(engine::Image&& image) {
        // The queue, the frame being decoded and the one on screen never need more.
        const size_t most = size_t(limits.maxQueuedFrames) + 2;
        // Images of another size are let go: the one that comes back from a texture need not have
        // been made here, and frameImage hands out spares without checking them.
        if (image.width() == width && image.height() == height && !image.empty() &&
            spare.size() < most)
            spare.push_back(std::move(image));
    }
};

// Also called by run to open a source again for the next loop. On failure the reason has been
// recorded through fail.
bool VideoStream::Core::open(Opened& o) {
    // Closes the decoder and connection of the pass before, if there was one, before a new one is
    // made.
    o = Opened(av);
    AVFormatContext* raw = av->avformat_alloc_context();
    if (!raw) {
        fail("out of memory");
        return false;
    }
    raw->interrupt_callback.callback = &Core::interrupt;
    raw->interrupt_callback.opaque = this;
    const char* protocols = limits.allowFiles ? kProtocols : kWebProtocols;
    // The context frees these strings itself, so they must come from FFmpeg's own allocator.
    raw->protocol_whitelist = av->av_strdup(protocols);
    raw->format_whitelist = av->av_strdup(kFormats);
    raw->codec_whitelist = av->av_strdup(kCodecs);
    AVDictionary* options = nullptr;
    av->av_dict_set(&options, "rw_timeout", "10000000", 0);  // 10 s without data on the network
    av->av_dict_set(&options, "protocol_whitelist", protocols, 0);
    int rc = av->avformat_open_input(&raw, source.c_str(), nullptr, &options);
    // The dictionary still holds any options that nobody consumed, so it is freed whether or not
    // the open succeeded.
    av->av_dict_free(&options);
    if (rc < 0) {  // `raw` has been freed
        fail("cannot open (" + avError(av, rc) + ")");
        return false;
    }
    o.fmt.reset(raw);
    if ((rc = av->avformat_find_stream_info(o.fmt.get(), nullptr)) < 0) {
        fail("cannot read the stream information (" + avError(av, rc) + ")");
        return false;
    }
    const AVCodec* codec = nullptr;
    o.index = av->av_find_best_stream(o.fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (o.index < 0 || !codec) {
        fail("no video track that can be decoded");
        return false;
    }
    o.stream = o.fmt->streams[o.index];
    const int w = o.stream->codecpar->width, h = o.stream->codecpar->height;
    const std::string cap =
        std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight);
    if (w <= 0 || h <= 0) {
        // Some streams leave the size to the decoder, which refuses frames over the cap: saying
        // "0x0" would hide which of the two it was.
        fail("the stream gives no frame size (it is damaged, or its frames are larger than the " +
             cap + " this game plays); not played");
        return false;
    }
    if (w > limits.maxWidth || h > limits.maxHeight) {
        fail("frames of " + std::to_string(w) + "x" + std::to_string(h) + " are larger than the " +
             cap + " this game plays; not played");
        return false;
    }
    o.dec.reset(av->avcodec_alloc_context3(codec));
    if (!o.dec || av->avcodec_parameters_to_context(o.dec.get(), o.stream->codecpar) < 0) {
        fail("cannot set up the decoder");
        return false;
    }
    o.dec->thread_count = 2;
    // Makes the decoder refuse frames that grow beyond the size the container declared. This
    // limits the area alone: under a 1920x1080 cap, 4096x500 still passes, so drainFrames also
    // checks each side.
    av->av_opt_set_int(o.dec.get(), "max_pixels", int64_t(limits.maxWidth) * limits.maxHeight, 0);
    if ((rc = av->avcodec_open2(o.dec.get(), codec, nullptr)) < 0) {
        fail("cannot open the " + std::string(codec->name) + " decoder (" + avError(av, rc) + ")");
        return false;
    }
    AVRational rate = av->av_guess_frame_rate(o.fmt.get(), o.stream, nullptr);
    o.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    // Some containers give a nonsense rate. The value spaces frames without a timestamp and the
    // gap between loops, so an implausible one becomes 30.
    if (o.frameRate < 1 || o.frameRate > 240) o.frameRate = 30.0;
    o.width = w;
    o.height = h;
    return true;
}

// The body of the decode thread. Returning ends decoding for good, either after a fail or because
// the stream is being destroyed.
void VideoStream::Core::run() {
    if (!isPlayableSource(source)) {
        fail("only local files and http(s) links can be played");
        return;
    }
    if (!limits.allowFiles && !engine::startsWithIgnoreCase(source, "http://") &&
        !engine::startsWithIgnoreCase(source, "https://")) {
        fail("only http(s) links can be streamed from here");
        return;
    }
    // The game's own clips play without the video libraries (and the memory they take).
    if (limits.allowFiles) {
        std::string path = source;
        if (engine::startsWithIgnoreCase(path, "file://"))
            path.erase(0, 7);
        else if (engine::startsWithIgnoreCase(path, "file:"))
            path.erase(0, 5);
        if (isClipFile(path)) {
            playClipFile(path);
            return;
        }
    }
    std::string why;
    av = ffmpegApi(&why);  // loaded here, off the main thread
    if (!av) {
        fail(why);
        return;
    }
    Opened o(av);
    if (!open(o)) return;
    // A copy, so that opening the source again between loops cannot change the spacing of the
    // timeline.
    const double frameRate = o.frameRate;
    const int ow = outW > 0 ? outW : o.width, oh = outH > 0 ? outH : o.height;
    const size_t frameBytes = size_t(ow) * size_t(oh) * 4;
    {
        // Published before the first frame is queued, because keepSpare compares returned images
        // with this size.
        std::lock_guard lock(mutex);
        width = ow;
        height = oh;
        fps = frameRate;
    }

    std::unique_ptr<AVPacket, PacketFree> packet(av->av_packet_alloc(), {av});
    std::unique_ptr<AVFrame, FrameFree> frame(av->av_frame_alloc(), {av});
    std::unique_ptr<SwsContext, ScaleFree> scale(nullptr, {av});
    if (!packet || !frame) {
        fail("out of memory");
        return;
    }
    std::vector<uint8_t> scratch;
    // Negative means not set yet. lastPts carries on over all loops, while firstPts is found anew
    // for each pass.
    double loopOffset = 0, lastPts = -1, firstPts = -1;
    long framesThisLoop = 0;
    int badInARow = 0;

    // Takes every frame the decoder has ready; false on a fatal fault or when stopping.
    auto drainFrames = [&]() -> bool {
        for (;;) {
            int r = av->avcodec_receive_frame(o.dec.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                // A single bad frame is skipped and reading goes on; only an unbroken run of
                // faults ends the stream. The count is shared with the packets refused in the loop
                // below, and a good frame clears it.
                if (++badInARow > limits.maxBadPackets) {
                    fail("too many frames fail to decode (" + avError(av, r) + ")");
                    return false;
                }
                return true;
            }
            badInARow = 0;
            // Frames can change size in the middle of a stream, so the check made at opening is
            // not enough.
            if (frame->width <= 0 || frame->height <= 0 || frame->width > limits.maxWidth ||
                frame->height > limits.maxHeight) {
                fail("a frame of " + std::to_string(frame->width) + "x" +
                     std::to_string(frame->height) + " is outside the size cap");
                return false;
            }
            // sws_getCachedContext either returns the old context or frees it and makes another.
            // Ownership is released first, so that the old one is not freed twice.
            scale.reset(av->sws_getCachedContext(
                scale.release(), frame->width, frame->height, AVPixelFormat(frame->format), ow, oh,
                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scale) {
                fail("cannot convert frames of this pixel format");
                return false;
            }
            // Times count from the first frame of the pass. If a 25 fps clip starts at 5.00 s,
            // that frame gets 0 and the one at 5.04 gets 0.04. After 50 frames lastPts is 1.96, so
            // the next pass has an offset of 2.00 and its first frame is due then.
            int64_t ts = frame->best_effort_timestamp;
            double pts;
            if (ts == AV_NOPTS_VALUE) {
                pts = lastPts < 0 ? 0 : lastPts + 1.0 / frameRate;
            } else {
                double t = double(ts) * av_q2d(o.stream->time_base);
                if (firstPts < 0) firstPts = t;
                pts = t - firstPts + loopOffset;
                if (pts <= lastPts) pts = lastPts + 1.0 / frameRate;  // never backwards
            }
            // swscale's vector code writes whole blocks, past the end of a row and of the last
            // one: it scales into a padded, aligned scratch buffer, and the rows are copied out.
            const int scratchStride = (ow * 4 + 63) & ~63;
            scratch.resize(size_t(scratchStride) * size_t(oh) + 256);
            uint8_t* aligned = reinterpret_cast<uint8_t*>(
                (reinterpret_cast<uintptr_t>(scratch.data()) + 63) & ~uintptr_t(63));
            uint8_t* dst[4] = {aligned, nullptr, nullptr, nullptr};
            int dstStride[4] = {scratchStride, 0, 0, 0};
            av->sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, dst,
                          dstStride);
            // Gives the picture back to the decoder before the wait below, which can last as long
            // as the game is paused.
            av->av_frame_unref(frame.get());
            engine::Image image = frameImage(ow, oh);
            // Copied row by row because the image's pitch need not equal the padded stride.
            for (int y = 0; y < oh; ++y)
                std::memcpy(image.data() + size_t(y) * size_t(image.pitch()),
                            aligned + size_t(y) * size_t(scratchStride), size_t(ow) * 4);
            lastPts = pts;
            ++framesThisLoop;
            // The wait lets go of the mutex before the push takes it again. The room cannot vanish
            // in between, since only this thread adds frames.
            if (!waitForRoom(frameBytes)) return false;
            {
                std::lock_guard lock(mutex);
                queue.push_back(Frame{pts, std::move(image)});
                queuedBytes += frameBytes;
                ++decoded;
                state = State::Ready;
            }
        }
    };

    while (!stop.load()) {
        int rc = av->av_read_frame(o.fmt.get(), packet.get());
        // Some sources report the end as a read error, so a failed read with the input at its end
        // counts as the end too.
        if (rc == AVERROR_EOF || (rc < 0 && o.fmt->pb && av->avio_feof(o.fmt->pb))) {
            av->avcodec_send_packet(o.dec.get(), nullptr);  // flush the decoder's last frames
            if (!drainFrames()) return;
            // Without this check a clip with no usable frame would be read over and over without
            // ever showing anything.
            if (framesThisLoop == 0) {
                fail("the clip holds no frame that can be decoded");
                return;
            }
            // Start over: the next loop continues the timeline one frame after this one.
            loopOffset = lastPts + 1.0 / frameRate;
            firstPts = -1;
            framesThisLoop = 0;
            const bool seekable = o.fmt->pb && (o.fmt->pb->seekable & AVIO_SEEKABLE_NORMAL);
            const int64_t start = o.stream->start_time == AV_NOPTS_VALUE ? 0 : o.stream->start_time;
            // Seeking keeps the connection and the decoder. If it fails, the source is opened
            // afresh instead.
            if (seekable &&
                av->av_seek_frame(o.fmt.get(), o.index, start, AVSEEK_FLAG_BACKWARD) >= 0) {
                // After the flush the decoder accepts no more packets until its buffers are reset.
                av->avcodec_flush_buffers(o.dec.get());
            } else if (!open(o)) {
                // A stream that cannot seek (a server without range requests) is opened again.
                return;
            }
            std::lock_guard lock(mutex);
            ++loops;
            continue;
        }
        if (rc < 0) {
            // A read aborted by the interrupt callback also ends up here, and that is not a fault
            // to report.
            if (stop.load()) return;
            fail("reading failed (" + avError(av, rc) + ")");
            return;
        }
        // Packets of other tracks, such as sound, are dropped.
        if (packet->stream_index == o.index) {
            rc = av->avcodec_send_packet(o.dec.get(), packet.get());
            av->av_packet_unref(packet.get());
            // EAGAIN only says that the decoder's output must be taken first, so it does not count
            // as a bad packet.
            if (rc < 0 && rc != AVERROR(EAGAIN) && ++badInARow > limits.maxBadPackets) {
                fail("too many packets fail to decode (" + avError(av, rc) + ")");
                return;
            }
            if (!drainFrames()) return;
        } else {
            av->av_packet_unref(packet.get());
        }
    }
}

// Fills the same queue as the FFmpeg path, under the same rules for room and looping, but leaves
// the video libraries unloaded.
void VideoStream::Core::playClipFile(const std::string& path) {
    ClipFileReader clip;
    std::string why;
    if (!clip.open(path, limits.maxWidth, limits.maxHeight, &why)) {
        fail(why);
        return;
    }
    const int ow = outW > 0 ? outW : clip.width(), oh = outH > 0 ? outH : clip.height();
    const size_t frameBytes = size_t(ow) * size_t(oh) * 4;
    // Stays null when the sizes match, and frames are then copied as they are.
    std::unique_ptr<FrameScaler> scaler;
    if (ow != clip.width() || oh != clip.height())
        scaler = std::make_unique<FrameScaler>(clip.width(), clip.height(), ow, oh);
    {
        // The queue limit is changed under the mutex as well, because keepSpare reads it on the
        // game's thread.
        std::lock_guard lock(mutex);
        width = ow;
        height = oh;
        fps = clip.frameRate();
        // A frame takes a millisecond to make from a local file: a short queue is enough, and
        // every frame it holds is memory the game does not need.
        limits.maxQueuedFrames = std::min(limits.maxQueuedFrames, 2);
    }
    // The scaled picture is kept: a frame then redoes only what changed in it.
    std::vector<uint8_t> scaled(scaler ? frameBytes : 0);
    bool whole = true;  // the first frame of each pass is scaled whole
    long shown = 0;     // over all loops: frame n is due at n / rate
    while (!stop.load()) {
        const ClipFileReader::Next next = clip.next(&why);
        if (next == ClipFileReader::Next::Bad) {
            fail(why);
            return;
        }
        if (next == ClipFileReader::Next::End) {
            if (!clip.rewind(&why)) {
                fail(why);
                return;
            }
            // The reader describes the first frame's changes against all zero, but scaled still
            // holds the last frame of the pass before, so a partial update would leave parts of
            // that one behind.
            whole = true;
            std::lock_guard lock(mutex);
            ++loops;
            continue;
        }
        engine::Image image = frameImage(ow, oh);
        if (scaler) {
            if (whole)
                scaler->scale(clip.frame(), scaled.data());
            else
                scaler->scaleChanged(clip.frame(), scaled.data(), clip.changed());
            whole = false;
            std::memcpy(image.data(), scaled.data(), frameBytes);
        } else {
            std::memcpy(image.data(), clip.frame(), frameBytes);
        }
        if (!waitForRoom(frameBytes)) return;
        std::lock_guard lock(mutex);
        // Working from the running count keeps rounding errors from adding up. In a 90-frame clip
        // at 30 fps, the second pass starts with frame 90, due at 3.0 s.
        queue.push_back(Frame{double(shown) / clip.frameRate(), std::move(image)});
        ++shown;
        queuedBytes += frameBytes;
        ++decoded;
        state = State::Ready;
    }
}

VideoStream::VideoStream(std::string source, int outWidth, int outHeight, VideoLimits limits)
    : _core(std::make_unique<Core>()) {
    Core& c = *_core;
    c.source = std::move(source);
    // Used in error messages: cut to 300 characters and passed through redactUrl, while source
    // keeps the full link for opening.
    c.where = fmt::format("'{}'", redactUrl(c.source.substr(0, 300)));
    c.outW = std::max(0, outWidth);
    c.outH = std::max(0, outHeight);
    // 0x0 stands for the clip's own size. A target with one side missing, such as 256x0, or one
    // over the caps falls back to it.
    if (c.outW == 0 || c.outH == 0) c.outW = c.outH = 0;
    if (c.outW > limits.maxWidth || c.outH > limits.maxHeight) c.outW = c.outH = 0;
    c.limits = limits;
    c.limits.maxQueuedFrames = std::max(1, c.limits.maxQueuedFrames);
    // Started last, since the thread reads the fields set above without a lock.
    c.thread = std::thread([&c] { c.run(); });
}

// Taking the mutex after setting stop closes a gap: the decode thread could otherwise test the
// flag, miss the notification and then go to sleep, and the join would never return.
VideoStream::~VideoStream() {
    _core->stop = true;
    {
        std::lock_guard lock(_core->mutex);
        _core->room.notify_all();
    }
    _core->thread.join();
}

VideoStream::State VideoStream::state() const {
    std::lock_guard lock(_core->mutex);
    return _core->state;
}

std::string VideoStream::error() const {
    // The text is copied while the lock is held, because the decode thread may be writing it.
    std::lock_guard lock(_core->mutex);
    return _core->error;
}

int VideoStream::width() const {
    std::lock_guard lock(_core->mutex);
    return _core->width;
}
int VideoStream::height() const {
    std::lock_guard lock(_core->mutex);
    return _core->height;
}
double VideoStream::frameRate() const {
    std::lock_guard lock(_core->mutex);
    return _core->fps;
}
void VideoStream::recycle(engine::Image image) {
    std::lock_guard lock(_core->mutex);
    _core->keepSpare(std::move(image));
}

long VideoStream::framesAllocated() const {
    std::lock_guard lock(_core->mutex);
    return _core->allocated;
}

long VideoStream::framesDecoded() const {
    std::lock_guard lock(_core->mutex);
    return _core->decoded;
}
int VideoStream::loops() const {
    std::lock_guard lock(_core->mutex);
    return _core->loops;
}

// Hands out the newest picture due at playSeconds and answers false, with out untouched, when
// there is none. With frames at 0.04 and 0.08 queued, a call at 0.05 takes the first; a late call
// at 0.09 takes both, returns the second and keeps the first as a spare.
bool VideoStream::takeFrame(double playSeconds, engine::Image& out) {
    Core& c = *_core;
    std::lock_guard lock(c.mutex);
    bool got = false;
    // The very first frame goes out whatever its time, so a picture appears as soon as one is
    // decoded.
    while (!c.queue.empty() && (!c.shownFirst || c.queue.front().pts <= playSeconds)) {
        if (got) c.keepSpare(std::move(out));  // an older frame that is dropped unseen
        out = std::move(c.queue.front().image);
        // Has to follow the move, as it reads the size from out; it takes off what the decode
        // thread added for this frame.
        c.queuedBytes -= size_t(out.width()) * size_t(out.height()) * 4;
        c.queue.pop_front();
        c.shownFirst = true;
        got = true;
    }
    // One notification after the loop is enough, as the decode thread is the only one that waits.
    if (got) c.room.notify_all();
    return got;
}

}  // namespace platform
