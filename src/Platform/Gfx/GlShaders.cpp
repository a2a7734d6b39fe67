/*
 * Assembles GLSL programs from the device's sections and links them. GlBuildProgram puts a shared
 * prelude of device-state uniforms and clip-space helpers, a stage prelude and the effect's
 * declared uniforms before each section, and renames the fragment section's main so that an
 * epilogue main calls it and then applies the alpha test. Uniforms listed as constants are
 * rewritten into const declarations before compiling, which is how specialised variants are made.
 * After linking it binds attribute slots and the colour output, records each known uniform
 * location in GlProgramInfo and assigns texture units, leaving the new program current. The
 * built-in fixed-function sections live here as well.
 */
#include "Platform/Gfx/GlInternal.h"

#include <cctype>

namespace {

// Shared by both sections. Matrices arrive untransposed (Direct3D's row-vector matrices read as GLSL's columns),
// so M * v in GLSL is v * M in Direct3D.
const char* kCommonPrelude = R"(#version 330 core
uniform mat4 fx_World;
uniform mat4 fx_View;
uniform mat4 fx_Projection;
uniform vec2 fx_TargetSize;
uniform int fx_LightCount;
uniform int fx_LightType[8];
uniform vec4 fx_LightDiffuse[8];
uniform vec4 fx_LightSpecular[8];
uniform vec4 fx_LightAmbient[8];
uniform vec3 fx_LightPosition[8];
uniform vec3 fx_LightDirection[8];
uniform vec4 fx_LightAttenuation[8];
uniform vec3 fx_LightSpot[8];
uniform vec4 fx_MaterialDiffuse;
uniform vec4 fx_MaterialAmbient;
uniform vec4 fx_MaterialSpecular;
uniform vec4 fx_MaterialEmissive;
uniform float fx_MaterialPower;
uniform vec4 fx_Ambient;
uniform int fx_FogMode;
uniform float fx_FogStart;
uniform float fx_FogEnd;
uniform float fx_FogDensity;
uniform vec4 fx_FogColor;
uniform bool fx_AlphaTestEnable;
uniform int fx_AlphaFunc;
uniform float fx_AlphaRef;
// Direct3D clip space (y up, depth 0..w, pixel centres on integers) to GL's on a target stored top row first.
vec4 fx_Clip(vec4 v)
{
    return vec4(v.x + v.w / fx_TargetSize.x, -v.y + v.w / fx_TargetSize.y, 2.0 * v.z - v.w, v.w);
}
// Pre-transformed (x, y, z, rhw) pixel coordinates of the current target to GL's clip space.
vec4 fx_Pixel(vec4 v)
{
    float w = v.w != 0.0 ? 1.0 / v.w : 1.0;
    vec2 ndc = 2.0 * (v.xy + 0.5) / fx_TargetSize - 1.0;
    return vec4(ndc * w, (2.0 * v.z - 1.0) * w, w);
}
)";

// Bound by name to slots 0 to 5 in GlBuildProgram, in this order, which is GlAttribute's.
// in_Position is a vec4 so pretransformed draws can feed x, y, z, rhw; three-component positions
// get w = 1 from GL.
const char* kVertexPrelude = R"(in vec4 in_Position;
in vec3 in_Normal;
in vec4 in_Diffuse;
in vec4 in_Specular;
in vec2 in_Tex0;
in vec2 in_Tex1;
)";

// fx_AlphaFunc uses Direct3D's D3DCMP numbering, 1 NEVER through 7 GREATEREQUAL; 8 (ALWAYS) and
// any other value pass. Alpha is rounded to the nearest step, so 0.5 gives floor(127.5 + 0.5) =
// 128, which passes EQUAL against a reference of 128.
const char* kFragmentPrelude = R"(out vec4 fx_Color;
// Direct3D's alpha test compares the 8-bit alpha with the reference.
bool fx_AlphaPass(float alpha)
{
    if (!fx_AlphaTestEnable)
        return true;
    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    switch (fx_AlphaFunc) {
    case 1: return false;
    case 2: return a < fx_AlphaRef;
    case 3: return a == fx_AlphaRef;
    case 4: return a <= fx_AlphaRef;
    case 5: return a > fx_AlphaRef;
    case 6: return a != fx_AlphaRef;
    case 7: return a >= fx_AlphaRef;
    default: return true;
    }
}
)";

