#include "Core/ScriptCommandSink.h"

#include <cinttypes>
#include <cstdio>

namespace {

ScriptCommandSink& Sink()
{
    static ScriptCommandSink sink;
    return sink;
}

} // namespace

void SetScriptCommandSink(ScriptCommandSink sink)
{
    Sink() = std::move(sink);
}

void SendScriptCommand(IPRunnable* script, const std::string& command, const std::string& params)
{
    if (script && Sink())
        Sink()(script, command, params);
}

std::string ObjectHandleText(const IPObject* object)
{
    // The whole 64-bit address: a 32-bit "%d" would cut it and name another object.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIdPTR, reinterpret_cast<intptr_t>(object));
    return text;
}
