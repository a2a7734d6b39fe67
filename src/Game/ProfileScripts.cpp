// The player's profile: its name, the car, the starting setup, and the six save slots.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Game/GameDataFiles.h"
#include "Game/GameScriptTables.h"
#include "Game/SaveFiles.h"
#include "Script/ScriptArgs.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// A text argument that is neither text nor a number makes the calling function do nothing.
bool TextArgument(lua_State* L, const char* function)
{
    if (ArgIsText(L, 1))
        return true;
    LogError("%s: the argument is not text; nothing is done", function);
    return false;
}

// A name the game keeps (and saves) is text of a name's length: a longer one makes the calling function do nothing.
bool NameArgument(lua_State* L, const char* function)
{
    if (!TextArgument(L, function))
        return false;
    const std::string_view name = ArgText(L, 1);
    if (name.size() <= kMostNameBytes)
        return true;
    LogError("%s: the name \"%s\" is longer than %zu bytes; nothing is done", function, Excerpt(name).c_str(),
             kMostNameBytes);
    return false;
}

} // namespace

namespace GameScripts {
namespace {

int SetPlayerName(lua_State* L)
{
    if (!NameArgument(L, "SetPlayerName"))
        return 0;
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "SetPlayerName", [&] { data->playerCarName = ArgText(L, 1); });
    return 0;
}

// A racer's name is its game object's name; a handle that names no live game object gives "".
int GetPlayerName(lua_State* L)
{
    const CPGameData* data = GetGameData();
    if (ArgCount(L) == 0) {
        PushText(L, data ? data->playerCarName : std::string());
        return 1;
    }
    const CPGameObject* racer = ArgObject<CPGameObject>(L, 1);
    PushText(L, racer ? racer->GetName() : std::string());
    return 1;
}

int SetProfileName(lua_State* L)
{
    if (!NameArgument(L, "SetProfileName"))
        return 0;
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "SetProfileName", [&] { ::SetProfileName(*data, std::string(ArgText(L, 1))); });
    return 0;
}

int GetProfileName(lua_State* L)
{
    const CPGameData* data = GetGameData();
    PushText(L, data ? data->profileName : std::string());
    return 1;
}

int InitPlayer(lua_State* L)
{
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "InitPlayer", [&] { LoadPlayerFile(*data); });
    return 0;
}

int NewPlayer(lua_State* L)
{
    if (!NameArgument(L, "NewPlayer"))
        return 0;
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "NewPlayer", [&] { ::NewPlayer(*data, std::string(ArgText(L, 1))); });
    return 0;
}

int SaveGame(lua_State* L)
{
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "SaveGame", [&] { ::SaveGame(*data); });
    return 0;
}

int LoadGame(lua_State* L)
{
    if (!TextArgument(L, "LoadGame"))
        return 0;
    if (CPGameData* data = GetGameData())
        RunGuarded(L, "LoadGame", [&] { ::LoadGame(*data, ArgText(L, 1)); });
    return 0;
}

int GetSaves(lua_State* L)
{
    std::vector<std::string> names;
    RunGuarded(L, "GetSaves", [&] {
        const auto saves = ::GetSaves();
        names.assign(saves.begin(), saves.end());
    });
    PushTextList(L, names);
    return 2;
}

int DeleteSave(lua_State* L)
{
    if (!TextArgument(L, "DeleteSave"))
        return 0;
    RunGuarded(L, "DeleteSave", [&] { ::DeleteSave(ArgText(L, 1)); });
    return 0;
}

} // namespace

ScriptFunctionTable ProfileScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetPlayerName", SetPlayerName, {1, 0}},
        {"GetPlayerName", GetPlayerName, {1, 2}},
        {"InitPlayer", InitPlayer, {1, 12}},
        {"SaveGame", SaveGame, {1, 91}},
        {"LoadGame", LoadGame, {1, 92}},
        {"GetSaves", GetSaves, {1, 93}},
        {"DeleteSave", DeleteSave, {1, 94}},
        {"NewPlayer", NewPlayer, {1, 104}},
        {"SetProfileName", SetProfileName, {1, 138}},
        {"GetProfileName", GetProfileName, {1, 139}},
    };
    return functions;
}

} // namespace GameScripts
