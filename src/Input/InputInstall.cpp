#include "Input/InputInstall.h"

#include "Input/Input.h"
#include "Script/ScriptArgs.h"

#include <string>

// The argument is read and dropped: the game keeps no log file.
int SaveLog(lua_State* L)
{
    ArgText(L, 1);
    return 0;
}

int SaveActions(lua_State* L)
{
    if (CNInput* input = GetInput())
        RunGuarded(L, "SaveActions", [input] { input->WriteActionFile(); });
    return 0;
}

int UpdateActions(lua_State* L)
{
    if (CNInput* input = GetInput())
        RunGuarded(L, "UpdateActions", [input] { input->WriteAndReloadActions(); });
    return 0;
}

// A file that cannot be read leaves the bindings as they were; a missing name reads nothing.
int LoadActions(lua_State* L)
{
    if (lua_isstring(L, 1) == 0)
        return 0;
    const std::string_view name = ArgText(L, 1);
    if (CNInput* input = GetInput())
        RunGuarded(L, "LoadActions", [input, name] { input->ReadActionFile(std::string(name)); });
    return 0;
}

const ScriptFunction g_inputScriptFunctions[] = {
    {"SaveLog", SaveLog},
    {"SaveActions", SaveActions},
    {"UpdateActions", UpdateActions},
    {"LoadActions", LoadActions},
    {nullptr, nullptr},
};

void InstallInput()
{
    SetGameScriptFunctions(0, g_inputScriptFunctions);
}
