/*
 * Maps graphics result codes to a symbolic name and a one-line description by searching one fixed
 * table linearly on each lookup. A code with no row falls back to fixed "Unknown" texts.
 * ReportGfxError looks up both texts and hands them, with the caller's file and line, to
 * ReportDXError.
 */
#include "Platform/Gfx/GfxErrors.h"

#include "Base/Log.h"

namespace {

struct ErrorText {
    HRESULT code;
    const char* name;
    const char* description;
};

constexpr ErrorText kErrors[] = {
    {D3D_OK, "S_OK", "No error occurred."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Could not allocate sufficient memory to complete the call."},
    {E_NOTIMPL, "E_NOTIMPL", "The call is not implemented."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT", "The pixel format of the texture is not supported."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR", "Internal driver error."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device has been lost but cannot be reset at this time."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "The device has been lost but can be reset at this time."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "Invalid call."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory."},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA", "The data is invalid."},
};

// Returns the first row whose code matches, or null. A code can only be reported by name once a
// row for it is added to kErrors.
const ErrorText* Find(HRESULT result)
{
    for (const ErrorText& e : kErrors)
        if (e.code == result)
            return &e;
    return nullptr;
}

} // namespace

const char* GfxErrorName(HRESULT result)
{
    const ErrorText* e = Find(result);
    // Both branches give string literals with static storage, so callers may keep the pointer and
    // never free it.
    return e ? e->name : "Unknown";
}

const char* GfxErrorDescription(HRESULT result)
{
    const ErrorText* e = Find(result);
    return e ? e->description : "An unknown error occurred.";
}

void ReportGfxError(const char* sourceFile, int line, HRESULT result)
{
    ReportDXError(sourceFile, line, GfxErrorName(result), GfxErrorDescription(result));
}
