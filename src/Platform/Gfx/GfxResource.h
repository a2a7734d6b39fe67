#pragma once
// Objects a graphics device creates: buffers, textures, surfaces and effect-pass programs. They are counted like
// Direct3D's objects (the last Release frees them). Every object keeps its contents in memory as well, so the
// in-memory device needs nothing more and the OpenGL device uploads from it. When the device goes first it frees
// every object's contents; the objects stay valid to Release, and nothing else they are asked does any harm.

#include "Platform/Gfx/GfxBytes.h"
#include "Platform/Gfx/GfxErrors.h"
#include "Platform/Gfx/GfxTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class GfxDevice;

class GfxResource {
public:
    GfxResource(const GfxResource&) = delete;
    GfxResource& operator=(const GfxResource&) = delete;

    uint32_t AddRef() { return ++m_refs; }
    /// The last reference frees the object (and its device's copy of it, while the device lives).
    uint32_t Release();
    /// The references held now: more than one means another holder still keeps the object, and its memory, alive.
    uint32_t References() const { return m_refs; }

    D3DRESOURCETYPE GetType() const { return m_type; }
    D3DPOOL Pool() const { return m_pool; }
    /// The device that made it, or null once that device has gone.
    GfxDevice* Device() const { return m_device; }

    uintptr_t m_native = 0;  ///< the device's own handle (a GL object name)
    uintptr_t m_native2 = 0; ///< a second handle where the device needs one

protected:
    GfxResource(GfxDevice* device, D3DRESOURCETYPE type, D3DPOOL pool);
    virtual ~GfxResource();
    /// Frees the contents; called once, by the last Release or by the device's end.
    virtual void FreeContents() {}
    /// A buffer's unlock: the device takes the first `written` bytes of the lock (nothing when none were).
    HRESULT UnlockBuffer(const char* call, bool& locked, UINT& lockSize, UINT written);

private:
    friend class GfxDevice;
    void Detach(); ///< the device is going: free the contents and forget it

    GfxDevice* m_device;
    D3DRESOURCETYPE m_type;
    D3DPOOL m_pool;
    uint32_t m_refs = 1;
};

class GfxVertexBuffer : public GfxResource {
public:
    /// A size of 0 locks from the offset to the end.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    /// Unlocks having written only the lock's first `written` bytes: the device is handed just those. A fill that
    /// cannot know its size before it ends locks the whole buffer, and should not send the whole of it each time.
    HRESULT UnlockWritten(UINT written);

    UINT Length() const { return static_cast<UINT>(m_bytes.size()); }
    DWORD Usage() const { return m_usage; }
    DWORD FVF() const { return m_fvf; }
    bool IsLocked() const { return m_locked; }
    const uint8_t* Bytes() const { return m_bytes.data(); }
    /// The byte range of the last lock (what Unlock hands on; UnlockWritten shortens it).
    UINT LockOffset() const { return m_lockOffset; }
    UINT LockSize() const { return m_lockSize; }

private:
    friend class GfxDevice;
    GfxVertexBuffer(GfxDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    void FreeContents() override;

    GfxBytes m_bytes;
    DWORD m_usage, m_fvf;
    bool m_locked = false;
    UINT m_lockOffset = 0, m_lockSize = 0;
};

class GfxIndexBuffer : public GfxResource {
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    /// As the vertex buffer's.
    HRESULT UnlockWritten(UINT written);

    UINT Length() const { return static_cast<UINT>(m_bytes.size()); }
    DWORD Usage() const { return m_usage; }
    bool IsLocked() const { return m_locked; }
    const uint8_t* Bytes() const { return m_bytes.data(); }
    UINT LockOffset() const { return m_lockOffset; }
    UINT LockSize() const { return m_lockSize; }

private:
    friend class GfxDevice;
    GfxIndexBuffer(GfxDevice* device, UINT length, DWORD usage, D3DPOOL pool);
    void FreeContents() override;

