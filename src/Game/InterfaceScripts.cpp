// The menu and shop scripts change the elements of an interface screen by name: windows and buttons, text items
// and the edit boxes a profile name is typed into. Every function takes the screen first and the element's name
// second; a missing screen or a name its maps lack changes nothing. A text a script gives is kept by the screen, so
// each function that changes a text first asks the running script's account for the room of what the change adds
// (a change past its share is a script error that changes nothing), then charges the screen as it stands after.

#include "Base/Log.h"
#include "Core/GameData.h"
#include "Game/EditBoxTyping.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Game/ScriptNumbers.h"
#include "Interface/FontManager.h"
#include "Interface/Navigation.h"
#include "Interface/Screen.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

// A map entry of the game texts beside its key's characters: the node, an empty text and the allocations.
constexpr size_t kTextEntryBytes = 96;

InterfaceScreen* ScreenArgument(lua_State* L) { return ArgObject<InterfaceScreen>(L, 1); }
std::string NameArgument(lua_State* L) { return std::string(ArgText(L, 2)); }

// A text argument that is neither text nor a number changes nothing (it would otherwise blank the item).
bool TextArgument(lua_State* L, int index, const char* function)
{
    if (ArgIsText(L, index))
        return true;
    LogError("%s: argument %d is not text; nothing is changed", function, index);
    return false;
}

void MoveWindow(lua_State* L, const char* function, float offset)
{
    const double x = ArgNumber(L, 3);
    const double y = ArgNumber(L, 4);
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen || !GameScripts::FiniteArgs(function, {x, y}))
        return;
    RunGuarded(L, function, [&] {
        screen->SetElementPosition(NameArgument(L), static_cast<float>(x) - offset, static_cast<float>(y) - offset);
    });
}

void SetItemText(lua_State* L, const char* function, bool fromTable)
{
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen || !TextArgument(L, 3, function))
        return;
    size_t growth = 0;
    RunGuarded(L, function, [&] {
        const std::string text(ArgText(L, 3));
        growth = screen->TextGrowth(NameArgument(L), fromTable ? GameText(text) : text);
    });
    RequireScriptHeldRoom(L, growth, function);
    RunGuarded(L, function, [&] {
        const std::string text(ArgText(L, 3));
        screen->SetTextByName(NameArgument(L), fromTable ? GameText(text) : text);
        screen->ChargeScriptHeld();
    });
}

// What a key the game texts lack adds to them when TableText looks it up.
size_t TableKeyGrowth(const std::string& key)
{
    const CPGameData* data = GetGameData();
    return data && !data->texts.count(key) ? std::max(key.size(), std::string().capacity()) + kTextEntryBytes : 0;
}

// The game data's text under `key`, or "" when it has none; nothing is added.
std::string PeekTableText(const std::string& key)
{
    const CPGameData* data = GetGameData();
    if (!data)
        return {};
    const auto found = data->texts.find(key);
    return found == data->texts.end() ? std::string() : found->second;
}

// The game data's text under `key`. A key the table lacks gets an empty entry, which stays with the game data:
// charged to the account of the script that asked (ScriptObjects::gameTextKeys).
std::string TableText(const std::string& key)
{
    CPGameData* data = GetGameData();
    if (!data)
        return {};
    const size_t before = data->texts.size();
    std::string text = data->texts[key];
    GameScripts::ScriptObjects* objects = GameScripts::GetScriptObjects();
    if (objects && data->texts.size() > before)
        objects->gameTextKeys.Set(objects->gameTextKeys.Bytes() + key.capacity() + kTextEntryBytes);
    return text;
}

