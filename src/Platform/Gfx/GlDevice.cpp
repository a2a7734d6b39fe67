#include "Platform/Gfx/GlInternal.h"

#include "Base/Log.h"
#include "Platform/Gfx/GfxWindow.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

/// Keeps the GL driver's libraries loaded until the process ends. Each device (and the short-lived context that
/// answers capability queries) would otherwise load and unload the whole driver again, and leak reports about the
/// driver's own allocations could not name it once it is unloaded.
void KeepDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

constexpr GLenum kMaxAnisotropyLimit = 0x84FF;   // GL_MAX_TEXTURE_MAX_ANISOTROPY

/// Switched off by VX_FRAME_PACING=0 in the environment, or by SetFramePacing.
std::atomic<bool>& FramePacing()
{
    static std::atomic<bool> on{[] {
        const char* value = std::getenv("VX_FRAME_PACING");
        return !(value && std::strcmp(value, "0") == 0);
    }()};
    return on;
}

/// One refresh of the display that shows the window: 60 a second where the display gives no sensible rate.
std::chrono::steady_clock::duration RefreshPeriod(SDL_Window* window)
{
    SDL_DisplayMode mode{};
    int rate = 60;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate >= 24 && mode.refresh_rate <= 500)
        rate = mode.refresh_rate;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) / rate;
}

void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

/// Whether the current context filters anisotropically at a bounded cost. Mesa's software rasterizers filter over
/// the pixel's whole footprint at the mip level its narrow side asks for; on a face seen nearly edge-on the footprint
/// outgrows even the last 1x1 level, so one thin sliver of a box's side reads millions of texels a pixel and holds
/// a frame for seconds to minutes. There no anisotropic filtering is offered, and an anisotropic sampler filters
/// as a linear one.
bool HasAnisotropy()
{
    if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") &&
        !epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        return false;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return !renderer || (!std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe"));
}

GLenum TextureTarget(const GfxResource& r)
{
    return r.GetType() == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

void TextureFormat(D3DFORMAT format, GLenum& internal, GLenum& layout, GLenum& type)
{
    if (format == D3DFMT_R5G6B5) {
        internal = GL_RGB565;
        layout = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
    } else {
        // A8R8G8B8 and X8R8G8B8 are B, G, R, A bytes in memory. The unsized internal format lets the driver keep
        // that byte order (a sized GL_RGBA8 makes a software rasterizer store R, G, B, A): copies between the back
        // buffer, targets and uploads then stay plain row copies, and a software rasterizer draws screen-aligned
        // textured rectangles into and out of such images on its fast fixed-point path.
        internal = GL_RGBA;
        layout = GL_BGRA;
        type = GL_UNSIGNED_BYTE;
    }
}

/// Sends a buffer's locked range; a buffer whose storage does not reach that far gets larger storage instead,
/// filled from the buffer's memory.
void UploadBuffer(GfxResource& buffer, const uint8_t* bytes, UINT length, UINT offset, UINT size)
{
    if (!GlStoreBuffer(buffer, bytes, length, offset + size))
        glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, bytes + offset);
}

/// Storage for a colour image of the back buffer's or a target's kind, as textures get it.
void AllocateColorTexture(GLsizei width, GLsizei height)
{
    GLenum internal, layout, type;
    TextureFormat(D3DFMT_A8R8G8B8, internal, layout, type);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, layout, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

} // namespace

bool GlStoreBuffer(GfxResource& buffer, const uint8_t* bytes, UINT length, UINT needed)
{
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(buffer.m_native));
    const uintptr_t stored = buffer.m_native2;
    needed = std::min(needed, length);
    if (stored >= needed && stored > 0)
        return false;
    // Doubling keeps the copies of a buffer filled front to back (the frame's ring) to about its size in all.
    constexpr uintptr_t kFirstStorage = 64 * 1024;
    const uintptr_t size = std::min<uintptr_t>(length, std::max<uintptr_t>({needed, stored * 2, kFirstStorage}));
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), bytes, GL_DYNAMIC_DRAW);
    buffer.m_native2 = size;
    return true;
}

