/*
 * Writes small AVI files with FFmpeg for tests. Each frame is drawn in BGR24 as a solid colour, as
 * pseudo-random detail or by the caller's callback, then converted to full-range YUV 4:2:0 when
 * MJPEG is chosen, encoded and muxed alongside an optional PCM stereo track cut into one chunk per
 * video frame. Writer owns every FFmpeg object, so any early return through Fail frees what was
 * built so far. HandMadeAviHeader builds a one-frame raw AVI byte by byte instead, writing width
 * and height exactly as given.
 */
#include "Platform/VideoFixture/VideoFixture.h"

#include "Base/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

namespace {

// Every member starts null and is freed here, so a writer abandoned at any stage of
// WriteVideoFixture releases only what exists.
struct Writer {
    ~Writer()
    {
        // Only an early return leaves the file open here; on success avio_closep has already
        // closed it and set pb to null.
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        av_frame_free(&picture);
        av_frame_free(&bgr);
        av_frame_free(&samples);
        av_packet_free(&packet);
        sws_freeContext(scaler);
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* picture = nullptr; ///< in the encoder's format
    AVFrame* bgr = nullptr;     ///< the colour drawn, converted from when the encoder wants another format
    AVFrame* samples = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;

    // Pulls every packet the encoder has ready and rescales its timestamps from the encoder's time
    // base (1/fps or 1/soundRate) to the stream's, which the muxer may replace when the header is
    // written. EAGAIN (needs more input) and EOF (fully flushed) end the loop normally; any other
    // code is a failure.
    bool Drain(AVCodecContext* codec, AVStream* stream)
    {
        int received;
        while ((received = avcodec_receive_packet(codec, packet)) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
        return received == AVERROR(EAGAIN) || received == AVERROR_EOF;
    }

    // A null frame puts the encoder into flush mode, so Drain then runs until EOF; this is how the
    // final packets are written after the last frame.
    bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        return avcodec_send_frame(codec, frame) >= 0 && Drain(codec, stream);
    }
};

// Returns an unopened context, or null when no encoder exists for `id`; the caller sets its fields
// before avcodec_open2. Containers wanting global headers get the codec's extradata in the stream
// header.
AVCodecContext* MakeEncoder(AVCodecID id, AVFormatContext* format)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context && (format->oformat->flags & AVFMT_GLOBALHEADER))
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return context;
}

// Always false, so a failing step can log and return in one statement.
bool Fail(const std::filesystem::path& file, const char* what)
{
    LogError("Video fixture %s: %s\n", file.string().c_str(), what);
    return false;
}

// Appends the low `bytes` bytes of `value`, least significant first: PutLE(out, 0x0102, 2) appends
// 02 01.
void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutTag(std::string& out, const char* tag) { out.append(tag, 4); }

/// A chunk: tag, little-endian size, body, padded to an even length.
std::string Chunk(const char* tag, const std::string& body)
{
    std::string out;
    PutTag(out, tag);
    PutLE(out, static_cast<uint32_t>(body.size()), 4);
    out += body;
    // The pad byte is not counted in the size field: a 5-byte body gives size 5 and 14 bytes out
    // (4 + 4 + 5 + 1).
    if (body.size() % 2)
        out.push_back('\0');
    return out;
}

// The four-character type opens the body, so the LIST size counts it too.
std::string List(const char* type, const std::string& body) { return Chunk("LIST", std::string(type, 4) + body); }

} // namespace

// Colours repeat every 16 frames, with neighbouring frames differing in all three channels; k = 1
// gives r 30, g 217, b 93, and k = 15 gives 226, 35, 115, so each channel stays within a byte.
// Packed as 0xRRGGBB.
uint32_t VideoFixtureColour(int frame)
{
    const int k = frame & 15;
    const uint32_t r = 16 + 14 * k, g = 230 - 13 * k, b = 40 + ((k * 53) % 180);
    return (r << 16) | (g << 8) | b;
}