// The drawn quads change; the stored item keeps its font and text.
void DrawInFont(lua_State* L, const char* function, bool fromTable)
{
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen || !TextArgument(L, 4, function))
        return;
    size_t growth = 0;
    RunGuarded(L, function, [&] {
        const std::string name = NameArgument(L);
        if (!screen->FindText(name) || !GetFontManager())
            return;
        const std::string text(ArgText(L, 4));
        growth = screen->RedrawGrowth(name, std::string(ArgText(L, 3)), fromTable ? PeekTableText(text) : text) +
                 (fromTable ? TableKeyGrowth(text) : 0);
    });
    RequireScriptHeldRoom(L, growth, function);
    RunGuarded(L, function, [&] {
        const InterfaceText* item = screen->FindText(NameArgument(L));
        FontManager* fonts = GetFontManager();
        if (!item || !fonts)
            return;
        std::string text(ArgText(L, 4));
        if (fromTable)
            text = TableText(text);
        fonts->BuildTextQuads(item->object, item->x, item->y, std::string(ArgText(L, 3)), text);
        screen->ChargeScriptHeld();
    });
}

int PushPosition(lua_State* L, float x, float y)
{
    PushNumber(L, x);
    PushNumber(L, y);
    return 2;
}

} // namespace

namespace GameScripts {
namespace {

int SetWindowVisible(lua_State* L)
{
    const bool visible = ArgFlag(L, 3);
    if (InterfaceScreen* screen = ScreenArgument(L))
        RunGuarded(L, "SetWindowVisible", [&] { screen->ShowElement(NameArgument(L), visible); });
    return 0;
}

int SetWindowPosition(lua_State* L)
{
    MoveWindow(L, "SetWindowPosition", 0.0f);
    return 0;
}

// The shop's layouts were drawn for the half-pixel offset that windows take at load.
int SetWindowPositionShop(lua_State* L)
{
    MoveWindow(L, "SetWindowPositionShop", 0.5f);
    return 0;
}

int GetWindowPosition(lua_State* L)
{
    float x = 0, y = 0;
    if (InterfaceScreen* screen = ScreenArgument(L)) {
        RunGuarded(L, "GetWindowPosition", [&] {
            if (!screen->GetElementPosition(NameArgument(L), x, y))
                x = y = 0;
        });
    }
    return PushPosition(L, x, y);
}

int SetText(lua_State* L)
{
    SetItemText(L, "SetText", false);
    return 0;
}

int SetTextString(lua_State* L)
{
    SetItemText(L, "SetTextString", true);
    return 0;
}

int SetTextPosition(lua_State* L)
{
    const double x = ArgNumber(L, 3);
    const double y = ArgNumber(L, 4);
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen || !FiniteArgs("SetTextPosition", {x, y}))
        return 0;
    // The glyph quads are drawn anew from the kept text, which may hold more than what SetFont drew.
    size_t growth = 0;
    RunGuarded(L, "SetTextPosition", [&] {
        const std::string name = NameArgument(L);
        if (const InterfaceText* item = screen->FindText(name))
            growth = screen->RedrawGrowth(name, item->font, item->text);
    });
    RequireScriptHeldRoom(L, growth, "SetTextPosition");
    RunGuarded(L, "SetTextPosition", [&] {
        screen->SetTextPosition(NameArgument(L), static_cast<float>(x), static_cast<float>(y));
        screen->ChargeScriptHeld();
    });
    return 0;
}

int GetTextPosition(lua_State* L)
{
    float x = -1, y = -1;
    if (InterfaceScreen* screen = ScreenArgument(L)) {
        RunGuarded(L, "GetTextPosition", [&] {
            if (const InterfaceText* item = screen->FindText(NameArgument(L))) {
                x = item->x;
                y = item->y;
            }
        });
    }
    return PushPosition(L, x, y);
}

int SetEditBoxText(lua_State* L)
{
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen || !TextArgument(L, 3, "SetEditBoxText"))
        return 0;
    size_t growth = 0;
    RunGuarded(L, "SetEditBoxText", [&] {
        const std::string name = NameArgument(L);
        if (const CPEditBox* box = screen->FindEditBox(name))
            growth = screen->EditBoxGrowth(name, EditBoxLimitedText(*box, std::string(ArgText(L, 3))));
    });
    RequireScriptHeldRoom(L, growth, "SetEditBoxText");
    RunGuarded(L, "SetEditBoxText", [&] {
        if (CPEditBox* box = screen->FindEditBox(NameArgument(L)))
            EditBoxSetText(*box, std::string(ArgText(L, 3)));
        screen->ChargeScriptHeld();
    });
    return 0;
}

