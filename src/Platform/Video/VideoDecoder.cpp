#include "Platform/Video/VideoDecoder.h"

#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Video/CodecLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Container formats only. Playlist and concat formats would open further files or URLs named inside the file.
constexpr const char* kContainers = "avi,mov,mp4,matroska,webm,ogg,mpeg,asf";

// One update never reads more than this many packets, however many of them are sound or fail to decode.
constexpr int kMaxPacketsPerAdvance = 512;
// Read errors in a row that count as the end of the file (a demuxer may recover from a few bad chunks).
constexpr int kMaxReadErrorsInARow = 32;
// A frame is due this long before the clock reaches its time: clocks summed from float frame times come out a
// hair short of a frame's exact time.
constexpr double kDueEarly = 1e-6;
// A frame stamped this far after the previous one is taken as one frame later, so that a broken timestamp
// cannot freeze a video for good.
constexpr double kMaxFrameGap = 60.0;

void ForwardLibraryLog(void*, int level, const char* format, va_list args)
{
    if (level > AV_LOG_ERROR)
        return;
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    GetLogFile()->Print(1, "Video: %s", text);
}

void InstallLibraryLog()
{
    static const bool installed = [] {
        Codecs().av_log_set_level(AV_LOG_ERROR);
        Codecs().av_log_set_callback(ForwardLibraryLog);
        return true;
    }();
    (void)installed;
}

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Codecs().av_strerror(code, text, sizeof(text));
    return text;
}

/// Whether a size reported by a header can become a texture no bigger than `maxSide`.
bool SizeFits(int width, int height, int maxSide)
{
    const int w = VideoTextureSide(width), h = VideoTextureSide(height);
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide;
}

