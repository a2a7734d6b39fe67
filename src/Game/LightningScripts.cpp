// Scripts throw lightning bolts and step them one frame at a time; a bolt that hit or ran its length is deleted,
// and its handle then reads as no bolt.

#include "Base/Log.h"
#include "Game/GameScriptTables.h"
#include "Game/RaceScriptSupport.h"
#include "Game/ScriptNumbers.h"
#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "Scene/ObjectTreeBytes.h"
#include "Scene/RenderObject.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"
#include "Vehicles/LightningShot.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bolt = GameScripts::ScriptObjects::Bolt;

bool InFrame(const CPLightningShot& shot)
{
    CPRender* render = GetRender();
    CPRenderBlock* block = render ? render->GetRenderBlock().Get() : nullptr;
    if (!block)
        return false;
    const RenderObjectBase* band = shot.GetRenderObject();
    for (const auto& [material, batch] : block->FrameBatches())
        for (const RenderObjectBase* object : batch->m_objects)
            if (object == band)
                return true;
    return false;
}

// A finished bolt goes as soon as the frame's render block no longer holds its band (a bolt drawn earlier in the
// same pass waits for the frame to end).
void DropFinishedBolts()
{
    if (GameScripts::ScriptObjects* objects = GameScripts::GetScriptObjects())
        std::erase_if(objects->bolts, [](const Bolt& b) { return b.finished && !InFrame(*b.shot); });
}

constexpr float kBoltSpeed = 10.0f;

const std::vector<std::string>& BoltParams()
{
    static const std::vector<std::string> params = {
        "enemy", "10", "1.5", "1.5", "razlom.dds", "light_nofog.fx", "103", "sparks", "korvath.wav,3d"};
    return params;
}

Bolt* FindBolt(const CPLightningShot* shot)
{
    GameScripts::ScriptObjects* objects = GameScripts::GetScriptObjects();
    if (!objects)
        return nullptr;
    auto& bolts = objects->bolts;
    const auto found = std::find_if(bolts.begin(), bolts.end(), [&](const Bolt& b) { return b.shot.get() == shot; });
    return found == bolts.end() ? nullptr : &*found;
}

} // namespace

namespace GameScripts {

void ScriptObjects::DeleteBolts()
{
    // A band handed to this frame's block leaves it first, so that the block holds nothing deleted.
    const bool drawn = std::any_of(bolts.begin(), bolts.end(), [](const Bolt& b) { return InFrame(*b.shot); });
    if (drawn)
        GetRender()->GetRenderBlock()->Clear();
    bolts.clear();
}

namespace {

// The bolt flies toward the target; from a start on the target it stays where it is until its time runs out.
int StartLighting(lua_State* L)
{
    const std::string_view name = ArgText(L, 1);
    double v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = ArgNumber(L, i + 2);
    CPLightningShot* bolt = nullptr;
    ScriptObjects* objects = FiniteArgs("StartLighting", {v[0], v[1], v[2], v[3], v[4], v[5]})
                                 ? ScriptObjectsFor("StartLighting")
                                 : nullptr;
    if (objects) {
        const Vector3 start{float(v[0]), float(v[1]), float(v[2])};
        const Vector3 target{float(v[3]), float(v[4]), float(v[5])};
        RunGuarded(L, "StartLighting", [&] { DropFinishedBolts(); });
        RequireScriptHeldRoom(L, sizeof(CPLightningShot) + name.size(), "StartLighting");
        RunGuarded(L, "StartLighting", [&] {
            objects->bolts.reserve(objects->bolts.size() + 1);
            auto made = std::make_unique<CPLightningShot>(std::string(name));
            made->SetParams(BoltParams());
            made->Launch(start, Vec3Normalize(target - start), kBoltSpeed, nullptr);
            bolt = made.get();
            Bolt& kept = objects->bolts.emplace_back();
            kept.shot = std::move(made);
            kept.held.Set(ObjectTreeBytes(*bolt) + name.size());
        });
    }
    PushObject(L, bolt);
    return 1;
}

int UpdateTrasser(lua_State* L)
{
    DropFinishedBolts();
    CPLightningShot* bolt = ArgObject<CPLightningShot>(L, 1);
    Bolt* owned = FindBolt(bolt);
    if (!bolt || (owned && owned->finished)) {
        PushNumber(L, -1);
        return 1;
    }
    int32_t state = -1;
    CPGameObject* hitObject = nullptr;
    {
        CountedPtr<CPGameObject> hit;
        state = bolt->Step(hit);
        hitObject = hit.Get(); // the level owns what a bolt can hit
    }
    if (state == 1) {
        CPRender* render = GetRender();
        if (CPRenderBlock* block = render ? render->GetRenderBlock().Get() : nullptr)
            RunGuarded(L, "UpdateTrasser", [&] { block->AddObjectTree(bolt); });
    } else if (owned) {
        owned->finished = true;
        DropFinishedBolts();
    }
    PushNumber(L, state);
    if (state != 0)
        return 1;
    PushObject(L, hitObject);
    return 2;
}

} // namespace

ScriptFunctionTable LightningScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"StartLighting", StartLighting, {1, 148}},
        {"UpdateTrasser", UpdateTrasser, {1, 149}},
    };
    return functions;
}

} // namespace GameScripts
