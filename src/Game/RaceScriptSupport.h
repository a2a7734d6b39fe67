#pragma once
// What the race-side script functions share besides the level they act on (ScriptLevel.h): the objects that
// scripts create but nothing else owns (the level of InitLevel, the screens of CreateInterface, the bolts of
// StartLighting), and where GoURL opens its pages.

#include "Script/ScriptHeldMemory.h"

#include <memory>
#include <string_view>
#include <vector>

struct lua_State;
struct Vector3;

class CPGameObject;
class CPLevel;
class CPLightningShot;
class CPShot;
class CPPerspectiveCamera;
class InterfaceScreen;
class LensFlareInterface;
class ProcessSpawner;

namespace GameScripts {

/// Where GoURL sends the pages it opens (tests record them); null restores the desktop's opener.
void SetUrlSpawner(ProcessSpawner* spawner);

/// The objects scripts made through the functions below: scripts hold them by handle only, so this is their one
/// owner. Its owner (the application's interface service, a test's fixture) installs it with SetScriptObjects
/// while scripts run; while none is installed those functions make nothing and say so. It is destroyed before the
/// interface manager, as its screens use the fonts, and its destructor releases in the order of ReleaseAll.
class ScriptObjects {
public:
    ScriptObjects();
    ~ScriptObjects();
    ScriptObjects(const ScriptObjects&) = delete;
    ScriptObjects& operator=(const ScriptObjects&) = delete;

    /// Deletes the level that InitLevel made, if it still exists (a level made elsewhere is left to its owner),
    /// and the lens flare it showed.
    void DeleteLevel();
    /// Deletes the camera SetDefaultCamera made, which leaves its layer.
    void DeleteDefaultCamera();
    /// Deletes every screen CreateInterface made.
    void DeleteScreens();
    /// Deletes every bolt StartLighting made that is still held.
    void DeleteBolts();
    /// All of the above, bolts first: a bolt may still be drawn in the level's frame.
    void ReleaseAll();

    struct Bolt {
        std::unique_ptr<CPLightningShot> shot;
        bool finished = false;
        ScriptHeldShare held;
    };

    std::unique_ptr<CPLevel> level;                         ///< InitLevel's
    std::unique_ptr<LensFlareInterface> lensFlare;          ///< SetLensFlare's last; the level holds it by reference
    std::unique_ptr<CPPerspectiveCamera> defaultCamera;     ///< SetDefaultCamera's last
    std::vector<std::unique_ptr<InterfaceScreen>> screens;  ///< CreateInterface's, until the shutdown
    std::vector<Bolt> bolts;                                ///< StartLighting's, until they finish
    /// The game data's bonus list, which AddBonus grows: its entries' charge to the scripts that added them.
    ScriptHeldShare bonusEntries;
    /// The empty entries that SetFontString's missing keys add to the game data's texts.
    ScriptHeldShare gameTextKeys;
};

/// Launches a shot of the shot pool for the script function `function` (Shot, Explosion, SmartBomb, ...): the
/// account of what the engine holds for scripts must have room for one more shot (else a script error, raised
/// before anything is made), and carries the shot while it flies. Null without a pool or a prototype of `kind`.
CPShot* LaunchForScript(lua_State* L, const char* function, std::string_view kind, const Vector3& position,
                        const Vector3& direction, CPGameObject* owner);

/// Points the script functions at `objects` (not owned); null while none may be made.
void SetScriptObjects(ScriptObjects* objects);
/// The installed objects, or null.
ScriptObjects* GetScriptObjects();
/// The installed objects for the script function `function` that makes one; null, logged, while none is.
ScriptObjects* ScriptObjectsFor(const char* function);

} // namespace GameScripts
