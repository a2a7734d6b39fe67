/*
 * Implements the counted resources. Each one registers with its device when built. Its last
 * Release has the device free the native copy, frees the in-memory contents, unregisters it and
 * deletes it. Detach does the same freeing when the device goes first, and leaves the object to be
 * released later. Buffers lock a byte range of their memory and, on unlock, call the device's
 * UpdateNative. Textures keep one byte array per face and level, lock a level or a rectangle
 * within it, and raise a content version on unlock or LOD change. Surfaces count a reference to
 * their texture and put off clears until their pixels are read.
 */
#include "Platform/Gfx/GfxResource.h"

#include "Platform/Gfx/GfxCalls.h"
#include "Platform/Gfx/GfxDevice.h"

#include <algorithm>
#include <cstring>

using gfxcalls::Fmt;

// An object built without a device is never registered, and its Release skips every device step.
GfxResource::GfxResource(GfxDevice* device, D3DRESOURCETYPE type, D3DPOOL pool)
    : m_device(device), m_type(type), m_pool(pool)
{
    if (m_device)
        m_device->Register(this);
}

GfxResource::~GfxResource() = default;

uint32_t GfxResource::Release()
{
    if (m_refs == 0)
        return 0;
    if (--m_refs)
        return m_refs;
    // The native copy is freed while the contents still exist, and Forget comes last so the device
    // will not Detach an object about to be deleted. A detached object has a null device and goes
    // straight to delete, since Detach already freed its contents.
    if (m_device) {
        m_device->FreeNative(*this);
        FreeContents();
        m_device->Forget(this);
    }
    delete this;
    return 0;
}

// Clearing m_device makes later Lock and Unlock calls on buffers and textures return
// D3DERR_INVALIDCALL, and makes Release skip the device steps.
void GfxResource::Detach()
{
    if (!m_device)
        return;
    m_device->FreeNative(*this);
    FreeContents();
    m_device = nullptr;
}

GfxVertexBuffer::GfxVertexBuffer(GfxDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : GfxResource(device, D3DRTYPE_VERTEXBUFFER, pool), m_bytes(length), m_usage(usage), m_fvf(fvf)
{
}

// Emptying the bytes makes Length 0 and drops any lock in progress.
void GfxVertexBuffer::FreeContents()
{
    m_bytes = {};
    m_locked = false;
}

// Shared by both buffer kinds. It rejects a null out pointer, a missing device or a lock while
// already locked.
template <class Buffer>
static HRESULT LockBuffer(GfxDevice* device, Buffer& buffer, GfxBytes& bytes, bool& locked,
                          UINT& lockOffset, UINT& lockSize, UINT offset, UINT size, void** data)
{
    if (!data || !device || locked)
        return D3DERR_INVALIDCALL;
    // Testing offset first keeps the subtraction from wrapping. With a length of 64, offset 48 and
    // size 32, 32 > 16 is rejected, while size 0 locks the last 16 bytes.
    if (offset > bytes.size() || size > bytes.size() - offset)
        return D3DERR_INVALIDCALL;
    lockOffset = offset;
    lockSize = size ? size : static_cast<UINT>(bytes.size()) - offset;
    locked = true;
    *data = bytes.data() + offset;
    return D3D_OK;
}

// If Enter fails the buffer stays locked. The lock size shrinks to what was written: a 256-byte
// lock unlocked with 40 written leaves LockSize 40. With 0 written, UpdateNative is not called.
HRESULT GfxResource::UnlockBuffer(const char* call, bool& locked, UINT& lockSize, UINT written)
{
    GfxDevice* device = Device();
    if (!device || !locked)
        return D3DERR_INVALIDCALL;
    if (HRESULT hr = device->Enter(call, [] { return std::string(); }))
        return hr;
    locked = false;
    lockSize = std::min(lockSize, written);
    if (lockSize > 0)
        device->UpdateNative(*this, 0, 0);
    return D3D_OK;
}

// With a device, Enter is checked first and then CanLock, whose false answer gives
// D3DERR_DEVICELOST; without one, LockBuffer rejects the call. The flags only appear in Enter's
// text and do not change the lock.
HRESULT GfxVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (GfxDevice* device = Device()) {
        if (HRESULT hr = device->Enter("VertexBuffer::Lock", [&] { return Fmt("%u, %u, 0x%X", offset, size, flags); }))
            return hr;
        if (!device->CanLock(*this))
            return D3DERR_DEVICELOST;
    }
    return LockBuffer(Device(), *this, m_bytes, m_locked, m_lockOffset, m_lockSize, offset, size, data);
}

// Passing the whole lock size hands the device the entire locked range.
HRESULT GfxVertexBuffer::Unlock() { return UnlockWritten(m_lockSize); }