    GfxBytes m_bytes;
    DWORD m_usage;
    bool m_locked = false;
    UINT m_lockOffset = 0, m_lockSize = 0;
};

class GfxSurface;

/// What 2D and cube textures share: a format, a mip chain per face, a level of detail.
class GfxBaseTexture : public GfxResource {
public:
    /// Makes `lod` the most detailed level drawn (clamped to the chain); returns the previous value.
    DWORD SetLOD(DWORD lod);
    DWORD GetLOD() const { return m_lod; }
    DWORD GetLevelCount() const { return m_levelCount; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;

    D3DFORMAT Format() const { return m_format; }
    DWORD Usage() const { return m_usage; }
    UINT Width(UINT level = 0) const;
    UINT Height(UINT level = 0) const;
    int Faces() const { return m_faces; }
    /// The level's pixels, top row first, `Width(level) * bytes per pixel` bytes a row.
    uint8_t* LevelBytes(int face, UINT level);
    const uint8_t* LevelBytes(int face, UINT level) const;
    /// Changes with every write of the pixels from memory and every change of the level of detail, so that a
    /// picture drawn with the texture can be known to be the same as before without looking at the pixels.
    uint64_t ContentVersion() const { return m_contentVersion; }

protected:
    GfxBaseTexture(GfxDevice* device, D3DRESOURCETYPE type, int faces, UINT width, UINT height, UINT levels,
                   DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT LockLevel(int face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockLevel(int face, UINT level);
    void FreeContents() override;

private:
    int m_faces;
    UINT m_width, m_height;
    DWORD m_levelCount;
    DWORD m_usage;
    D3DFORMAT m_format;
    DWORD m_lod = 0;
    uint64_t m_contentVersion = 0;
    std::vector<GfxBytes> m_levels; ///< face-major: face * levels + level
    std::vector<bool> m_locked;
};

class GfxTexture : public GfxBaseTexture {
public:
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
    {
        return LockLevel(0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) { return UnlockLevel(0, level); }
    /// A counted surface for one level (render targets and StretchRect use them).
    HRESULT GetSurfaceLevel(UINT level, GfxSurface** surface);

private:
    friend class GfxDevice;
    using GfxBaseTexture::GfxBaseTexture;
};

class GfxCubeTexture : public GfxBaseTexture {
public:
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
    {
        return LockLevel(static_cast<int>(face), level, locked, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) { return UnlockLevel(static_cast<int>(face), level); }

private:
    friend class GfxDevice;
    using GfxBaseTexture::GfxBaseTexture;
};

/// One level of a texture, or the device's back buffer or depth buffer.
class GfxSurface : public GfxResource {
public:
    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;

    /// The texture this is a level of (null for the device's own buffers), and the level.
    GfxTexture* Container() const { return m_container; }
    UINT Level() const { return m_level; }
    bool IsDepth() const { return m_depth; }
    UINT Width() const { return m_desc.Width; }
    UINT Height() const { return m_desc.Height; }
    /// The pixels of a device buffer kept in memory (empty on devices that keep them elsewhere), with a pending
    /// fill written into them first.
    GfxBytes& Pixels();
    /// Whether the surface keeps its pixels in memory (asked without writing a pending fill).
    bool KeepsPixels() const { return !m_pixels.empty(); }
    /// Makes every 4-byte pixel `value`, written when the pixels are next asked for: a clear that nothing reads
    /// before the next one costs nothing, and the memory of a buffer nothing reads is never touched.
    void FillLater(uint32_t value);

private:
    friend class GfxDevice;
    friend class GfxTexture;
    GfxSurface(GfxDevice* device, GfxTexture* container, UINT level, const D3DSURFACE_DESC& desc, bool depth);
    ~GfxSurface() override;
    void FreeContents() override;

    GfxTexture* m_container; ///< counted
    UINT m_level;
    D3DSURFACE_DESC m_desc;
    bool m_depth;
    GfxBytes m_pixels;
    bool m_fillPending = false;
    uint32_t m_fill = 0;
};

/// The uniform types of effect parameters.
enum class GfxUniformType { Float, Float2, Float3, Float4, Float4x4, Int, Bool, Texture, TextureCube };

/// Values a uniform of the type takes (floats or 32-bit ints); textures take none.
int GfxUniformComponents(GfxUniformType type);

struct GfxUniformDecl {
    std::string name;
    GfxUniformType type = GfxUniformType::Float;
};

/// One effect pass's program: GLSL sections (without their prelude) and the effect's parameters as uniforms.
/// Texture parameters are sampled from texture stages 0, 1, ... in the order they are declared.
struct GfxProgramDesc {
    std::string name; ///< for reports: "file technique/pass"
    std::vector<GfxUniformDecl> uniforms;
    std::string vertexSource, fragmentSource;
};

class GfxProgram : public GfxResource {
public:
    const GfxProgramDesc& Desc() const { return m_desc; }

private:
    friend class GfxDevice;
    GfxProgram(GfxDevice* device, const GfxProgramDesc& desc);
    GfxProgramDesc m_desc;
};
