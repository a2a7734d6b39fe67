// The sample builder's sound files are written again only when what they hold changed: an unchanged file keeps its
// time (an Ogg file too, whose every encoding draws a new stream serial), and a changed one replaces the old.

#include "Sound/SoundTestSupport.h"
#include "soundwriters/SoundFileRefresh.h"

#include <fstream>
#include <iterator>

using namespace soundtest;
namespace fs = std::filesystem;

namespace {

std::vector<char> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(SoundFileRefresh, KeepsAnUnchangedFileAndReplacesAChangedOne)
{
    TempDir dir;
    for (const auto format : {SoundFileFormat::Wave16, SoundFileFormat::OggVorbis}) {
        const fs::path file = dir.Path() / (format == SoundFileFormat::Wave16 ? "tone.wav" : "tone.ogg");
        std::string error;
        ASSERT_TRUE(soundwriters::WriteIfChanged(file, format, Sine(440, 0.5, 22050, 2), error)) << error;
        const auto written = fs::last_write_time(file) - std::chrono::hours(1);
        fs::last_write_time(file, written);
        const std::vector<char> first = Bytes(file);

        ASSERT_TRUE(soundwriters::WriteIfChanged(file, format, Sine(440, 0.5, 22050, 2), error)) << error;
        EXPECT_EQ(fs::last_write_time(file), written) << file;
        EXPECT_EQ(Bytes(file), first) << file;

        ASSERT_TRUE(soundwriters::WriteIfChanged(file, format, Sine(440, 0.5, 22050, 2, 0.25), error)) << error;
        EXPECT_NE(fs::last_write_time(file), written) << file;
        EXPECT_NE(Bytes(file), first) << file;
        EXPECT_FALSE(fs::exists(fs::path(file).concat(".new"))) << file;
    }
}

TEST(SoundFileRefresh, OnlyTheSerialAndChecksumOfEachOggPageAreIgnored)
{
    // Two pages of one segment each: header, segment table, body.
    auto page = [](char serial, char checksum, char body) {
        std::vector<char> bytes = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, serial, serial, serial, serial,
                                   0, 0, 0, 0, checksum, checksum, checksum, checksum, 1, 1, body};
        return bytes;
    };
    auto file = [&](char serial, char checksum, char body) {
        std::vector<char> bytes = page(serial, checksum, body);
        const std::vector<char> second = page(serial, checksum, body);
        bytes.insert(bytes.end(), second.begin(), second.end());
        return bytes;
    };
    using soundwriters::WithoutOggSerial;
    EXPECT_EQ(WithoutOggSerial(file(1, 2, 'x')), WithoutOggSerial(file(3, 4, 'x')));
    EXPECT_NE(WithoutOggSerial(file(1, 2, 'x')), WithoutOggSerial(file(1, 2, 'y')));
    // Not a sequence of pages (a wave file, a page cut short): the bytes as they are.
    std::vector<char> cut = file(1, 2, 'x');
    cut.pop_back();
    EXPECT_EQ(WithoutOggSerial(cut), cut);
    const std::vector<char> wave = {'R', 'I', 'F', 'F', 1, 2, 3, 4};
    EXPECT_EQ(WithoutOggSerial(wave), wave);
}
