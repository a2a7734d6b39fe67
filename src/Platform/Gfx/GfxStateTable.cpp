/*
 * Translates device states between the names and value words that effect files write and the
 * numeric Direct3D ids and values the devices take, and turns them back into text for the call
 * log. kStates pairs each state's name with its kind, id and value kind. The value kind picks a
 * word list through WordsOf, and both ParseGfxStateValue and FormatGfxStateValue walk that list
 * before falling back to a number. Input matches regardless of letter case, output is upper case,
 * and float states travel as their bit patterns.
 */
#include "Platform/Gfx/GfxStateTable.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

using K = GfxStateKind;
using V = GfxValueKind;

// Each name and each (kind, id) pair appears once, so the linear scans below find exactly one
// entry. An id can recur across kinds: 1 is ColorOp as a stage state and AddressU as a sampler
// state.
constexpr GfxStateInfo kStates[] = {
    {"ZEnable", K::Render, D3DRS_ZENABLE, V::Bool},
    {"FillMode", K::Render, D3DRS_FILLMODE, V::FillMode},
    {"ShadeMode", K::Render, D3DRS_SHADEMODE, V::ShadeMode},
    {"ZWriteEnable", K::Render, D3DRS_ZWRITEENABLE, V::Bool},
    {"AlphaTestEnable", K::Render, D3DRS_ALPHATESTENABLE, V::Bool},
    {"SrcBlend", K::Render, D3DRS_SRCBLEND, V::Blend},
    {"DestBlend", K::Render, D3DRS_DESTBLEND, V::Blend},
    {"CullMode", K::Render, D3DRS_CULLMODE, V::Cull},
    {"ZFunc", K::Render, D3DRS_ZFUNC, V::Cmp},
    {"AlphaRef", K::Render, D3DRS_ALPHAREF, V::Int},
    {"AlphaFunc", K::Render, D3DRS_ALPHAFUNC, V::Cmp},
    {"DitherEnable", K::Render, D3DRS_DITHERENABLE, V::Bool},
    {"AlphaBlendEnable", K::Render, D3DRS_ALPHABLENDENABLE, V::Bool},
    {"FogEnable", K::Render, D3DRS_FOGENABLE, V::Bool},
    {"SpecularEnable", K::Render, D3DRS_SPECULARENABLE, V::Bool},
    {"FogColor", K::Render, D3DRS_FOGCOLOR, V::Color},
    {"FogTableMode", K::Render, D3DRS_FOGTABLEMODE, V::Fog},
    {"FogStart", K::Render, D3DRS_FOGSTART, V::Float},
    {"FogEnd", K::Render, D3DRS_FOGEND, V::Float},
    {"FogDensity", K::Render, D3DRS_FOGDENSITY, V::Float},
    {"RangeFogEnable", K::Render, D3DRS_RANGEFOGENABLE, V::Bool},
    {"StencilEnable", K::Render, D3DRS_STENCILENABLE, V::Bool},
    {"TextureFactor", K::Render, D3DRS_TEXTUREFACTOR, V::Color},
    {"Clipping", K::Render, D3DRS_CLIPPING, V::Bool},
    {"Lighting", K::Render, D3DRS_LIGHTING, V::Bool},
    {"Ambient", K::Render, D3DRS_AMBIENT, V::Color},
    {"FogVertexMode", K::Render, D3DRS_FOGVERTEXMODE, V::Fog},
    {"ColorVertex", K::Render, D3DRS_COLORVERTEX, V::Bool},
    {"LocalViewer", K::Render, D3DRS_LOCALVIEWER, V::Bool},
    {"NormalizeNormals", K::Render, D3DRS_NORMALIZENORMALS, V::Bool},
    {"DiffuseMaterialSource", K::Render, D3DRS_DIFFUSEMATERIALSOURCE, V::MaterialSource},
    {"SpecularMaterialSource", K::Render, D3DRS_SPECULARMATERIALSOURCE, V::MaterialSource},
    {"AmbientMaterialSource", K::Render, D3DRS_AMBIENTMATERIALSOURCE, V::MaterialSource},
    {"EmissiveMaterialSource", K::Render, D3DRS_EMISSIVEMATERIALSOURCE, V::MaterialSource},
    {"PointSize", K::Render, D3DRS_POINTSIZE, V::Float},
    {"MultiSampleAntialias", K::Render, D3DRS_MULTISAMPLEANTIALIAS, V::Bool},
    {"ColorWriteEnable", K::Render, D3DRS_COLORWRITEENABLE, V::Int},
    {"BlendOp", K::Render, D3DRS_BLENDOP, V::BlendOp},
    {"ScissorTestEnable", K::Render, D3DRS_SCISSORTESTENABLE, V::Bool},
    {"DepthBias", K::Render, D3DRS_DEPTHBIAS, V::Float},
    {"ColorOp", K::Stage, D3DTSS_COLOROP, V::TextureOp},
    {"ColorArg1", K::Stage, D3DTSS_COLORARG1, V::TextureArg},
    {"ColorArg2", K::Stage, D3DTSS_COLORARG2, V::TextureArg},
    {"AlphaOp", K::Stage, D3DTSS_ALPHAOP, V::TextureOp},
    {"AlphaArg1", K::Stage, D3DTSS_ALPHAARG1, V::TextureArg},
    {"AlphaArg2", K::Stage, D3DTSS_ALPHAARG2, V::TextureArg},
    {"TexCoordIndex", K::Stage, D3DTSS_TEXCOORDINDEX, V::Int},
    {"TextureTransformFlags", K::Stage, D3DTSS_TEXTURETRANSFORMFLAGS, V::Int},
    {"AddressU", K::Sampler, D3DSAMP_ADDRESSU, V::Address},
    {"AddressV", K::Sampler, D3DSAMP_ADDRESSV, V::Address},
    {"AddressW", K::Sampler, D3DSAMP_ADDRESSW, V::Address},
    {"BorderColor", K::Sampler, D3DSAMP_BORDERCOLOR, V::Color},
    {"MagFilter", K::Sampler, D3DSAMP_MAGFILTER, V::Filter},
    {"MinFilter", K::Sampler, D3DSAMP_MINFILTER, V::Filter},
    {"MipFilter", K::Sampler, D3DSAMP_MIPFILTER, V::Filter},
    {"MipMapLodBias", K::Sampler, D3DSAMP_MIPMAPLODBIAS, V::Float},
    {"MaxMipLevel", K::Sampler, D3DSAMP_MAXMIPLEVEL, V::Int},
    {"MaxAnisotropy", K::Sampler, D3DSAMP_MAXANISOTROPY, V::Int},
};

