// Scripts end script tasks, drop the current frame's time step and switch the key actions.

#include "Core/Timer.h"
#include "Game/GameScriptRoutines.h"
#include "Input/Input.h"
#include "Script/LuaScript.h"
#include "Script/ScriptArgs.h"

namespace GameScripts {

// Only marked: the kernel stops the task on its next pass, so a script that stops itself finishes this
// resumption first.
int StopScript(lua_State* L)
{
    if (CPLuaScript* script = ArgObject<CPLuaScript>(L, 1))
        script->SetKilled(true);
    return 0;
}

// A long load just done must not count as game time.
int ClearTimer(lua_State*)
{
    g_frameTime = 0;
    return 0;
}

int SetActions(lua_State* L)
{
    const bool enabled = ArgFlag(L, 1);
    if (CNInput* input = GetInput())
        input->SetActionsEnabled(enabled);
    g_frameTime = 0;
    return 0;
}

} // namespace GameScripts