int EditBoxProcessKey(lua_State* L)
{
    const double code = ArgNumber(L, 3);
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen)
        return 0;
    size_t growth = 0;
    RunGuarded(L, "EditBoxProcessKey", [&] {
        const std::string name = NameArgument(L);
        if (const CPEditBox* box = screen->FindEditBox(name))
            if (const std::optional<std::string> text = EditBoxTextAfterKey(*box, code))
                growth = screen->EditBoxGrowth(name, *text);
    });
    RequireScriptHeldRoom(L, growth, "EditBoxProcessKey");
    RunGuarded(L, "EditBoxProcessKey", [&] {
        if (CPEditBox* box = screen->FindEditBox(NameArgument(L)))
            EditBoxTypeKey(*box, code);
        screen->ChargeScriptHeld();
    });
    return 0;
}

int EditBoxTextLength(lua_State* L)
{
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen)
        return 0;
    size_t length = 0;
    RunGuarded(L, "EditBoxTextLength", [&] {
        if (const CPEditBox* box = screen->FindEditBox(NameArgument(L)))
            length = box->text.size();
    });
    PushNumber(L, static_cast<double>(length));
    return 1;
}

int GetEditBoxText(lua_State* L)
{
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen)
        return 0;
    const CPEditBox* box = nullptr;
    RunGuarded(L, "GetEditBoxText", [&] { box = screen->FindEditBox(NameArgument(L)); });
    if (box)
        PushText(L, box->text);
    else
        PushText(L, "");
    return 1;
}

int SetFont(lua_State* L)
{
    DrawInFont(L, "SetFont", false);
    return 0;
}

int SetFontString(lua_State* L)
{
    DrawInFont(L, "SetFontString", true);
    return 0;
}

int SetWindowSize(lua_State* L)
{
    const double w = ArgNumber(L, 3);
    const double h = ArgNumber(L, 4);
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen || !FiniteArgs("SetWindowSize", {w, h}))
        return 0;
    RunGuarded(L, "SetWindowSize", [&] {
        if (CPWindow* window = screen->FindWindow(NameArgument(L)))
            window->SetQuadSize(static_cast<float>(w), static_cast<float>(h));
    });
    return 0;
}

int DeselectCurrentButton(lua_State* L)
{
    InterfaceScreen* screen = ScreenArgument(L);
    if (!screen)
        return 0;
    RunGuarded(L, "DeselectCurrentButton", [&] { screen->DropCurrentElement(); });
    return 0;
}

int IMenuRight(lua_State* L)
{
    RunGuarded(L, "IMenuRight", [] { InterfacesMenuRight(); });
    return 0;
}

int IMenuLeft(lua_State* L)
{
    RunGuarded(L, "IMenuLeft", [] { InterfacesMenuLeft(); });
    return 0;
}

} // namespace

ScriptFunctionTable InterfaceScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetWindowVisible", SetWindowVisible, {1, 49}},
        {"SetWindowPosition", SetWindowPosition, {1, 50}},
        {"SetText", SetText, {1, 52}},
        {"SetTextString", SetTextString, {1, 53}},
        {"SetWindowPositionShop", SetWindowPositionShop, {1, 73}},
        {"IMenuRight", IMenuRight, {1, 105}},
        {"IMenuLeft", IMenuLeft, {1, 106}},
        {"SetEditBoxText", SetEditBoxText, {1, 110}},
        {"EditBoxTextLength", EditBoxTextLength, {1, 111}},
        {"EditBoxProcessKey", EditBoxProcessKey, {1, 112}},
        {"GetEditBoxText", GetEditBoxText, {1, 113}},
        {"SetFont", SetFont, {1, 128}},
        {"SetFontString", SetFontString, {1, 129}},
        {"DeselectCurrentButton", DeselectCurrentButton, {1, 130}},
        {"SetWindowSize", SetWindowSize, {1, 177}},
        {"GetTextPosition", GetTextPosition, {1, 220}},
        {"SetTextPosition", SetTextPosition, {1, 221}},
        {"GetWindowPosition", GetWindowPosition, {2, 32}},
    };
    return functions;
}

} // namespace GameScripts
