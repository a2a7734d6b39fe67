#pragma once
// Names and value words of the device states, as effect files write them ("ZEnable", "SrcBlend SrcAlpha",
// "ColorOp[0] Modulate") and as the call log shows them.

#include "Platform/Gfx/GfxTypes.h"

#include <string>
#include <string_view>

enum class GfxStateKind { Render, Stage, Sampler };

/// How a state's value is written.
enum class GfxValueKind {
    Bool, Int, Float, Color, Blend, BlendOp, Cull, Cmp, Fog, MaterialSource, TextureOp, TextureArg, Address,
    Filter, FillMode, ShadeMode,
};

struct GfxStateInfo {
    const char* name; ///< as effect files write it, e.g. "ZEnable"
    GfxStateKind kind;
    uint32_t id;      ///< the D3DRS_, D3DTSS_ or D3DSAMP_ value
    GfxValueKind value;
};

/// The state of that name (letter case ignored), or null.
const GfxStateInfo* FindGfxState(std::string_view name);
/// The state with that id, or null.
const GfxStateInfo* GfxStateById(GfxStateKind kind, uint32_t id);
/// Reads a value word or number ("SrcAlpha", "false", "128", "0xFF000000", "0.5"); false when it is not one.
bool ParseGfxStateValue(GfxValueKind kind, std::string_view text, DWORD* value);
/// The value as the call log shows it: a word where the state has words, else a number.
std::string FormatGfxStateValue(GfxValueKind kind, DWORD value);
/// "FOGEND=180"-style text of a state and value for the call log; unknown states show their number.
std::string FormatGfxState(GfxStateKind kind, uint32_t id, DWORD value);
