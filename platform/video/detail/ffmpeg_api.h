#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace platform {

// The FFmpeg functions the video code calls, each with the library that has it.
// The formatter does not settle on a list of X-macro entries: it is laid out by hand.
// clang-format off
#define HOOPLAND_FFMPEG_FUNCTIONS(X)                                                                      \
    X(avutil, av_strerror) X(avutil, av_strdup) X(avutil, av_dict_set) X(avutil, av_dict_free)         \
    X(avutil, av_opt_set_int) X(avutil, av_log_set_level) X(avutil, av_frame_alloc)                   \
    X(avutil, av_frame_free) X(avutil, av_frame_unref) X(avutil, av_frame_get_buffer)                 \
    X(avutil, av_frame_make_writable)                                                                \
    X(swscale, sws_getContext) X(swscale, sws_getCachedContext) X(swscale, sws_freeContext)           \
    X(swscale, sws_scale)                                                                             \
    X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_free_context)                               \
    X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_parameters_from_context)             \
    X(avcodec, avcodec_open2) X(avcodec, avcodec_find_encoder) X(avcodec, avcodec_send_packet)        \
    X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_send_frame) X(avcodec, avcodec_receive_packet) \
    X(avcodec, avcodec_flush_buffers) X(avcodec, av_packet_alloc) X(avcodec, av_packet_free)          \
    X(avcodec, av_packet_unref) X(avcodec, av_packet_rescale_ts)                                      \
    X(avformat, avformat_alloc_context) X(avformat, avformat_open_input)                              \
    X(avformat, avformat_close_input) X(avformat, avformat_find_stream_info)                          \
    X(avformat, av_find_best_stream) X(avformat, av_guess_frame_rate) X(avformat, av_read_frame)      \
    X(avformat, av_seek_frame) X(avformat, avio_feof) X(avformat, avformat_alloc_output_context2)     \
    X(avformat, avformat_new_stream) X(avformat, avio_open) X(avformat, avio_closep)                  \
    X(avformat, avformat_write_header) X(avformat, av_interleaved_write_frame)                        \
    X(avformat, av_write_trailer) X(avformat, avformat_free_context)
// clang-format on

/// FFmpeg's functions, taken from its libraries when a clip is first played or written (on the
/// thread doing it): the four libraries bring about a hundred others with them, which no start
/// should wait for.
struct FfmpegApi {
#define HOOPLAND_FFMPEG_SLOT(lib, name) decltype(&::name) name = nullptr;
    HOOPLAND_FFMPEG_FUNCTIONS(HOOPLAND_FFMPEG_SLOT)
#undef HOOPLAND_FFMPEG_SLOT
};

/// The libraries of the FFmpeg the program was built with (by their system names), opened on
/// the first call from any thread. nullptr when one cannot be had: `why` then names it and says
/// that video is off, and a warning has been logged once.
const FfmpegApi* ffmpegApi(std::string* why = nullptr);

/// Tests: the next ffmpegApi() opens `soname` in place of libavcodec (empty: the usual one), so
/// that a missing or wrong library can be forced.
void reopenFfmpegForTesting(const std::string& soname);

}  // namespace platform
