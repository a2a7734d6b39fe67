#pragma once
// How the device's calls and its objects' calls begin: a failure a test injected, and a trace line that is only
// formatted while the device traces. Shared by the device's own source files only.

#include "Platform/Gfx/GfxDevice.h"

#include <string>

namespace gfxcalls {
/// printf-style text of a traced call's arguments (at most 255 characters).
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace gfxcalls

template <class Args>
HRESULT GfxDevice::Enter(const char* call, Args&& args)
{
    const HRESULT failure = InjectedFailure(call);
    if (Tracing()) {
        std::string text = args();
        if (failure)
            text += gfxcalls::Fmt("%s-> %s", text.empty() ? "" : " ", GfxErrorName(failure));
        Trace(call, std::move(text));
    }
    return failure;
}
