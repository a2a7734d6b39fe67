// The OpenGL device's draws: Direct3D state turned into GL state and program uniforms.

#include "Platform/Gfx/GlInternal.h"

#include "Base/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Maps a Direct3D comparison to GL's; D3DCMP_ALWAYS and any value not listed give GL_ALWAYS, so an
// out-of-range ZFUNC passes every fragment instead of failing it.
GLenum CompareFunc(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// D3DBLEND_ONE and every value not listed here become GL_ONE.
GLenum BlendFactor(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// D3DBLENDOP_ADD and any unknown operation become GL_FUNC_ADD; GL's MIN and MAX, like Direct3D's,
// ignore the blend factors.
GLenum BlendEquation(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// D3DTADDRESS_WRAP and unknown modes repeat; MIRRORONCE is sampled as plain clamp to edge, with no
// mirroring.
GLenum Wrap(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Unpacks an A8R8G8B8 D3DCOLOR into RGBA floats in 0..1: alpha is the top byte and blue the
// lowest. For example 0x80FF0000 gives (1, 0, 0, 128/255 ≈ 0.502).
void ColorValue(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

/// A point or direction of world space in view space (Direct3D row vectors).
D3DVECTOR ToView(const D3DMATRIX& v, const D3DVECTOR& p, float w)
{
    // Row vector times matrix: output component j is p.x*m[0][j] + p.y*m[1][j] + p.z*m[2][j] +
    // w*m[3][j]. With w = 1 the translation row m[3] is added (positions); with w = 0 it drops out
    // (directions).
    return {p.x * v.m[0][0] + p.y * v.m[1][0] + p.z * v.m[2][0] + w * v.m[3][0],
            p.x * v.m[0][1] + p.y * v.m[1][1] + p.z * v.m[2][1] + w * v.m[3][1],
            p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + w * v.m[3][2]};
}

constexpr GLenum kMaxAnisotropyEnum = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY

} // namespace

// Copies the render states that map onto fixed GL state; lighting, fog and the alpha test reach
// the programs as uniforms in UploadDeviceUniforms instead.
void GlDevice::ApplyRenderState()
{
    Impl& gl = *m_gl;
    // Nothing is sent when the serial matches the one applied last, so every change to
    // m_renderState must also change m_stateSerial or GL keeps the old state.
    if (gl.renderStateSerial == m_stateSerial)
        return;
    gl.renderStateSerial = m_stateSerial;
    ++m_counts.stateUploads;
    const DWORD* rs = m_renderState;
    // Depth testing needs all three: ZENABLE, a depth buffer on the bound GL target and a device
    // depth-stencil surface; ZENABLE with no depth attached draws untested rather than testing
    // against nothing.
    if (rs[D3DRS_ZENABLE] && gl.depthAttached && m_depthStencil) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Set even when the test is off; GL writes no depth while GL_DEPTH_TEST is disabled, so the
    // mask only takes effect with the test on.
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
        glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    } else {
        glDisable(GL_BLEND);
    }
    // The target is stored with Direct3D's top row at GL's bottom, which mirrors winding: what Direct3D sees
    // clockwise on screen is counter-clockwise here, GL's front face.
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        break;
    // D3DCULL_CW removes what Direct3D sees as clockwise, which after the mirroring above is GL's
    // counter-clockwise front face.
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_FRONT);
        break;
    // D3DCULL_NONE and any other value draw both sides.
    default: glDisable(GL_CULL_FACE); break;
    }
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    // Bits 0 to 3 of COLORWRITEENABLE are red, green, blue and alpha: 0xF writes all four, 0x7
    // leaves the target's alpha untouched.
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    // Only D3DFILL_WIREFRAME draws lines; D3DFILL_POINT and D3DFILL_SOLID both fill.
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (rs[D3DRS_MULTISAMPLEANTIALIAS])
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    if (rs[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    // Each render-state upload leaves scissoring off, whatever was set before.
    glDisable(GL_SCISSOR_TEST);
}

// Binds each stage's texture to its unit and brings the unit's sampler object in line with the
// stage's sampler state, sending GL only what differs from the copies cached in Impl.
void GlDevice::ApplyTextures(bool fixedProgram)
{
    Impl& gl = *m_gl;
    for (int unit = 0; unit < GFX_MAX_STAGES; ++unit) {
        GfxBaseTexture* t = m_textures[unit];
        // A stage holds either a 2D or a cube texture; the other target's binding is set to 0 so a
        // unit never keeps a stale texture there. m_native carries the GL texture name.
        const GLuint name2D = t && t->GetType() == D3DRTYPE_TEXTURE ? static_cast<GLuint>(t->m_native) : 0;
        const GLuint nameCube = t && t->GetType() == D3DRTYPE_CUBETEXTURE ? static_cast<GLuint>(t->m_native) : 0;
        // When both cached names already match, the unit is neither selected nor rebound.
        if (gl.texture2D[unit] != name2D || gl.textureCube[unit] != nameCube) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, name2D);
            glBindTexture(GL_TEXTURE_CUBE_MAP, nameCube);
            gl.texture2D[unit] = name2D;
            gl.textureCube[unit] = nameCube;
        }
        const DWORD* ss = m_samplerState[unit];
        // A texture of one level reads the same with or without a mip filter, and a software rasterizer spares
        // the level computation for every pixel without one (render targets all have one level).
        const bool oneLevel = t && t->GetLevelCount() == 1;
        // The sampler is left alone when it was applied before with the same one-level flag and
        // all D3DSAMP_COUNT values unchanged; a texture switching between one and several levels
        // forces a resend, because the minification filter depends on it.
        if (gl.samplerValid[unit] && gl.samplerOneLevel[unit] == oneLevel &&
            std::equal(ss, ss + D3DSAMP_COUNT, gl.samplerApplied[unit].begin()))
            continue;
        const GLuint s = gl.samplers[unit];
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(ss[D3DSAMP_ADDRESSU])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(ss[D3DSAMP_ADDRESSV])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, static_cast<GLint>(Wrap(ss[D3DSAMP_ADDRESSW])));
        float border[4];
        ColorValue(ss[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        // LINEAR and anything above it, anisotropic included, filter linearly; NONE and POINT take
        // the nearest texel.
        const bool linearMag = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        const bool linearMin = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        // The mip filter picks GL's mipmap mode: MINFILTER LINEAR with MIPFILTER POINT gives
        // GL_LINEAR_MIPMAP_NEAREST on a five-level texture but plain GL_LINEAR on a one-level one;
        // MIPFILTER NONE never uses mipmaps.
        if (!oneLevel && ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (!oneLevel && ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
        // Direct3D stores the bias as the bit pattern of a float in the DWORD, hence a
        // reinterpretation rather than a conversion.
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, GfxBitsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
        // MAXMIPLEVEL is the index of the most detailed level Direct3D may use, which is GL's
        // minimum LOD: 2 keeps levels 0 and 1 from ever being sampled, 0 allows all.
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
        // Only touched when gl.anisotropy is set. Filters other than anisotropic get 1, which
        // turns it off; a MAXANISOTROPY of 0 is raised to 1.
        if (gl.anisotropy) {
            const float anisotropy = ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC
                                         ? static_cast<float>(std::max<DWORD>(ss[D3DSAMP_MAXANISOTROPY], 1))
                                         : 1.0f;
            glSamplerParameterf(s, kMaxAnisotropyEnum, anisotropy);
        }
        // Recording what was sent lets the next call skip this unit.
        std::copy(ss, ss + D3DSAMP_COUNT, gl.samplerApplied[unit].begin());
        gl.samplerValid[unit] = true;
        gl.samplerOneLevel[unit] = oneLevel;
    }
    (void)fixedProgram;
}

// Sends the device-state uniforms to the given program, which must be current because glUniform
// writes to the program in use. Each program remembers what it last received, so the same state is
// not sent to it twice.
void GlDevice::UploadDeviceUniforms(const GlProgramInfo& constInfo, bool pretransformed)
{
    Impl& gl = *m_gl;
    auto& info = const_cast<GlProgramInfo&>(constInfo);
    // Target size and the pretransformed flag are compared with this program's copies on every
    // call, before the serial test below, so they reach it even when m_stateSerial has not moved.
    const bool sizeChanged = info.uploadedWidth != gl.targetWidth || info.uploadedHeight != gl.targetHeight;
    if (sizeChanged && info.targetSize >= 0)
        glUniform2f(info.targetSize, static_cast<float>(gl.targetWidth), static_cast<float>(gl.targetHeight));
    info.uploadedWidth = gl.targetWidth;
    info.uploadedHeight = gl.targetHeight;
    if (info.pretransformed >= 0 && info.uploadedPretransformed != int(pretransformed))
        glUniform1i(info.pretransformed, pretransformed);
    info.uploadedPretransformed = pretransformed;
    // Sent on every draw, whatever the serial says.
    if (info.hasTexture0 >= 0)
        glUniform1i(info.hasTexture0, m_textures[0] && m_textures[0]->GetType() == D3DRTYPE_TEXTURE);
    // The serial is kept per program: after drawing with A and then B, switching back to A resends
    // the whole set to A only if the state changed in between.
    if (info.uploadedSerial == m_stateSerial)
        return;
    info.uploadedSerial = m_stateSerial;
    ++m_counts.uniformUploads;

    const DWORD* rs = m_renderState;
    // Each helper skips a location of -1: the uniform is absent, dropped by the linker, or
    // declared as a constant in a specialised variant whose value is already built into the
    // program.
    auto color = [&](GLint at, const D3DCOLORVALUE& c) {
        if (at >= 0)
            glUniform4f(at, c.r, c.g, c.b, c.a);
    };
    auto packed = [&](GLint at, D3DCOLOR c) {
        if (at < 0)
            return;
        float v[4];
        ColorValue(c, v);
        glUniform4fv(at, 1, v);
    };
    auto integer = [&](GLint at, int v) {
        if (at >= 0)
            glUniform1i(at, v);
    };
    auto real = [&](GLint at, float v) {
        if (at >= 0)
            glUniform1f(at, v);
    };
    if (info.world >= 0)
        glUniformMatrix4fv(info.world, 1, GL_FALSE, &m_world.m[0][0]);
    if (info.view >= 0)
        glUniformMatrix4fv(info.view, 1, GL_FALSE, &m_view.m[0][0]);
    if (info.projection >= 0)
        glUniformMatrix4fv(info.projection, 1, GL_FALSE, &m_projection.m[0][0]);

    // Enabled lights among the first kMaxLights are packed into the first n slots, at most
    // kGlMaxLights of them; lights 0, 3 and 5 enabled fill slots 0 to 2 and set the count to 3.
    // The zero-filled rest is still sent, as each upload covers kGlMaxLights elements.
    if (info.lightCount >= 0) {
        GLint type[kGlMaxLights] = {};
        float diffuse[kGlMaxLights][4] = {}, specular[kGlMaxLights][4] = {}, ambient[kGlMaxLights][4] = {};
        float position[kGlMaxLights][3] = {}, direction[kGlMaxLights][3] = {};
        float attenuation[kGlMaxLights][4] = {}, spot[kGlMaxLights][3] = {};
        int n = 0;
        for (int i = 0; i < kMaxLights && n < kGlMaxLights; ++i) {
            if (!m_lightEnabled[i])
                continue;
            const D3DLIGHT9& l = m_lights[i];
            // D3DLIGHTTYPE values are kept as they are: the shader tests 3 for directional and 2
            // for spot, and lights anything else as a point.
            type[n] = static_cast<GLint>(l.Type);
            const D3DCOLORVALUE* colours[] = {&l.Diffuse, &l.Specular, &l.Ambient};
            float(*out[])[4] = {diffuse, specular, ambient};
            for (int k = 0; k < 3; ++k) {
                out[k][n][0] = colours[k]->r;
                out[k][n][1] = colours[k]->g;
                out[k][n][2] = colours[k]->b;
                out[k][n][3] = colours[k]->a;
            }
            // Positions (w = 1) and directions (w = 0) go into view space with the current view
            // matrix, the space in which the vertex section does its lighting.
            const D3DVECTOR p = ToView(m_view, l.Position, 1), d = ToView(m_view, l.Direction, 0);
            position[n][0] = p.x, position[n][1] = p.y, position[n][2] = p.z;
            direction[n][0] = d.x, direction[n][1] = d.y, direction[n][2] = d.z;
            attenuation[n][0] = l.Attenuation0;
            attenuation[n][1] = l.Attenuation1;
            attenuation[n][2] = l.Attenuation2;
            // A Range of 0 or less becomes a huge distance, so the shader's range cut-off never
            // rejects the light.
            attenuation[n][3] = l.Range > 0 ? l.Range : 3.4e38f;
            // Theta and Phi are full cone angles; the shader compares the cosine of the angle to
            // the axis with these half-angle cosines. With Theta = π/2 the inner cone ends where
            // that cosine falls below cos(π/4) ≈ 0.707.
            spot[n][0] = std::cos(l.Theta * 0.5f);
            spot[n][1] = std::cos(l.Phi * 0.5f);
            spot[n][2] = l.Falloff;
            ++n;
        }
        glUniform1i(info.lightCount, n);
        if (info.lightType >= 0)
            glUniform1iv(info.lightType, kGlMaxLights, type);
        if (info.lightDiffuse >= 0)
            glUniform4fv(info.lightDiffuse, kGlMaxLights, &diffuse[0][0]);
        if (info.lightSpecular >= 0)
            glUniform4fv(info.lightSpecular, kGlMaxLights, &specular[0][0]);
        if (info.lightAmbient >= 0)
            glUniform4fv(info.lightAmbient, kGlMaxLights, &ambient[0][0]);
        if (info.lightPosition >= 0)
            glUniform3fv(info.lightPosition, kGlMaxLights, &position[0][0]);
        if (info.lightDirection >= 0)
            glUniform3fv(info.lightDirection, kGlMaxLights, &direction[0][0]);
        if (info.lightAttenuation >= 0)
            glUniform4fv(info.lightAttenuation, kGlMaxLights, &attenuation[0][0]);
        if (info.lightSpot >= 0)
            glUniform3fv(info.lightSpot, kGlMaxLights, &spot[0][0]);
    }
    color(info.materialDiffuse, m_material.Diffuse);
    color(info.materialAmbient, m_material.Ambient);
    color(info.materialSpecular, m_material.Specular);
    color(info.materialEmissive, m_material.Emissive);
    real(info.materialPower, m_material.Power);
    // The global ambient is a packed D3DCOLOR, unlike the material colours, which are already
    // floats.
    packed(info.ambient, rs[D3DRS_AMBIENT]);
    integer(info.lighting, rs[D3DRS_LIGHTING] != 0);
    integer(info.specularEnable, rs[D3DRS_SPECULARENABLE] != 0);
    integer(info.colorVertex, rs[D3DRS_COLORVERTEX] != 0);
    integer(info.diffuseSource, static_cast<int>(rs[D3DRS_DIFFUSEMATERIALSOURCE]));
    integer(info.specularSource, static_cast<int>(rs[D3DRS_SPECULARMATERIALSOURCE]));
    integer(info.ambientSource, static_cast<int>(rs[D3DRS_AMBIENTMATERIALSOURCE]));
    integer(info.emissiveSource, static_cast<int>(rs[D3DRS_EMISSIVEMATERIALSOURCE]));
    // Fog applies when enabled with a vertex or table mode; both are computed per vertex here.
    int fogMode = 0;
    // A table mode other than D3DFOG_NONE takes precedence over the vertex mode; with FOGENABLE
    // off the mode stays 0 and the shader leaves colours unfogged.
    if (rs[D3DRS_FOGENABLE])
        fogMode = static_cast<int>(rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE]
                                                                         : rs[D3DRS_FOGVERTEXMODE]);
    integer(info.fogMode, fogMode);
    // Fog start, end and density are floats stored by bit pattern in their DWORDs.
    real(info.fogStart, GfxBitsFloat(rs[D3DRS_FOGSTART]));
    real(info.fogEnd, GfxBitsFloat(rs[D3DRS_FOGEND]));
    real(info.fogDensity, GfxBitsFloat(rs[D3DRS_FOGDENSITY]));
    packed(info.fogColor, rs[D3DRS_FOGCOLOR]);
    integer(info.alphaTestEnable, rs[D3DRS_ALPHATESTENABLE] != 0);
    integer(info.alphaFunc, static_cast<int>(rs[D3DRS_ALPHAFUNC]));
    // Only the low byte of ALPHAREF counts, sent as 0..255 to match the shader's 8-bit alpha: 0x80
    // becomes 128.
    real(info.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
    // Only stage 0's texture-stage state is uploaded; later stages' operations never reach the
    // programs.
    const DWORD* ts = m_stageState[0];
    integer(info.colorOp, static_cast<int>(ts[D3DTSS_COLOROP]));
    integer(info.colorArg1, static_cast<int>(ts[D3DTSS_COLORARG1]));
    integer(info.colorArg2, static_cast<int>(ts[D3DTSS_COLORARG2]));
    integer(info.alphaOp, static_cast<int>(ts[D3DTSS_ALPHAOP]));
    integer(info.alphaArg1, static_cast<int>(ts[D3DTSS_ALPHAARG1]));
    integer(info.alphaArg2, static_cast<int>(ts[D3DTSS_ALPHAARG2]));
    packed(info.textureFactor, rs[D3DRS_TEXTUREFACTOR]);
}

/// The built-in program specialised to the current fixed-function state, built on first use; the general one where
/// a state value lies outside what the specialisation encodes or the variant does not build.
const GlProgramInfo* GlDevice::FixedProgram(bool pretransformed)
{
    Impl& gl = *m_gl;
    const DWORD* rs = m_renderState;
    const DWORD* ts = m_stageState[0];
    // Derived exactly as in UploadDeviceUniforms, so the key agrees with the value the general
    // program would receive as a uniform.
    int fogMode = 0;
    if (rs[D3DRS_FOGENABLE])
        fogMode = static_cast<int>(rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE]
                                                                         : rs[D3DRS_FOGVERTEXMODE]);
    // Pretransformed vertices skip lighting in the vertex section, so lighting never enters the
    // key for them.
    const bool lighting = !pretransformed && rs[D3DRS_LIGHTING] != 0;
    const bool texture = m_textures[0] && m_textures[0]->GetType() == D3DRTYPE_TEXTURE;
    // One key field: value fills bits bits of the key; boolean fields become the GLSL literals
    // true and false, the others decimal integers.
    struct Field {
        const char* name;
        DWORD value;
        unsigned bits;
        bool boolean;
    };
    // Material sources only matter with lighting; the rest of the key is what the two sections switch on.
    const Field fields[] = {
        {"fx_Pretransformed", pretransformed, 1, true},
        {"fx_Lighting", lighting, 1, true},
        {"fx_SpecularEnable", rs[D3DRS_SPECULARENABLE] != 0, 1, true},
        {"fx_ColorVertex", lighting && rs[D3DRS_COLORVERTEX] != 0, 1, true},
        {"fx_DiffuseSource", lighting ? rs[D3DRS_DIFFUSEMATERIALSOURCE] : 0, 2, false},
        {"fx_SpecularSource", lighting ? rs[D3DRS_SPECULARMATERIALSOURCE] : 0, 2, false},
        {"fx_AmbientSource", lighting ? rs[D3DRS_AMBIENTMATERIALSOURCE] : 0, 2, false},
        {"fx_EmissiveSource", lighting ? rs[D3DRS_EMISSIVEMATERIALSOURCE] : 0, 2, false},
        {"fx_FogMode", pretransformed ? 0u : DWORD(fogMode), 2, false},
        {"fx_AlphaTestEnable", rs[D3DRS_ALPHATESTENABLE] != 0, 1, true},
        {"fx_AlphaFunc", rs[D3DRS_ALPHATESTENABLE] ? rs[D3DRS_ALPHAFUNC] : 0, 4, false},
        {"fx_ColorOp", ts[D3DTSS_COLOROP], 5, false},
        {"fx_ColorArg1", ts[D3DTSS_COLORARG1], 6, false},
        {"fx_ColorArg2", ts[D3DTSS_COLORARG2], 6, false},
        {"fx_AlphaOp", ts[D3DTSS_ALPHAOP], 5, false},
        {"fx_AlphaArg1", ts[D3DTSS_ALPHAARG1], 6, false},
        {"fx_AlphaArg2", ts[D3DTSS_ALPHAARG2], 6, false},
        {"fx_HasTexture0", texture, 1, true},
    };
    // Fields are shifted in from the top in declaration order; their widths add up to 54 bits, so
    // the key fits in 64. Two states share a key only when every field value is equal.
    uint64_t key = 0;
    for (const Field& f : fields) {
        // A value too wide for its field, such as a colour argument of 64 or more in its 6 bits,
        // cannot be keyed, so the general program driven by uniforms draws instead.
        if (f.value >= (1u << f.bits))
            return &gl.fixed;
        key = (key << f.bits) | f.value;
    }
    // operator[] inserts an empty entry for a new key, filled in below.
    std::unique_ptr<GlProgramInfo>& variant = gl.fixedVariants[key];
    if (!variant) {
        GlConstants constants;
        for (const Field& f : fields)
            constants.emplace_back(f.name, f.boolean ? (f.value ? "true" : "false") : std::to_string(f.value));
        variant = std::make_unique<GlProgramInfo>();
        variant->fixed = true;
        std::string log;
        // On failure the entry stays with program 0: later draws with this key return the general
        // program at once, without trying to build again.
        if (!GlBuildProgram(*variant, {}, GlFixedVertexSource(), GlFixedFragmentSource(), &log, constants)) {
            LogError("GlDevice: a variant of the built-in program does not build:\n%s\n", log.c_str());
            variant->program = 0;
        }
        gl.currentProgram = variant->program; // building leaves it bound
    }
    return variant->program ? variant.get() : &gl.fixed;
}

/// The effect's program, or with the alpha test off its variant without the test (built on first use): a program
/// that can discard pixels keeps a software rasterizer from writing whole blocks straight, so every pass with the
/// test off would pay for a test it does not make. Whichever draws is first brought up to the constants last set
/// on the program.
const GlProgramInfo* GlDevice::EffectProgram(GlProgramInfo& base)
{
    // With the alpha test off, effect draws use a variant in which fx_AlphaTestEnable is fixed to
    // false, built once per base program; after a failed build the base program, test included,
    // draws from then on.
    Impl& gl = *m_gl;
    GlProgramInfo* chosen = &base;
    if (!m_renderState[D3DRS_ALPHATESTENABLE] && !base.withoutAlphaTestFailed) {
        if (!base.withoutAlphaTest) {
            auto variant = std::make_unique<GlProgramInfo>();
            std::string log;
            const GfxProgramDesc& desc = m_program->Desc();
            // Built from the effect's own description, with only the alpha-test switch turned into
            // a constant.
            if (GlBuildProgram(*variant, desc.uniforms, desc.vertexSource, desc.fragmentSource, &log,
                               {{"fx_AlphaTestEnable", "false"}})) {
                gl.currentProgram = variant->program; // building leaves it bound
                base.withoutAlphaTest = std::move(variant);
            } else {
                LogError("GlDevice: program \"%s\" without the alpha test does not build:\n%s\n", desc.name.c_str(),
                         log.c_str());
                base.withoutAlphaTestFailed = true;
                gl.currentProgram = 0; // a failed link may leave any program bound
            }
        }
        if (base.withoutAlphaTest)
            chosen = base.withoutAlphaTest.get();
    }
    // The effect's constant values live on the base; the base and its variant each record which
    // userSerial they were last sent, so switching between them resends all set values to
    // whichever is behind.
    if (chosen->userSerialUploaded != base.userSerial) {
        // GlUploadUserConstant writes to the current program, so the chosen one is made current
        // first.
        if (gl.currentProgram != chosen->program) {
            glUseProgram(chosen->program);
            gl.currentProgram = chosen->program;
            ++m_counts.programSwitches;
        }
        // Only constants that were ever set are sent; the others keep whatever the program holds.
        for (size_t i = 0; i < base.userValueSet.size() && i < chosen->user.size(); ++i)
            if (base.userValueSet[i])
                GlUploadUserConstant(*chosen, i, base.userValues[i].data());
        chosen->userSerialUploaded = base.userSerial;
        ++m_counts.uniformUploads;
    }
    return chosen;
}

HRESULT GlDevice::DrawBackend(const DrawCall& draw)
{
    Impl& gl = *m_gl;
    // Without a usable target nothing is drawn and the call fails.
    if (!BindTarget())
        return D3DERR_INVALIDCALL;
    ApplyRenderState();

    const bool pretransformed = (m_fvf & D3DFVF_XYZRHW) != 0;
    // m_native2 holds the effect's GlProgramInfo; without an effect, the built-in program
    // specialised to the current state draws.
    const GlProgramInfo* info =
        m_program ? EffectProgram(*reinterpret_cast<GlProgramInfo*>(m_program->m_native2))
                  : FixedProgram(pretransformed);
    if (!info)
        return D3DERR_INVALIDCALL;
    // The program is made current before UploadDeviceUniforms, whose glUniform calls go to the
    // program in use.
    if (gl.currentProgram != info->program) {
        glUseProgram(info->program);
        gl.currentProgram = info->program;
        ++m_counts.programSwitches;
    }
    UploadDeviceUniforms(*info, pretransformed);
    ApplyTextures(info->fixed);

    // Vertex layout of the two formats drawn.
    glBindVertexArray(gl.vao);
    GLsizei stride;
    uintptr_t base;
    // A draw from user memory copies numVertices * stride bytes into the shared stream buffer each
    // time, so attribute offsets start at 0.
    if (draw.userData) {
        stride = static_cast<GLsizei>(draw.userStride);
        glBindBuffer(GL_ARRAY_BUFFER, gl.streamVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(draw.numVertices) * stride, draw.userData, GL_STREAM_DRAW);
        ++m_counts.bufferUploads;
        base = 0;
    } else {
        stride = static_cast<GLsizei>(m_streamStride);
        // What the draw reads by its own account; the device checked that every index stays inside the buffer.
        const uint64_t end = m_streamOffset + (uint64_t(std::max(draw.baseVertex, 0)) + draw.minIndex +
                                               draw.numVertices) * uint64_t(stride);
        // Only the bytes up to the draw's last vertex are stored, capped at the buffer's length:
        // offset 0, baseVertex 10, minIndex 0, 100 vertices and a 48-byte stride store 110 × 48 =
        // 5280 bytes. A negative baseVertex counts as 0 here.
        GlStoreBuffer(*m_stream, m_stream->Bytes(), m_stream->Length(),
                      static_cast<UINT>(std::min<uint64_t>(end, m_stream->Length())));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(m_stream->m_native));
        base = m_streamOffset;
    }
    // All attributes share the stride; offsets are added to base, which is the stream offset
    // inside the bound buffer, or 0 for user data.
    auto attribute = [&](GLuint slot, GLint size, GLenum type, GLboolean normalise, uintptr_t offset) {
        glEnableVertexAttribArray(slot);
        glVertexAttribPointer(slot, size, type, normalise, stride, reinterpret_cast<const void*>(base + offset));
    };
    // A disabled array makes every vertex read the constant value given here.
    auto constant = [](GLuint slot, float x, float y, float z, float w) {
        glDisableVertexAttribArray(slot);
        glVertexAttrib4f(slot, x, y, z, w);
    };
    // Pretransformed layout: x, y, z, rhw floats in bytes 0 to 15, the D3DCOLOR diffuse at 16 and
    // one coordinate pair at 20, ending at byte 28. A size of GL_BGRA reads the colour's bytes in
    // Direct3D's memory order and delivers them as RGBA normalised to 0..1.
    if (pretransformed) {
        attribute(kAttrPosition, 4, GL_FLOAT, GL_FALSE, 0);
        attribute(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
        attribute(kAttrTex0, 2, GL_FLOAT, GL_FALSE, 20);
        constant(kAttrNormal, 0, 0, 0, 0);
        constant(kAttrSpecular, 0, 0, 0, 0);
        constant(kAttrTex1, 0, 0, 0, 1);
    } else {
        // Untransformed layout: position and normal of three floats each, diffuse at 24, specular
        // at 28, and two coordinate pairs at 32 and 40, ending at byte 48.
        attribute(kAttrPosition, 3, GL_FLOAT, GL_FALSE, 0);
        attribute(kAttrNormal, 3, GL_FLOAT, GL_FALSE, 12);
        attribute(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24);
        attribute(kAttrSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 28);
        attribute(kAttrTex0, 2, GL_FLOAT, GL_FALSE, 32);
        attribute(kAttrTex1, 2, GL_FLOAT, GL_FALSE, 40);
    }

    ++m_counts.draws;
    if (draw.userData) {
        // User data is drawn as a triangle strip: n triangles take n + 2 vertices, so a quad of
        // two triangles uses four.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(draw.primitiveCount + 2));
    } else {
        // Indices are 16-bit, two bytes each, and the store covers up to the draw's last index:
        // startIndex 6 with 4 triangles needs (6 + 12) × 2 = 36 bytes.
        GlStoreBuffer(*m_indices, m_indices->Bytes(), m_indices->Length(),
                      (draw.startIndex + draw.primitiveCount * 3) * 2);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(m_indices->m_native));
        // The first index lies startIndex × 2 bytes into the buffer; baseVertex is added to every
        // index read.
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(draw.primitiveCount * 3), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(draw.startIndex) * 2), draw.baseVertex);
    }
    // glGetError also reports an error flag left by any earlier GL call, so such an error fails
    // this draw too.
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}
