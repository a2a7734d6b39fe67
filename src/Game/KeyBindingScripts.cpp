// The options menu's key bindings: the input task's actions listed for display, key assignment and rebinding.
// Without an input task the list is empty and the rest does nothing.

#include "Base/Log.h"
#include "Game/GameScriptTables.h"
#include "Input/Input.h"
#include "Input/KeyNames.h"
#include "Script/ScriptArgs.h"

#include <string>

namespace GameScripts {
namespace {

// Results: the count, the key texts and the display texts, both keyed 1 to count in the order of Actions.cfg.
int GetActionNames(lua_State* L)
{
    CheckResultRoom(L, 3, "GetActionNames");
    const CNInput* input = GetInput();
    const ActionTable* actions = input ? &input->Actions() : nullptr;
    const size_t count = actions ? actions->names.size() : 0;
    std::vector<ScriptValue> columns[2];
    RunGuarded(L, "GetActionNames", [&] {
        for (size_t i = 0; i < count; ++i) {
            // A name the map lacks shows the default record: both texts empty.
            const auto found = actions->bindings.find(actions->names[i]);
            const bool bound = found != actions->bindings.end();
            columns[0].emplace_back(bound ? found->second.keyText : std::string());
            columns[1].emplace_back(bound ? found->second.text : std::string());
        }
    });
    PushNumber(L, static_cast<double>(count));
    PushValueTable(L, columns[0]);
    PushValueTable(L, columns[1]);
    return 3;
}

int SetAssignKey(lua_State*)
{
    if (CNInput* input = GetInput())
        input->SetAssignKey(true);
    return 0;
}

// The third argument (numeric) is read by nothing: a rebinding always names a key.
int SetAction(lua_State* L)
{
    if (!ArgIsText(L, 1) || !ArgIsText(L, 2)) {
        LogError("SetAction: the display text and the key name must be texts; nothing is rebound");
        return 0;
    }
    const std::string_view text = ArgText(L, 1);
    const std::string_view key = ArgText(L, 2);
    // Still handed on: an action that holds the same text loses it, as the rebinding does for any key.
    if (!FindKeyCode(key))
        LogError("SetAction: \"%s\" names no key; \"%s\" keeps its key", Excerpt(key).c_str(), Excerpt(text).c_str());
    if (CNInput* input = GetInput())
        RunGuarded(L, "SetAction", [&] { input->SetAction(std::string(text), std::string(key)); });
    return 0;
}

} // namespace

ScriptFunctionTable KeyBindingScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"GetActionNames", GetActionNames, {1, 85}},
        {"SetAssignKey", SetAssignKey, {1, 87}},
        {"SetAction", SetAction, {1, 88}},
    };
    return functions;
}

} // namespace GameScripts
