// The sample game folder's animated meshes: the beacon, a square in screen pixels that idles with a slow wobble
// and pulses (grows and shrinks) over half a second.

#include "scenewriters/AnimationWriters.h"

#include "Platform/FileSystem/AtomicWrite.h"

#include <fstream>
#include <iterator>

namespace scenewriters {

namespace {

/// A square of half side `half` pixels around the origin, at depth 0.5 (inside the 2D camera's 0..1 range).
Mesh Square(float half)
{
    Mesh mesh;
    const Vector2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Vector2& c : corners)
        mesh.vertices.push_back(
            VertexBuilder().Position(c.x * half, c.y * half, 0.5f).Normal(0, 0, -1).Uv((c.x + 1) / 2, (c.y + 1) / 2));
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

/// The beacon's record in one animation: one object named "beacon" whose frames are squares of these sizes.
AnimatedMeshFile Beacon(std::initializer_list<float> halfSizes, float frameTimeUnits)
{
    AnimatedMeshFile file;
    file.root.name = "beacon";
    file.root.animation.frameTimeUnits = frameTimeUnits;
    for (float half : halfSizes)
        file.root.animation.frames.push_back(Square(half));
    return file;
}

bool SameBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ifstream in(path, std::ios::binary);
    return in && Bytes(std::istreambuf_iterator<char>(in), {}) == bytes;
}

} // namespace

bool WriteSampleAnimations(const std::filesystem::path& gameFolder, std::string& error)
{
    const std::pair<const char*, AnimatedMeshFile> files[] = {
        // Four frames of a quarter of a second.
        {"beacon_idle.anm", Beacon({30, 32, 34, 32}, 600)},
        // Eight frames of a sixteenth of a second: half a second a loop.
        {"beacon_pulse.anm", Beacon({32, 36, 40, 44, 48, 44, 40, 36}, 150)},
    };
    const std::filesystem::path folder = gameFolder / "Data" / "Meshes";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (const auto& [name, file] : files) {
        const Bytes bytes = WriteAnimatedMesh(file).bytes;
        const std::filesystem::path target = folder / name;
        if (SameBytes(target, bytes))
            continue;
        if (!WriteFileAtomic(target, bytes.data(), bytes.size())) {
            error = "cannot write " + target.string();
            return false;
        }
    }
    return true;
}

} // namespace scenewriters
