// Scaled copies between textures drawn as one textured rectangle. A framebuffer blit goes through the driver's
// general blit code; on a software rasterizer a rectangle read straight from a texture coordinate, with no depth
// buffer, no blending and no other arithmetic, runs on its fast fixed-point path instead, several times cheaper.

#include "Platform/Gfx/GlInternal.h"

#include "Base/Log.h"

namespace {

// The rectangle's corners come from the vertex number, so the copy needs no vertex buffer: x and y in the
// destination's clip space, the texture coordinate handed on unchanged.
const char* kCopyVertex = R"(#version 330 core
uniform vec4 u_To;   // left, top, right, bottom in clip space
uniform vec4 u_From; // the same corners in texture coordinates
out vec2 v_Tex;
void main()
{
    bool right = gl_VertexID == 0 || gl_VertexID == 1;
    bool bottom = gl_VertexID == 1 || gl_VertexID == 3;
    gl_Position = vec4(right ? u_To.z : u_To.x, bottom ? u_To.w : u_To.y, 0.0, 1.0);
    v_Tex = vec2(right ? u_From.z : u_From.x, bottom ? u_From.w : u_From.y);
}
)";

const char* kCopyFragment = R"(#version 330 core
uniform sampler2D u_Source;
in vec2 v_Tex;
out vec4 o_Color;
void main()
{
    o_Color = texture(u_Source, v_Tex);
}
)";

/// Builds the copy program once; false (logged once) where it cannot be built, and the caller blits instead.
bool ReadyCopyProgram(GlDevice::Impl& gl)
{
    if (gl.copyProgram)
        return true;
    if (gl.copyProgramFailed)
        return false;
    std::string log;
    GLuint v = GlCompileShader(GL_VERTEX_SHADER, kCopyVertex, &log, "vertex");
    GLuint f = v ? GlCompileShader(GL_FRAGMENT_SHADER, kCopyFragment, &log, "fragment") : 0;
    bool linked = false;
    GLuint program = 0;
    if (v && f) {
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glBindFragDataLocation(program, 0, "o_Color");
        linked = GlLinkProgram(program, &log);
    }
    if (v)
        glDeleteShader(v);
    if (f)
        glDeleteShader(f);
    if (!linked) {
        LogError("GlDevice: the copy program does not build; scaled copies are blitted\n%s\n", log.c_str());
        gl.copyProgramFailed = true;
        return false;
    }
    gl.copyProgram = program;
    gl.copyTo = glGetUniformLocation(program, "u_To");
    gl.copyFrom = glGetUniformLocation(program, "u_From");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_Source"), 0);
    glGenVertexArrays(1, &gl.copyVao);
    glGenSamplers(1, &gl.copySampler);
    glSamplerParameteri(gl.copySampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(gl.copySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

} // namespace

bool GlDrawCopyQuad(GlDevice::Impl& gl, GLuint source, UINT sourceWidth, UINT sourceHeight, const RECT& from,
                    UINT destWidth, UINT destHeight, const RECT& to, bool linear)
{
    if (!ReadyCopyProgram(gl))
        return false;
    // Rows are stored top first in both images, so a rectangle's top edge is its lower coordinate in each.
    const float sw = float(sourceWidth), sh = float(sourceHeight), dw = float(destWidth), dh = float(destHeight);
    glUseProgram(gl.copyProgram);
    gl.currentProgram = gl.copyProgram;
    glUniform4f(gl.copyTo, 2.0f * float(to.left) / dw - 1.0f, 2.0f * float(to.top) / dh - 1.0f,
                2.0f * float(to.right) / dw - 1.0f, 2.0f * float(to.bottom) / dh - 1.0f);
    glUniform4f(gl.copyFrom, float(from.left) / sw, float(from.top) / sh, float(from.right) / sw,
                float(from.bottom) / sh);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    gl.texture2D[0] = source;
    glBindSampler(0, gl.copySampler);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(gl.copySampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(gl.copySampler, GL_TEXTURE_MAG_FILTER, filter);
    glViewport(0, 0, GLsizei(destWidth), GLsizei(destHeight));
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindVertexArray(gl.copyVao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(gl.vao);
    glBindSampler(0, gl.samplers[0]);
    // Everything set here is sent again before the next draw.
    gl.renderStateSerial = 0;
    gl.targetValid = false;
    return true;
}

void GlFreeCopyQuad(GlDevice::Impl& gl)
{
    if (gl.copyProgram)
        glDeleteProgram(gl.copyProgram);
    if (gl.copyVao)
        glDeleteVertexArrays(1, &gl.copyVao);
    if (gl.copySampler)
        glDeleteSamplers(1, &gl.copySampler);
}
