/*
 * Tests of the sound file layer: WriteSoundFile makes wave or Ogg Vorbis files from SoundData,
 * ReadWaveFile reads a whole wave into SoundData, and SoundFile opens a file and streams 16-bit
 * samples through Read. Refusals must give an error that names the file and the reason. The cases
 * cover pipes, channel counts and rates the reader refuses, oversized or empty headers, and files
 * that are not RIFF WAVE. Files cut short still give what they hold. Float data is converted
 * through a bounded buffer, and decoded Ogg keeps its level and is clipped rather than wrapped.
 */
#include "Platform/Audio/SoundFile.h"

#include "Sound/SoundTestSupport.h"
#include "TestSupport/PipeGuard.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

using namespace soundtest;

namespace {

// Reads the whole file as raw bytes; binary mode keeps them unchanged, and a file that cannot be
// opened yields an empty string.
std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(SoundFile, WaveRoundTripKeepsEverySample)
{
    TempDir dir;
    const SoundData written = Sine(440, 0.05, 22050, 2);
    std::string error;
    // The samples are compared exactly below, so Wave16 must keep every 16-bit sample as it was
    // written.
    ASSERT_TRUE(WriteSoundFile(dir.Path() / "a.wav", SoundFileFormat::Wave16, written, error)) << error;
    SoundData read;
    ASSERT_TRUE(ReadWaveFile(dir.Path() / "a.wav", read, error)) << error;
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.sampleRate, 22050);
    EXPECT_EQ(read.samples, written.samples);
}

TEST(SoundFile, APipeIsRefusedWithoutWaitingForAWriter)
{
    // Whoever hands the decoder a path may have looked at it before a pipe took its place.
    TempDir dir;
    const auto pipe = dir.Path() / "x.ogg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string openError, readError;
    // Both the streaming open and the whole-file wave read run inside the guard, and each must
    // fail with the same "not a regular file" message that is checked after it.
    EXPECT_TRUE(EndsWithoutWaitingOnPipe(
        [&] {
            SoundFile file;
            EXPECT_FALSE(file.Open(pipe, openError));
            SoundData data;
            EXPECT_FALSE(ReadWaveFile(pipe, data, readError));
        },
        pipe));
    EXPECT_EQ(openError, pipe.string() + ": not a regular file");
    EXPECT_EQ(readError, pipe.string() + ": not a regular file");
}

