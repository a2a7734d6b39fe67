#pragma once
// Writers of the animation files: the animated mesh form (a tree of objects, each with its own morph frames) and
// the keyframe files of part animations. Tests build their fixtures with them and the sample-data builder writes
// the sample's animated meshes, so the repository holds no binary animation data.

#include "scenewriters/SceneWriters.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scenewriters {

/// Frames of one morph animation: each a complete mesh, shown for `frameTimeUnits` 2400ths of a second.
struct MorphAnimationData {
    float frameTimeUnits = 240.0f; ///< 240: a tenth of a second
    std::vector<Mesh> frames;
};

/// One object record of the animated form; every file of one animated description holds the same tree.
struct AnimatedObjectRecord {
    std::string name;          ///< longer than 260 bytes: the first 260 are written without a terminating zero
    Vector3 position;          ///< the pose, which the reader does not apply
    Quaternion rotation;
    ShapeRecord physics;       ///< sizes 1 to 3 and the mass are read
    ShapeRecord bounds;        ///< sizes, position, rotation and mass are read
    MorphAnimationData animation;
    std::vector<ShapeRecord> shapes;
    std::vector<AnimatedObjectRecord> children;
};

struct AnimatedMeshFile {
    int32_t header[2] = {0, 0}; ///< not read
    AnimatedObjectRecord root;
};

/// One key of a track: seconds to the next key, and the matrix whose first three columns are stored.
struct KeyframeKey {
    float duration = 0.0f;
    Matrix matrix = MatrixIdentity();
};

struct KeyframeTrack {
    std::string part;
    std::vector<KeyframeKey> keys;
};

/// Where a count sits in a written animation file, so that tests can damage exactly that field.
struct AnimationCountField {
    enum class Kind { Frames, Vertices, Indices, Shapes, Children, Tracks, Keys };
    Kind kind;
    size_t offset;
};

struct WrittenAnimationFile {
    Bytes bytes;
    std::vector<AnimationCountField> counts; ///< in file order
};

/// A bare morph animation record (frame count, frame time, frames), as it stands inside an animated object.
WrittenAnimationFile WriteMorphAnimation(const MorphAnimationData& animation);
WrittenAnimationFile WriteAnimatedMesh(const AnimatedMeshFile& file);
/// An animated mesh of one object "n0" holding a chain of `depth` nested children without frames; written
/// without recursion, so any depth can be made.
Bytes WriteNestedAnimatedMesh(int32_t depth);
WrittenAnimationFile WriteKeyframeFile(const std::vector<KeyframeTrack>& tracks);

/// Writes the sample game folder's animated meshes into <gameFolder>/Data/Meshes (only files whose bytes changed).
/// False, with `error` naming the file, when one cannot be written.
bool WriteSampleAnimations(const std::filesystem::path& gameFolder, std::string& error);

/// `count` frames of `base` in which every vertex is moved by step * k in frame k (k from 0).
MorphAnimationData MovingFrames(const Mesh& base, int32_t count, Vector3 step, float frameTimeUnits = 240.0f);

} // namespace scenewriters