HRESULT GfxVertexBuffer::UnlockWritten(UINT written)
{
    return UnlockBuffer("VertexBuffer::Unlock", m_locked, m_lockSize, written);
}

GfxIndexBuffer::GfxIndexBuffer(GfxDevice* device, UINT length, DWORD usage, D3DPOOL pool)
    : GfxResource(device, D3DRTYPE_INDEXBUFFER, pool), m_bytes(length), m_usage(usage)
{
}

void GfxIndexBuffer::FreeContents()
{
    m_bytes = {};
    m_locked = false;
}

// Same checks and order as the vertex buffer's Lock.
HRESULT GfxIndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (GfxDevice* device = Device()) {
        if (HRESULT hr = device->Enter("IndexBuffer::Lock", [&] { return Fmt("%u, %u, 0x%X", offset, size, flags); }))
            return hr;
        if (!device->CanLock(*this))
            return D3DERR_DEVICELOST;
    }
    return LockBuffer(Device(), *this, m_bytes, m_locked, m_lockOffset, m_lockSize, offset, size, data);
}

HRESULT GfxIndexBuffer::Unlock() { return UnlockWritten(m_lockSize); }

HRESULT GfxIndexBuffer::UnlockWritten(UINT written)
{
    return UnlockBuffer("IndexBuffer::Unlock", m_locked, m_lockSize, written);
}