AVCodecContext* OpenDecoder(const AVStream* stream, int64_t maxPixels)
{
    const AVCodec* codec = Codecs().avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = Codecs().avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    if (Codecs().avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        Codecs().avcodec_free_context(&context);
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    // One thread: decoding stays on the main thread, like the rest of the frame.
    context->thread_count = 1;
    if (maxPixels > 0)
        context->max_pixels = maxPixels;
    if (Codecs().avcodec_open2(context, codec, nullptr) < 0) {
        Codecs().avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

} // namespace

int VideoTextureSide(int size)
{
    if (size <= 0 || size >= (1 << 30))
        return 0;
    int side = 2;
    while (side <= size)
        side *= 2;
    return side;
}

struct VideoDecoder::State {
    ~State()
    {
        Codecs().av_frame_free(&current);
        Codecs().av_frame_free(&pending);
        Codecs().av_frame_free(&audioFrame);
        Codecs().av_frame_free(&converted);
        Codecs().av_packet_free(&packet);
        Codecs().avcodec_free_context(&video);
        Codecs().avcodec_free_context(&audio);
        Codecs().swr_free(&resampler);
        Codecs().sws_freeContext(scaler);
        Codecs().avformat_close_input(&format);
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwrContext* resampler = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* current = nullptr; ///< the frame on show
    AVFrame* pending = nullptr; ///< decoded, not yet due
    AVFrame* audioFrame = nullptr;
    AVFrame* converted = nullptr; ///< the current frame in texture pixels
    AVPacket* packet = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    int width = 0, height = 0;
    int sampleRate = 0;
    double frameDuration = 0.04;
    AVRational timeBase{1, 1}; ///< seconds per tick of the video stream
    int64_t startTicks = 0; ///< the stream's first timestamp
    bool hasFrame = false;
    bool hasPending = false;
    double currentTime = 0.0, pendingTime = 0.0;
    double lastTime = -1.0; ///< time of the last decoded frame, for keeping times in order
    bool draining = false;   ///< the file is read to its end; the decoder hands out what it holds
    bool ended = false;      ///< the decoder has nothing more
    int readErrors = 0;
    bool reportedBadPacket = false;
    std::vector<int16_t> sound;
    AudioCallback onSound;

    bool NextFrame(int& packets);
    double TimeOf(const AVFrame* frame);
    void DecodeSound();
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::IsOpen() const { return m_state != nullptr; }
int VideoDecoder::Width() const { return m_state ? m_state->width : 0; }
int VideoDecoder::Height() const { return m_state ? m_state->height : 0; }
double VideoDecoder::FrameDuration() const { return m_state ? m_state->frameDuration : 0.0; }
int VideoDecoder::AudioSampleRate() const { return m_state ? m_state->sampleRate : 0; }
bool VideoDecoder::HasFrame() const { return m_state && m_state->hasFrame; }
double VideoDecoder::FrameTime() const { return m_state ? m_state->currentTime : 0.0; }
bool VideoDecoder::AtEnd() const { return m_state && m_state->ended && !m_state->hasPending; }

double VideoDecoder::Duration() const
{
    // Nothing decoded since the open or the rewind: no length, so a loop cannot spin on an empty pass.
    if (!m_state || !m_state->hasFrame || m_state->lastTime < 0.0)
        return 0.0;
    return m_state->lastTime + m_state->frameDuration;
}

void VideoDecoder::SetAudioCallback(AudioCallback callback)
{
    m_callback = std::move(callback);
    if (m_state)
        m_state->onSound = m_callback;
}

void VideoDecoder::Close() { m_state.reset(); }

bool VideoDecoder::Open(std::string_view gamePath, int maxTextureSide, bool withSound)
{
    Close();
    const std::string name(gamePath);
    const int maxSide = std::min(maxTextureSide, kMaxTextureSide);

    if (!PathResolver::IsAcceptable(gamePath)) {
        LogError("Video %s: refused, the path leaves the game folder\n", Excerpt(name).c_str());
        return false;
    }
    const auto disk = GetPathResolver().ResolveFile(gamePath);
    if (!disk) {
        LogError("Video %s: no such file\n", Excerpt(name).c_str());
        return false;
    }

    if (!LoadCodecLibrary()) {
        LogError("Video %s: cannot be played without the video libraries\n", name.c_str());
        return false;
    }
    InstallLibraryLog();
    auto state = std::make_unique<State>();
    const std::string url = "file:" + disk->string();
    AVDictionary* options = nullptr;
    Codecs().av_dict_set(&options, "protocol_whitelist", "file", 0);
    Codecs().av_dict_set(&options, "format_whitelist", kContainers, 0);
    const int opened = Codecs().avformat_open_input(&state->format, url.c_str(), nullptr, &options);
    Codecs().av_dict_free(&options);
    if (opened < 0) {
        LogError("Video %s: not a video container this game plays (%s)\n", name.c_str(), ErrorText(opened).c_str());
        return false;
    }

    // The header alone may already state an impossible size: refuse before any frame is probed for it.
    AVFormatContext* format = state->format;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width != 0 || par->height != 0) &&
            !SizeFits(par->width, par->height, maxSide)) {
            LogError("Video %s: refused, size %dx%d does not fit a %d-texel texture\n", name.c_str(), par->width,
                     par->height, maxSide);
            return false;
        }
    }
    const int64_t maxPixels = static_cast<int64_t>(maxSide) * maxSide;
    std::vector<AVDictionary*> streamOptions(format->nb_streams, nullptr);
    for (auto& dictionary : streamOptions)
        Codecs().av_dict_set_int(&dictionary, "max_pixels", maxPixels, 0);
    const int probed = Codecs().avformat_find_stream_info(format, streamOptions.empty() ? nullptr : streamOptions.data());
    for (auto& dictionary : streamOptions)
        Codecs().av_dict_free(&dictionary);
    if (probed < 0) {
        LogError("Video %s: unreadable (%s)\n", name.c_str(), ErrorText(probed).c_str());
        return false;
    }

    state->videoIndex = Codecs().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (state->videoIndex < 0) {
        LogError("Video %s: refused, no video stream\n", name.c_str());
        return false;
    }
    AVStream* stream = format->streams[state->videoIndex];
    const int width = stream->codecpar->width, height = stream->codecpar->height;
    if (!SizeFits(width, height, maxSide)) {
        LogError("Video %s: refused, size %dx%d does not fit a %d-texel texture\n", name.c_str(), width, height,
                 maxSide);
        return false;
    }
    state->video = OpenDecoder(stream, maxPixels);
    if (!state->video) {
        LogError("Video %s: refused, no decoder for its video stream\n", name.c_str());
        return false;
    }
    state->width = width;
    state->height = height;
    if (stream->time_base.num > 0 && stream->time_base.den > 0)
        state->timeBase = stream->time_base;
    state->startTicks = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational rate = Codecs().av_guess_frame_rate(format, stream, nullptr);
    if (rate.num > 0 && rate.den > 0)
        state->frameDuration = std::clamp(av_q2d(av_inv_q(rate)), 0.001, 10.0);

    if (withSound) {
        const int audioIndex = Codecs().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, state->videoIndex, nullptr, 0);
        AVCodecContext* audio = audioIndex >= 0 ? OpenDecoder(format->streams[audioIndex], 0) : nullptr;
        if (audio && audio->sample_rate >= 1000 && audio->sample_rate <= 384000 && audio->ch_layout.nb_channels > 0) {
            AVChannelLayout input;
            if (audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                Codecs().av_channel_layout_default(&input, audio->ch_layout.nb_channels);
            else
                Codecs().av_channel_layout_copy(&input, &audio->ch_layout);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (Codecs().swr_alloc_set_opts2(&state->resampler, &stereo, AV_SAMPLE_FMT_S16, audio->sample_rate, &input,
                                    audio->sample_fmt, audio->sample_rate, 0, nullptr) >= 0 &&
                Codecs().swr_init(state->resampler) >= 0) {
                state->audio = audio;
                state->audioIndex = audioIndex;
                state->sampleRate = audio->sample_rate;
                audio = nullptr;
            }
            Codecs().av_channel_layout_uninit(&input);
        }
        if (audio || (audioIndex >= 0 && !state->audio))
            GetLogFile()->Print(1, "Video %s: its sound cannot be decoded, it plays silent\n", name.c_str());
        Codecs().avcodec_free_context(&audio);
        if (!state->audio)
            Codecs().swr_free(&state->resampler);
    }

    state->current = Codecs().av_frame_alloc();
    state->pending = Codecs().av_frame_alloc();
    state->audioFrame = Codecs().av_frame_alloc();
    state->converted = Codecs().av_frame_alloc();
    state->packet = Codecs().av_packet_alloc();
    if (!state->current || !state->pending || !state->audioFrame || !state->converted || !state->packet) {
        LogError("Video %s: out of memory\n", name.c_str());
        return false;
    }
    state->onSound = m_callback;
    m_state = std::move(state);
    return true;
}

double VideoDecoder::State::TimeOf(const AVFrame* frame)
{
    double time = lastTime < 0.0 ? 0.0 : lastTime + frameDuration;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        // Multiplied before dividing, so that 3 ticks of 1/10 s are the same double as 0.3.
        const double stamped =
            static_cast<double>(frame->best_effort_timestamp - startTicks) * timeBase.num / timeBase.den;
        if (std::isfinite(stamped))
            time = stamped;
    }
    // Times never go back, and never leap far ahead of the previous frame.
    if (lastTime >= 0.0) {
        if (time < lastTime)
            time = lastTime;
        else if (time > lastTime + kMaxFrameGap)
            time = lastTime + frameDuration;
    } else if (time < 0.0 || time > kMaxFrameGap) {
        time = 0.0;
    }
    lastTime = time;
    return time;
}

