/*
 * Loads the video libraries with dlopen on the first request and fills one table of function
 * pointers, looking each name up across all the loaded handles. The first attempt's result is kept
 * in a function-local static, so a failure is logged once and later calls return null without
 * retrying.
 */
#include "Platform/Video/CodecLibrary.h"

#include "Base/Log.h"

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

#define VX_TEXT(x) #x
// Builds a soname from a major version: "avutil" with a major of 58 gives "libavutil.so.58".
// VX_TEXT turns the expanded number into text.
#define VX_SONAME(lib, major) "lib" lib ".so." VX_TEXT(major)

/// The libraries by the major versions the decoder was built against: another major is another interface.
const char* const kLibraries[] = {
    VX_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),     VX_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    VX_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),   VX_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    VX_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

CodecLibrary g_codecs;

bool Load()
{
    std::vector<void*> handles;
    for (const char* name : kLibraries) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            LogError("Video: the library %s cannot be loaded (%s)\n", name, error ? error : "unknown error");
            return false;
        }
        // Never closed: decoders may leave threads and callbacks behind in them.
        handles.push_back(handle);
    }
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name))
                return symbol;
        LogError("Video: the function %s is missing from the video libraries\n", name);
        return nullptr;
    };
    bool ok = true;
// ok stays true only while every lookup has found its symbol, and lookups go on after a failure,
// so each missing name is logged.
#define VX_CODEC_FIND(name)                                                                                            \
    g_codecs.name = reinterpret_cast<decltype(g_codecs.name)>(find(#name));                                         \
    ok = ok && g_codecs.name;
    VX_CODEC_FUNCTIONS(VX_CODEC_FIND)
#undef VX_CODEC_FIND
    return ok;
}

} // namespace

const CodecLibrary* LoadCodecLibrary()
{
    static const bool loaded = Load();
    return loaded ? &g_codecs : nullptr;
}

const CodecLibrary& Codecs() { return g_codecs; }
