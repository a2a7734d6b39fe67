/*
 * Holds the one installed ScriptObjects through which script functions make and own objects, and
 * launches pool shots for scripts. An owner installs its instance with SetScriptObjects. Functions
 * that make objects ask ScriptObjectsFor, which logs and returns null while nothing is installed.
 * Destroying an instance releases its bolts, level, default camera and screens in that order, then
 * uninstalls it if it is the installed one.
 */
#include "Game/RaceScriptSupport.h"

#include "Base/Log.h"
#include "Interface/LensFlare.h"
#include "Interface/Screen.h"
#include "Level/Level.h"
#include "Render/PerspectiveCamera.h"
#include "Scene/ObjectTreeBytes.h"
#include "Script/ScriptArgs.h"
#include "Vehicles/LightningShot.h"
#include "Vehicles/ShotPool.h"

#include <string>

namespace GameScripts {

namespace {

ScriptObjects* g_scriptObjects = nullptr;

} // namespace

void SetScriptObjects(ScriptObjects* objects) { g_scriptObjects = objects; }
ScriptObjects* GetScriptObjects() { return g_scriptObjects; }

ScriptObjects* ScriptObjectsFor(const char* function)
{
    if (!g_scriptObjects)
        LogError("%s: scripts cannot make objects before the interface exists or after it has gone; nothing is made",
                 function);
    return g_scriptObjects;
}

CPShot* LaunchForScript(lua_State* L, const char* function, std::string_view kind, const Vector3& position,
                        const Vector3& direction, CPGameObject* owner)
{
    CPShotPool* pool = GetEffectSpawner();
    if (!pool || kind.empty())
        return nullptr;
    // Checked before the spawn, so an account without room raises the script error and no shot is
    // made.
    RequireScriptHeldRoom(L, sizeof(CPShot), function);
    CPShot* shot = nullptr;
    RunGuarded(L, function, [&] {
        shot = pool->Spawn(std::string(kind), position, direction, -1.0f, owner);
        // The shot's object tree bytes are charged to its script-held share.
        if (shot)
            shot->ScriptHeld().Set(ObjectTreeBytes(*shot));
    });
    return shot;
}

ScriptObjects::ScriptObjects() = default;

ScriptObjects::~ScriptObjects()
{
    ReleaseAll();
    // Another instance that is installed stays installed.
    if (g_scriptObjects == this)
        g_scriptObjects = nullptr;
}

void ScriptObjects::ReleaseAll()
{
    DeleteBolts();
    DeleteLevel();
    DeleteDefaultCamera();
    DeleteScreens();
}

void ScriptObjects::DeleteDefaultCamera() { defaultCamera.reset(); }

void ScriptObjects::DeleteScreens() { screens.clear(); }

} // namespace GameScripts
