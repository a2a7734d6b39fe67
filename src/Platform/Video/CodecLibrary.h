#pragma once
// The video libraries' functions, loaded when the first video is opened rather than with the program: a run that
// plays no video (a headless race, the menus before the first film) never maps them and the hundred libraries
// they bring, which spares their loading and about 20 MB of memory.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#define VX_CODEC_FUNCTIONS(X)                                                                                          \
    X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_dict_free)                 \
    X(av_dict_set) X(av_dict_set_int) X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free)                       \
    X(av_frame_get_buffer) X(av_frame_unref) X(av_guess_frame_rate) X(av_log_set_callback) X(av_log_set_level)        \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_read_frame) X(av_seek_frame) X(av_strerror)          \
    X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_flush_buffers) X(avcodec_free_context)                \
    X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet)                 \
    X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input) X(avio_feof) X(swr_alloc_set_opts2)  \
    X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_freeContext) X(sws_getCachedContext)         \
    X(sws_scale)

struct CodecLibrary {
#define VX_CODEC_POINTER(name) decltype(&::name) name = nullptr;
    VX_CODEC_FUNCTIONS(VX_CODEC_POINTER)
#undef VX_CODEC_POINTER
};

/// The functions, the libraries loaded on the first call; null when a library or function cannot be had (logged
/// once, with what is missing), and on every later call.
const CodecLibrary* LoadCodecLibrary();
/// The functions once LoadCodecLibrary has succeeded.
const CodecLibrary& Codecs();
