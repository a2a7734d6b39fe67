#include "Platform/Audio/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// What the sound device plays: the rates a sound buffer took, and a file read whole within a memory limit.
constexpr int kMinRate = 100;
constexpr int kMaxRate = 200000;
constexpr int64_t kMaxPcmBytes = int64_t(256) << 20;

SNDFILE* File(void* file) { return static_cast<SNDFILE*>(file); }

/// Whether the file holds whole-number PCM, which reads into 16 bits without passing full scale.
bool IsIntegerPcm(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return true;
    default:
        return false;
    }
}

} // namespace

SoundFile::~SoundFile() { Close(); }

bool SoundFile::Open(const std::filesystem::path& path, std::string& error)
{
    Close();
    // The kind is checked on the open file, which was opened without waiting: a pipe put in a sound's place, even
    // after the caller looked at the path, is refused here instead of stalling the decoder's first read.
    auto source = std::make_unique<ReadOnlyFile>(path);
    const std::optional<FileStatus> status = source->Status();
    if (!status || !status->regular) {
        error = path.string() + ": " + (status ? "not a regular file" : std::strerror(source->Error()));
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(source->Descriptor(), SFM_READ, &info, SF_FALSE);
    if (!file) {
        error = path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        error = path.string() + ": no channels or no sample rate";
        return false;
    }
    m_source = std::move(source);
    m_file = file;
    m_channels = info.channels;
    m_sampleRate = info.samplerate;
    m_frames = info.frames;
    m_isWave = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    m_isFloat = !IsIntegerPcm(info.format);
    return true;
}

void SoundFile::Close()
{
    if (m_file)
        sf_close(File(m_file));
    m_file = nullptr;
    m_source.reset();
    m_channels = m_sampleRate = 0;
    m_frames = 0;
    m_isWave = false;
    m_isFloat = false;
}

int64_t SoundFile::Read(int16_t* out, int64_t frames)
{
    if (!m_file || frames <= 0)
        return 0;
    const sf_count_t got = m_isFloat ? ReadFloats(out, frames) : sf_readf_short(File(m_file), out, frames);
    if (got < frames && sf_error(File(m_file)) != SF_ERR_NO_ERROR)
        return got > 0 ? got : -1;
    return got;
}

int64_t SoundFile::ReadFloats(int16_t* out, int64_t frames)
{
    // A floating-point source (Vorbis, MP3, float PCM) plays at the level it was made at, and a sample past full
    // scale (a decoder's ringing) is clipped to it: the library's own conversion would wrap it round to the other
    // sign, and its scaling by the file's peak would play each track at a loudness of its own.
    const size_t channels = static_cast<size_t>(m_channels);
    m_floats.resize(static_cast<size_t>(std::min(frames, kConversionFrames)) * channels);
    int64_t done = 0;
    while (done < frames) {
        const sf_count_t want = std::min(frames - done, kConversionFrames);
        const sf_count_t got = sf_readf_float(File(m_file), m_floats.data(), want);
        if (got <= 0)
            break;
        int16_t* to = out + static_cast<size_t>(done) * channels;
        for (size_t i = 0; i < static_cast<size_t>(got) * channels; ++i)
            to[i] = static_cast<int16_t>(std::lrint(std::clamp(m_floats[i], -1.0f, 1.0f) * 32767.0f));
        done += got;
    }
    return done;
}

bool SoundFile::Rewind()
{
    return m_file && sf_seek(File(m_file), 0, SEEK_SET) == 0;
}

bool IsPlayableHeader(const SoundFile& file, const std::filesystem::path& path, std::string& error)
{
    if (file.Channels() > 2) {
        error = path.string() + ": " + std::to_string(file.Channels()) + " channels (1 or 2 allowed)";
        return false;
    }
    if (file.SampleRate() < kMinRate || file.SampleRate() > kMaxRate) {
        error = path.string() + ": " + std::to_string(file.SampleRate()) + " Hz (100 to 200000 allowed)";
        return false;
    }
    return true;
}

bool ReadWaveFile(const std::filesystem::path& path, SoundData& out, std::string& error, int64_t mostBytes)
{
    SoundFile file;
    if (!file.Open(path, error))
        return false;
    const std::string name = path.string();
    if (!file.IsWave()) {
        error = name + ": not a RIFF WAVE file";
        return false;
    }
    if (!IsPlayableHeader(file, path, error))
        return false;
    const int64_t frames = file.Frames();
    if (frames < 1 || frames > kMaxPcmBytes / (2 * file.Channels())) {
        error = name + ": " + std::to_string(frames) + " frames (1 frame to 256 MiB allowed)";
        return false;
    }
    const int64_t bytes = frames * 2 * file.Channels();
    if (bytes > mostBytes) {
        error = name + ": " + std::to_string(bytes) + " bytes of samples, more than the " +
                std::to_string(std::max<int64_t>(mostBytes, 0)) + " bytes left for sounds";
        return false;
    }
    out.channels = file.Channels();
    out.sampleRate = file.SampleRate();
    out.samples.assign(static_cast<size_t>(frames * file.Channels()), 0);
    const int64_t got = file.Read(out.samples.data(), frames);
    // A file cut short keeps what it holds; nothing at all still leaves one silent frame, as an empty buffer
    // cannot be played.
    if (got > 0)
        out.samples.resize(static_cast<size_t>(got * file.Channels()));
    else
        out.samples.assign(static_cast<size_t>(file.Channels()), 0);
    return true;
}

bool WriteSoundFile(const std::filesystem::path& path, SoundFileFormat format, const SoundData& data,
                    std::string& error, double quality)
{
    SF_INFO info{};
    info.channels = data.channels;
    info.samplerate = data.sampleRate;
    info.format = format == SoundFileFormat::Wave16 ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                                    : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    if (!sf_format_check(&info)) {
        error = path.string() + ": format not writable";
        return false;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    if (format == SoundFileFormat::OggVorbis)
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    const sf_count_t frames = data.Frames();
    const bool written = sf_writef_short(file, data.samples.data(), frames) == frames;
    if (!written)
        error = path.string() + ": " + sf_strerror(file);
    const bool closed = sf_close(file) == 0;
    if (written && !closed)
        error = path.string() + ": cannot close";
    return written && closed;
}
