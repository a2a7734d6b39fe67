#include "Scene/Animation.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Scene/AnimationCache.h"

#include <cstring>

namespace {

// Frame times are stored in units of 1/2400 s.
constexpr float kFrameTimeUnit = 0.00041666668f;
constexpr int32_t kVertexBytes = 48;

uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float LoadF32(const uint8_t* p)
{
    const uint32_t bits = LoadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

MeshVertex DecodeVertex(const uint8_t* p)
{
    MeshVertex v;
    v.position = {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)};
    v.normal = {LoadF32(p + 12), LoadF32(p + 16), LoadF32(p + 20)};
    v.diffuse = LoadU32(p + 24);
    v.specular = LoadU32(p + 28);
    v.uv0 = {LoadF32(p + 32), LoadF32(p + 36)};
    v.uv1 = {LoadF32(p + 40), LoadF32(p + 44)};
    return v;
}

int32_t Remaining(const DataFile& file)
{
    return file.GetLength() - file.GetPosition();
}

// Moves past bytes that are not kept; the caller has checked that they lie within the data.
void Skip(DataFile& file, int32_t bytes)
{
    uint8_t scratch[4096];
    while (bytes > 0) {
        const int32_t n = bytes < int32_t(sizeof scratch) ? bytes : int32_t(sizeof scratch);
        file.Read(scratch, n);
        bytes -= n;
    }
}

} // namespace

CPAnimation::CPAnimation(const std::string& name) : m_name(name)
{
    if (AnimationCache* cache = GetAnimationCache())
        cache->Enter(m_name, this);
}

CPAnimation::~CPAnimation()
{
    if (AnimationCache* cache = GetAnimationCache())
        cache->Forget(m_name, this);
}

bool CPAnimation::Load(DataFile& file, uint32_t vertexColour)
{
    const int32_t count = file.ReadInt();
    // Each frame holds at least its two counts, so a count that cannot fit in the data left is refused before
    // anything is sized from it.
    if (file.ReadFailed() || count < 0 || count > Remaining(file) / 8) {
        LogError("Animation %s: bad frame count %d in %s", m_name.c_str(), count, file.GetPath().c_str());
        return false;
    }

    if (m_loaded) {
        file.ReadFloat();
        bool fits = true;
        for (int32_t i = 0; i < count && fits; ++i) {
            const int32_t vertexCount = file.ReadInt();
            fits = vertexCount >= 0 && vertexCount <= Remaining(file) / kVertexBytes;
            if (fits) {
                Skip(file, vertexCount * kVertexBytes);
                const int32_t indexCount = file.ReadInt();
                fits = indexCount >= 0 && indexCount <= Remaining(file) / 2;
                if (fits)
                    Skip(file, indexCount * 2);
            }
        }
        if (!fits || file.ReadFailed()) {
            LogError("Animation %s: its record in %s is malformed or cut short", m_name.c_str(),
                     file.GetPath().c_str());
            return false;
        }
        return true;
    }

    const float frameTime = file.ReadFloat() * kFrameTimeUnit;
    if (!ReadFrames(file, count, vertexColour)) {
        LogError("Animation %s: its record in %s is malformed or cut short", m_name.c_str(),
                 file.GetPath().c_str());
        m_frames.clear();
        m_frames.shrink_to_fit();
        return false;
    }
    m_frameCount = count;
    m_frameTime = frameTime;
    m_duration = static_cast<float>(count) * frameTime;
    ComputeBounds();
    m_loaded = true;
    return true;
}

bool CPAnimation::ReadFrames(DataFile& file, int32_t count, uint32_t vertexColour)
{
    m_frames.clear();
    m_frames.resize(static_cast<size_t>(count));
    std::vector<uint8_t> bytes;
    bool badIndices = false;
    for (int32_t i = 0; i < count; ++i) {
        MorphFrame& frame = m_frames[static_cast<size_t>(i)];
        frame.number = i;

        const int32_t vertexCount = file.ReadInt();
        if (file.ReadFailed() || vertexCount < 0 || vertexCount > Remaining(file) / kVertexBytes)
            return false;
        bytes.resize(static_cast<size_t>(vertexCount) * kVertexBytes);
        file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        frame.vertices.resize(static_cast<size_t>(vertexCount));
        for (int32_t v = 0; v < vertexCount; ++v) {
            MeshVertex& vertex = frame.vertices[static_cast<size_t>(v)];
            vertex = DecodeVertex(bytes.data() + static_cast<size_t>(v) * kVertexBytes);
            vertex.diffuse = vertexColour;
        }

        const int32_t indexCount = file.ReadInt();
        if (file.ReadFailed() || indexCount < 0 || indexCount > Remaining(file) / 2)
            return false;
        bytes.resize(static_cast<size_t>(indexCount) * 2);
        file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        // An index past the frame's vertices would draw from another object's vertices in the batch, and
        // indices beyond a whole triangle would shift every object after this one: both are dropped.
        frame.indices.reserve(static_cast<size_t>(indexCount) / 3 * 3);
        for (int32_t t = 0; t + 2 < indexCount; t += 3) {
            const uint8_t* p = bytes.data() + static_cast<size_t>(t) * 2;
            const uint16_t a = static_cast<uint16_t>(p[0] | p[1] << 8);
            const uint16_t b = static_cast<uint16_t>(p[2] | p[3] << 8);
            const uint16_t c = static_cast<uint16_t>(p[4] | p[5] << 8);
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
                badIndices = true;
                continue;
            }
            frame.indices.insert(frame.indices.end(), {a, b, c});
        }
        if (indexCount % 3 != 0)
            badIndices = true;
    }
    if (file.ReadFailed())
        return false;
    if (badIndices)
        LogError("Animation %s: triangles with indices past their frame's vertices dropped in %s", m_name.c_str(),
                 file.GetPath().c_str());
    return true;
}

void CPAnimation::ComputeBounds()
{
    // The start corners are not symmetric (y of the maximum starts lower than x and z), and a maximum that no
    // vertex passes stays at its start value.
    Vector3 minimum{5'000'000.0f, 5'000'000.0f, 5'000'000.0f};
    Vector3 maximum{-500'000.0f, -5'000'000.0f, -500'000.0f};
    bool any = false;
    for (const MorphFrame& frame : m_frames) {
        for (const MeshVertex& vertex : frame.vertices) {
            minimum = Vec3Minimize(minimum, vertex.position);
            maximum = Vec3Maximize(maximum, vertex.position);
            any = true;
        }
    }
    // Without vertices the start corners would make a box millions of units wide around nothing.
    if (!any) {
        m_bounds = BoundingVolume();
        return;
    }
    m_bounds = BoundingVolume((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}
