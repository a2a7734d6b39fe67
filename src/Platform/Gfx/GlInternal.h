#pragma once
// The OpenGL device's own objects and the shader programs it builds; shared by its source files only.

#include "Platform/Gfx/GlDevice.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

/// Vertex attribute slots, bound by name before linking.
enum GlAttribute : GLuint { kAttrPosition = 0, kAttrNormal, kAttrDiffuse, kAttrSpecular, kAttrTex0, kAttrTex1 };

/// A standalone surface's second handle when its first names a texture rather than a renderbuffer.
constexpr uintptr_t kTextureBacked = 1;
/// Binds the buffer to GL_COPY_WRITE_BUFFER with storage for at least its first `needed` bytes (of `length`); true
/// when it made that storage, from the contents kept in memory. A vertex or index buffer's second handle is the
/// size of its storage: the storage covers what was uploaded or drawn so far, growing by doubling, so that the
/// driver does not clear each buffer at its full size when it is made, nor the part a run never fills (most of the
/// frame's vertex ring at the menus).
bool GlStoreBuffer(GfxResource& buffer, const uint8_t* bytes, UINT length, UINT needed);

constexpr int kGlMaxLights = 8; ///< lights the built-in program evaluates (the first enabled ones)

/// A linked program with the locations of the device-state uniforms and of the effect's own uniforms.
struct GlProgramInfo {
    GLuint program = 0;
    bool fixed = false;            ///< the built-in fixed-function program
    std::vector<GLint> user;       ///< per declared uniform (-1 where the linker dropped it)
    std::vector<GfxUniformType> userTypes;
    uint64_t uploadedSerial = 0;   ///< the device state serial last uploaded
    int uploadedPretransformed = -1;
    UINT uploadedWidth = 0, uploadedHeight = 0;

    GLint world = -1, view = -1, projection = -1, targetSize = -1, pretransformed = -1;
    GLint lightCount = -1, lightType = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1;
    GLint lightPosition = -1, lightDirection = -1, lightAttenuation = -1, lightSpot = -1;
    GLint materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1, materialEmissive = -1,
          materialPower = -1;
    GLint ambient = -1, lighting = -1, specularEnable = -1, colorVertex = -1;
    GLint diffuseSource = -1, specularSource = -1, ambientSource = -1, emissiveSource = -1;
    GLint fogMode = -1, fogStart = -1, fogEnd = -1, fogDensity = -1, fogColor = -1;
    GLint alphaTestEnable = -1, alphaFunc = -1, alphaRef = -1;
    GLint colorOp = -1, colorArg1 = -1, colorArg2 = -1, alphaOp = -1, alphaArg1 = -1, alphaArg2 = -1;
    GLint textureFactor = -1, hasTexture0 = -1;

    // An effect program keeps its constants' latest values (as 32-bit words, up to a matrix each); they are sent
    // before a draw to the program that draws, it or its variant without the alpha test (built on the first draw
    // with the test off).
    std::vector<std::array<uint32_t, 16>> userValues;
    std::vector<bool> userValueSet;
    uint64_t userSerial = 0;         ///< bumped by every constant set
    uint64_t userSerialUploaded = 0; ///< the serial of the values this program was last sent
    std::unique_ptr<GlProgramInfo> withoutAlphaTest;
    bool withoutAlphaTestFailed = false;
};

/// Compiles one shader; 0 on failure, with the compiler's log appended to `log` after `label`.
GLuint GlCompileShader(GLenum kind, const std::string& source, std::string* log, const char* label);
/// Links a program with its shaders attached; false, with the linker's log appended to `log` and the program
/// deleted, on failure.
bool GlLinkProgram(GLuint program, std::string* log);
/// Sends one of an effect program's declared constants (GL program current).
void GlUploadUserConstant(const GlProgramInfo& info, size_t index, const void* values);

/// Uniforms of the built-in program turned into constants: name and GLSL literal.
using GlConstants = std::vector<std::pair<const char*, std::string>>;

/// Compiles and links one program from GLSL sections (the prelude is added here). The info log is filled on failure.
/// Uniforms named in `constants` are declared as constants of those values instead, so that the compiler drops the
/// code they switch off.
bool GlBuildProgram(GlProgramInfo& info, const std::vector<GfxUniformDecl>& uniforms, const std::string& vertex,
                    const std::string& fragment, std::string* infoLog, const GlConstants& constants = {});
/// Draws the `from` rectangle of 2D texture `source` (level 0) over the `to` rectangle of the framebuffer bound for
/// drawing, as one textured rectangle with the linear or point filter; false where the copy program cannot be
/// built. The device's GL state caches are marked stale.
bool GlDrawCopyQuad(GlDevice::Impl& gl, GLuint source, UINT sourceWidth, UINT sourceHeight, const RECT& from,
                    UINT destWidth, UINT destHeight, const RECT& to, bool linear);
/// Frees what GlDrawCopyQuad made (with the context current).
void GlFreeCopyQuad(GlDevice::Impl& gl);
/// The built-in program's vertex and fragment sections.
const char* GlFixedVertexSource();
const char* GlFixedFragmentSource();

struct GlDevice::Impl {
    SDL_Window* window = nullptr;
    bool ownWindow = false;
    SDL_GLContext context = nullptr;
    bool videoStarted = false;
    bool anisotropy = false;
    GLint maxSamples = 0;

    GLuint vao = 0, streamVbo = 0;
    GLuint targetFbo = 0, backFbo = 0, resolveFbo = 0, readFbo = 0, drawFbo = 0;
    GLuint backColorFbo = 0;     ///< the back buffer's colour without depth

    GLuint resolveColor = 0;     ///< single-sample copy of a multisampled back buffer
    GLuint plainDepth = 0;       ///< single-sample depth for texture targets when the main depth is multisampled
    UINT plainDepthWidth = 0, plainDepthHeight = 0;
    int samples = 0;             ///< samples of the back buffer and its depth (0: none)
    std::array<GLuint, GFX_MAX_STAGES> samplers{};
    GlProgramInfo fixed;
    /// The built-in program specialised to each fixed-function state met, by FixedKey: a software rasterizer runs
    /// every branch of the general program for every pixel, the switched-off ones included.
    std::unordered_map<uint64_t, std::unique_ptr<GlProgramInfo>> fixedVariants;
    GLuint currentProgram = 0;
    // The scaled copies' program (GlCopyQuad.cpp), built on first use.
    GLuint copyProgram = 0, copyVao = 0, copySampler = 0;
    GLint copyTo = -1, copyFrom = -1;
    bool copyProgramFailed = false;

    // What GL was last given, so unchanged state is not sent again.
    GfxSurface* boundTarget = nullptr;
    GfxSurface* boundDepth = nullptr;
    bool targetValid = false;
    UINT targetWidth = 0, targetHeight = 0;
    std::array<std::array<DWORD, D3DSAMP_COUNT>, GFX_MAX_STAGES> samplerApplied{};
    std::array<bool, GFX_MAX_STAGES> samplerValid{};
    std::array<bool, GFX_MAX_STAGES> samplerOneLevel{}; ///< applied without a mip filter
    std::array<GLuint, GFX_MAX_STAGES> texture2D{}, textureCube{};
    uint64_t renderStateSerial = 0;
    bool depthAttached = false;

    // Frame pacing: the earliest moment of the next present (zero: none yet), one refresh apart.
    bool pacing = false;
    std::chrono::steady_clock::duration refreshPeriod{};
    std::chrono::steady_clock::time_point nextPresent{};
};
