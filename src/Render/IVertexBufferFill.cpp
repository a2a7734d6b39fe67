// How batches and static objects are written into the ring's locked pair.

#include "Render/IVertexBuffer.h"

#include "Render/MeshBuffers.h"
#include "Render/RenderBlock.h"
#include "Render/RenderObjectBase.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

/// Whether a pair holding `indices` and `vertices` can take `b` more indices and `c` more vertices. A full pair is
/// never reached: the last vertex number must stay below the capacity for 16-bit indices with room to spare.
bool Fits(int32_t indices, int32_t b, int32_t indexCapacity, int32_t vertices, int32_t c, int32_t vertexCapacity)
{
    return int64_t(indices) + b < indexCapacity && int64_t(vertices) + c < vertexCapacity;
}

/// Makes objects that share buffers adjacent, so the frame rebinds buffers only between groups; within a group the
/// order of addition is kept. Sorts plain keys, so nothing is counted or allocated in the steady state.
void GroupByBuffers(std::vector<RenderObjectBase*>& objects)
{
    if (objects.size() < 2)
        return;
    static std::vector<std::pair<const MeshBuffers*, RenderObjectBase*>> keys;
    keys.clear();
    bool grouped = true;
    for (RenderObjectBase* o : objects) {
        const MeshBuffers* buffers = o->GetStaticBuffers();
        grouped = grouped && (keys.empty() || !std::less<const MeshBuffers*>()(buffers, keys.back().first));
        keys.emplace_back(buffers, o);
    }
    if (grouped)
        return;
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return std::less<const MeshBuffers*>()(a.first, b.first);
    });
    for (size_t i = 0; i < keys.size(); ++i)
        objects[i] = keys[i].second;
}

} // namespace

bool CPIVertexBuffer::AddStatic(const CountedPtr<RenderObjectBase>& object)
{
    if (!object || !m_locked || !m_vertexWrite || !m_indexWrite)
        return false;
    if (object->GetVertexCount() <= 0)
        return false;
    if (m_staticMap.count(object.Get()))
        return false;
    const int32_t b = object->GetIndexCount();
    const int32_t c = object->GetVertexCount();
    if (b < 0 || c <= 0 ||
        !Fits(m_indicesWritten, b, m_indexCapacity, m_verticesWritten, c, m_vertexCapacity))
        return false;
    m_staticMap[object.Get()] = m_staticVertexCount;
    object->FillBuffers(m_vertexWrite, m_indexWrite, static_cast<uint16_t>(m_staticVertexCount), 1);
    m_vertexWrite += c;
    m_indexWrite += b;
    m_indicesWritten += b;
    m_verticesWritten += c;
    m_staticVertexCount += c;
    return true;
}

bool CPIVertexBuffer::LockForFrame(bool lockVertices)
{
    m_filledThisFrame.assign(static_cast<size_t>(m_pairCount), false);
    // Every device takes a pair's contents when it is unlocked, so a frame may write where the frame before began:
    // that memory is still in the processor's cache, where the next pair of the ring has long left it.
    const int32_t pair = m_frameStart < m_pairCount ? m_frameStart : -1;
    if (!Lock(0, 0, lockVertices, pair))
        return false;
    m_frameStart = m_current;
    m_filledThisFrame[static_cast<size_t>(m_current)] = true;
    return true;
}

bool CPIVertexBuffer::NextFramePair()
{
    Unlock(true);
    if (m_filledThisFrame.size() != static_cast<size_t>(m_pairCount) ||
        m_filledThisFrame[static_cast<size_t>(m_current)])
        return false;
    if (!Lock(0, 0, true, -1))
        return false;
    m_filledThisFrame[static_cast<size_t>(m_current)] = true;
    return true;
}

bool CPIVertexBuffer::FillBlock(CPIVBlock& batch)
{
    if (batch.m_vertexCount == 0 && batch.m_objects.empty())
        return false;
    if (!m_locked || !m_vertexWrite || !m_indexWrite)
        return false;
    // A batch that does not fit behind what the pair holds starts on a fresh pair; an empty pair is as fresh as
    // any, so it keeps the batch.
    if ((m_indicesWritten > 0 || m_verticesWritten > 0) &&
        !Fits(m_indicesWritten, batch.m_indexCount, m_indexCapacity, m_verticesWritten, batch.m_vertexCount,
              m_vertexCapacity) &&
        !NextFramePair())
        return false;

    batch.m_vertexBuffer = m_vertexBuffers[static_cast<size_t>(m_current)];
    batch.m_indexBuffer = m_indexBuffers[static_cast<size_t>(m_current)];
    batch.m_startIndex = m_indicesWritten;
    batch.m_startVertex = m_verticesWritten;
    batch.m_ranges.clear();
    batch.m_staticObjects.clear();
    CPIVBlock::Range range{batch.m_vertexBuffer, batch.m_indexBuffer, m_verticesWritten, 0, m_indicesWritten, 0};
    int32_t indexTotal = 0, vertexTotal = 0;

    // The batch's objects lie anywhere in memory, in no order a prefetcher could guess, and each has left the
    // cache since it was added: fetching the objects a few places ahead keeps their loads from stalling one after
    // another. An object's first few hundred bytes hold what the counts and the fill read first; asking each
    // object for its size would cost more than fetching a fixed stretch.
    constexpr size_t kAhead = 4;
    constexpr int kFetchedBytes = 512;
    RenderObjectBase* const* objects = batch.m_objects.data();
    const size_t objectCount = batch.m_objects.size();
    for (size_t i = 0; i < objectCount; ++i) {
        if (i + kAhead < objectCount) {
            const char* bytes = reinterpret_cast<const char*>(objects[i + kAhead]);
            for (int offset = 0; offset < kFetchedBytes; offset += 64)
                __builtin_prefetch(bytes + offset);
        }
        RenderObjectBase* object = objects[i];
        if (!m_locked)
            break; // no pair left this frame: the rest of the batch waits for the next one
        if (object->IsStatic()) {
            // Drawn from its own buffers; without any it cannot be drawn at all.
            if (object->GetStaticBuffers())
                batch.m_staticObjects.push_back(object);
            continue;
        }
        const int32_t b = object->GetIndexCount();
        const int32_t c = object->GetVertexCount();
        if (b <= 0 || c <= 0)
            continue;
        // An object larger than a whole pair fits nowhere: moving on would only use up the pairs this frame needs.
        if (!Fits(0, b, m_indexCapacity, 0, c, m_vertexCapacity))
            continue;
        if (!Fits(m_indicesWritten, b, m_indexCapacity, m_verticesWritten, c, m_vertexCapacity)) {
            // The object is left out of this frame; what follows goes on in the next pair as a new range.
            if (range.indexCount > 0)
                batch.m_ranges.push_back(range);
            if (!NextFramePair())
                break;
            range = {m_vertexBuffers[static_cast<size_t>(m_current)], m_indexBuffers[static_cast<size_t>(m_current)],
                     0, 0, 0, 0};
            continue;
        }
        object->FillBuffers(m_vertexWrite, m_indexWrite, static_cast<uint16_t>(m_verticesWritten), 0);
        m_vertexWrite += c;
        m_indexWrite += b;
        m_indicesWritten += b;
        m_verticesWritten += c;
        range.indexCount += b;
        range.vertexCount += c;
        indexTotal += b;
        vertexTotal += c;
    }
    if (range.indexCount > 0 && m_locked)
        batch.m_ranges.push_back(range);
    batch.m_indexCount = indexTotal;
    batch.m_vertexCount = vertexTotal;

    GroupByBuffers(batch.m_staticObjects);
    batch.m_enabled = true;
    return true;
}
