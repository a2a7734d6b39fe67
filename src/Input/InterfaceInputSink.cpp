/*
 * Keeps the installed sink in one pointer that the setter replaces and the getter returns.
 */
#include "Input/InterfaceInputSink.h"

namespace {

InterfaceInputSink* g_sink = nullptr;

} // namespace

void SetInterfaceInputSink(InterfaceInputSink* sink)
{
    g_sink = sink;
}

InterfaceInputSink* GetInterfaceInputSink()
{
    return g_sink;
}
