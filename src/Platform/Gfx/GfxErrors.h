#pragma once
// Result codes of the graphics devices, with the names and descriptions that failure reports show.

#include "Base/Result.h"

#include <cstdint>

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

/// The code's symbolic name ("D3DERR_INVALIDCALL"), or "Unknown" for codes the devices never return.
const char* GfxErrorName(HRESULT result);
/// A one-line description of what the code means.
const char* GfxErrorDescription(HRESULT result);
/// Reports a failed call in the engine's "DXError" form; `sourceFile` names the reporting file ("Render\PEffect").
void ReportGfxError(const char* sourceFile, int line, HRESULT result);
