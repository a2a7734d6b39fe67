#include "Input/InputScripts.h"

#include "Input/Input.h"
#include "Script/ScriptArgs.h"

#include <string>

namespace {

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
    if (!ArgIsText(L, 1))
        return 0;
    const std::string_view name = ArgText(L, 1);
    if (CNInput* input = GetInput())
        RunGuarded(L, "LoadActions", [input, name] { input->ReadActionFile(std::string(name)); });
    return 0;
}

} // namespace

ScriptFunctionTable InputScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SaveLog", SaveLog, {1, 54}},
        {"SaveActions", SaveActions, {1, 119}},
        {"LoadActions", LoadActions, {1, 120}},
        {"UpdateActions", UpdateActions, {1, 206}},
    };
    return functions;
}
