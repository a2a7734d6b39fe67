// The engine's own script functions and the frame that registers them, then the game's, in every script state.
// Each reads and checks all its arguments before it builds any C++ object (see ScriptArgs.h).

#include "Script/ScriptFunctions.h"

#include "Base/Log.h"

#include "Core/GameObject.h"
#include "Core/Interface.h"
#include "Core/Math.h"
#include "Core/Music.h"
#include "Core/TaskKernel.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"
#include "Core/Timer.h"
#include "Script/LuaScript.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"
#include "Script/ScriptManager.h"
#include "Script/ScriptServices.h"

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

/// The game's functions in registration order, set once before the first script is built.
std::vector<ScriptFunction> g_gameFunctions;
/// Every routine of both tables, sorted by address; empty until first asked for after the tables change.
std::vector<ScriptRoutine> g_routinesByAddress;

// A script number as a 32-bit float: values beyond its range become infinities (a plain conversion of those is
// undefined), NaN stays NaN.
float ToFloat(double value)
{
    // Any comparison with NaN is false, so NaN passes both tests and reaches the cast unchanged;
    // for example 1e39 is above the float maximum of about 3.4e38 and returns positive infinity.
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Text read without a check (names of animations, elements and music): a missing value or one that is not text
// makes the function do nothing, rather than act on an empty name.
bool HasText(lua_State* L, int index)
{
    // lua_isstring is also true for numbers, so a number passed as a name counts as text (5 reads
    // as the name "5"), while nil, booleans and tables make the caller do nothing.
    return lua_isstring(L, index) != 0;
}

int GetDeltaTime(lua_State* L)
{
    // Takes no arguments and returns one number, the engine's g_frameTime as it stands when the
    // script runs.
    lua_pushnumber(L, g_frameTime);
    return 1;
}

int AddRef(lua_State* L)
{
    // A handle that ArgObject does not resolve gives null, and the call then changes no count.
    if (IPObject* object = ArgObject<IPObject>(L, 1))
        object->AddRef();
    return 0;
}

// Accepts any arguments, returns no values and has no effect.
int DumpObjects(lua_State*)
{
    return 0;
}

// Same pattern as AddRef: an unresolved handle is ignored rather than raising an error.
int Release(lua_State* L)
{
    if (IPObject* object = ArgObject<IPObject>(L, 1))
        object->Release();
    return 0;
}

/// A refused send is the sending script's error: a script that floods another's queue stops there.
void RaiseIfRefused(lua_State* L, const char* function, SendOutcome outcome)
{
    // luaL_error does not return, so at most one of the two errors is raised; Sent, and any
    // outcome other than these two, returns normally.
    if (outcome == SendOutcome::TooLarge)
        luaL_error(L, "%s: the command's parameters are too large (at most %d bytes and %d parameters)", function,
                   int(kMaxCommandText), int(kMaxCommandParams));
    if (outcome == SendOutcome::QueueFull)
        luaL_error(L, "%s: the receiving script's queue is full (%d bytes of unread commands)", function,
                   int(CPLuaScript::kMaxQueuedBytes));
}

int SendCommandByName(lua_State* L)
{
    const std::string_view script = ArgRequiredText(L, 1);
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    // Starts as Sent, so a missing script manager counts as a send that went through and raises
    // nothing.
    SendOutcome outcome = SendOutcome::Sent;
    // The refusal is raised by RaiseIfRefused after the guarded block has returned, so the Lua
    // error never unwinds through the lambda.
    RunGuarded(L, "SendCommandByName", [&] {
        if (ScriptManager* manager = GetScriptManager())
            outcome = manager->SendCommandByName(script, command, params);
    });
    RaiseIfRefused(L, "SendCommandByName", outcome);
    return 0;
}

int SendCommandByObject(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    // Tested only after both texts are read, so a bad command or parameter text raises its error
    // even when the object handle is unresolved.
    if (!object)
        return 0;
    SendOutcome outcome = SendOutcome::Sent;
    RunGuarded(L, "SendCommandByObject", [&] {
        ScriptManager* manager = GetScriptManager();
        // An object whose script handle does not resolve to a CPLuaScript sends nothing and leaves
        // the outcome at Sent.
        CPLuaScript* script = LookupObject<CPLuaScript>(object->GetScript());
        if (manager && script)
            outcome = manager->SendCommandByObject(script, command, params);
    });
    RaiseIfRefused(L, "SendCommandByObject", outcome);
    return 0;
}

int SendCommandByCategory(lua_State* L)
{
    // Same order as SendCommandByName: all three texts are checked first, the manager decides
    // which scripts the group reaches.
    const std::string_view group = ArgRequiredText(L, 1);
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    SendOutcome outcome = SendOutcome::Sent;
    RunGuarded(L, "SendCommandByCategory", [&] {
        if (ScriptManager* manager = GetScriptManager())
            outcome = manager->SendCommandByCategory(group, command, params);
    });
    RaiseIfRefused(L, "SendCommandByCategory", outcome);
    return 0;
}

int SetNextCommand(lua_State* L)
{
    CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    // Pushes false both for an unresolved handle and when NextCommand reports no further command.
    lua_pushboolean(L, script && script->NextCommand());
    return 1;
}

int GetCurrentCommand(lua_State* L)
{
    const CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    // Returning 0 values gives the script nil when the handle is unresolved or the script has no
    // current command.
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
    // One return value per parameter, in queue order; a command with no parameters returns none.
    return static_cast<int>(command->params.size());
}

int PointerToString(lua_State* L)
{
    // An unresolved handle gives a null pointer, which formats as "0".
    const IPObject* object = ArgObject<IPObject>(L, 1);
    char text[24];
    // Formatted here rather than through ObjectHandleText: no C++ string may be alive when the push can fail.
    const auto value = static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
    // 24 bytes are enough for any int64_t in base 10: at most 19 digits plus a minus sign.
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
    // All six numbers are read before the object is tested, so a bad argument raises its error
    // even for an unresolved object.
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
    // Returns the value at the top of the stack, which is the checked text itself when it is the
    // only argument; with more arguments the last one is returned.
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
        // Cleared at the start of each call so the fields of the previous call are never returned
        // again.
        fields.clear();
        StringTokenizer tokenizer(text, delimiters, true);
        std::string field;
        while (tokenizer.NextToken(field))
            fields.push_back(field);
    });
    // Pushing happens after the guarded block, from the static vector, so no local C++ object is
    // alive if a push fails.
    CheckResultRoom(L, fields.size(), "SplitString");
    for (const std::string& field : fields)
        lua_pushlstring(L, field.data(), field.size());
    // The count of fields is the count of return values; text with no fields returns none.
    return static_cast<int>(fields.size());
}

