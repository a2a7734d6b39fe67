#pragma once
// The effect file format: parameters, techniques of passes that set device states and name GLSL sections (or the
// built-in fixed-function program), and the GLSL sections themselves. UTF-8 text, '#' starts a comment:
//
//   fx 1                                       the first line that is not blank or a comment
//   param [shared] <type> <name> [: <SEMANTIC>] [= <number> ...]
//   technique <name>
//     pass <name>
//       <State>[<index>] <value>               Direct3D state names and values ("SrcBlend SrcAlpha")
//       vertex <section> / fragment <section>  the pass's GLSL sections (indented: references)
//       fixed                                  or the built-in program
//   vertex <section> / fragment <section>      unindented: a section, GLSL lines up to a line "end"
//
// Types: float float2 float3 float4 float4x4 int bool texture texturecube.

#include "Platform/Gfx/GfxResource.h"
#include "Platform/Gfx/GfxStateTable.h"

#include <map>
#include <string>
#include <vector>

struct FxParamDecl {
    std::string name;
    GfxUniformType type = GfxUniformType::Float;
    bool shared = false;
    std::string semantic;
    std::vector<float> initial; ///< as many numbers as the type has components, or none
};

struct FxStateDecl {
    GfxStateKind kind = GfxStateKind::Render;
    uint32_t index = 0; ///< the stage or sampler
    uint32_t id = 0;
    DWORD value = 0;
};

struct FxPassDecl {
    std::string name;
    std::vector<FxStateDecl> states;
    std::string vertex, fragment; ///< section names; both empty for a fixed-function pass
    bool fixed = false;
};

struct FxTechniqueDecl {
    std::string name;
    std::vector<FxPassDecl> passes;
};

struct FxFileDecl {
    std::vector<FxParamDecl> params;
    std::vector<FxTechniqueDecl> techniques;
    std::map<std::string, std::string> vertexSections, fragmentSections;
};

/// Limits that keep a bad file from costing much.
constexpr size_t kFxMaxFileBytes = 64 * 1024;
constexpr size_t kFxMaxParams = 64;
constexpr size_t kFxMaxTechniques = 8;
constexpr size_t kFxMaxPasses = 8;

/// Parses a whole file; false with "line N: reason" in `error`.
bool ParseEffectFile(const char* text, size_t size, FxFileDecl& out, std::string* error);
