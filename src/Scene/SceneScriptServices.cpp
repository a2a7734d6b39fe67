#include "Scene/SceneScriptServices.h"

#include "Core/GameObject.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Scene/DescriptionManager.h"
#include "Script/ScriptServices.h"

void InstallSceneScriptServices()
{
    ScriptServices& services = GetScriptServices();
    services.loadRenderObject = [](const std::string& description, int32_t baseLayer) -> CPGameObject* {
        DescriptionManager* manager = GetDescriptionManager();
        return manager ? manager->Load(description, baseLayer).Get() : nullptr;
    };
    services.drawDynamicObject = [](CPGameObject& object) {
        // Only a running renderer builds a frame. A stopped one (scripts still run once at shutdown) would keep the
        // objects in its block past the deletion of their trees.
        CPRender* render = GetRender();
        CountedPtr<CPRenderBlock> block = render && render->IsRunning() ? render->GetRenderBlock() : nullptr;
        if (!block)
            return false;
        block->AddObjectTree(&object);
        return true;
    };
    services.setFade = [](float fade) {
        if (CPRender* render = GetRender())
            render->SetFade(fade);
    };
}
