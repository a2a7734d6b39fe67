#pragma once
// CPAnimation: a morph animation, a sequence of complete meshes (frames) shown one after another at a fixed
// frame time. Animated objects pick the frame for the current time; the frames are read once and shared
// through the animation cache (AnimationCache.h).

#include "Core/BoundingVolume.h"
#include "Core/Object.h"
#include "Render/MeshVertex.h"

#include <cstdint>
#include <string>
#include <vector>

class BoundedReader;
class DataFile;

/// One complete mesh of a morph animation.
struct MorphFrame {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices; ///< a triangle list; every index lies below the frame's vertex count
    int32_t number = 0;            ///< position in the sequence, 0 for the first
};

class CPAnimation : public IPObject {
public:
    /// Enters itself in the cache under `name` (when a cache exists), replacing what the entry referred to.
    explicit CPAnimation(const std::string& name);
    ~CPAnimation() override;
    CPAnimation(const CPAnimation&) = delete;
    CPAnimation& operator=(const CPAnimation&) = delete;

    /// Reads the animation record at the file's position; once loaded, a later call only skips the record.
    /// Every vertex read takes `vertexColour` as its diffuse colour. False (logged) for a record that is
    /// malformed or runs past the data: the animation then stays unloaded and empty.
    bool Load(DataFile& file, uint32_t vertexColour = 0xFFFFFFFF);
    /// Passes over an animation record without keeping it: false when it is malformed or runs past the data.
    static bool SkipRecord(BoundedReader& in);

    const std::string& GetName() const { return m_name; }
    bool IsLoaded() const { return m_loaded; }
    float GetDuration() const { return m_duration; }       ///< seconds
    int32_t GetFrameCount() const { return m_frameCount; }
    float GetFrameTime() const { return m_frameTime; }     ///< seconds per frame
    const std::vector<MorphFrame>& GetFrames() const { return m_frames; }
    const BoundingVolume& GetBounds() const { return m_bounds; }

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPAnimation"; }

private:
    bool ReadFrames(DataFile& file, int32_t count, uint32_t vertexColour);
    /// The frame time and `count` frames after the record's count.
    static bool SkipFrames(BoundedReader& in, int32_t count);
    void ComputeBounds();

    std::string m_name;
    bool m_loaded = false;
    float m_duration = 0.0f;
    int32_t m_frameCount = 0;
    float m_frameTime = 0.0f;
    std::vector<MorphFrame> m_frames;
    BoundingVolume m_bounds;
};
