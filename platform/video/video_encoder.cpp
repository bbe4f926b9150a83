/*
 * Turns drawn RGBA pictures into an MP4 file of MPEG-4 video, through the function table that
 * ffmpegApi hands out. Each picture goes from the draw callback through swscale into a YUV frame
 * and then into the encoder, and the packets that come out go to the muxer, which writes a
 * temporary file beside the target. Output owns the FFmpeg objects and releases them on early
 * returns as well as at the end. The temporary file takes the final name once its trailer is
 * written and it is closed.
 */
#include "platform/video/video_encoder.h"

#include <cstdio>
#include <memory>

#include "platform/video/detail/ffmpeg_api.h"

namespace platform {
namespace {

std::string avError(const FfmpegApi* av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av->av_strerror(code, text, sizeof text);
    return text;
}

// Members start null and are filled in one by one, so the destructor has to cope with a half-built
// set; the FFmpeg free functions it calls accept null.
struct Output {
    explicit Output(const FfmpegApi* api) : av(api) {}
    const FfmpegApi* av;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* enc = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    bool opened = false;
    ~Output() {
        av->sws_freeContext(scale);
        av->av_packet_free(&packet);
        av->av_frame_free(&frame);
        av->avcodec_free_context(&enc);
        if (fmt) {
            // pb has to be closed while the context that holds it still exists.
            if (opened) av->avio_closep(&fmt->pb);
            av->avformat_free_context(fmt);
        }
    }
};

}  // namespace

bool encodeClip(const std::string& path, int width, int height, int fps, int frameCount,
                const std::function<bool(int, engine::Image&)>& draw, std::string* error) {
    const std::string temp = path + ".part";
    // Returns false so that a failing step can return it directly.
    auto failWith = [&](std::string why) {
        std::remove(temp.c_str());
        if (error) *error = "cannot write the clip '" + path + "': " + why;
        return false;
    };
    // 4:2:0 video stores one colour sample per 2x2 pixels, hence the even sides.
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || fps <= 0 || frameCount <= 0) {
        return failWith("size and rate must be positive, the size even");
    }
    std::string why;
    const FfmpegApi* av = ffmpegApi(&why);  // loaded by the first clip written, on its thread
    if (!av) return failWith(why);
    bool ok = false;
    {
        // This block ends before the rename: the destructor of out flushes and closes the file, so
        // what gets the final name is complete.
        Output out(av);
        int rc = av->avformat_alloc_output_context2(&out.fmt, nullptr, "mp4", temp.c_str());
        if (rc < 0 || !out.fmt) return failWith(avError(av, rc));
        const AVCodec* codec = av->avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec) return failWith("no MPEG-4 encoder");
        AVStream* stream = av->avformat_new_stream(out.fmt, nullptr);
        out.enc = av->avcodec_alloc_context3(codec);
        out.frame = av->av_frame_alloc();
        out.packet = av->av_packet_alloc();
        if (!stream || !out.enc || !out.frame || !out.packet) return failWith("out of memory");
        out.enc->width = width;
        out.enc->height = height;
        // One tick is one frame, so a frame's pts is simply its index: at 25 fps frame 50 is due
        // at 2 s.
        out.enc->time_base = AVRational{1, fps};
        out.enc->framerate = AVRational{fps, 1};
        out.enc->pix_fmt = AV_PIX_FMT_YUV420P;
        out.enc->gop_size = fps;
        // An eighth of a bit per pixel: 640x360 at 30 fps gives 864,000 bits a second. The cast
        // comes first so that the product is worked out in 64 bits.
        out.enc->bit_rate = int64_t(width) * height * fps / 8;  // plenty for flat generated art
        out.enc->qmax = 8;
        if (out.fmt->oformat->flags & AVFMT_GLOBALHEADER)
            out.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = av->avcodec_open2(out.enc, codec, nullptr)) < 0) return failWith(avError(av, rc));
        // Has to follow avcodec_open2, which fills in the codec headers that the container stores.
        av->avcodec_parameters_from_context(stream->codecpar, out.enc);
        stream->time_base = out.enc->time_base;
        if ((rc = av->avio_open(&out.fmt->pb, temp.c_str(), AVIO_FLAG_WRITE)) < 0)
            return failWith(avError(av, rc));
        out.opened = true;
        // The index goes first, so that a clip streamed from a server without range requests
        // can start playing.
        AVDictionary* muxOptions = nullptr;
        av->av_dict_set(&muxOptions, "movflags", "+faststart", 0);
        rc = av->avformat_write_header(out.fmt, &muxOptions);
        av->av_dict_free(&muxOptions);
        if (rc < 0) return failWith(avError(av, rc));

        out.frame->format = out.enc->pix_fmt;
        out.frame->width = width;
        out.frame->height = height;
        if (av->av_frame_get_buffer(out.frame, 0) < 0) return failWith("out of memory");
        out.scale = av->sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!out.scale) return failWith("no pixel converter");

        // Drains the encoder, which may hold packets back or give several at once. EAGAIN means it
        // wants another frame and EOF that the flush is done; both count as success.
        auto writePackets = [&]() -> int {
            for (;;) {
                int r = av->avcodec_receive_packet(out.enc, out.packet);
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
                if (r < 0) return r;
                // Each frame lasts one tick: without it the container cuts the last one off.
                if (out.packet->duration <= 0) out.packet->duration = 1;
                // avformat_write_header may have replaced the stream's time base: if it is 1/15360
                // at 30 fps, tick 1 becomes 512.
                av->av_packet_rescale_ts(out.packet, out.enc->time_base, stream->time_base);
                out.packet->stream_index = stream->index;
                r = av->av_interleaved_write_frame(out.fmt, out.packet);
                if (r < 0) return r;
            }
        };
        engine::Image image(width, height);
        for (int i = 0; i < frameCount; ++i) {
            image.fill(engine::Color::black());
            if (!draw(i, image)) return failWith("stopped");
            if (image.width() != width || image.height() != height)
                return failWith("a frame changed size");
            // The encoder may still hold a reference to the buffer of an earlier frame; the frame
            // then gets a buffer of its own to write to.
            if (av->av_frame_make_writable(out.frame) < 0) return failWith("out of memory");
            const uint8_t* src[4] = {image.data(), nullptr, nullptr, nullptr};
            int srcStride[4] = {image.pitch(), 0, 0, 0};
            av->sws_scale(out.scale, src, srcStride, 0, height, out.frame->data,
                          out.frame->linesize);
            out.frame->pts = i;
            if ((rc = av->avcodec_send_frame(out.enc, out.frame)) < 0)
                return failWith(avError(av, rc));
            if ((rc = writePackets()) < 0) return failWith(avError(av, rc));
        }
        // A null frame starts the flush, so that the packets held back come out in the call below.
        av->avcodec_send_frame(out.enc, nullptr);
        if ((rc = writePackets()) < 0) return failWith(avError(av, rc));
        if ((rc = av->av_write_trailer(out.fmt)) < 0) return failWith(avError(av, rc));
        ok = true;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return failWith("cannot move it into place");
    }
    return ok;
}

}  // namespace platform
