/*
 * Uploads static mesh geometry into managed device buffers and caches each entry under its
 * lower-cased name. Get returns a cached entry at once. Otherwise it checks the counts, the
 * pointers and every index, creates the vertex and index buffers, copies the arrays in through
 * locks, keeps CPU copies and stores the entry. Any failure returns null and caches nothing, so a
 * later call tries again. A MeshBuffers object releases its two buffers when its last shared
 * handle goes.
 */
#include "Render/MeshBuffers.h"

#include "Base/Log.h"
#include "Platform/Gfx/GfxDevice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSource = "Render\\PRender";

// Only the ASCII capitals A to Z change, so "Road.X" and "road.x" share one entry.
std::string Lower(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

} // namespace

MeshBuffers::~MeshBuffers()
{
    if (m_vertexBuffer)
        m_vertexBuffer->Release();
    if (m_indexBuffer)
        m_indexBuffer->Release();
}

std::shared_ptr<MeshBuffers> MeshBufferCache::Get(GfxDevice* device, const std::string& name,
                                                  const MeshVertex* vertices, const uint16_t* indices,
                                                  int32_t vertexCount, int32_t indexCount)
{
    const std::string key = Lower(name);
    // A hit returns the stored entry and ignores the arrays passed in.
    if (auto it = m_entries.find(key); it != m_entries.end())
        return it->second;

    // Empty buffers cannot be created, and an object drawn from none must be skipped rather than drawn.
    if (vertexCount <= 0 || indexCount <= 0 || !vertices || !indices || !device) {
        LogError("Mesh buffers \"%s\": no geometry (%d vertices, %d indices)\n", name.c_str(), vertexCount,
                 indexCount);
        return nullptr;
    }
    // The device draws whatever the indices name, so a mesh file's stray index must not reach it.
    const uint16_t highest = *std::max_element(indices, indices + indexCount);
    // The 16-bit index is widened to int before the comparison. Example: 4 vertices allow indices
    // 0 to 3, and an index of 4 is refused.
    if (highest >= vertexCount) {
        LogError("Mesh buffers \"%s\": index %u names no vertex (%d vertices)\n", name.c_str(), unsigned(highest),
                 vertexCount);
        return nullptr;
    }

    auto entry = std::make_shared<MeshBuffers>();
    // Example byte sizes: 10 vertices take 480 bytes, and 30 indices take 60 bytes.
    const UINT vertexBytes = static_cast<UINT>(vertexCount) * sizeof(MeshVertex);
    const UINT indexBytes = static_cast<UINT>(indexCount) * sizeof(uint16_t);
    HRESULT hr = device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, kMeshVertexFVF, D3DPOOL_MANAGED,
                                            &entry->m_vertexBuffer);
    if (Failed(hr)) {
        // Nulled so that the destructor of the dropped entry releases nothing for the buffer that
        // was not made.
        entry->m_vertexBuffer = nullptr;
        ReportGfxError(kSource, __LINE__, hr);
        return nullptr;
    }
    hr = device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                   &entry->m_indexBuffer);
    if (Failed(hr)) {
        entry->m_indexBuffer = nullptr;
        ReportGfxError(kSource, __LINE__, hr);
        return nullptr;
    }
    void* data = nullptr;
    // A lock with offset and size 0 covers the whole buffer. On failure, the dropped entry's
    // destructor releases both buffers.
    if (hr = entry->m_vertexBuffer->Lock(0, 0, &data, 0); Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        return nullptr;
    }
    std::memcpy(data, vertices, vertexBytes);
    entry->m_vertexBuffer->Unlock();
    if (hr = entry->m_indexBuffer->Lock(0, 0, &data, 0); Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        return nullptr;
    }
    std::memcpy(data, indices, indexBytes);
    entry->m_indexBuffer->Unlock();

    entry->m_geometry.vertices.assign(vertices, vertices + vertexCount);
    entry->m_geometry.indices.assign(indices, indices + indexCount);
    entry->m_vertexCount = vertexCount;
    // Indices beyond a multiple of three are not drawn: 31 indices give 10 triangles.
    entry->m_primitiveCount = indexCount / 3;
    m_entries.emplace(key, entry);
    return entry;
}