// The alpha test runs after the section's own main, as Direct3D runs it after the pixel shader.
const char* kFragmentEpilogue = R"(
void main()
{
    fx_SectionMain();
    if (!fx_AlphaPass(fx_Color.a))
        discard;
}
)";

// Pretransformed vertices skip fog and lighting. Fog uses view-space z, and modes 3, 1 and 2 are
// linear, exponential and squared exponential: linear with start 10, end 110 and z 60 gives 0.5.
// Source takes the vertex colour only with fx_ColorVertex: 1 picks diffuse, 2 specular, anything
// else the material. Type 3 lights are directional; the others are scaled by 1/(a0 + a1·d + a2·d²)
// and contribute nothing beyond their range, and spot lights (type 2) fade by the falloff power
// between the outer and inner cone cosines.
const char* kFixedVertex = R"(uniform bool fx_Pretransformed;
uniform bool fx_Lighting;
uniform bool fx_SpecularEnable;
uniform bool fx_ColorVertex;
uniform int fx_DiffuseSource;
uniform int fx_SpecularSource;
uniform int fx_AmbientSource;
uniform int fx_EmissiveSource;
out vec4 v_Diffuse;
out vec4 v_Specular;
out vec2 v_Tex0;
out float v_Fog;

vec4 Source(int source, vec4 material)
{
    if (fx_ColorVertex && source == 1)
        return in_Diffuse;
    if (fx_ColorVertex && source == 2)
        return in_Specular;
    return material;
}

void main()
{
    v_Tex0 = in_Tex0;
    v_Fog = 1.0;
    if (fx_Pretransformed) {
        gl_Position = fx_Pixel(in_Position);
        v_Diffuse = in_Diffuse;
        v_Specular = in_Specular;
        return;
    }
    mat4 worldView = fx_View * fx_World;
    vec4 p = worldView * vec4(in_Position.xyz, 1.0);
    gl_Position = fx_Clip(fx_Projection * p);
    if (fx_FogMode == 3)
        v_Fog = clamp((fx_FogEnd - p.z) / (fx_FogEnd - fx_FogStart), 0.0, 1.0);
    else if (fx_FogMode == 1)
        v_Fog = clamp(exp(-p.z * fx_FogDensity), 0.0, 1.0);
    else if (fx_FogMode == 2)
        v_Fog = clamp(exp(-(p.z * fx_FogDensity) * (p.z * fx_FogDensity)), 0.0, 1.0);
    if (!fx_Lighting) {
        v_Diffuse = in_Diffuse;
        v_Specular = in_Specular;
        return;
    }
    vec3 n = mat3(worldView) * in_Normal;
    n = dot(n, n) > 0.0 ? normalize(n) : n;
    vec3 toEye = dot(p.xyz, p.xyz) > 0.0 ? normalize(-p.xyz) : vec3(0.0, 0.0, -1.0);
    vec4 diffuseM = Source(fx_DiffuseSource, fx_MaterialDiffuse);
    vec4 ambientM = Source(fx_AmbientSource, fx_MaterialAmbient);
    vec4 specularM = Source(fx_SpecularSource, fx_MaterialSpecular);
    vec4 emissiveM = Source(fx_EmissiveSource, fx_MaterialEmissive);
    vec3 ambient = fx_Ambient.rgb;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < fx_LightCount; ++i) {
        vec3 l;
        float k = 1.0;
        if (fx_LightType[i] == 3) {
            l = -normalize(fx_LightDirection[i]);
        } else {
            vec3 d = fx_LightPosition[i] - p.xyz;
            float dist = length(d);
            if (dist > fx_LightAttenuation[i].w)
                continue;
            l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
            vec3 a = fx_LightAttenuation[i].xyz;
            float den = a.x + a.y * dist + a.z * dist * dist;
            k = den > 0.0 ? 1.0 / den : 1.0;
            if (fx_LightType[i] == 2) {
                float rho = dot(-l, normalize(fx_LightDirection[i]));
                vec3 s = fx_LightSpot[i];
                if (rho <= s.y)
                    k = 0.0;
                else if (rho < s.x)
                    k *= pow((rho - s.y) / max(s.x - s.y, 1e-6), s.z);
            }
        }
        ambient += k * fx_LightAmbient[i].rgb;
        float nl = max(dot(n, l), 0.0);
        diffuse += k * nl * fx_LightDiffuse[i].rgb;
        if (fx_SpecularEnable && nl > 0.0) {
            float nh = max(dot(n, normalize(l + toEye)), 0.0);
            specular += k * pow(nh, fx_MaterialPower) * fx_LightSpecular[i].rgb;
        }
    }
    v_Diffuse = vec4(clamp(emissiveM.rgb + ambientM.rgb * ambient + diffuseM.rgb * diffuse, 0.0, 1.0), diffuseM.a);
    v_Specular = vec4(clamp(specularM.rgb * specular, 0.0, 1.0), 0.0);
}
)";

