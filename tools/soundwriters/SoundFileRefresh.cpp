/*
 * Writes a synthesized sound to a temporary ".new" file next to the target, reads both files back
 * and compares their bytes. When they match, the temporary file is removed and the target keeps
 * its time; otherwise the temporary file is renamed over the target. Ogg files are compared only
 * after WithoutOggSerial has zeroed each page's serial number and checksum.
 */
#include "soundwriters/SoundFileRefresh.h"

#include <fstream>
#include <iterator>
#include <string_view>

namespace fs = std::filesystem;

namespace soundwriters {
namespace {

// Returns false when the file cannot be opened, as for a target that does not exist yet, and true
// after a read that did not hit badbit.
bool ReadAll(const fs::path& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

} // namespace

std::vector<char> WithoutOggSerial(std::vector<char> bytes)
{
    // A page: "OggS", version, type, granule position (8), serial (4) at 14, sequence (4), checksum (4) at 22,
    // the segment count at 26, the segment sizes, then the body. The checksum covers the serial, so both go.
    constexpr size_t kHeader = 27, kSerial = 14, kChecksum = 22, kSegments = 26;
    std::vector<char> masked = bytes;
    for (size_t page = 0; page < masked.size();) {
        // Every page must start with "OggS" and have its whole 27-byte header. Any break in the
        // chain returns the input unmasked, never partly masked.
        if (masked.size() - page < kHeader || std::string_view(&masked[page], 4) != "OggS")
            return bytes;
        const size_t segments = static_cast<unsigned char>(masked[page + kSegments]);
        if (masked.size() - page < kHeader + segments)
            return bytes;
        // The body length is the sum of the segment sizes, each 0 to 255: segments of 255, 255 and
        // 10 give a body of 520 bytes.
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s)
            body += static_cast<unsigned char>(masked[page + kHeader + s]);
        if (masked.size() - page - kHeader - segments < body)
            return bytes;
        for (size_t i = 0; i < 4; ++i)
            masked[page + kSerial + i] = masked[page + kChecksum + i] = 0;
        page += kHeader + segments + body;
    }
    return masked;
}

bool WriteIfChanged(const fs::path& target, SoundFileFormat format, const SoundData& data, std::string& error)
{
    const fs::path temporary = fs::path(target).concat(".new");
    if (!WriteSoundFile(temporary, format, data, error))
        return false;
    std::vector<char> fresh, old;
    std::error_code failed;
    // If either read fails, for example because no target exists yet, the code falls through to
    // the rename.
    if (ReadAll(temporary, fresh) && ReadAll(target, old)) {
        const bool same = format == SoundFileFormat::OggVorbis ? WithoutOggSerial(fresh) == WithoutOggSerial(old)
                                                                : fresh == old;
        if (same) {
            fs::remove(temporary, failed);
            return true;
        }
    }
    // The rename replaces an existing target. A failure to remove the temporary file above is
    // ignored.
    fs::rename(temporary, target, failed);
    if (failed) {
        error = target.string() + ": " + failed.message();
        return false;
    }
    return true;
}

} // namespace soundwriters