void VideoDecoder::State::DecodeSound()
{
    if (Codecs().avcodec_send_packet(audio, packet) < 0)
        return; // a bad sound packet is a moment of silence
    while (Codecs().avcodec_receive_frame(audio, audioFrame) >= 0) {
        const int room = Codecs().swr_get_out_samples(resampler, audioFrame->nb_samples);
        if (room > 0) {
            sound.resize(static_cast<size_t>(room) * 2);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data())};
            const int made = Codecs().swr_convert(resampler, out, room, const_cast<const uint8_t**>(audioFrame->extended_data),
                                         audioFrame->nb_samples);
            if (made > 0 && onSound)
                onSound(sound.data(), static_cast<size_t>(made));
        }
        Codecs().av_frame_unref(audioFrame);
    }
}

bool VideoDecoder::State::NextFrame(int& packets)
{
    while (!ended) {
        const int received = Codecs().avcodec_receive_frame(video, pending);
        if (received >= 0) {
            if (pending->width <= 0 || pending->height <= 0) {
                Codecs().av_frame_unref(pending);
                continue;
            }
            pendingTime = TimeOf(pending);
            return true;
        }
        if (received == AVERROR_EOF) {
            ended = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            // The decoder cannot go on: what it has shown is the whole video.
            ended = true;
            break;
        }
        if (draining) { // a drained decoder never asks for more
            ended = true;
            break;
        }
        if (packets >= kMaxPacketsPerAdvance)
            return false;
        ++packets;
        const int read = Codecs().av_read_frame(format, packet);
        if (read < 0) {
            const bool atEnd = read == AVERROR_EOF || !format->pb || Codecs().avio_feof(format->pb) || format->pb->error ||
                               ++readErrors >= kMaxReadErrorsInARow;
            if (atEnd) {
                draining = true;
                Codecs().avcodec_send_packet(video, nullptr);
            }
            continue;
        }
        readErrors = 0;
        if (packet->stream_index == videoIndex) {
            const int sent = Codecs().avcodec_send_packet(video, packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && !reportedBadPacket) {
                reportedBadPacket = true;
                GetLogFile()->Print(1, "Video: a damaged frame was skipped (%s)\n", ErrorText(sent).c_str());
            }
        } else if (packet->stream_index == audioIndex && audio) {
            DecodeSound();
        }
        Codecs().av_packet_unref(packet);
    }
    return false;
}

