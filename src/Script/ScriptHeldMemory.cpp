#include "Script/ScriptHeldMemory.h"

#include "Script/ScriptArgs.h"

namespace {

// Scripts and the engine run on the main thread only.
size_t g_heldBytes = 0;

int Kilobytes(size_t bytes) { return static_cast<int>(bytes >> 10); }

} // namespace

void ScriptHeldShare::Set(size_t bytes)
{
    g_heldBytes = g_heldBytes - m_bytes + bytes;
    m_bytes = bytes;
}

ScriptHeldShare& ScriptHeldShare::operator=(ScriptHeldShare&& other) noexcept
{
    if (this != &other) {
        Set(0);
        m_bytes = other.m_bytes; // already in the account
        other.m_bytes = 0;
    }
    return *this;
}

size_t ScriptHeldBytes() { return g_heldBytes; }

void RequireScriptHeldRoom(lua_State* L, size_t bytes, const char* function)
{
    if (g_heldBytes <= kScriptHeldMemoryLimit && bytes <= kScriptHeldMemoryLimit - g_heldBytes)
        return;
    RaiseScriptError(L, "%s: the engine holds %d KB for the scripts, and %d KB more would pass their cap of %d KB; "
                        "nothing is made",
                     function, Kilobytes(g_heldBytes), Kilobytes(bytes), Kilobytes(kScriptHeldMemoryLimit));
}

void RefuseScriptHeldGrowth(lua_State* L, size_t before, const char* function)
{
    if (g_heldBytes <= before || g_heldBytes <= kScriptHeldMemoryLimit)
        return;
    RaiseScriptError(L, "%s: the engine now holds %d KB for the scripts, past their cap of %d KB", function,
                     Kilobytes(g_heldBytes), Kilobytes(kScriptHeldMemoryLimit));
}