int GetChildObject(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const std::string_view name = ArgRequiredText(L, 2);
    CPGameObject* found = nullptr;
    if (object) {
        RunGuarded(L, "GetChildObject", [&] {
            // The first candidate in Collect's order whose name equals `name` wins; with no match
            // `found` stays null and null is pushed.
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

int LoadRenderObject(lua_State* L)
{
    const std::string_view description = ArgRequiredText(L, 1);
    // The base layer is required, and the script number is turned into a 32-bit integer by
    // FloatToIntSaturated before any work starts.
    const int32_t baseLayer = FloatToIntSaturated(ArgRequiredNumber(L, 2));
    CPGameObject* loaded = nullptr;
    // Checked before RunLongWork, so a refusal raises before the description is copied or any
    // loading begins.
    RequireScriptHeldRoom(L, description.size(), "LoadRenderObject");
    RunLongWork(L, "LoadRenderObject", [&] {
        if (auto& load = GetScriptServices().loadRenderObject)
            loaded = load(std::string(description), baseLayer);
    });
    PushObject(L, loaded);
    return 1;
}

int DrawDynamicObject(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    if (object) {
        RunGuarded(L, "DrawDynamicObject", [&] {
            if (auto& draw = GetScriptServices().drawDynamicObject)
                draw(*object);
        });
    }
    return 0;
}

int SetAnimation(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    // Tested before ArgText reads the name, so a missing or non-text name is told apart from an
    // empty one and ends the call at the check below.
    const bool named = HasText(L, 2);
    const std::string_view name = ArgText(L, 2);
    // A missing speed reads as 0: the animation then holds its first frame.
    const float speed = ToFloat(ArgNumber(L, 3));
    // Missing loop count and report frame read as 0, like the speed.
    const int32_t loopCount = FloatToIntSaturated(ArgNumber(L, 4));
    const int32_t reportFrame = FloatToIntSaturated(ArgNumber(L, 5));
    CPLuaScript* listener = ArgObject<CPLuaScript>(L, 6);
    // Returns only after every argument has been read, so an unresolved listener is passed as null
    // rather than raising.
    if (!object || !named)
        return 0;
    RunGuarded(L, "SetAnimation", [&] {
        AnimationRequest request;
        request.name = name;
        request.speed = speed;
        request.loopCount = loopCount;
        request.listener = listener;
        request.reportFrame = reportFrame;
        // Each request starts the animation from its beginning.
        request.startOffset = 0.0f;
        object->SetAnimation(request, false);
    });
    return 0;
}

int GetParentObject(lua_State* L)
{
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    // An unresolved handle pushes the same value as an object with no parent.
    PushObject(L, object ? object->GetParent() : nullptr);
    return 1;
}

int ActivateObject(lua_State* L)
{
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    // A missing priority reads as 0.
    const int32_t priority = FloatToIntSaturated(ArgNumber(L, 2));
    if (object)
        RunGuarded(L, "ActivateObject", [&] { object->Activate(priority); });
    return 0;
}

int SetFade(lua_State* L)
{
    // Converted through ToFloat, so a value such as 1e39 reaches the fade service as infinity
    // rather than an undefined cast.
    const float fade = ToFloat(ArgNumber(L, 1));
    if (auto& setFade = GetScriptServices().setFade)
        RunGuarded(L, "SetFade", [&] { setFade(fade); });
    return 0;
}

int LockButton(lua_State* L)
{
    CPInterface* ui = ArgObject<CPInterface>(L, 1);
    if (!ui || !HasText(L, 2))
        return 0;
    const std::string_view name = ArgText(L, 2);
    RunGuarded(L, "LockButton", [&] {
        // The name is copied into a std::string inside the guard, so the copy cannot outlive a
        // failed call.
        CPInterfaceElement* element = ui->FindElement(std::string(name));
        if (!element)
            return;
        element->SetEnabled(false);
        // The mouse can no longer be on a locked element: it leaves it, and the interface has no current one.
        if (ui->GetCurrentElement() == element) {
            element->MouseOut(0, 0);
            // Cleared after MouseOut, so the element still counts as current while it handles
            // leaving.
            ui->SetCurrentElement(nullptr);
        }
    });
    return 0;
}

int UnlockButton(lua_State* L)
{
    CPInterface* ui = ArgObject<CPInterface>(L, 1);
    if (!ui || !HasText(L, 2))
        return 0;
    const std::string_view name = ArgText(L, 2);
    // Unlike LockButton, the interface's current element is left as it is: unlocking cannot put
    // the mouse on an element.
    RunGuarded(L, "UnlockButton", [&] {
        if (CPInterfaceElement* element = ui->FindElement(std::string(name)))
            element->SetEnabled(true);
    });
    return 0;
}

int KillAllTasks(lua_State*)
{
    // Without a task kernel the call does nothing.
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

int PlayMusic(lua_State* L)
{
    // Like the other name readers, a missing or non-text name plays nothing.
    if (!HasText(L, 1))
        return 0;
    const std::string_view name = ArgText(L, 1);
    if (CPMusic* music = GetMusic())
        RunGuarded(L, "PlayMusic", [&] { music->Play(std::string(name), true); });
    return 0;
}

} // namespace

// Defined outside the anonymous namespace, so unlike its neighbours it has external linkage.
int DeactivateObject(lua_State* L)
{
    if (CPGameObject* object = ArgObject<CPGameObject>(L, 1))
        RunGuarded(L, "DeactivateObject", [&] { object->Deactivate(); });
    return 0;
}

// Ends with a null name, which every loop over this table uses as its end; a game function of the
// same name registered later replaces the engine's global.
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
    {"LoadRenderObject", LoadRenderObject},
    {"DrawDynamicObject", DrawDynamicObject},
    {"SetAnimation", SetAnimation},
    {"GetParentObject", GetParentObject},
    {"ActivateObject", ActivateObject},
    {"DeactivateObject", DeactivateObject},
    {"SetFade", SetFade},
    {"LockButton", LockButton},
    {"UnlockButton", UnlockButton},
    {"KillAllTasks", KillAllTasks},
    {"ToInt", ToInt},
    {"PlayMusic", PlayMusic},
    {nullptr, nullptr},
};

// Collects the entries of every table, orders them by table and then index, logs each pair sharing
// a place, and keeps all entries even when it returns false.
bool SetGameScriptFunctions(std::span<const ScriptFunctionTable> tables)
{
    std::vector<PlacedScriptFunction> placed;
    for (const ScriptFunctionTable& table : tables)
        placed.insert(placed.end(), table.begin(), table.end());
    const auto before = [](const PlacedScriptFunction& a, const PlacedScriptFunction& b) {
        return a.place.table != b.place.table ? a.place.table < b.place.table : a.place.index < b.place.index;
    };
    // stable_sort keeps entries with the same place in the order given, so for a shared place the
    // entry listed later is registered later and wins.
    std::stable_sort(placed.begin(), placed.end(), before);
    bool distinct = true;
    for (size_t i = 1; i < placed.size(); ++i)
        if (!before(placed[i - 1], placed[i])) {
            LogError("Script functions %s and %s share place %d of table %d", placed[i - 1].name, placed[i].name,
                     placed[i].place.index, placed[i].place.table);
            distinct = false;
        }
    g_gameFunctions.clear();
    for (const PlacedScriptFunction& entry : placed)
        g_gameFunctions.push_back({entry.name, entry.function});
    // Emptied so the next IsEngineScriptFunction rebuilds its sorted list from the new tables.
    g_routinesByAddress.clear();
    return distinct;
}

std::vector<ScriptFunction> ScriptFunctionsInOrder()
{
    std::vector<ScriptFunction> all;
    // Engine functions first, then the game's, the same order RegisterScriptFunctions binds them
    // in.
    for (const ScriptFunction* f = g_engineScriptFunctions; f->name; ++f)
        all.push_back(*f);
    all.insert(all.end(), g_gameFunctions.begin(), g_gameFunctions.end());
    return all;
}

ScriptRoutine FindScriptFunction(const char* name)
{
    ScriptRoutine found = nullptr;
    // No early exit: the last entry with a routine wins, matching the global that registration
    // leaves in place, while an unbound entry hides nothing.
    for (const ScriptFunction& f : ScriptFunctionsInOrder())
        if (f.function && std::string_view(f.name) == name)
            found = f.function;
    return found;
}

bool IsEngineScriptFunction(ScriptRoutine routine)
{
    // std::less<> gives a total order on pointers, which plain `<` does not guarantee for
    // unrelated functions.
    const auto less = [](ScriptRoutine a, ScriptRoutine b) { return std::less<>()(a, b); };
    // If no function has a routine the list stays empty and is rebuilt, at no cost, on every call.
    if (g_routinesByAddress.empty()) {
        for (const ScriptFunction& f : ScriptFunctionsInOrder())
            if (f.function)
                g_routinesByAddress.push_back(f.function);
        std::sort(g_routinesByAddress.begin(), g_routinesByAddress.end(), less);
    }
    // Searched with the same comparator the list was sorted by, as binary_search requires.
    return std::binary_search(g_routinesByAddress.begin(), g_routinesByAddress.end(), routine, less);
}

// An entry without a routine is a name left unbound.
void RegisterScriptFunctions(lua_State* L)
{
    for (const ScriptFunction* f = g_engineScriptFunctions; f->name; ++f)
        lua_register(L, f->name, f->function);
    // Registered after the engine's, so a game function with an engine name replaces that global.
    for (const ScriptFunction& f : g_gameFunctions)
        if (f.function)
            lua_register(L, f.name, f.function);
}