// Runs one Direct3D texture stage. Arg's low four bits choose the source (2 texture, 3 texture
// factor, 4 specular, anything else diffuse); the 32 flag replicates alpha before the 16 flag
// complements, so 0x32 gives one minus the texel's alpha in all channels. Op follows D3DTOP
// numbering from 2 (select arg 1) to 7 (add); other values return the diffuse colour. A colour op
// of 1 skips both ops and keeps the diffuse colour, alpha included; specular is then added and fog
// blended.
const char* kFixedFragment = R"(uniform bool fx_SpecularEnable;
uniform sampler2D fx_Texture0;
uniform bool fx_HasTexture0;
uniform int fx_ColorOp;
uniform int fx_ColorArg1;
uniform int fx_ColorArg2;
uniform int fx_AlphaOp;
uniform int fx_AlphaArg1;
uniform int fx_AlphaArg2;
uniform vec4 fx_TextureFactor;
in vec4 v_Diffuse;
in vec4 v_Specular;
in vec2 v_Tex0;
in float v_Fog;

vec4 Arg(int arg, vec4 texel)
{
    int which = arg & 15;
    vec4 v = v_Diffuse; // diffuse, and "current", which is the diffuse colour at stage 0
    if (which == 2)
        v = texel;
    else if (which == 3)
        v = fx_TextureFactor;
    else if (which == 4)
        v = v_Specular;
    if ((arg & 32) != 0)
        v = v.aaaa;
    if ((arg & 16) != 0)
        v = 1.0 - v;
    return v;
}

vec4 Op(int op, vec4 a, vec4 b)
{
    if (op == 2)
        return a;
    if (op == 3)
        return b;
    if (op == 4)
        return a * b;
    if (op == 5)
        return clamp(2.0 * a * b, 0.0, 1.0);
    if (op == 6)
        return clamp(4.0 * a * b, 0.0, 1.0);
    if (op == 7)
        return clamp(a + b, 0.0, 1.0);
    return v_Diffuse;
}

void main()
{
    // With no texture bound, Direct3D's texture argument reads white.
    vec4 texel = fx_HasTexture0 ? texture(fx_Texture0, v_Tex0) : vec4(1.0);
    vec4 c = v_Diffuse;
    if (fx_ColorOp != 1) {
        c.rgb = Op(fx_ColorOp, Arg(fx_ColorArg1, texel), Arg(fx_ColorArg2, texel)).rgb;
        if (fx_AlphaOp != 1)
            c.a = Op(fx_AlphaOp, Arg(fx_AlphaArg1, texel), Arg(fx_AlphaArg2, texel)).a;
    }
    if (fx_SpecularEnable)
        c.rgb = clamp(c.rgb + v_Specular.rgb, 0.0, 1.0);
    // Without fog the vertex section hands on 1; the test lets a specialised program drop the blend and v_Fog.
    if (fx_FogMode != 0)
        c.rgb = mix(fx_FogColor.rgb, c.rgb, v_Fog);
    fx_Color = c;
}
)";

// Unknown types fall back to float.
const char* GlslType(GfxUniformType type)
{
    switch (type) {
    case GfxUniformType::Float: return "float";
    case GfxUniformType::Float2: return "vec2";
    case GfxUniformType::Float3: return "vec3";
    case GfxUniformType::Float4: return "vec4";
    case GfxUniformType::Float4x4: return "mat4";
    case GfxUniformType::Int: return "int";
    case GfxUniformType::Bool: return "bool";
    case GfxUniformType::Texture: return "sampler2D";
    case GfxUniformType::TextureCube: return "samplerCube";
    }
    return "float";
}