// The numbers in the lists below equal the Direct3D enum values in GfxTypes.h; for example,
// SrcAlpha 5 is D3DBLEND_SRCALPHA.
struct Word {
    const char* text;
    DWORD value;
};

// Lookups stop at the first match in either direction, so within a list the words and numbers stay
// unique. Across lists the same word can stand for different numbers: None is 1 for Cull but 0 for
// Fog and Filter.
constexpr Word kBool[] = {{"False", 0}, {"True", 1}};
constexpr Word kBlend[] = {{"Zero", 1}, {"One", 2}, {"SrcColor", 3}, {"InvSrcColor", 4}, {"SrcAlpha", 5},
                           {"InvSrcAlpha", 6}, {"DestAlpha", 7}, {"InvDestAlpha", 8}, {"DestColor", 9},
                           {"InvDestColor", 10}, {"SrcAlphaSat", 11}};
constexpr Word kBlendOp[] = {{"Add", 1}, {"Subtract", 2}, {"RevSubtract", 3}, {"Min", 4}, {"Max", 5}};
constexpr Word kCull[] = {{"None", 1}, {"CW", 2}, {"CCW", 3}};
constexpr Word kCmp[] = {{"Never", 1}, {"Less", 2}, {"Equal", 3}, {"LessEqual", 4}, {"Greater", 5},
                         {"NotEqual", 6}, {"GreaterEqual", 7}, {"Always", 8}};
constexpr Word kFog[] = {{"None", 0}, {"Exp", 1}, {"Exp2", 2}, {"Linear", 3}};
constexpr Word kMaterialSource[] = {{"Material", 0}, {"Color1", 1}, {"Color2", 2}};
constexpr Word kTextureOp[] = {{"Disable", 1}, {"SelectArg1", 2}, {"SelectArg2", 3}, {"Modulate", 4},
                               {"Modulate2x", 5}, {"Modulate4x", 6}, {"Add", 7}};