bool VideoDecoder::Advance(double clock, int maxFrames)
{
    if (!m_state)
        return false;
    State& s = *m_state;
    bool fresh = false;
    int packets = 0;
    for (int shown = 0; shown < maxFrames;) {
        if (!s.hasPending) {
            if (!s.NextFrame(packets))
                break;
            s.hasPending = true;
        }
        if (s.pendingTime > clock + kDueEarly)
            break;
        std::swap(s.current, s.pending);
        Codecs().av_frame_unref(s.pending);
        s.currentTime = s.pendingTime;
        s.hasPending = false;
        s.hasFrame = true;
        fresh = true;
        ++shown;
    }
    return fresh;
}

bool VideoDecoder::Rewind()
{
    if (!m_state)
        return false;
    State& s = *m_state;
    const int64_t target = s.startTicks;
    int sought = Codecs().av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD);
    if (sought < 0)
        sought = Codecs().av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE);
    if (sought < 0) {
        LogError("Video: cannot return to the start (%s)\n", ErrorText(sought).c_str());
        return false;
    }
    Codecs().avcodec_flush_buffers(s.video);
    if (s.audio)
        Codecs().avcodec_flush_buffers(s.audio);
    Codecs().av_frame_unref(s.pending);
    s.hasPending = false;
    s.draining = false;
    s.ended = false;
    s.readErrors = 0;
    s.lastTime = -1.0;
    return true;
}

bool VideoDecoder::CopyFrame(VideoPixels format, uint8_t* pixels, int pitch)
{
    if (!m_state || !m_state->hasFrame || !pixels)
        return false;
    State& s = *m_state;
    const AVFrame* frame = s.current;
    const int bytesPerPixel = format == VideoPixels::X8R8G8B8 ? 4 : 2;
    if (pitch < s.width * bytesPerPixel)
        return false;
    const AVPixelFormat target = format == VideoPixels::X8R8G8B8 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB565LE;
    // Frames are scaled to the display size, so a stream whose frames change size still fills exactly that area.
    s.scaler = Codecs().sws_getCachedContext(s.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    s.width, s.height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return false;
    // The converter writes whole SIMD blocks past the end of a row, so it fills a padded frame of its own and
    // only the frame's area is copied on; the texture around it is left as it was.
    AVFrame* converted = s.converted;
    if (converted->width != s.width || converted->height != s.height || converted->format != target) {
        Codecs().av_frame_unref(converted);
        converted->width = s.width;
        converted->height = s.height;
        converted->format = target;
        if (Codecs().av_frame_get_buffer(converted, 64) < 0) {
            Codecs().av_frame_unref(converted);
            return false;
        }
    }
    if (Codecs().sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize) <= 0)
        return false;
    const size_t rowBytes = static_cast<size_t>(s.width) * bytesPerPixel;
    for (int y = 0; y < s.height; ++y)
        std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch,
                    converted->data[0] + static_cast<ptrdiff_t>(y) * converted->linesize[0], rowBytes);
    return true;
}