/// The section with its "void main(" (any spacing) renamed, so the epilogue can call it.
std::string RenameMain(const std::string& text)
{
    // Scans for each "void" that starts a word and is followed by whitespace, then "main",
    // optional whitespace and '('. "void  main (void)" becomes "void fx_SectionMain(void)", while
    // "void mainImage(" and "myvoid main(" are left alone. Every such match in the text is
    // renamed, not only the first.
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = text.find("void", i);
        if (at == std::string::npos)
            break;
        size_t j = at + 4;
        const bool word = (at == 0 || !ident(text[at - 1])) && j < text.size() && space(text[j]);
        while (j < text.size() && space(text[j]))
            ++j;
        if (word && text.compare(j, 4, "main") == 0) {
            size_t k = j + 4;
            while (k < text.size() && space(text[k]))
                ++k;
            if (k < text.size() && text[k] == '(') {
                out.append(text, i, at - i);
                out += "void fx_SectionMain(";
                i = k + 1;
                continue;
            }
        }
        // A "void" that does not start a match is copied and the scan resumes just after it, so
        // each occurrence is examined once.
        out.append(text, i, at + 4 - i);
        i = at + 4;
    }
    out.append(text, i, std::string::npos);
    return out;
}

/// Declares each named uniform of `source` ("uniform T name;") as a constant of its value instead.
std::string WithConstants(std::string source, const GlConstants& constants)
{
    // Only a declaration whose line begins with "uniform " and which has exactly one space before
    // the name matches: "uniform bool fx_Lighting;" with "true" becomes "const bool fx_Lighting =
    // true;". Indented declarations and arrays stay uniforms, and names absent from the source are
    // ignored.
    for (const auto& [name, value] : constants) {
        const std::string tail = std::string(" ") + name + ";";
        for (size_t at = source.find(tail); at != std::string::npos; at = source.find(tail, at + 1)) {
            const size_t line = source.rfind('\n', at) + 1; // npos + 1 is 0: the first line
            if (source.compare(line, 8, "uniform ") != 0)
                continue;
            // The semicolon is replaced first because it lies after line, so line's offset still
            // holds for the second replacement.
            source.replace(at + tail.size() - 1, 1, " = " + value + ";");
            source.replace(line, 8, "const ");
        }
    }
    return source;
}

} // namespace

GLuint GlCompileShader(GLenum kind, const std::string& source, std::string* log, const char* label)
{
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The buffer has room for at least one character; c_str() then stops at the log's
        // terminating zero.
        std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, text.data());
        if (log)
            *log += std::string(label) + ": " + text.c_str();
        // On failure the shader is deleted and 0 returned, leaving the caller nothing to free.
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool GlLinkProgram(GLuint program, std::string* log)
{
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok)
        return true;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    if (log)
        *log += std::string("link: ") + text.c_str();
    // The program is deleted on failure, so the caller must neither use nor delete it again.
    glDeleteProgram(program);
    return false;
}

const char* GlFixedVertexSource() { return kFixedVertex; }
const char* GlFixedFragmentSource() { return kFixedFragment; }

