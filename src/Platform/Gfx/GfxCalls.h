#pragma once
// How the device's calls and its objects' calls begin: a failure a test injected, and a trace line that is only
// formatted while the device traces. Shared by the device's own source files only.

#include "Platform/Gfx/GfxDevice.h"

#include <cstring>
#include <string>

namespace gfxcalls {
/// printf-style text of a traced call's arguments (at most 255 characters).
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Set by a call that changes what the next frame draws, made outside a scene (TakeChangesOutsideScene).
extern bool g_changedOutsideScene;
} // namespace gfxcalls

template <class Args>
HRESULT GfxDevice::Enter(const char* call, Args&& args)
{
    // The calls that change what the next frame draws are named Set..., Clear, Draw..., StretchRect and Reset.
    if (!m_inScene && (call[0] == 'S' || call[0] == 'C' || call[0] == 'D' || call[0] == 'R') &&
        (std::strncmp(call, "Set", 3) == 0 || std::strcmp(call, "Clear") == 0 || std::strncmp(call, "Draw", 4) == 0 ||
         std::strcmp(call, "StretchRect") == 0 || std::strcmp(call, "Reset") == 0))
        gfxcalls::g_changedOutsideScene = true;
    const HRESULT failure = InjectedFailure(call);
    if (Tracing()) {
        std::string text = args();
        if (failure)
            text += gfxcalls::Fmt("%s-> %s", text.empty() ? "" : " ", GfxErrorName(failure));
        Trace(call, std::move(text));
    }
    return failure;
}