uint32_t GfxPrepareWindow()
{
    SetContextAttributes();
    return SDL_WINDOW_OPENGL;
}

GlDevice* GlDevice::Create()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogError("GlDevice: SDL video could not start: %s\n", SDL_GetError());
        return nullptr;
    }
    auto* device = new GlDevice();
    device->m_gl->videoStarted = true;
    return device;
}

GlDevice::GlDevice() : m_gl(std::make_unique<Impl>()) {}

void GlDevice::SetFramePacing(bool on)
{
    FramePacing() = on;
}

GlDevice::~GlDevice()
{
    if (m_gl->videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

GfxDevice::Capabilities GlDevice::QueryCapabilities()
{
    Capabilities caps;
    caps.a1r5g5b5 = true; // accepted as a name only: the back buffer is RGBA8 whatever the format
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        D3DDISPLAYMODE m;
        m.Width = static_cast<UINT>(std::max(mode.w, 0));
        m.Height = static_cast<UINT>(std::max(mode.h, 0));
        m.RefreshRate = static_cast<UINT>(std::max(mode.refresh_rate, 0));
        m.Format = SDL_BITSPERPIXEL(mode.format) <= 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
        caps.modes.push_back(m);
    }
    // Limits need a context; before the device opens, a short-lived hidden one answers.
    SDL_Window* probeWindow = nullptr;
    SDL_GLContext probe = nullptr;
    if (!m_gl->context) {
        SetContextAttributes();
        probeWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        probe = probeWindow ? SDL_GL_CreateContext(probeWindow) : nullptr;
        if (probe)
            KeepDriverLoaded();
        if (!probe) {
            if (probeWindow)
                SDL_DestroyWindow(probeWindow);
            return caps;
        }
    }
    GLint size = 0, samples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    caps.maxTextureSize = static_cast<DWORD>(std::max(size, 1));
    caps.multiSampleQualityLevels = samples >= 4 ? 1 : 0;
    if (HasAnisotropy()) {
        GLfloat limit = 1;
        glGetFloatv(kMaxAnisotropyLimit, &limit);
        caps.maxAnisotropy = static_cast<DWORD>(std::max(limit, 1.0f));
    }
    if (probe) {
        SDL_GL_DeleteContext(probe);
        SDL_DestroyWindow(probeWindow);
        if (m_gl->context)
            SDL_GL_MakeCurrent(m_gl->window, m_gl->context);
    }
    return caps;
}

void GlDevice::SetWindowMode(const D3DPRESENT_PARAMETERS& params)
{
    SDL_Window* window = m_gl->window;
    const int w = static_cast<int>(params.BackBufferWidth), h = static_cast<int>(params.BackBufferHeight);
    if (params.Windowed) {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(window, 0);
        return;
    }
    SDL_SetWindowSize(window, w, h);
    SDL_DisplayMode wanted{}, closest{};
    wanted.w = w;
    wanted.h = h;
    if (SDL_GetClosestDisplayMode(0, &wanted, &closest))
        SDL_SetWindowDisplayMode(window, &closest);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
        LogError("GlDevice: full screen %dx%d refused: %s\n", w, h, SDL_GetError());
}

HRESULT GlDevice::OpenBackend(const D3DPRESENT_PARAMETERS& params, void* window)
{
    Impl& gl = *m_gl;
    SetContextAttributes();
    gl.window = static_cast<SDL_Window*>(window);
    if (!gl.window) {
        gl.window = SDL_CreateWindow("", 0, 0, static_cast<int>(params.BackBufferWidth),
                                     static_cast<int>(params.BackBufferHeight), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        gl.ownWindow = gl.window != nullptr;
    }
    if (!gl.window) {
        LogError("GlDevice: no window: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    gl.context = SDL_GL_CreateContext(gl.window);
    if (gl.context)
        KeepDriverLoaded();
    if (!gl.context) {
        LogError("GlDevice: no OpenGL 3.3 core context: %s\n", SDL_GetError());
        CloseBackend();
        return D3DERR_NOTAVAILABLE;
    }
    if (epoxy_gl_version() < 33) {
        LogError("GlDevice: OpenGL %d.%d is below 3.3\n", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        CloseBackend();
        return D3DERR_NOTAVAILABLE;
    }
    // Presents wait for the display's refresh, as a game window should; PaceFrame covers drivers without it.
    SDL_GL_SetSwapInterval(1);
    SetWindowMode(params);
    gl.pacing = FramePacing();
    gl.refreshPeriod = RefreshPeriod(gl.window);
    gl.anisotropy = HasAnisotropy();
    glGetIntegerv(GL_MAX_SAMPLES, &gl.maxSamples);
    gl.samples = params.MultiSampleType != D3DMULTISAMPLE_NONE ? std::min(4, gl.maxSamples) : 0;

    glGenVertexArrays(1, &gl.vao);
    glBindVertexArray(gl.vao);
    glGenBuffers(1, &gl.streamVbo);
    GLuint fbos[6];
    glGenFramebuffers(6, fbos);
    gl.targetFbo = fbos[0];
    gl.backFbo = fbos[1];
    gl.resolveFbo = fbos[2];
    gl.readFbo = fbos[3];
    gl.drawFbo = fbos[4];
    gl.backColorFbo = fbos[5];
    glGenSamplers(GFX_MAX_STAGES, gl.samplers.data());
    for (GLuint unit = 0; unit < GFX_MAX_STAGES; ++unit)
        glBindSampler(unit, gl.samplers[unit]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    std::string log;
    gl.fixed.fixed = true;
    if (!GlBuildProgram(gl.fixed, {}, GlFixedVertexSource(), GlFixedFragmentSource(), &log)) {
        LogError("GlDevice: the built-in program does not build:\n%s\n", log.c_str());
        CloseBackend();
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT GlDevice::ResetBackend(const D3DPRESENT_PARAMETERS& params)
{
    // GL never loses the device: a reset only rebuilds the back buffer (done as its surfaces are recreated).
    m_gl->samples = params.MultiSampleType != D3DMULTISAMPLE_NONE ? std::min(4, m_gl->maxSamples) : 0;
    SetWindowMode(params);
    if (m_gl->resolveColor)
        glDeleteRenderbuffers(1, &m_gl->resolveColor);
    m_gl->resolveColor = 0;
    m_gl->targetValid = false;
    return D3D_OK;
}

void GlDevice::CloseBackend()
{
    Impl& gl = *m_gl;
    if (gl.context) {
        if (gl.fixed.program)
            glDeleteProgram(gl.fixed.program);
        GlFreeCopyQuad(gl);
        for (const auto& [key, variant] : gl.fixedVariants)
            if (variant->program)
                glDeleteProgram(variant->program);
        GLuint fbos[] = {gl.targetFbo, gl.backFbo, gl.resolveFbo, gl.readFbo, gl.drawFbo, gl.backColorFbo};
        glDeleteFramebuffers(6, fbos);
        GLuint rbs[] = {gl.resolveColor, gl.plainDepth};
        glDeleteRenderbuffers(2, rbs);
        glDeleteSamplers(GFX_MAX_STAGES, gl.samplers.data());
        glDeleteBuffers(1, &gl.streamVbo);
        glDeleteVertexArrays(1, &gl.vao);
        SDL_GL_DeleteContext(gl.context);
    }
    if (gl.ownWindow && gl.window)
        SDL_DestroyWindow(gl.window);
    const bool video = gl.videoStarted;
    gl = Impl();
    gl.videoStarted = video;
}

// Objects ---------------------------------------------------------------------------------------------------------

HRESULT GlDevice::CreateNative(GfxResource& resource)
{
    Impl& gl = *m_gl;
    switch (resource.GetType()) {
    case D3DRTYPE_VERTEXBUFFER:
    case D3DRTYPE_INDEXBUFFER: {
        // The storage comes with the first upload or draw (EnsureBufferStorage).
        GLuint name = 0;
        glGenBuffers(1, &name);
        resource.m_native = name;
        break;
    }
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE: {
        auto& t = static_cast<GfxBaseTexture&>(resource);
        const GLenum target = TextureTarget(resource);
        GLenum internal, layout, type;
        TextureFormat(t.Format(), internal, layout, type);
        GLuint name = 0;
        glGenTextures(1, &name);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(target, name);
        gl.texture2D[0] = gl.textureCube[0] = ~0u; // unit 0's binding is unknown now
        // A render target's first contents are whatever is drawn into it (it cannot be locked): nothing is sent.
        const bool renderTarget = (t.Usage() & D3DUSAGE_RENDERTARGET) != 0;
        for (int face = 0; face < t.Faces(); ++face) {
            const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
            for (UINT level = 0; level < t.GetLevelCount(); ++level)
                glTexImage2D(faceTarget, static_cast<GLint>(level), static_cast<GLint>(internal),
                             static_cast<GLsizei>(t.Width(level)), static_cast<GLsizei>(t.Height(level)), 0, layout,
                             type, renderTarget ? nullptr : t.LevelBytes(face, level));
        }
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.GetLevelCount() - 1));
        if (t.Format() == D3DFMT_X8R8G8B8)
            glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        resource.m_native = name;
        break;
    }
    case D3DRTYPE_SURFACE: {
        auto& s = static_cast<GfxSurface&>(resource);
        if (s.Container())
            break; // a texture level: drawn into through the texture
        const GLsizei w = static_cast<GLsizei>(s.Width()), h = static_cast<GLsizei>(s.Height());
        if (!s.IsDepth() && gl.samples == 0) {
            // A single-sample back buffer is a texture of the targets' kind: the post effects' copies out of it
            // are row copies and their composites into it, like the present, take a software rasterizer's fast
            // path for textured rectangles.
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            gl.texture2D[0] = gl.textureCube[0] = ~0u;
            AllocateColorTexture(w, h);
            resource.m_native = texture;
            resource.m_native2 = kTextureBacked;
            for (GLuint fbo : {gl.backFbo, gl.backColorFbo}) {
                glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            }
        } else {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, gl.samples,
                                             s.IsDepth() ? GL_DEPTH_COMPONENT24 : GL_RGBA8, w, h);
            resource.m_native = rb;
            glBindFramebuffer(GL_FRAMEBUFFER, gl.backFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, s.IsDepth() ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                                      GL_RENDERBUFFER, rb);
            if (!s.IsDepth()) {
                glBindFramebuffer(GL_FRAMEBUFFER, gl.backColorFbo);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
            }
        }
        gl.targetValid = false;
        break;
    }
    default: break;
    }
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

void GlDevice::UpdateNative(GfxResource& resource, int face, UINT level)
{
    switch (resource.GetType()) {
    case D3DRTYPE_VERTEXBUFFER: {
        auto& b = static_cast<GfxVertexBuffer&>(resource);
        UploadBuffer(b, b.Bytes(), b.Length(), b.LockOffset(), b.LockSize());
        ++m_counts.bufferUploads;
        break;
    }
    case D3DRTYPE_INDEXBUFFER: {
        auto& b = static_cast<GfxIndexBuffer&>(resource);
        UploadBuffer(b, b.Bytes(), b.Length(), b.LockOffset(), b.LockSize());
        ++m_counts.bufferUploads;
        break;
    }
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE: {
        auto& t = static_cast<GfxBaseTexture&>(resource);
        const GLenum target = TextureTarget(resource);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(target, static_cast<GLuint>(t.m_native));
        m_gl->texture2D[0] = m_gl->textureCube[0] = ~0u;
        if (face < 0) { // the level of detail changed
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(level));
            break;
        }
        GLenum internal, layout, type;
        TextureFormat(t.Format(), internal, layout, type);
        const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        glTexSubImage2D(faceTarget, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(t.Width(level)),
                        static_cast<GLsizei>(t.Height(level)), layout, type, t.LevelBytes(face, level));
        ++m_counts.textureUploads;
        break;
    }
    default: break;
    }
}

void GlDevice::FreeNative(GfxResource& resource)
{
    Impl& gl = *m_gl;
    if (!gl.context)
        return;
    GLuint name = static_cast<GLuint>(resource.m_native);
    switch (resource.GetType()) {
    case D3DRTYPE_VERTEXBUFFER:
    case D3DRTYPE_INDEXBUFFER:
        if (name)
            glDeleteBuffers(1, &name);
        break;
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
        if (name) {
            glDeleteTextures(1, &name);
            for (int u = 0; u < GFX_MAX_STAGES; ++u)
                if (gl.texture2D[u] == name || gl.textureCube[u] == name)
                    gl.texture2D[u] = gl.textureCube[u] = ~0u;
        }
        gl.targetValid = false;
        break;
    case D3DRTYPE_SURFACE:
        if (name && resource.m_native2 == kTextureBacked)
            glDeleteTextures(1, &name);
        else if (name)
            glDeleteRenderbuffers(1, &name);
        if (gl.boundTarget == &resource || gl.boundDepth == &resource)
            gl.targetValid = false;
        break;
    case GFX_RTYPE_PROGRAM:
        if (name) {
            auto* info = reinterpret_cast<GlProgramInfo*>(resource.m_native2);
            for (const GlProgramInfo* p : {info, info->withoutAlphaTest.get()}) {
                if (!p || !p->program)
                    continue;
                if (gl.currentProgram == p->program)
                    gl.currentProgram = 0;
                glDeleteProgram(p->program);
            }
            delete info;
        }
        break;
    default: break;
    }
    resource.m_native = resource.m_native2 = 0;
}

HRESULT GlDevice::BuildProgram(GfxProgram& program, std::string* infoLog)
{
    auto info = std::make_unique<GlProgramInfo>();
    if (!GlBuildProgram(*info, program.Desc().uniforms, program.Desc().vertexSource, program.Desc().fragmentSource,
                        infoLog))
        return D3DXERR_INVALIDDATA;
    m_gl->currentProgram = info->program; // building leaves it bound
    program.m_native = info->program;
    program.m_native2 = reinterpret_cast<uintptr_t>(info.release());
    return D3D_OK;
}

void GlDevice::ProgramConstantChanged(UINT index, const void* values)
{
    // Kept, and sent before the next draw with the program (or with its variant without the alpha test, which
    // has uniforms of its own): setting a constant switches no program.
    auto* info = reinterpret_cast<GlProgramInfo*>(m_program->m_native2);
    if (!info || index >= info->user.size() || info->user[index] < 0)
        return;
    if (info->userValues.size() != info->user.size()) {
        info->userValues.assign(info->user.size(), {});
        info->userValueSet.assign(info->user.size(), false);
    }
    const size_t words = size_t(std::max(GfxUniformComponents(info->userTypes[index]), 0));
    std::memcpy(info->userValues[index].data(), values, std::min<size_t>(words, 16) * 4);
    info->userValueSet[index] = true;
    ++info->userSerial;
}

void GlUploadUserConstant(const GlProgramInfo& info, size_t index, const void* values)
{
    const GLint at = info.user[index];
    if (at < 0)
        return;
    const auto* f = static_cast<const float*>(values);
    switch (info.userTypes[index]) {
    case GfxUniformType::Float: glUniform1fv(at, 1, f); break;
    case GfxUniformType::Float2: glUniform2fv(at, 1, f); break;
    case GfxUniformType::Float3: glUniform3fv(at, 1, f); break;
    case GfxUniformType::Float4: glUniform4fv(at, 1, f); break;
    case GfxUniformType::Float4x4: glUniformMatrix4fv(at, 1, GL_FALSE, f); break;
    case GfxUniformType::Int:
    case GfxUniformType::Bool: glUniform1i(at, *static_cast<const int32_t*>(values)); break;
    default: break;
    }
}

// Targets ---------------------------------------------------------------------------------------------------------

/// Attaches the current target and depth buffer for drawing; false when nothing can be drawn.
bool GlDevice::BindTarget()
{
    Impl& gl = *m_gl;
    if (!m_renderTarget)
        return false;
    if (gl.targetValid && gl.boundTarget == m_renderTarget && gl.boundDepth == m_depthStencil)
        return true;
    GfxSurface& target = *m_renderTarget;
    if (&target == m_backBuffer) {
        // Without its depth surface the back buffer is drawn through a framebuffer of its colour alone: a software
        // rasterizer keeps its fast path for screen-aligned rectangles to framebuffers without depth.
        gl.depthAttached = m_depthStencil == m_depthBuffer && m_depthBuffer;
        glBindFramebuffer(GL_FRAMEBUFFER, gl.depthAttached ? gl.backFbo : gl.backColorFbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.targetFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               static_cast<GLuint>(target.Container()->m_native), static_cast<GLint>(target.Level()));
        GLuint depth = 0;
        if (m_depthStencil) {
            depth = static_cast<GLuint>(m_depthStencil->m_native);
            if (gl.samples > 0) {
                // A multisampled depth buffer cannot pair with a plain texture: use a plain one of the same size.
                if (!gl.plainDepth || gl.plainDepthWidth != m_depthStencil->Width() ||
                    gl.plainDepthHeight != m_depthStencil->Height()) {
                    if (!gl.plainDepth)
                        glGenRenderbuffers(1, &gl.plainDepth);
                    glBindRenderbuffer(GL_RENDERBUFFER, gl.plainDepth);
                    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24,
                                          static_cast<GLsizei>(m_depthStencil->Width()),
                                          static_cast<GLsizei>(m_depthStencil->Height()));
                    gl.plainDepthWidth = m_depthStencil->Width();
                    gl.plainDepthHeight = m_depthStencil->Height();
                }
                depth = gl.plainDepth;
            }
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        gl.depthAttached = depth != 0;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        LogError("GlDevice: the render target cannot be drawn into\n");
        gl.targetValid = false;
        return false;
    }
    gl.boundTarget = m_renderTarget;
    gl.boundDepth = m_depthStencil;
    gl.targetValid = true;
    ++m_counts.targetSwitches;
    gl.targetWidth = target.Width();
    gl.targetHeight = target.Height();
    glViewport(0, 0, static_cast<GLsizei>(gl.targetWidth), static_cast<GLsizei>(gl.targetHeight));
    gl.renderStateSerial = 0; // depth test depends on the attachment
    return true;
}

void GlDevice::ClearBackend(DWORD flags, D3DCOLOR color, float z)
{
    if (!BindTarget())
        return;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     ((color >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) && m_gl->depthAttached) {
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    glDisable(GL_SCISSOR_TEST);
    if (mask)
        glClear(mask);
    m_gl->renderStateSerial = 0; // the write masks were forced on: send the state's masks again
}

/// The back buffer's pixels in a single-sample framebuffer (resolving a multisampled one first).
unsigned GlDevice::ResolvedBackBuffer()
{
    Impl& gl = *m_gl;
    if (gl.samples == 0)
        return gl.backFbo;
    const GLsizei w = static_cast<GLsizei>(m_backBuffer->Width()), h = static_cast<GLsizei>(m_backBuffer->Height());
    if (!gl.resolveColor) {
        glGenRenderbuffers(1, &gl.resolveColor);
        glBindRenderbuffer(GL_RENDERBUFFER, gl.resolveColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, gl.resolveFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gl.resolveColor);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gl.backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.resolveFbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.targetValid = false;
    return gl.resolveFbo;
}

HRESULT GlDevice::PresentBackend()
{
    Impl& gl = *m_gl;
    if (!m_backBuffer)
        return D3DERR_INVALIDCALL;
    const GLuint source = ResolvedBackBuffer();
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(gl.window, &ww, &wh);
    const GLint w = static_cast<GLint>(m_backBuffer->Width()), h = static_cast<GLint>(m_backBuffer->Height());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // Row 0 of the back buffer is the top of the picture; the window's row 0 is its bottom.
    glBlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, (ww == w && wh == h) ? GL_NEAREST : GL_LINEAR);
    PaceFrame();
    SDL_GL_SwapWindow(gl.window);
    gl.targetValid = false;
    ++m_counts.presents;
    return D3D_OK;
}

/// Keeps presents at least one refresh apart. Where the swap itself waits for the refresh, the wait here is
/// already over. A late frame is never made up for by a burst: the next one is due one refresh after it.
void GlDevice::PaceFrame()
{
    Impl& gl = *m_gl;
    if (!gl.pacing)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < gl.nextPresent) {
        std::this_thread::sleep_until(gl.nextPresent);
        gl.nextPresent += gl.refreshPeriod;
    } else {
        gl.nextPresent = now + gl.refreshPeriod;
    }
}

bool GlDevice::CanWaitForRefresh() const { return m_gl->pacing && m_gl->context; }

bool GlDevice::WaitForRefresh()
{
    if (!CanWaitForRefresh())
        return false;
    PaceFrame();
    return true;
}

bool GlDevice::ReadBackBuffer(std::vector<D3DCOLOR>& pixels)
{
    if (!IsOpen() || !m_backBuffer || !m_gl->context)
        return false;
    const GLuint source = ResolvedBackBuffer();
    const GLsizei w = static_cast<GLsizei>(m_backBuffer->Width()), h = static_cast<GLsizei>(m_backBuffer->Height());
    pixels.assign(size_t(w) * size_t(h), 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    m_gl->targetValid = false;
    ++m_counts.readBacks;
    return glGetError() == GL_NO_ERROR;
}

HRESULT GlDevice::StretchBackend(GfxSurface& source, const RECT& from, GfxSurface& dest, const RECT& to,
                                 D3DTEXTUREFILTERTYPE filter)
{
    Impl& gl = *m_gl;
    auto attach = [&](GLenum which, GLuint fbo, GfxSurface& s) {
        glBindFramebuffer(which, fbo);
        if (s.Container())
            glFramebufferTexture2D(which, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   static_cast<GLuint>(s.Container()->m_native), static_cast<GLint>(s.Level()));
        else if (s.m_native2 == kTextureBacked)
            glFramebufferTexture2D(which, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(s.m_native), 0);
        else
            glFramebufferRenderbuffer(which, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, static_cast<GLuint>(s.m_native));
    };
    if (&source == m_backBuffer) {
        const GLuint resolved = ResolvedBackBuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    } else {
        attach(GL_READ_FRAMEBUFFER, gl.readFbo, source);
    }
    const bool scaled = (from.right - from.left) != (to.right - to.left) || (from.bottom - from.top) != (to.bottom - to.top);
    if (!scaled && dest.Container()) {
        // An unscaled copy into a texture: a software rasterizer copies the rows straight across, where a blit
        // between formats that differ in their byte order draws a textured quad.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(dest.Container()->m_native));
        gl.texture2D[0] = gl.textureCube[0] = ~0u;
        glCopyTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(dest.Level()), to.left, to.top, from.left, from.top,
                            from.right - from.left, from.bottom - from.top);
        gl.targetValid = false;
        ++m_counts.copies;
        return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
    }
    if (&dest == m_backBuffer && gl.samples > 0) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.backFbo);
    } else {
        attach(GL_DRAW_FRAMEBUFFER, gl.drawFbo, dest);
    }
    // A scaled copy from one texture's top level into another is drawn as a textured rectangle.
    const GLuint sourceTexture = source.Container() && source.Level() == 0 ? GLuint(source.Container()->m_native)
                                 : source.m_native2 == kTextureBacked ? GLuint(source.m_native)
                                                                      : 0;
    if (scaled && sourceTexture && dest.Container() &&
        GlDrawCopyQuad(gl, sourceTexture, source.Width(), source.Height(), from, dest.Width(), dest.Height(), to,
                       filter == D3DTEXF_LINEAR)) {
        ++m_counts.copies;
        return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
    }
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Blitting into a multisampled buffer needs equal rectangles; scaled copies go through the plain target.
    glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom,
                      GL_COLOR_BUFFER_BIT, scaled && filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    gl.targetValid = false;
    gl.renderStateSerial = 0;
    ++m_counts.copies;
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

void GlDevice::Finish()
{
    if (m_gl->context)
        glFinish();
}

GfxDevice* CreateGlDevice()
{
    return GlDevice::Create();
}
