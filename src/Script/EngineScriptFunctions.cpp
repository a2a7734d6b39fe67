// The engine's own script functions and the frame that registers them with the game's two tables.
// Each reads and checks all its arguments before it builds any C++ object (see ScriptArgs.h).

#include "Script/ScriptFunctions.h"

#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Core/TaskKernel.h"
#include "Core/TextReader.h"
#include "Core/Timer.h"
#include "Script/LuaScript.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptManager.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const ScriptFunction* g_gameTables[2] = {};

int GetDeltaTime(lua_State* L)
{
    lua_pushnumber(L, g_frameTime);
    return 1;
}

int AddRef(lua_State* L)
{
    if (IPObject* object = ArgObject<IPObject>(L, 1))
        object->AddRef();
    return 0;
}

int DumpObjects(lua_State*)
{
    return 0;
}

int Release(lua_State* L)
{
    if (IPObject* object = ArgObject<IPObject>(L, 1))
        object->Release();
    return 0;
}

int SendCommandByName(lua_State* L)
{
    const std::string_view script = ArgRequiredText(L, 1);
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    RunGuarded(L, "SendCommandByName", [&] {
        if (ScriptManager* manager = GetScriptManager())
            manager->SendCommandByName(script, command, params);
    });
    return 0;
}

int SendCommandByObject(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    if (!object)
        return 0;
    RunGuarded(L, "SendCommandByObject", [&] {
        ScriptManager* manager = GetScriptManager();
        CPLuaScript* script = LookupObject<CPLuaScript>(object->GetScript());
        if (manager && script)
            manager->SendCommandByObject(script, command, params);
    });
    return 0;
}

int SendCommandByCategory(lua_State* L)
{
    const std::string_view group = ArgRequiredText(L, 1);
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    RunGuarded(L, "SendCommandByCategory", [&] {
        if (ScriptManager* manager = GetScriptManager())
            manager->SendCommandByCategory(group, command, params);
    });
    return 0;
}

int SetNextCommand(lua_State* L)
{
    CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    lua_pushboolean(L, script && script->NextCommand());
    return 1;
}

int GetCurrentCommand(lua_State* L)
{
    const CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    const ScriptCommand* command = script ? script->GetCurrentCommand() : nullptr;
    if (!command)
        return 0;
    lua_pushlstring(L, command->name.data(), command->name.size());
    return 1;
}

int GetCurrentParams(lua_State* L)
{
    const CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    const ScriptCommand* command = script ? script->GetCurrentCommand() : nullptr;
    if (!command)
        return 0;
    // The parameters stay in the script's queue while they are pushed, so a failed push leaves nothing behind.
    CheckResultRoom(L, command->params.size(), "GetCurrentParams");
    for (const std::string& param : command->params)
        lua_pushlstring(L, param.data(), param.size());
    return static_cast<int>(command->params.size());
}

int PointerToString(lua_State* L)
{
    const IPObject* object = ArgObject<IPObject>(L, 1);
    char text[24];
    // Formatted here rather than through ObjectHandleText: no C++ string may be alive when the push can fail.
    const auto value = static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    lua_pushlstring(L, text, static_cast<size_t>(end - text));
    return 1;
}

int StringToPointer(lua_State* L)
{
    const std::string_view text = ArgRequiredText(L, 1);
    // Unchecked here: every function that takes the handle looks it up before using it.
    lua_pushlightuserdata(L, const_cast<void*>(TextToHandle(text.data())));
    return 1;
}

int SetPTransformation(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const auto x = float(ArgNumber(L, 2)), y = float(ArgNumber(L, 3)), z = float(ArgNumber(L, 4));
    const auto yaw = float(ArgNumber(L, 5)), pitch = float(ArgNumber(L, 6)), roll = float(ArgNumber(L, 7));
    if (!object)
        return 0;
    RunGuarded(L, "SetPTransformation", [&] {
        // The placement goes into the parent matrix (rotated, then moved): scripts place whole trees this way
        // while the object's own position and rotation stay as the description set them.
        object->SetParentMatrix(MatrixRotationYawPitchRoll(yaw, pitch, roll) * MatrixTranslation(x, y, z));
        object->SetTransformChanged(false);
        object->SetDirty(true);
        object->UpdateTransform();
    });
    return 0;
}

