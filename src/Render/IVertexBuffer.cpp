/*
 * Creates, locks, unlocks and releases the ring's buffer pairs on the renderer's device. Create
 * builds every pair. Lock opens the current pair, or a chosen one, and points the write fields at
 * offset 0. Unlock hands the device only the bytes counted as written, then advances m_current
 * modulo the pair count. OnLostDevice drops any open lock and releases every buffer; OnResetDevice
 * recreates them with the capacities and static flag kept from the last Create.
 */
#include "Render/IVertexBuffer.h"

#include "Platform/Gfx/GfxDevice.h"
#include "Render/RenderDevice.h"

#include <algorithm>

namespace {
constexpr const char* kSource = "Render\\PIVertexBuffer";
}

// A negative pair count becomes 0, giving a ring that Create refuses and Lock never opens.
CPIVertexBuffer::CPIVertexBuffer(int32_t pairCount)
    : m_vertexBuffers(static_cast<size_t>(std::max(pairCount, 0)), nullptr),
      m_indexBuffers(static_cast<size_t>(std::max(pairCount, 0)), nullptr), m_pairCount(std::max(pairCount, 0))
{
}

CPIVertexBuffer::~CPIVertexBuffer() { OnLostDevice(); }

bool CPIVertexBuffer::Create(bool isStatic, int32_t vertexCapacity, int32_t indexCapacity)
{
    m_current = 0;
    // Pair 0 stands for the whole ring: while it holds a buffer, another Create returns false and
    // leaves every buffer as it is.
    if (m_pairCount == 0 || m_vertexBuffers[0] || m_indexBuffers[0])
        return false;
    // A capacity of zero or less takes the default: Create(false, 0, 1000) gives 0x10000 vertices
    // and 1000 indices.
    m_indexCapacity = indexCapacity > 0 ? indexCapacity : kDefaultIndexCapacity;
    m_vertexCapacity = vertexCapacity > 0 ? vertexCapacity : kDefaultVertexCapacity;
    m_static = isStatic;
    m_indicesWritten = 0;
    m_verticesWritten = 0;
    GfxDevice* device = RenderDevice();
    if (!device) {
        ReportGfxError(kSource, __LINE__, D3DERR_INVALIDCALL);
        return false;
    }
    const DWORD dynamic = isStatic ? 0 : D3DUSAGE_DYNAMIC;
    bool ok = true;
    for (int32_t i = 0; i < m_pairCount; ++i) {
        HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(m_vertexCapacity) * sizeof(MeshVertex),
                                                D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP | dynamic, kMeshVertexFVF,
                                                D3DPOOL_DEFAULT, &m_vertexBuffers[i]);
        // A failed buffer stays null and the loop goes on, so the other pairs still get theirs;
        // Lock later refuses any pair missing its buffer.
        if (Failed(hr)) {
            ReportGfxError(kSource, __LINE__, hr);
            m_vertexBuffers[i] = nullptr;
            ok = false;
        }
        hr = device->CreateIndexBuffer(static_cast<UINT>(m_indexCapacity) * sizeof(uint16_t),
                                       D3DUSAGE_WRITEONLY | dynamic, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                       &m_indexBuffers[i]);
        if (Failed(hr)) {
            ReportGfxError(kSource, __LINE__, hr);
            m_indexBuffers[i] = nullptr;
            ok = false;
        }
    }
    return ok;
}

bool CPIVertexBuffer::Lock(int32_t vertexCount, int32_t indexCount, bool lockVertices, int32_t pair)
{
    if (m_locked)
        return false;
    // -1 keeps the current pair; an out-of-range pair is refused before m_current changes.
    if (pair != -1) {
        if (pair < 0 || pair >= m_pairCount)
            return false;
        m_current = pair;
    }
    // After a failed reset a pair may have no buffers: nothing to lock, and nothing to write into.
    GfxVertexBuffer* vb = m_pairCount ? m_vertexBuffers[m_current] : nullptr;
    GfxIndexBuffer* ib = m_pairCount ? m_indexBuffers[m_current] : nullptr;
    if (!ib || (lockVertices && !vb))
        return false;
    // A static ring locks without discard, so what was written before survives; a dynamic ring's
    // lock throws the old contents away.
    const DWORD flags = m_static ? D3DLOCK_NOSYSLOCK : (D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
    m_indicesWritten = 0;
    m_verticesWritten = 0;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (lockVertices) {
        // A count of 0, or a negative one clamped to 0, asks for 0 bytes, which the header
        // documents as the whole buffer.
        const HRESULT hr = vb->Lock(0, static_cast<UINT>(std::max(vertexCount, 0)) * sizeof(MeshVertex), &vertices,
                                    flags);
        if (Failed(hr)) {
            ReportGfxError(kSource, __LINE__, hr);
            return false;
        }
    }
    const HRESULT hr = ib->Lock(0, static_cast<UINT>(std::max(indexCount, 0)) * sizeof(uint16_t), &indices, flags);
    if (Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        // Undoes the vertex lock, so a failed Lock leaves nothing locked.
        if (lockVertices)
            vb->Unlock();
        return false;
    }
    // On an index-only lock, m_vertexWrite keeps its old value, which is null after any Unlock.
    if (lockVertices)
        m_vertexWrite = static_cast<MeshVertex*>(vertices);
    m_indexWrite = static_cast<uint16_t*>(indices);
    m_locked = true;
    return true;
}

void CPIVertexBuffer::Unlock(bool unlockVertices)
{
    if (!m_locked)
        return;
    // A pair is locked whole, but a frame fills only the front of it: the device takes what was written.
    if (unlockVertices && m_vertexBuffers[m_current])
        m_vertexBuffers[m_current]->UnlockWritten(static_cast<UINT>(m_verticesWritten) * sizeof(MeshVertex));
    if (m_indexBuffers[m_current])
        m_indexBuffers[m_current]->UnlockWritten(static_cast<UINT>(m_indicesWritten) * sizeof(uint16_t));
    // With three pairs, unlocking pair 2 makes pair 0 current.
    m_current = (m_current + 1) % m_pairCount;
    m_locked = false;
    m_vertexWrite = nullptr;
    m_indexWrite = nullptr;
}

void CPIVertexBuffer::OnLostDevice()
{
    if (m_locked) {
        // An index-only lock leaves the vertex buffer unlocked, so that buffer is asked before it
        // is unlocked.
        if (m_vertexBuffers[m_current] && m_vertexBuffers[m_current]->IsLocked())
            m_vertexBuffers[m_current]->Unlock();
        if (m_indexBuffers[m_current])
            m_indexBuffers[m_current]->Unlock();
        m_locked = false;
        m_vertexWrite = nullptr;
        m_indexWrite = nullptr;
    }
    ReleaseBuffers();
}

// Reuses the capacities Create already resolved; Create also returns m_current to 0.
void CPIVertexBuffer::OnResetDevice() { Create(m_static, m_vertexCapacity, m_indexCapacity); }

void CPIVertexBuffer::ReleaseBuffers()
{
    for (GfxVertexBuffer*& b : m_vertexBuffers) {
        if (b)
            b->Release();
        // Nulling each pointer lets the next Create pass its check on pair 0 and rebuild the ring.
        b = nullptr;
    }
    for (GfxIndexBuffer*& b : m_indexBuffers) {
        if (b)
            b->Release();
        b = nullptr;
    }
}