// Every face's full chain is allocated up front. For a 256x64 texture at 4 bytes a pixel with 3
// levels, that is 65536, 16384 and 4096 bytes.
GfxBaseTexture::GfxBaseTexture(GfxDevice* device, D3DRESOURCETYPE type, int faces, UINT width, UINT height,
                               UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : GfxResource(device, type, pool), m_faces(faces), m_width(width), m_height(height), m_levelCount(levels),
      m_usage(usage), m_format(format)
{
    const size_t bpp = static_cast<size_t>(GfxBytesPerPixel(format));
    m_levels.resize(static_cast<size_t>(faces) * levels);
    m_locked.assign(m_levels.size(), false);
    for (int f = 0; f < faces; ++f)
        for (UINT l = 0; l < levels; ++l)
            m_levels[static_cast<size_t>(f) * levels + l].assign(size_t(Width(l)) * Height(l) * bpp);
}

// Each halving stops at 1, so a 256x64 texture at level 7 is 2x1. Clamping the shift to 31 keeps
// it below the width of UINT.
UINT GfxBaseTexture::Width(UINT level) const { return std::max(1u, m_width >> std::min(level, 31u)); }
UINT GfxBaseTexture::Height(UINT level) const { return std::max(1u, m_height >> std::min(level, 31u)); }

uint8_t* GfxBaseTexture::LevelBytes(int face, UINT level)
{
    // An index past every level, as after FreeContents empties them, gives null.
    const size_t i = static_cast<size_t>(face) * m_levelCount + level;
    return i < m_levels.size() ? m_levels[i].data() : nullptr;
}

const uint8_t* GfxBaseTexture::LevelBytes(int face, UINT level) const
{
    return const_cast<GfxBaseTexture*>(this)->LevelBytes(face, level);
}

// Assigning a fresh vector releases the memory. Once detached, lock calls return before m_locked
// is indexed, because the device is null.
void GfxBaseTexture::FreeContents()
{
    m_levels = std::vector<GfxBytes>();
    m_locked = {};
}

// The LOD is clamped to the last level, so 9 on a 5-level chain becomes 4, and any value on a
// 0-level chain becomes 0. The version rises even when the value is unchanged, and the device is
// told with face -1.
DWORD GfxBaseTexture::SetLOD(DWORD lod)
{
    const DWORD old = m_lod;
    m_lod = m_levelCount ? std::min(lod, m_levelCount - 1) : 0;
    ++m_contentVersion;
    if (GfxDevice* device = Device()) {
        device->Enter("Texture::SetLOD", [&] { return Fmt("%u", lod); });
        device->UpdateNative(*this, -1, m_lod);
    }
    return old;
}

// The description is built from the texture's fields each time; multisampling is always reported
// as none.
HRESULT GfxBaseTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const
{
    if (!desc || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = Pool();
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = Width(level);
    desc->Height = Height(level);
    return D3D_OK;
}

// Checks run in order: arguments, Enter, CanLock, render target, double lock, rectangle. The
// rectangle must be non-empty and lie inside the level, with right and bottom exclusive. Pitch is
// always a full level row. pBits points at the rectangle's corner: at width 64, 4 bytes a pixel,
// left 8 and top 2, that is (2*64+8)*4 = 544 bytes in.
HRESULT GfxBaseTexture::LockLevel(int face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    GfxDevice* device = Device();
    if (!device || !locked || face < 0 || face >= m_faces || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    if (HRESULT hr = device->Enter("Texture::LockRect", [&] { return Fmt("%d, %u, 0x%X", face, level, flags); }))
        return hr;
    if (!device->CanLock(*this))
        return D3DERR_DEVICELOST;
    // Render targets live on the device only, as on Direct3D.
    if (m_usage & D3DUSAGE_RENDERTARGET)
        return D3DERR_INVALIDCALL;
    const size_t i = static_cast<size_t>(face) * m_levelCount + level;
    if (m_locked[i])
        return D3DERR_INVALIDCALL;
    const UINT w = Width(level), h = Height(level);
    const int bpp = GfxBytesPerPixel(m_format);
    RECT r{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    m_locked[i] = true;
    locked->Pitch = static_cast<int32_t>(w) * bpp;
    locked->pBits = m_levels[i].data() + (static_cast<size_t>(r.top) * w + static_cast<size_t>(r.left)) * bpp;
    return D3D_OK;
}

// No Enter call is made here. The whole level is handed to UpdateNative, whatever rectangle was
// locked.
HRESULT GfxBaseTexture::UnlockLevel(int face, UINT level)
{
    GfxDevice* device = Device();
    if (!device || face < 0 || face >= m_faces || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    const size_t i = static_cast<size_t>(face) * m_levelCount + level;
    if (!m_locked[i])
        return D3DERR_INVALIDCALL;
    m_locked[i] = false;
    ++m_contentVersion;
    device->UpdateNative(*this, face, level);
    return D3D_OK;
}

// Each call makes a new surface with one reference for the caller. If CreateNative fails, Release
// deletes the surface, and its destructor drops the texture reference it took.
HRESULT GfxTexture::GetSurfaceLevel(UINT level, GfxSurface** surface)
{
    GfxDevice* device = Device();
    if (!device || !surface || level >= GetLevelCount())
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    GetLevelDesc(level, &desc);
    auto* s = new GfxSurface(device, this, level, desc, false);
    if (HRESULT hr = device->CreateNative(*s); Failed(hr)) {
        s->Release();
        return hr;
    }
    *surface = s;
    return D3D_OK;
}

// The counted reference keeps the texture alive as long as any of its surfaces.
GfxSurface::GfxSurface(GfxDevice* device, GfxTexture* container, UINT level, const D3DSURFACE_DESC& desc, bool depth)
    : GfxResource(device, D3DRTYPE_SURFACE, desc.Pool), m_container(container), m_level(level), m_desc(desc),
      m_depth(depth)
{
    if (m_container)
        m_container->AddRef();
}

GfxSurface::~GfxSurface()
{
    if (m_container)
        m_container->Release();
}

void GfxSurface::FreeContents()
{
    m_pixels = {};
    m_fillPending = false;
}

// The pending fill is written on the first read only. Fills such as 0x00000000 or 0xFFFFFFFF go
// through memset, while 0xFF000000 goes through fill_n. Any bytes past the last whole 4-byte pixel
// are left as they were.
GfxBytes& GfxSurface::Pixels()
{
    if (m_fillPending) {
        m_fillPending = false;
        // Calloc'd memory is aligned for any type; a fill whose bytes are alike is a plain byte fill.
        const uint8_t b = static_cast<uint8_t>(m_fill);
        if (m_fill == b * 0x01010101u)
            std::memset(m_pixels.data(), b, m_pixels.size() / 4 * 4);
        else
            std::fill_n(reinterpret_cast<uint32_t*>(m_pixels.data()), m_pixels.size() / 4, m_fill);
    }
    return m_pixels;
}

// A surface with no pixels never marks a fill pending, and a later call simply replaces the value.
void GfxSurface::FillLater(uint32_t value)
{
    m_fill = value;
    m_fillPending = !m_pixels.empty();
}

HRESULT GfxSurface::GetDesc(D3DSURFACE_DESC* desc) const
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

GfxProgram::GfxProgram(GfxDevice* device, const GfxProgramDesc& desc)
    : GfxResource(device, GFX_RTYPE_PROGRAM, D3DPOOL_MANAGED), m_desc(desc)
{
}

// Texture and TextureCube fall through to the default and take 0 values.
int GfxUniformComponents(GfxUniformType type)
{
    switch (type) {
    case GfxUniformType::Float: return 1;
    case GfxUniformType::Float2: return 2;
    case GfxUniformType::Float3: return 3;
    case GfxUniformType::Float4: return 4;
    case GfxUniformType::Float4x4: return 16;
    case GfxUniformType::Int:
    case GfxUniformType::Bool: return 1;
    default: return 0;
    }
}