bool GlBuildProgram(GlProgramInfo& info, const std::vector<GfxUniformDecl>& uniforms, const std::string& vertex,
                    const std::string& fragment, std::string* infoLog, const GlConstants& constants)
{
    std::string declarations;
    // Every declared uniform goes into both stages; GLSL links uniforms of the same name across
    // stages as one.
    for (const GfxUniformDecl& u : uniforms)
        declarations += std::string("uniform ") + GlslType(u.type) + " " + u.name + ";\n";
    // The section's main becomes a function that the epilogue's main calls; "#line 1" keeps the compiler's
    // line numbers those of the section.
    const std::string fragmentBody = RenameMain(fragment);
    // Constants are applied to the whole assembled text, prelude included, so a prelude uniform
    // such as fx_AlphaTestEnable can become a constant too.
    const std::string vs =
        WithConstants(std::string(kCommonPrelude) + kVertexPrelude + declarations + "#line 1\n" + vertex, constants);
    const std::string fs = WithConstants(
        std::string(kCommonPrelude) + kFragmentPrelude + declarations + "#line 1\n" + fragmentBody + kFragmentEpilogue,
        constants);

    GLuint v = GlCompileShader(GL_VERTEX_SHADER, vs, infoLog, "vertex");
    // The fragment stage is compiled only after a good vertex stage, so the log holds the first
    // failure; the vertex shader is freed when the fragment one fails.
    GLuint f = v ? GlCompileShader(GL_FRAGMENT_SHADER, fs, infoLog, "fragment") : 0;
    if (!v || !f) {
        if (v)
            glDeleteShader(v);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    // Names bound to slots 0 to 5 in GlAttribute order, before linking as GL requires for the
    // binding to take effect.
    const char* attributes[] = {"in_Position", "in_Normal", "in_Diffuse", "in_Specular", "in_Tex0", "in_Tex1"};
    for (GLuint i = 0; i < 6; ++i)
        glBindAttribLocation(program, i, attributes[i]);
    glBindFragDataLocation(program, 0, "fx_Color");
    const bool linked = GlLinkProgram(program, infoLog);
    // Deleting attached shaders only flags them; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    if (!linked)
        return false;

    info.program = program;
    // A name the program does not use, or one that became a constant, gives -1, which the upload
    // helpers skip.
    auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
    info.world = at("fx_World");
    info.view = at("fx_View");
    info.projection = at("fx_Projection");
    info.targetSize = at("fx_TargetSize");
    info.pretransformed = at("fx_Pretransformed");
    info.lightCount = at("fx_LightCount");
    info.lightType = at("fx_LightType");
    info.lightDiffuse = at("fx_LightDiffuse");
    info.lightSpecular = at("fx_LightSpecular");
    info.lightAmbient = at("fx_LightAmbient");
    info.lightPosition = at("fx_LightPosition");
    info.lightDirection = at("fx_LightDirection");
    info.lightAttenuation = at("fx_LightAttenuation");
    info.lightSpot = at("fx_LightSpot");
    info.materialDiffuse = at("fx_MaterialDiffuse");
    info.materialAmbient = at("fx_MaterialAmbient");
    info.materialSpecular = at("fx_MaterialSpecular");
    info.materialEmissive = at("fx_MaterialEmissive");
    info.materialPower = at("fx_MaterialPower");
    info.ambient = at("fx_Ambient");
    info.lighting = at("fx_Lighting");
    info.specularEnable = at("fx_SpecularEnable");
    info.colorVertex = at("fx_ColorVertex");
    info.diffuseSource = at("fx_DiffuseSource");
    info.specularSource = at("fx_SpecularSource");
    info.ambientSource = at("fx_AmbientSource");
    info.emissiveSource = at("fx_EmissiveSource");
    info.fogMode = at("fx_FogMode");
    info.fogStart = at("fx_FogStart");
    info.fogEnd = at("fx_FogEnd");
    info.fogDensity = at("fx_FogDensity");
    info.fogColor = at("fx_FogColor");
    info.alphaTestEnable = at("fx_AlphaTestEnable");
    info.alphaFunc = at("fx_AlphaFunc");
    info.alphaRef = at("fx_AlphaRef");
    info.colorOp = at("fx_ColorOp");
    info.colorArg1 = at("fx_ColorArg1");
    info.colorArg2 = at("fx_ColorArg2");
    info.alphaOp = at("fx_AlphaOp");
    info.alphaArg1 = at("fx_AlphaArg1");
    info.alphaArg2 = at("fx_AlphaArg2");
    info.textureFactor = at("fx_TextureFactor");
    info.hasTexture0 = at("fx_HasTexture0");

    // Texture parameters sample from stages 0, 1, ... in declaration order.
    glUseProgram(program);
    // The unit counts every texture declaration, used or dropped, so each keeps its declaration
    // index: with a float, Texture a and TextureCube b, a samples stage 0 and b stage 1.
    GLint unit = 0;
    info.user.clear();
    info.userTypes.clear();
    for (const GfxUniformDecl& u : uniforms) {
        const GLint location = at(u.name.c_str());
        info.user.push_back(location);
        info.userTypes.push_back(u.type);
        if (u.type == GfxUniformType::Texture || u.type == GfxUniformType::TextureCube) {
            if (location >= 0)
                glUniform1i(location, unit);
            ++unit;
        }
    }
    // The built-in program's fx_Texture0 samples stage 0. The program is still current on return,
    // which callers record in currentProgram.
    if (GLint t0 = at("fx_Texture0"); t0 >= 0)
        glUniform1i(t0, 0);
    return true;
}
