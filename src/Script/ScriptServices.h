#pragma once
// What the engine's script functions need of subsystems that come after the script host: the description
// manager, the renderer's fade and its render block. All three are filled by InstallSceneServices
// (Scene/SceneServices.h), called once from the application's service table; tests fill them with recorders. An
// empty entry makes its function do nothing.

#include <cstdint>
#include <functional>
#include <string>

class CPGameObject;

struct ScriptServices {
    /// A new game-object tree built from a description on a base render layer, charged to the account of what the
    /// engine holds for scripts (ScriptHeldMemory.h) while it lives; null when nothing loads.
    std::function<CPGameObject*(const std::string& description, int32_t baseLayer)> loadRenderObject;
    /// Hands the object and its subtree to the frame being built; false when the renderer has no render block.
    std::function<bool(CPGameObject& object)> drawDynamicObject;
    /// The renderer's fade value.
    std::function<void(float fade)> setFade;
};

/// The process's table.
ScriptServices& GetScriptServices();