constexpr Word kTextureArg[] = {{"Diffuse", 0}, {"Current", 1}, {"Texture", 2}, {"TFactor", 3}, {"Specular", 4}};
constexpr Word kAddress[] = {{"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4}, {"MirrorOnce", 5}};
constexpr Word kFilter[] = {{"None", 0}, {"Point", 1}, {"Linear", 2}, {"Anisotropic", 3}};
constexpr Word kFillMode[] = {{"Point", 1}, {"Wireframe", 2}, {"Solid", 3}};
constexpr Word kShadeMode[] = {{"Flat", 1}, {"Gouraud", 2}};

struct WordList {
    const Word* words;
    size_t count;
};

// N is deduced from the array, so a list's count cannot drift from its table.
template <size_t N>
constexpr WordList List(const Word (&w)[N])
{
    return {w, N};
}

// Int, Float, Color and any kind not listed get an empty list, so their values are only read and
// written as numbers.
WordList WordsOf(GfxValueKind kind)
{
    switch (kind) {
    case V::Bool: return List(kBool);
    case V::Blend: return List(kBlend);
    case V::BlendOp: return List(kBlendOp);
    case V::Cull: return List(kCull);
    case V::Cmp: return List(kCmp);
    case V::Fog: return List(kFog);
    case V::MaterialSource: return List(kMaterialSource);
    case V::TextureOp: return List(kTextureOp);
    case V::TextureArg: return List(kTextureArg);
    case V::Address: return List(kAddress);
    case V::Filter: return List(kFilter);
    case V::FillMode: return List(kFillMode);
    case V::ShadeMode: return List(kShadeMode);
    default: return {nullptr, 0};
    }
}

// Lengths are compared first, then the bytes one by one after std::tolower. The unsigned char cast
// keeps bytes above 127 out of tolower's undefined negative range. "srcalpha" matches "SrcAlpha",
// but "SrcAlpha " does not.
bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The whole text must be consumed, so "12a" fails, a value above 0xFFFFFFFF fails as out of range,
// and a sign fails. "0x" alone is too short for the prefix test, so it is read as decimal, stops
// after the 0 and fails.
bool ParseUnsigned(std::string_view text, DWORD* value)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    *value = v;
    return true;
}

// Call-log spelling: "FogEnd" becomes "FOGEND".
std::string Upper(const char* name)
{
    std::string s(name);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Returns a pointer into the static table, valid for the whole run and never to be freed.
const GfxStateInfo* FindGfxState(std::string_view name)
{
    for (const GfxStateInfo& s : kStates)
        if (SameWord(s.name, name))
            return &s;
    return nullptr;
}

const GfxStateInfo* GfxStateById(GfxStateKind kind, uint32_t id)
{
    for (const GfxStateInfo& s : kStates)
        if (s.kind == kind && s.id == id)
            return &s;
    return nullptr;
}

// Words come first, so for a Bool state "true" gives 1 before any number is tried. Float states
// store the bits of a decimal such as "0.5" (0x3F000000), and trailing text such as "0.5f" fails.
// *value is written only on success.
bool ParseGfxStateValue(GfxValueKind kind, std::string_view text, DWORD* value)
{
    const WordList words = WordsOf(kind);
    for (size_t i = 0; i < words.count; ++i) {
        if (SameWord(words.words[i].text, text)) {
            *value = words.words[i].value;
            return true;
        }
    }
    if (kind == V::Float) {
        float f = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return false;
        *value = GfxFloatBits(f);
        return true;
    }
    // Every other kind also takes the plain number Direct3D defines for the value.
    return ParseUnsigned(text, value);
}

// The first word whose number equals value wins, so Cmp 4 gives "LESSEQUAL". Otherwise Float
// prints the float the bits hold with %g (0x43340000 gives "180"), Color prints eight hex digits,
// and the rest print decimal, so a Bool of 2 prints "2".
std::string FormatGfxStateValue(GfxValueKind kind, DWORD value)
{
    const WordList words = WordsOf(kind);
    for (size_t i = 0; i < words.count; ++i)
        if (words.words[i].value == value)
            return Upper(words.words[i].text);
    char text[32];
    if (kind == V::Float)
        std::snprintf(text, sizeof text, "%g", static_cast<double>(GfxBitsFloat(value)));
    else if (kind == V::Color)
        std::snprintf(text, sizeof text, "0x%08X", value);
    else
        std::snprintf(text, sizeof text, "%u", value);
    return text;
}

// An unknown (kind, id) prints both numbers in decimal without the kind, e.g. "200=5". A known one
// gives, for D3DRS_SRCBLEND and 5, "SRCBLEND=SRCALPHA".
std::string FormatGfxState(GfxStateKind kind, uint32_t id, DWORD value)
{
    const GfxStateInfo* info = GfxStateById(kind, id);
    if (!info)
        return std::to_string(id) + "=" + std::to_string(value);
    return Upper(info->name) + "=" + FormatGfxStateValue(info->value, value);
}

// Depth formats count too: D16 is 2 bytes and D24S8 is 4. R8G8B8 is the only format that takes 3.
int GfxBytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_D16: return 2;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_D24S8: return 4;
    default: return 0;
    }
}

// D16 is also 16 bits wide but is not a colour layout, so it gives false.
bool GfxIs16BitFormat(D3DFORMAT format)
{
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

// memcpy moves the four bytes unchanged, with no numeric conversion and no aliasing through a cast
// pointer; 1.0f gives 0x3F800000.
DWORD GfxFloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float GfxBitsFloat(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
