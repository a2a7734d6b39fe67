/*
 * Keeps a mesh as two CPU copies: the source vertices, and a drawn copy whose positions
 * TransformVertices may rewrite. It also keeps an index list, a texture and two effects. Upload
 * checks the geometry, stores it, and copies the drawn vertices and the indices into managed
 * device buffers, growing these only when they are too small. Draw hands whatever buffers were
 * last filled to SkyDevice, together with the texture and the chosen effect. A caller that
 * transforms vertices must then upload with keepDrawn true, or the transformed positions are
 * replaced by the source ones.
 */
#include "DynamicSky/VertexObject.h"

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Render/FxEffect.h"
#include "Render/ImageLoader.h"
#include "Render/Texture.h"
#include "Render/RenderDevice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSource = "DynamicSky\\VertexObject";
// The report lines the sky's texture and effect failures have always carried.
constexpr int kTextureLine = 50;
constexpr int kEffectLine = 114;
constexpr int kSecondEffectLine = 149;

// Releases and nulls the pointer, so calling it on an empty slot does nothing.
template <class T>
void ReleaseInto(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

VertexObject::VertexObject() = default;

VertexObject::~VertexObject()
{
    ReleaseInto(m_texture);
    ReleaseInto(m_effect);
    ReleaseInto(m_secondEffect);
    ReleaseInto(m_indexBuffer);
    ReleaseInto(m_vertexBuffer);
}

// Only the effects take part; the buffers are created in the managed pool.
void VertexObject::OnLostDevice()
{
    for (FxEffect* effect : {m_effect, m_secondEffect})
        if (effect)
            effect->OnLostDevice();
}

void VertexObject::OnResetDevice()
{
    for (FxEffect* effect : {m_effect, m_secondEffect})
        if (effect)
            effect->OnResetDevice();
}

bool VertexObject::LoadTexture(const std::string& path)
{
    GfxDevice* device = SkyDevice::Get();
    // Without a device or a key for the path nothing loads, and the current texture stays.
    if (!device || !DataFileKey(path))
        return false;
    GfxTexture* texture = nullptr;
    // The sky's pictures count against the game's one picture budget and share its cache: bodies naming one file
    // hold one texture. A picture the budget refuses is logged there and leaves the old texture, as a missing file.
    if (TextureManager* manager = GetTextureManager(); manager && device == RenderDevice()) {
        // The shared picture keeps its own reference; AddRef gives this object one more, which
        // ReleaseInto later drops.
        const CountedPtr<CPTexture> picture = manager->GetPicture(path);
        if (!picture || !picture->Texture())
            return false;
        texture = picture->Texture();
        texture->AddRef();
    } else {
        const HRESULT hr = LoadChargedPicture(*device, path, 0, &texture, m_charge);
        // A missing file or a lack of memory fails quietly; any other failure, or a success that
        // yields no texture, is reported.
        if (hr == D3DERR_NOTFOUND || hr == E_OUTOFMEMORY)
            return false;
        if (Failed(hr) || !texture) {
            ReportGfxError(kSource, kTextureLine, Failed(hr) ? hr : D3DERR_INVALIDCALL);
            return false;
        }
    }
    // The old texture is released only once the new one is in hand, so every failure above keeps
    // it.
    ReleaseInto(m_texture);
    m_texture = texture;
    return true;
}

bool VertexObject::LoadEffectInto(const std::string& path, FxEffect*& effect, int reportLine)
{
    // Unlike the texture, the old effect is released before loading, so a failed load leaves the
    // slot empty and Draw passes no effect.
    ReleaseInto(effect);
    DataFile file(path, kEffectFileLimit);
    if (!SkyDevice::Get() || Failed(file.Load()))
        return false;
    FxEffect* made = nullptr;
    std::string errors;
    const HRESULT hr = FxEffect::Create(SkyDevice::Get(), reinterpret_cast<const char*>(file.GetData()),
                                        static_cast<size_t>(file.GetLength()), nullptr, path, &made, &errors);
    if (Failed(hr) || !made) {
        if (!errors.empty())
            LogError("%s: %s: %s\n", kSource, path.c_str(), errors.c_str());
        ReportGfxError(kSource, reportLine, Failed(hr) ? hr : D3DERR_INVALIDCALL);
        return false;
    }
    FxHandle technique = nullptr;
    // The first technique the device can run is selected; if none is found, no technique is set
    // here.
    if (!Failed(made->FindNextValidTechnique(nullptr, &technique)))
        made->SetTechnique(technique);
    effect = made;
    return true;
}

bool VertexObject::LoadEffect(const std::string& path)
{
    return LoadEffectInto(path, m_effect, kEffectLine);
}

bool VertexObject::LoadSecondEffect(const std::string& path)
{
    return LoadEffectInto(path, m_secondEffect, kSecondEffectLine);
}

void VertexObject::TransformVertices(const Matrix& matrix)
{
    // Only positions are rewritten, and the other fields come from whatever the drawn copy already
    // held, so a caller whose colours changed copies the source over it first, as SkyScape::Render
    // does.
    if (m_drawn.size() < m_source.size())
        m_drawn.resize(m_source.size());
    for (size_t i = 0; i < m_source.size(); ++i)
        m_drawn[i].position = Vec3TransformCoord(m_source[i].position, matrix);
}

bool VertexObject::EnsureBuffers(GfxDevice& device, size_t vertexCount, size_t indexCount)
{
    // Buffers are recreated only when missing or too small and never shrink; the capacity is
    // zeroed before creation, so a failure leaves no stale size behind a null buffer.
    if (!m_vertexBuffer || m_vertexCapacity < vertexCount) {
        ReleaseInto(m_vertexBuffer);
        m_vertexCapacity = 0;
        const HRESULT hr = device.CreateVertexBuffer(static_cast<UINT>(vertexCount * sizeof(MeshVertex)),
                                                     D3DUSAGE_WRITEONLY, kMeshVertexFVF, D3DPOOL_MANAGED,
                                                     &m_vertexBuffer);
        if (Failed(hr)) {
            m_vertexBuffer = nullptr;
            ReportGfxError(kSource, __LINE__, hr);
            return false;
        }
        m_vertexCapacity = vertexCount;
    }
    if (!m_indexBuffer || m_indexCapacity < indexCount) {
        ReleaseInto(m_indexBuffer);
        m_indexCapacity = 0;
        const HRESULT hr = device.CreateIndexBuffer(static_cast<UINT>(indexCount * sizeof(uint16_t)),
                                                    D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                                    &m_indexBuffer);
        if (Failed(hr)) {
            m_indexBuffer = nullptr;
            ReportGfxError(kSource, __LINE__, hr);
            return false;
        }
        m_indexCapacity = indexCount;
    }
    return true;
}

bool VertexObject::Upload(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices,
                          bool keepDrawn)
{
    // Oversized geometry, or an index that names no vertex, is refused before anything is stored,
    // so the members and the buffers keep the old mesh.
    if (vertices.size() > kMaxVertices || indices.size() > kMaxIndices) {
        LogError("%s: %zu vertices and %zu indices exceed the sky's %zu and %zu; the old geometry stays\n", kSource,
                 vertices.size(), indices.size(), kMaxVertices, kMaxIndices);
        return false;
    }
    if (!indices.empty() && *std::max_element(indices.begin(), indices.end()) >= vertices.size()) {
        LogError("%s: an index names no vertex (%zu vertices); the old geometry stays\n", kSource, vertices.size());
        return false;
    }
    // Callers may pass m_source or m_indices themselves, as SkyScape::Render does; the address
    // checks skip assigning a vector to itself.
    if (&vertices != &m_source)
        m_source = vertices;
    // With keepDrawn the drawn copy keeps its transformed positions and only gains the source's
    // extra tail vertices, so it is at least as long as the source before the copy below.
    if (!keepDrawn)
        m_drawn = m_source;
    else if (m_drawn.size() < m_source.size())
        m_drawn.insert(m_drawn.end(), m_source.begin() + static_cast<std::ptrdiff_t>(m_drawn.size()),
                       m_source.end());
    if (&indices != &m_indices)
        m_indices = indices;
    // The counts are zeroed first so that any failure below makes Draw submit no buffers.
    m_bufferVertices = 0;
    m_bufferIndices = 0;

    GfxDevice* device = SkyDevice::Get();
    // Empty geometry draws nothing; without a device the geometry is kept for the next upload.
    if (m_source.empty() || m_indices.empty())
        return true;
    if (!device || !EnsureBuffers(*device, m_source.size(), m_indices.size()))
        return false;

    void* data = nullptr;
    const auto vertexBytes = static_cast<UINT>(m_source.size() * sizeof(MeshVertex));
    if (HRESULT hr = m_vertexBuffer->Lock(0, vertexBytes, &data, 0); Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        return false;
    }
    // The drawn copy, not the source, fills the vertex buffer, and only its first source-size
    // vertices are sent.
    std::memcpy(data, m_drawn.data(), vertexBytes);
    m_vertexBuffer->Unlock();
    const auto indexBytes = static_cast<UINT>(m_indices.size() * sizeof(uint16_t));
    if (HRESULT hr = m_indexBuffer->Lock(0, indexBytes, &data, 0); Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        return false;
    }
    std::memcpy(data, m_indices.data(), indexBytes);
    m_indexBuffer->Unlock();
    m_bufferVertices = m_source.size();
    m_bufferIndices = m_indices.size();
    return true;
}

HRESULT VertexObject::Draw(float)
{
    // With nothing uploaded the buffers stay null and both counts are 0; otherwise the buffers go
    // out with the counts from the last successful upload. plainWithoutEffect is set only when the
    // first effect is chosen.
    SkyDrawable object;
    if (m_bufferVertices > 0) {
        object.vertices = m_vertexBuffer;
        object.indices = m_indexBuffer;
    }
    object.vertexCount = static_cast<UINT>(m_bufferVertices);
    object.indexCount = static_cast<UINT>(m_bufferIndices);
    object.texture = m_texture;
    object.effect = m_useSecondEffect ? m_secondEffect : m_effect;
    object.plainWithoutEffect = !m_useSecondEffect;
    return SkyDevice::DrawVertexObject(object);
}
