// Scripts end script tasks, drop the current frame's time step and switch the key actions.

#include "Core/Timer.h"
#include "Game/GameScriptTables.h"
#include "Input/Input.h"
#include "Script/LuaScript.h"
#include "Script/ScriptArgs.h"

namespace GameScripts {
namespace {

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

} // namespace

ScriptFunctionTable ClockScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"StopScript", StopScript, {1, 15}},
        {"ClearTimer", ClearTimer, {1, 17}},
        {"SetActions", SetActions, {1, 18}},
        {"ClearGlobalTimer", ClearTimer, {2, 37}},
    };
    return functions;
}

} // namespace GameScripts
