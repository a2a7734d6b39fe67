#include "Scene/KeyframeFile.h"

#include "Base/Log.h"
#include "Core/BoundedReader.h"
#include "Core/DataFile.h"
#include "Scene/DescriptionManager.h"
#include "Scene/PartAnimation.h"

#include <cctype>
#include <memory>
#include <vector>

namespace {

/// A key: its duration, then the first three columns of its matrix, column by column.
constexpr size_t kKeyBytes = 52;

} // namespace

std::unordered_map<std::string, CountedPtr<CPPartAnimation>> LoadPartAnimations(const std::string& fileName)
{
    std::unordered_map<std::string, CountedPtr<CPPartAnimation>> table;
    const std::string path = "Data\\Animations\\" + fileName;
    DataFile file(path, kAnimationFileLimit);
    if (file.Load() != S_OK) {
        const std::string message = "Keyframe file " + path + " cannot be read; it adds no tracks";
        if (DescriptionManager* manager = GetDescriptionManager())
            manager->ReportOnce("missing:" + path, message);
        else
            LogError("%s", message.c_str());
        return table;
    }

    // Tracks are owned here until the whole file has been read, so that a damaged file leaves nothing behind
    // and a track replaced by a later one of the same name is freed.
    std::unordered_map<std::string, std::unique_ptr<CPPartAnimation>> tracks;
    BoundedReader& in = file.Reader();
    bool malformed = false;
    const int32_t trackCount = in.ReadInt();
    // Each track holds at least its name's length and its key count.
    if (trackCount > 0 && !in.Fits(trackCount, 8))
        malformed = true;
    for (int32_t t = 0; t < trackCount && !malformed; ++t) {
        std::string name = file.ReadString();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int32_t keyCount = in.ReadInt();
        if (in.Failed() || (keyCount > 0 && !in.Fits(keyCount, kKeyBytes))) {
            malformed = true;
            break;
        }
        std::vector<Matrix> matrices;
        std::vector<float> durations;
        for (int32_t k = 0; k < keyCount; ++k) {
            const uint8_t* p = in.Take(kKeyBytes);
            durations.push_back(BoundedReader::LoadFloat(p));
            // The fourth column stays (0, 0, 0, 1).
            Matrix key = MatrixIdentity();
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    key.m[row][column] = BoundedReader::LoadFloat(p + 4 + 4 * (column * 4 + row));
            matrices.push_back(key);
        }
        auto track = std::make_unique<CPPartAnimation>();
        track->SetKeys(matrices, durations);
        tracks[name] = std::move(track);
    }
    if (malformed || in.Failed()) {
        LogError("Keyframe file %s is malformed: a count runs past the data; it adds no tracks", path.c_str());
        return table;
    }
    for (auto& [name, track] : tracks)
        table[name] = track.release();
    return table;
}