int CheckString(lua_State* L)
{
    ArgRequiredText(L, 1);
    lua_pushvalue(L, lua_gettop(L));
    return 1;
}

int SplitString(lua_State* L)
{
    const std::string_view text = ArgRequiredText(L, 1);
    const std::string_view delimiters = ArgRequiredText(L, 2);
    // Kept between calls: the fields are pushed from here, so a failed push skips no C++ object.
    static std::vector<std::string> fields;
    RunGuarded(L, "SplitString", [&] {
        fields.clear();
        StringTokenizer tokenizer(text, delimiters, true);
        std::string field;
        while (tokenizer.NextToken(field))
            fields.push_back(field);
    });
    CheckResultRoom(L, fields.size(), "SplitString");
    for (const std::string& field : fields)
        lua_pushlstring(L, field.data(), field.size());
    return static_cast<int>(fields.size());
}

int GetChildObject(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const std::string_view name = ArgRequiredText(L, 2);
    CPGameObject* found = nullptr;
    if (object) {
        RunGuarded(L, "GetChildObject", [&] {
            std::vector<CountedPtr<CPGameObject>> subtree;
            object->Collect(subtree);
            for (const auto& candidate : subtree)
                if (candidate && candidate->GetName() == name) {
                    found = candidate.Get();
                    break;
                }
        });
    }
    PushObject(L, found);
    return 1;
}

int SetVisible(lua_State* L)
{
    if (CPGameObject* object = ArgObject<CPGameObject>(L, 1))
        object->SetVisible(ArgFlag(L, 2));
    return 0;
}

int SetCollision(lua_State* L)
{
    if (CPGameObject* object = ArgObject<CPGameObject>(L, 1))
        object->SetCollision(ArgFlag(L, 2));
    return 0;
}

int GetParentObject(lua_State* L)
{
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    PushObject(L, object ? object->GetParent() : nullptr);
    return 1;
}

int ActivateObject(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const int32_t priority = SaturateToInt32(ArgNumber(L, 2));
    if (object)
        RunGuarded(L, "ActivateObject", [&] { object->Activate(priority); });
    return 0;
}

int DeactivateObject(lua_State* L)
{
    if (CPGameObject* object = ArgObject<CPGameObject>(L, 1))
        RunGuarded(L, "DeactivateObject", [&] { object->Deactivate(); });
    return 0;
}

int KillAllTasks(lua_State*)
{
    if (TaskKernel* kernel = GetTaskKernel())
        kernel->KillAllTasks();
    return 0;
}

int ToInt(lua_State* L)
{
    // A number, not an integer type: 1e300 and NaN have no integer to convert to.
    lua_pushnumber(L, std::trunc(ArgNumber(L, 1)));
    return 1;
}

void RegisterTable(lua_State* L, const ScriptFunction* table)
{
    for (; table && table->name; ++table)
        lua_register(L, table->name, table->function);
}

} // namespace

const ScriptFunction g_engineScriptFunctions[] = {
    {"GetDeltaTime", GetDeltaTime},
    {"AddRef", AddRef},
    {"DumpObjects", DumpObjects},
    {"Release", Release},
    {"SendCommandByName", SendCommandByName},
    {"SendCommandByObject", SendCommandByObject},
    {"SendCommandByCategory", SendCommandByCategory},
    {"SetNextCommand", SetNextCommand},
    {"GetCurrentCommand", GetCurrentCommand},
    {"GetCurrentParams", GetCurrentParams},
    {"PointerToString", PointerToString},
    {"StringToPointer", StringToPointer},
    {"SetPTransformation", SetPTransformation},
    {"CheckString", CheckString},
    {"GetChildObject", GetChildObject},
    {"SetVisible", SetVisible},
    {"SetCollision", SetCollision},
    {"SplitString", SplitString},
    {"GetParentObject", GetParentObject},
    {"ActivateObject", ActivateObject},
    {"DeactivateObject", DeactivateObject},
    {"KillAllTasks", KillAllTasks},
    {"ToInt", ToInt},
    {nullptr, nullptr},
};

void SetGameScriptFunctions(int table, const ScriptFunction* functions)
{
    if (table == 0 || table == 1)
        g_gameTables[table] = functions;
}

void RegisterScriptFunctions(lua_State* L)
{
    RegisterTable(L, g_engineScriptFunctions);
    RegisterTable(L, g_gameTables[0]);
    RegisterTable(L, g_gameTables[1]);
}
