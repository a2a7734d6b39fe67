/*
 * Serialises animation records into bytes through FieldWriter, and records where each count field
 * sits and what kind it is in WrittenAnimationFile.counts, so tests can damage exactly that field.
 * Writer keeps a reference to the output it writes into and must not outlive it. Object recurses
 * depth first, writing morph frames, shapes and children. WriteNestedAnimatedMesh produces the
 * same layout with a loop instead, and MovingFrames builds simple frame sequences for these
 * writers.
 */
#include "scenewriters/AnimationWriters.h"

#include "scenewriters/FieldWriter.h"

#include <algorithm>
#include <bit>

namespace scenewriters {

namespace {

class Writer : public FieldWriter {
public:
    explicit Writer(WrittenAnimationFile& out) : FieldWriter(out.bytes), m_out(out) {}

    void Count(size_t value, AnimationCountField::Kind kind)
    {
        // The offset is taken before the value is written, so it points at the count's first byte.
        m_out.counts.push_back({kind, m_out.bytes.size()});
        // The size_t count is narrowed to a 32-bit field.
        Int(static_cast<int32_t>(value));
    }
    void Morph(const MorphAnimationData& animation)
    {
        Count(animation.frames.size(), AnimationCountField::Kind::Frames);
        Float(animation.frameTimeUnits);
        for (const Mesh& frame : animation.frames) {
            Count(frame.vertices.size(), AnimationCountField::Kind::Vertices);
            for (const MeshVertex& v : frame.vertices)
                Vertex(v);
            Count(frame.indices.size(), AnimationCountField::Kind::Indices);
            for (uint16_t index : frame.indices)
                U16(index);
        }
    }
    // Field order is name, pose, physics, bounds, morph, shapes, then children. Each child is
    // written whole before its next sibling, so a child's subtree follows the count directly.
    void Object(const AnimatedObjectRecord& object)
    {
        Name(object.name);
        Vec3(object.position);
        Quat(object.rotation);
        Shape(object.physics);
        Shape(object.bounds);
        Morph(object.animation);
        Count(object.shapes.size(), AnimationCountField::Kind::Shapes);
        for (const ShapeRecord& shape : object.shapes)
            Shape(shape);
        Count(object.children.size(), AnimationCountField::Kind::Children);
        for (const AnimatedObjectRecord& child : object.children)
            Object(child);
    }

private:
    WrittenAnimationFile& m_out;
};

} // namespace

WrittenAnimationFile WriteMorphAnimation(const MorphAnimationData& animation)
{
    WrittenAnimationFile out;
    // Writer is a temporary here, and `out` outlives it.
    Writer(out).Morph(animation);
    return out;
}

WrittenAnimationFile WriteAnimatedMesh(const AnimatedMeshFile& file)
{
    WrittenAnimationFile out;
    Writer writer(out);
    writer.Int(file.header[0]);
    writer.Int(file.header[1]);
    writer.Object(file.root);
    return out;
}

Bytes WriteNestedAnimatedMesh(int32_t depth)
{
    WrittenAnimationFile out;
    Writer writer(out);
    writer.Int(0);
    writer.Int(0);
    // Writes depth + 1 default records. Each record but the last declares one child, and that
    // child follows directly, so the flat sequence reads as nested. For depth 2 the chain is n0 →
    // n1 → n2. The default morph writes a frame count of 0 and a frame time of 240.
    for (int32_t level = 0; level <= depth; ++level) {
        AnimatedObjectRecord object;
        object.name = "n";
        object.name += std::to_string(level);
        writer.Name(object.name);
        writer.Vec3(object.position);
        writer.Quat(object.rotation);
        writer.Shape(object.physics);
        writer.Shape(object.bounds);
        writer.Morph(object.animation);
        writer.Count(0, AnimationCountField::Kind::Shapes);
        writer.Count(level < depth ? 1 : 0, AnimationCountField::Kind::Children);
    }
    // Only the bytes are returned, and the count offsets are dropped.
    return out.bytes;
}

WrittenAnimationFile WriteKeyframeFile(const std::vector<KeyframeTrack>& tracks)
{
    WrittenAnimationFile out;
    Writer writer(out);
    writer.Count(tracks.size(), AnimationCountField::Kind::Tracks);
    for (const KeyframeTrack& track : tracks) {
        writer.String(track.part);
        writer.Count(track.keys.size(), AnimationCountField::Kind::Keys);
        for (const KeyframeKey& key : track.keys) {
            writer.Float(key.duration);
            // The first three columns, column by column; the fourth is always (0, 0, 0, 1).
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    writer.Float(key.matrix.m[row][column]);
        }
    }
    return out;
}

MorphAnimationData MovingFrames(const Mesh& base, int32_t count, Vector3 step, float frameTimeUnits)
{
    MorphAnimationData animation;
    animation.frameTimeUnits = frameTimeUnits;
    // k starts at 0, so frame 0 equals the base mesh. With count 3 and step (1, 0, 0), the
    // vertices move by 0, 1 and 2.
    for (int32_t k = 0; k < count; ++k) {
        Mesh frame = base;
        for (MeshVertex& v : frame.vertices)
            v.position = v.position + step * static_cast<float>(k);
        animation.frames.push_back(frame);
    }
    return animation;
}

} // namespace scenewriters
