#include "Platform/Gfx/NullDevice.h"

#include <cstring>
#include <vector>

NullDevice::Caps NullDevice::DefaultCaps()
{
    Caps caps;
    caps.maxAnisotropy = 16;
    caps.maxTextureSize = 4096;
    caps.multiSampleQualityLevels = 1;
    caps.a1r5g5b5 = true;
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
        for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
            caps.modes.push_back({w, h, 60, format});
    return caps;
}

NullDevice* NullDevice::Create(const Caps& caps) { return new NullDevice(caps); }

void NullDevice::FailNext(const std::string& call, int count, HRESULT error)
{
    if (count > 0)
        m_failures[call] = {count, error};
    else
        m_failures.erase(call);
}

HRESULT NullDevice::InjectedFailure(const char* call)
{
    if (m_failures.empty())
        return D3D_OK;
    auto it = m_failures.find(std::string_view(call));
    if (it == m_failures.end())
        return D3D_OK;
    const HRESULT error = it->second.error;
    if (--it->second.count <= 0)
        m_failures.erase(it);
    return error;
}

void NullDevice::Trace(const char* call, std::string&& args) { m_calls.push_back({call, std::move(args)}); }

size_t NullDevice::CountCalls(const std::string& name) const
{
    size_t n = 0;
    for (const GfxCall& c : m_calls)
        n += c.name == name;
    return n;
}

bool NullDevice::HasCall(const std::string& name, const std::string& args) const
{
    return FindCall(name, args) >= 0;
}

int NullDevice::FindCall(const std::string& name, const std::string& args, size_t from) const
{
    for (size_t i = from; i < m_calls.size(); ++i)
        if (m_calls[i].name == name && m_calls[i].args.find(args) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

HRESULT NullDevice::CreateNative(GfxResource& resource)
{
    // The device's own buffers keep their pixels with the surface; texture levels keep them in the texture.
    if (resource.GetType() == D3DRTYPE_SURFACE) {
        auto& surface = static_cast<GfxSurface&>(resource);
        // A texture's level surface is made only by GetSurfaceLevel, which has no call entry of its own.
        if (surface.Container()) {
            if (HRESULT hr = InjectedFailure("Texture::GetSurfaceLevel"))
                return hr;
        } else {
            D3DSURFACE_DESC desc;
            surface.GetDesc(&desc);
            // Colour as A8R8G8B8, depth as floats: four bytes a pixel either way.
            surface.Pixels().assign(size_t(desc.Width) * desc.Height * 4);
        }
    }
    return D3D_OK;
}

const GfxBytes& NullDevice::BackBufferPixels() const
{
    static const GfxBytes none;
    return m_backBuffer ? m_backBuffer->Pixels() : none;
}

uint8_t* NullDevice::TargetPixels(GfxSurface& surface)
{
    if (GfxTexture* t = surface.Container())
        return GfxBytesPerPixel(t->Format()) == 4 ? t->LevelBytes(0, surface.Level()) : nullptr;
    return surface.Pixels().empty() ? nullptr : surface.Pixels().data();
}

void NullDevice::ClearBackend(DWORD flags, D3DCOLOR color, float z)
{
    // The device's own buffers are filled when next read or drawn into (most frames' clears are never read here).
    // A8R8G8B8 is B, G, R, A in memory, as the colour's bytes lie.
    if ((flags & D3DCLEAR_TARGET) && m_renderTarget) {
        if (!m_renderTarget->Container()) {
            m_renderTarget->FillLater(color);
        } else if (uint8_t* p = TargetPixels(*m_renderTarget)) {
            const size_t n = size_t(m_renderTarget->Width()) * m_renderTarget->Height();
            for (size_t i = 0; i < n; ++i)
                std::memcpy(p + i * 4, &color, 4);
        }
    }
    if ((flags & D3DCLEAR_ZBUFFER) && m_depthStencil) {
        uint32_t bits = 0;
        std::memcpy(&bits, &z, 4);
        m_depthStencil->FillLater(bits);
    }
}

HRESULT NullDevice::StretchBackend(GfxSurface& source, const RECT& from, GfxSurface& dest, const RECT& to,
                                   D3DTEXTUREFILTERTYPE)
{
    const uint8_t* src = TargetPixels(source);
    uint8_t* dst = TargetPixels(dest);
    if (!src || !dst)
        return D3D_OK;
    const int fw = from.right - from.left, fh = from.bottom - from.top;
    const int tw = to.right - to.left, th = to.bottom - to.top;
    // The source column of each destination column, worked out once for all rows; at the same width a row is
    // one copy.
    static std::vector<int> columns;
    columns.resize(size_t(tw));
    for (int x = 0; x < tw; ++x)
        columns[size_t(x)] = from.left + x * fw / tw;
    for (int y = 0; y < th; ++y) {
        const int sy = from.top + y * fh / th;
        uint8_t* row = dst + (size_t(to.top + y) * dest.Width() + size_t(to.left)) * 4;
        const uint8_t* sourceRow = src + size_t(sy) * source.Width() * 4;
        if (fw == tw) {
            std::memmove(row, sourceRow + size_t(from.left) * 4, size_t(tw) * 4);
            continue;
        }
        for (int x = 0; x < tw; ++x)
            std::memcpy(row + size_t(x) * 4, sourceRow + size_t(columns[size_t(x)]) * 4, 4);
    }
    return D3D_OK;
}