bool WriteVideoFixture(const std::filesystem::path& file, const VideoFixture& fixture)
{
    // This level is process-wide and stays set after the call.
    av_log_set_level(AV_LOG_ERROR);
    if (fixture.width <= 0 || fixture.height <= 0 || fixture.frames <= 0 || fixture.fps <= 0)
        return Fail(file, "bad size, frame count or rate");
    std::error_code ignored;
    // A failure here is ignored; avio_open reports the file as not creatable further down.
    std::filesystem::create_directories(file.parent_path(), ignored);

    Writer w;
    const std::string path = file.string();
    // The AVI muxer is chosen explicitly, whatever the file's extension.
    if (avformat_alloc_output_context2(&w.format, nullptr, "avi", path.c_str()) < 0 || !w.format)
        return Fail(file, "no AVI muxer");
    w.packet = av_packet_alloc();

    if (fixture.video) {
        const bool mjpeg = fixture.codec == VideoFixture::Codec::Mjpeg;
        w.video = MakeEncoder(mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_RAWVIDEO, w.format);
        if (!w.video)
            return Fail(file, "no video encoder");
        w.video->width = fixture.width;
        w.video->height = fixture.height;
        w.video->time_base = AVRational{1, fixture.fps};
        w.video->framerate = AVRational{fixture.fps, 1};
        // Raw video takes BGR24 directly, so only MJPEG needs the picture frame and scaler below.
        w.video->pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_BGR24;
        if (mjpeg) {
            // A fine quantiser: solid colours come back within a few steps.
            w.video->flags |= AV_CODEC_FLAG_QSCALE;
            // The quality is clamped to the qscale range 2..31 and scaled to lambda; with the
            // QSCALE flag every frame uses this fixed quantiser.
            w.video->global_quality = FF_QP2LAMBDA * std::clamp(fixture.quality, 2, 31);
        }
        if (avcodec_open2(w.video, w.video->codec, nullptr) < 0)
            return Fail(file, "video encoder refused the settings");
        w.videoStream = avformat_new_stream(w.format, nullptr);
        if (!w.videoStream || avcodec_parameters_from_context(w.videoStream->codecpar, w.video) < 0)
            return Fail(file, "no video stream");
        w.videoStream->time_base = w.video->time_base;

        // Frames are always drawn into bgr; for raw video it is also the frame sent to the
        // encoder.
        w.bgr = av_frame_alloc();
        w.bgr->format = AV_PIX_FMT_BGR24;
        w.bgr->width = fixture.width;
        w.bgr->height = fixture.height;
        if (av_frame_get_buffer(w.bgr, 0) < 0)
            return Fail(file, "out of memory");
        if (mjpeg) {
            w.picture = av_frame_alloc();
            w.picture->format = w.video->pix_fmt;
            w.picture->width = fixture.width;
            w.picture->height = fixture.height;
            w.scaler = sws_getContext(fixture.width, fixture.height, AV_PIX_FMT_BGR24, fixture.width,
                                      fixture.height, w.video->pix_fmt, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                      nullptr, nullptr);
            if (av_frame_get_buffer(w.picture, 0) < 0 || !w.scaler)
                return Fail(file, "out of memory");
        }
    }

    // Samples per video frame, rounded down: 44100 Hz at 24 fps gives 1837, so 24 frames carry
    // 44088 samples, slightly less than a second. A rate below fps still yields 1.
    const int chunk = fixture.soundRate > 0 ? std::max(1, fixture.soundRate / fixture.fps) : 0;
    if (chunk > 0) {
        w.sound = MakeEncoder(AV_CODEC_ID_PCM_S16LE, w.format);
        if (!w.sound)
            return Fail(file, "no PCM encoder");
        w.sound->sample_fmt = AV_SAMPLE_FMT_S16;
        w.sound->sample_rate = fixture.soundRate;
        w.sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        w.sound->time_base = AVRational{1, fixture.soundRate};
        if (avcodec_open2(w.sound, w.sound->codec, nullptr) < 0)
            return Fail(file, "PCM encoder refused the settings");
        w.soundStream = avformat_new_stream(w.format, nullptr);
        if (!w.soundStream || avcodec_parameters_from_context(w.soundStream->codecpar, w.sound) < 0)
            return Fail(file, "no sound stream");
        w.soundStream->time_base = w.sound->time_base;
        w.samples = av_frame_alloc();
        w.samples->format = AV_SAMPLE_FMT_S16;
        w.samples->nb_samples = chunk;
        w.samples->sample_rate = fixture.soundRate;
        if (av_channel_layout_copy(&w.samples->ch_layout, &w.sound->ch_layout) < 0 ||
            av_frame_get_buffer(w.samples, 0) < 0)
            return Fail(file, "out of memory");
    }
    // Reached when video is off and soundRate is not positive.
    if (!w.video && !w.sound)
        return Fail(file, "neither video nor sound");

    // The file is created only once every encoder and stream is set up, so a failed setup leaves
    // no file.
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return Fail(file, "cannot create the file");
    if (avformat_write_header(w.format, nullptr) < 0)
        return Fail(file, "cannot write the header");

    // The generator is seeded once per call and runs on across frames, so detailed fixtures are
    // identical from run to run.
    uint32_t noise = 1;
    for (int k = 0; k < fixture.frames; ++k) {
        if (w.video) {
            // The encoder may still reference the previous frame's buffer; making it writable
            // gives this frame its own.
            if (av_frame_make_writable(w.bgr) < 0)
                return Fail(file, "out of memory");
            const uint32_t rgb = fixture.colour ? fixture.colour(k) : VideoFixtureColour(k);
            if (fixture.draw)
                fixture.draw(k, w.bgr->data[0], w.bgr->linesize[0]);
            // A draw callback replaces the fill entirely; the loop condition skips it then.
            for (int y = 0; y < fixture.height && !fixture.draw; ++y) {
                uint8_t* row = w.bgr->data[0] + static_cast<ptrdiff_t>(y) * w.bgr->linesize[0];
                for (int x = 0; x < fixture.width; ++x) {
                    // Channels vary with x, y and frame and get 0..31 of noise from bits 16-20 of
                    // the generator; the uint8_t casts wrap around.
                    if (fixture.detailed) {
                        noise = noise * 1103515245u + 12345u;
                        const int n = static_cast<int>((noise >> 16) & 31);
                        row[3 * x + 0] = static_cast<uint8_t>(x * 2 + k * 5 + n);
                        row[3 * x + 1] = static_cast<uint8_t>(y * 3 - k * 7 + n);
                        row[3 * x + 2] = static_cast<uint8_t>((x + y) + k * 11 + n);
                        continue;
                    }
                    // BGR24 byte order: blue first, red last.
                    row[3 * x + 0] = static_cast<uint8_t>(rgb);
                    row[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
                    row[3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
                }
            }
            AVFrame* frame = w.bgr;
            if (w.picture) {
                if (av_frame_make_writable(w.picture) < 0)
                    return Fail(file, "out of memory");
                sws_scale(w.scaler, w.bgr->data, w.bgr->linesize, 0, fixture.height, w.picture->data,
                          w.picture->linesize);
                frame = w.picture;
            }
            // In the video time base 1/fps, so frame k is due at k/fps seconds.
            frame->pts = k;
            if (!w.Send(w.video, w.videoStream, frame))
                return Fail(file, "video encoding failed");
        }
        if (w.sound) {
            if (av_frame_make_writable(w.samples) < 0)
                return Fail(file, "out of memory");
            auto* out = reinterpret_cast<int16_t*>(w.samples->data[0]);
            for (int i = 0; i < chunk; ++i) {
                // Index of the left sample of frame i in chunk k: with chunk 1837, k = 2 and i = 0
                // gives 7348. A pair is used only when both samples exist; past the end the track
                // is silent, and an empty vector gives the constant soundLeft/soundRight pair
                // instead.
                const size_t at = (static_cast<size_t>(k) * chunk + i) * 2;
                const bool given = at + 1 < fixture.sound.size();
                out[2 * i] = fixture.sound.empty() ? fixture.soundLeft : given ? fixture.sound[at] : 0;
                out[2 * i + 1] = fixture.sound.empty() ? fixture.soundRight : given ? fixture.sound[at + 1] : 0;
            }
            // Counted in samples, since the sound time base is 1/soundRate.
            w.samples->pts = static_cast<int64_t>(k) * chunk;
            if (!w.Send(w.sound, w.soundStream, w.samples))
                return Fail(file, "sound encoding failed");
        }
    }
    // Flushing writes the packets the encoders still hold before the trailer.
    if ((w.video && !w.Send(w.video, w.videoStream, nullptr)) || (w.sound && !w.Send(w.sound, w.soundStream, nullptr)))
        return Fail(file, "flushing the encoders failed");
    if (av_write_trailer(w.format) < 0)
        return Fail(file, "cannot finish the file");
    // Closing is checked so write errors at the very end are reported; pb becomes null, so the
    // destructor does not close it again.
    if (avio_closep(&w.format->pb) < 0)
        return Fail(file, "cannot close the file");
    return true;
}

std::string HandMadeAviHeader(int width, int height)
{
    // Negative sides count as 0, and the product is taken in 64 bits; above 32 bits the image size
    // becomes 0. 640 x 480 gives 921600, while 65536 x 65536 gives 12884901888 and therefore 0.
    const uint64_t imageBytes = static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)) * 3;
    const uint32_t imageSize = imageBytes > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(imageBytes);

    std::string avih;
    PutLE(avih, 100000, 4);                       // microseconds per frame: 10 fps
    PutLE(avih, 0, 4);                            // max bytes per second
    PutLE(avih, 0, 4);                            // padding granularity
    PutLE(avih, 0, 4);                            // flags: no index
    PutLE(avih, 1, 4);                            // total frames
    PutLE(avih, 0, 4);                            // initial frames
    PutLE(avih, 1, 4);                            // streams
    PutLE(avih, 16, 4);                           // suggested buffer size
    // Written unchecked, so -1 appears as 0xFFFFFFFF.
    PutLE(avih, static_cast<uint32_t>(width), 4);
    PutLE(avih, static_cast<uint32_t>(height), 4);
    avih.append(16, '\0');                        // reserved

    std::string strh;
    PutTag(strh, "vids");
    PutLE(strh, 0, 4);                            // handler: raw
    PutLE(strh, 0, 4);                            // flags
    PutLE(strh, 0, 4);                            // priority, language
    PutLE(strh, 0, 4);                            // initial frames
    PutLE(strh, 1, 4);                            // scale
    PutLE(strh, 10, 4);                           // rate
    PutLE(strh, 0, 4);                            // start
    PutLE(strh, 1, 4);                            // length in frames
    PutLE(strh, 16, 4);                           // suggested buffer size
    PutLE(strh, 0xFFFFFFFFu, 4);                  // quality: default
    PutLE(strh, 0, 4);                            // sample size
    PutLE(strh, 0, 4);                            // frame rectangle left, top
    // The rectangle holds 16-bit fields, so sides are truncated: 70000 is written as 4464.
    PutLE(strh, static_cast<uint32_t>(width) & 0xFFFF, 2);
    PutLE(strh, static_cast<uint32_t>(height) & 0xFFFF, 2);

    std::string strf;                             // BITMAPINFOHEADER
    PutLE(strf, 40, 4);
    PutLE(strf, static_cast<uint32_t>(width), 4);
    PutLE(strf, static_cast<uint32_t>(height), 4);
    PutLE(strf, 1, 2);                            // planes
    PutLE(strf, 24, 2);                           // bits per pixel
    PutLE(strf, 0, 4);                            // BI_RGB
    PutLE(strf, imageSize, 4);
    strf.append(16, '\0');                        // resolution, colours used and important

    const std::string header =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    // The single frame is always 16 bytes whatever size the headers declare, matching the
    // suggested buffer size of 16.
    const std::string movi = List("movi", Chunk("00db", std::string(16, '\x7f')));
    // The form type "AVI " opens the RIFF body, followed by the header and movi lists, with no
    // index chunk, as the zero flags declare.
    return Chunk("RIFF", "AVI " + header + movi);
}