TEST(SoundFile, WaveFilesBreakingTheBufferLimitsAreRefused)
{
    TempDir dir;
    const struct {
        const char* name;
        SoundData data;
        const char* reason;
    } cases[] = {
        {"three.wav", Sine(440, 0.01, 22050, 3), "3 channels"},
        {"slow.wav", Sine(10, 0.5, 50), "50 Hz"},
        {"fast.wav", Sine(440, 0.01, 384000), "384000 Hz"},
        {"empty.wav", SoundData{1, 22050, {}}, "0 frames"},
    };
    // Every file here is accepted by WriteSoundFile and refused by ReadWaveFile, so these limits
    // are enforced by the reader; the error must contain the reason and the file's name.
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(WriteSoundFile(dir.Path() / c.name, SoundFileFormat::Wave16, c.data, error)) << error;
        SoundData read;
        EXPECT_FALSE(ReadWaveFile(dir.Path() / c.name, read, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
    }
}

TEST(SoundFile, WaveHeadersBeyondTheDeviceAreRefusedUnread)
{
    TempDir dir;
    std::vector<UnplayableWave> cases = UnplayableWaves();
    // 300 MiB of samples, past the memory limit of a file read whole: the file is sparse, so it costs no disk.
    constexpr uint32_t kLong = 300u << 20;
    // 300u << 20 is 300 × 1,048,576 = 314,572,800 bytes, above the 256 MiB named in the expected
    // reason.
    cases.push_back({"long.wav", WaveBytes({}, "", kLong), "frames (1 frame to 256 MiB allowed)"});
    for (const auto& c : cases) {
        const auto path = dir.Write(c.name, c.bytes);
        // The file is extended to the length its header claims, so the refusal comes from the
        // header's size and not from a file shorter than it says.
        if (c.name == std::string("long.wav"))
            std::filesystem::resize_file(path, c.bytes.size() + kLong);
        SoundData read;
        std::string error;
        EXPECT_FALSE(ReadWaveFile(path, read, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        // A capacity of 0 shows that the reader refused before reserving room for samples; a
        // refusal that came after allocating would already have spent the memory.
        EXPECT_EQ(read.samples.capacity(), 0u) << c.name;
    }
}

TEST(SoundFile, FloatSamplesAreConvertedThroughABoundedBuffer)
{
    // Three conversion buffers and a bit, read in one call: a ramp from -1.5 to 1.5, clipped at full scale.
    const int64_t frames = 3 * SoundFile::kConversionFrames + 5;
    // The ramp holds frames × 2 interleaved samples, the second channel the negation of the first;
    // at frame 0 they are -1.5 and 1.5, and both clip to full scale.
    std::vector<float> ramp;
    for (int64_t i = 0; i < frames; ++i)
        for (float side : {1.0f, -1.0f})
            ramp.push_back(side * (-1.5f + 3.0f * float(i) / float(frames)));
    TempDir dir;
    const auto path = dir.Write("ramp.wav", WaveBytes({3, 2, 22050, 32}, FloatData(ramp)));
    SoundFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    // Two spare slots filled with 7 reveal any write past the frames read.
    std::vector<int16_t> samples(ramp.size() + 2, 7);
    // Asking for one frame more than the file holds returns only the frames that are there.
    ASSERT_EQ(file.Read(samples.data(), frames + 1), frames);
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ(samples[i], std::lrint(std::clamp(ramp[i], -1.0f, 1.0f) * 32767.0f)) << "sample " << i;
    EXPECT_EQ(samples[ramp.size()], 7) << "nothing is written past what was read";
    // The read spans more than three conversion blocks, yet the buffer stays within two, so
    // conversion memory does not grow with the size of a Read call.
    EXPECT_LE(file.ConversionCapacity(), size_t(2 * SoundFile::kConversionFrames));
}

TEST(SoundFile, OnlyRiffWaveIsAWaveFile)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(dir.Path() / "a.ogg", SoundFileFormat::OggVorbis, Sine(440, 0.1), error)) << error;
    // The file begins with the RIFF and WAVE tags but holds nothing readable after them; it and
    // the missing file must both be refused.
    dir.Write("junk.wav", "RIFF\x10\0\0\0WAVEjunk");
    SoundData read;
    EXPECT_FALSE(ReadWaveFile(dir.Path() / "a.ogg", read, error));
    // An Ogg file is refused by the RIFF WAVE check on its bytes, with that reason in the error.
    EXPECT_NE(error.find("not a RIFF WAVE"), std::string::npos) << error;
    EXPECT_FALSE(ReadWaveFile(dir.Path() / "junk.wav", read, error));
    EXPECT_FALSE(ReadWaveFile(dir.Path() / "missing.wav", read, error));
}

TEST(SoundFile, AWaveCutShortGivesWhatItHolds)
{
    TempDir dir;
    const SoundData written = Sine(440, 0.1);
    std::string error;
    ASSERT_TRUE(WriteSoundFile(dir.Path() / "a.wav", SoundFileFormat::Wave16, written, error)) << error;
    const std::string bytes = Slurp(dir.Path() / "a.wav");
    dir.Write("cut.wav", bytes.substr(0, bytes.size() - 2000)); // 1,000 frames fewer than the header says
    SoundData read;
    ASSERT_TRUE(ReadWaveFile(dir.Path() / "cut.wav", read, error)) << error;
    // The reader keeps the frames that are present instead of failing, and they must equal the
    // start of what was written.
    ASSERT_EQ(read.Frames(), written.Frames() - 1000);
    EXPECT_TRUE(std::equal(read.samples.begin(), read.samples.end(), written.samples.begin()));
}

TEST(SoundFile, OggDecodesToTheSameTone)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(dir.Path() / "a.ogg", SoundFileFormat::OggVorbis, Sine(440, 0.5, 44100, 2), error));
    SoundFile file;
    ASSERT_TRUE(file.Open(dir.Path() / "a.ogg", error)) << error;
    EXPECT_FALSE(file.IsWave());
    EXPECT_EQ(file.Channels(), 2);
    EXPECT_EQ(file.SampleRate(), 44100);
    // The file is stereo, so 22050 frames fill the 44100 samples exactly.
    std::vector<int16_t> samples(44100);
    EXPECT_EQ(file.Read(samples.data(), 22050), 22050);
    EXPECT_NEAR(ZeroCrossings(samples), 440, 2); // half a second of 440 Hz
    EXPECT_TRUE(file.Rewind());
}

TEST(SoundFile, OggPlaysAtTheLevelItWasMadeAt)
{
    // A quarter of full scale stays a quarter: a track is not raised to full scale by its peak.
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(dir.Path() / "quiet.ogg", SoundFileFormat::OggVorbis, Sine(440, 0.5, 44100, 2, 0.25),
                               error));
    SoundFile file;
    ASSERT_TRUE(file.Open(dir.Path() / "quiet.ogg", error)) << error;
    std::vector<int16_t> samples(44100);
    ASSERT_EQ(file.Read(samples.data(), 22050), 22050);
    // The RMS of a sine of amplitude A is A/√2: 0.25 × 32767 / 1.414 ≈ 5792, and the margin of 300
    // leaves room for the lossy encoding.
    EXPECT_NEAR(Rms(samples), 0.25 * 32767 / std::sqrt(2.0), 300);
    // The tone is read whole from its start.
    EXPECT_NEAR(ZeroCrossings(samples), 440, 2);
}

TEST(SoundFile, OggPastFullScaleIsClippedNotWrapped)
{
    // A full-scale square wave: its encoding rings past full scale at every edge when decoded.
    SoundData square;
    square.channels = 1;
    square.sampleRate = 44100;
    for (int i = 0; i < 22050; ++i)
        square.samples.push_back((i / 50) % 2 ? int16_t(-32767) : int16_t(32767));
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSoundFile(dir.Path() / "loud.ogg", SoundFileFormat::OggVorbis, square, error));
    SoundFile file;
    ASSERT_TRUE(file.Open(dir.Path() / "loud.ogg", error)) << error;
    std::vector<int16_t> samples(22050);
    ASSERT_EQ(file.Read(samples.data(), 22050), 22050);
    // Wrapped round, a crest past full scale would jump to the far end of the other sign.
    int largestStep = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        largestStep = std::max(largestStep, std::abs(int(samples[i]) - int(samples[i - 1])));
    EXPECT_LT(largestStep, 60000);
    // Samples sitting exactly at 32767 show that values past full scale are held at the limit.
    EXPECT_GT(std::count(samples.begin(), samples.end(), int16_t(32767)), 0) << "the crests stand at full scale";
}
