// Scripts make interface screens from their layout files, activate them and have them drawn and rebuilt.

#include "Core/TextNumbers.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Interface/Screen.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Screens run their scripts after the level's objects.
constexpr int32_t kScreenPriority = 450;

} // namespace

namespace GameScripts {

namespace {

// The screen keeps the reference taken here; it is deleted with the others at shutdown (ScriptObjects), so what it
// holds stays charged to the scripts that made and grew it until then, whether they still run or not. The load is
// given the room left of the script's share, and reads no item past it: a screen that does not fit whole is
// deleted before anything sees it, and the call is a script error that makes nothing. A layout whose screen would
// pass kScreenHeldLimit loses its items from there on (logged), as its script's share would not hold them all.
int CreateInterface(lua_State* L)
{
    const std::string_view name = ArgText(L, 1);
    const int32_t layer = FloatToIntSaturated(ArgNumber(L, 2));
    InterfaceScreen* screen = nullptr;
    RequireScriptHeldRoom(L, sizeof(InterfaceScreen), "CreateInterface");
    const size_t room = ScriptHeldRoom();
    size_t refused = 0;
    if (ScriptObjects* objects = ScriptObjectsFor("CreateInterface")) {
        RunLongWork(L, "CreateInterface", [&] {
            auto made = std::make_unique<InterfaceScreen>();
            made->SetLoadRoom(std::min(room, kScreenHeldLimit));
            made->Load(std::string(name), layer);
            const size_t bytes = made->HeldBytes();
            if (bytes > room || (made->LoadWasCut() && room < kScreenHeldLimit)) {
                refused = std::max<size_t>(bytes, 1);
                return;
            }
            auto& screens = objects->screens;
            screens.reserve(screens.size() + 1);
            screens.push_back(std::move(made));
            screen = screens.back().get();
            screen->AddRef();
            screen->ChargeScriptHeld();
        });
    }
    if (refused)
        RaiseScriptError(L, "CreateInterface: the engine holds %d KB for this script, and the screen would pass its "
                            "share of %d KB; nothing is made",
                         static_cast<int>(ScriptHeldBytes() >> 10), static_cast<int>(ScriptHeldShareLimit() >> 10));
    PushObject(L, screen);
    return 1;
}

int ActivateInterface(lua_State* L)
{
    if (InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1))
        screen->Activate(kScreenPriority);
    return 0;
}

int SilentActivateInterface(lua_State* L)
{
    if (InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1))
        screen->SilentActivate(kScreenPriority);
    return 0;
}

int UpdateInterface(lua_State* L)
{
    if (InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1))
        screen->Draw();
    return 0;
}

int UpdateInterfaceBuffers(lua_State* L)
{
    if (InterfaceScreen* screen = ArgObject<InterfaceScreen>(L, 1))
        screen->UpdateBuffers();
    return 0;
}

} // namespace

ScriptFunctionTable ScreenScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"UpdateInterface", UpdateInterface, {1, 21}},
        {"CreateInterface", CreateInterface, {1, 22}},
        {"ActivateInterface", ActivateInterface, {1, 23}},
        {"DeactivateInterface", DeactivateObject, {1, 24}},
        {"UpdateInterfaceBuffers", UpdateInterfaceBuffers, {1, 68}},
        {"SilentActivateInterface", SilentActivateInterface, {1, 136}},
    };
    return functions;
}

} // namespace GameScripts
