#include "Scene/Animation.h"

#include "Core/BoundedReader.h"
#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Scene/AnimationCache.h"

#include <cstring>

namespace {

// Frame times are stored in units of 1/2400 s.
constexpr float kFrameTimeUnit = 0.00041666668f;
constexpr size_t kVertexBytes = 48;

MeshVertex DecodeVertex(const uint8_t* p)
{
    auto f = [p](int offset) { return BoundedReader::LoadFloat(p + offset); };
    MeshVertex v;
    v.position = {f(0), f(4), f(8)};
    v.normal = {f(12), f(16), f(20)};
    v.diffuse = BoundedReader::LoadU32(p + 24);
    v.specular = BoundedReader::LoadU32(p + 28);
    v.uv0 = {f(32), f(36)};
    v.uv1 = {f(40), f(44)};
    return v;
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
    BoundedReader& in = file.Reader();
    const int32_t count = in.ReadInt();
    // Each frame holds at least its two counts, so a count that cannot fit in the data left is refused before
    // anything is sized from it.
    if (!in.Fits(count, 8)) {
        LogError("Animation %s: bad frame count %d in %s", m_name.c_str(), count, file.GetPath().c_str());
        return false;
    }

    if (m_loaded) {
        if (!SkipFrames(in, count)) {
            LogError("Animation %s: its record in %s is malformed or cut short", m_name.c_str(),
                     file.GetPath().c_str());
            return false;
        }
        return true;
    }

    const float frameTime = in.ReadFloat() * kFrameTimeUnit;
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

bool CPAnimation::SkipRecord(BoundedReader& in)
{
    const int32_t count = in.ReadInt();
    return in.Fits(count, 8) && SkipFrames(in, count);
}

bool CPAnimation::SkipFrames(BoundedReader& in, int32_t count)
{
    in.ReadFloat();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t vertexCount = in.ReadInt();
        if (!in.Fits(vertexCount, kVertexBytes) || !in.Skip(static_cast<size_t>(vertexCount) * kVertexBytes))
            return false;
        const int32_t indexCount = in.ReadInt();
        if (!in.Fits(indexCount, 2) || !in.Skip(static_cast<size_t>(indexCount) * 2))
            return false;
    }
    return !in.Failed();
}

bool CPAnimation::ReadFrames(DataFile& file, int32_t count, uint32_t vertexColour)
{
    BoundedReader& in = file.Reader();
    m_frames.clear();
    m_frames.resize(static_cast<size_t>(count));
    bool badIndices = false;
    for (int32_t i = 0; i < count; ++i) {
        MorphFrame& frame = m_frames[static_cast<size_t>(i)];
        frame.number = i;

        const int32_t vertexCount = in.ReadInt();
        if (!in.Fits(vertexCount, kVertexBytes))
            return false;
        const uint8_t* vertexBytes = in.Take(static_cast<size_t>(vertexCount) * kVertexBytes);
        frame.vertices.resize(static_cast<size_t>(vertexCount));
        for (int32_t v = 0; v < vertexCount; ++v) {
            MeshVertex& vertex = frame.vertices[static_cast<size_t>(v)];
            vertex = DecodeVertex(vertexBytes + static_cast<size_t>(v) * kVertexBytes);
            vertex.diffuse = vertexColour;
        }

        const int32_t indexCount = in.ReadInt();
        if (!in.Fits(indexCount, 2))
            return false;
        const uint8_t* indexBytes = in.Take(static_cast<size_t>(indexCount) * 2);
        // An index past the frame's vertices would draw from another object's vertices in the batch, and
        // indices beyond a whole triangle would shift every object after this one: both are dropped.
        frame.indices.reserve(static_cast<size_t>(indexCount) / 3 * 3);
        for (int32_t t = 0; t + 2 < indexCount; t += 3) {
            const uint8_t* p = indexBytes + static_cast<size_t>(t) * 2;
            const uint16_t a = BoundedReader::LoadU16(p);
            const uint16_t b = BoundedReader::LoadU16(p + 2);
            const uint16_t c = BoundedReader::LoadU16(p + 4);
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
                badIndices = true;
                continue;
            }
            frame.indices.insert(frame.indices.end(), {a, b, c});
        }
        if (indexCount % 3 != 0)
            badIndices = true;
    }
    if (in.Failed())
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
