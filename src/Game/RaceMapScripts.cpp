// Scripts feed the race screen's overlays: the opponents' dots on the small map, the order behind the players
// panel and the screen place and fill of a racer's health bar; and they read the level's size.

#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Geometry.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptLevel.h"
#include "Game/ScriptNumbers.h"
#include "Level/Level.h"
#include "Render/Camera.h"
#include "Render/PerspectiveCamera.h"
#include "Script/ScriptArgs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr float kMapScale = 500.0f;
// Where the map sits, from the screen's right edge and top; a dot outside it goes off screen.
constexpr float kMapRight = 109.0f, kMapLeft = 205.0f, kMapTop = 100.0f, kMapBottom = 200.0f, kOffScreen = 50.0f;
constexpr float kBarWidth = 0.47001317f; // a full bar's width per point of health left
constexpr float kMinDepth = 1e-6f;

bool OnSide(uint32_t faction, const std::string& model)
{
    static const std::array<const char*, 3> kFerrane = {"bison_3110_main", "badger", "mammoth_130_"};
    static const std::array<const char*, 3> kAzurine = {"falcon_gt", "raven", "moose_tourer"};
    const auto named = [&](const auto& names) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return model == name; });
    };
    return ((faction & RacerObject::kFerrane) && named(kFerrane)) ||
           ((faction & RacerObject::kAzurine) && named(kAzurine));
}

int PushOffScreenBar(lua_State* L) { return GameScripts::PushNumbers(L, {-100, -100, 0}); }

} // namespace

namespace GameScripts {
namespace {

int GetAIPositions(lua_State* L)
{
    CPLevel* level = CurrentLevel(LevelUse::Any);
    if (!level)
        return 0;
    const CPGameData* data = GetGameData();
    const RacerObject* focus = level->focusRacer;
    const CPCamera* camera = level->chaseCamera.get();
    const float size = std::max(level->levelWidth, level->levelHeight);
    if (!data || !focus || !camera || !(size > 0)) {
        PushNumber(L, 0);
        PushValueTable(L, {});
        return 2;
    }
    const Vector3 p = focus->GetPosition();
    const float turn = camera->SmoothedHeading() - kQuarterTurn;
    const float c = std::cos(turn), s = std::sin(turn);
    const float width = static_cast<float>(Config::screenWidth);
    const uint32_t faction = focus->GetFaction();
    std::vector<ScriptValue> marks;
    RunGuarded(L, "GetAIPositions", [&] { marks.reserve(3 * data->opponentPositions.size()); });
    for (const auto& [name, position] : data->opponentPositions) {
        const float vx = position.x - p.x, vy = -(position.y - p.y);
        const float x = (vx * c - vy * s) / size * kMapScale;
        const float y = (vx * s + vy * c) / size * kMapScale;
        float X = (width - kMapRight) + x;
        const float Y = y + kMapTop;
        if (X < width - kMapLeft || Y > kMapBottom)
            X = width + kOffScreen;
        marks.emplace_back(static_cast<double>(X));
        marks.emplace_back(static_cast<double>(Y));
        marks.emplace_back(OnSide(faction, name));
    }
    PushNumber(L, static_cast<double>(marks.size()));
    PushValueTable(L, marks);
    return 2;
}

// The panel's keys from the last car to the first, in the level's race order (the one the place at the finish is
// read from). A key with no counted car in the race stands behind every car, the lower keys further back.
int SetPlayersPanel(lua_State* L)
{
    CPGameData* data = GetGameData();
    const CPLevel* level = CurrentLevel(LevelUse::Any);
    if (!level || !data)
        return 0;
    static const char* const kKeys[6] = {"0", "1", "2", "3", "4", "10"};
    std::vector<ScriptValue> order;
    RunGuarded(L, "SetPlayersPanel", [&] {
        // The computer cars' records are made as at a race's start, for the scripts that read them.
        for (int i = 0; i < 5; ++i)
            data->raceParticipants[kKeys[i]];
        std::vector<std::string> first; // first to last
        for (const int32_t id : level->RaceOrder()) {
            const std::string key = std::to_string(id);
            if (std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys))
                first.push_back(key);
        }
        for (int i = 5; i-- > 0;)
            if (std::find(first.begin(), first.end(), kKeys[i]) == first.end())
                first.emplace_back(kKeys[i]);
        for (auto key = first.rbegin(); key != first.rend(); ++key)
            order.emplace_back(*key);
    });
    PushValueTable(L, order);
    return 1;
}

// The bar sits at the top left of the racer's box on screen; a racer out of view puts it off screen.
int GetHelthBarCoord(lua_State* L)
{
    const RacerObject* racer = ArgObject<RacerObject>(L, 1);
    if (!CurrentLevel(LevelUse::Any))
        return 0;
    const CPCamera* chase = ChaseCamera(LevelUse::Any);
    if (!racer || !chase)
        return PushOffScreenBar(L);
    const CPPerspectiveCamera& camera = *chase->GetMainCamera();
    const Vector3 eye = camera.m_eye;
    const Vector3 view = Vec3Normalize(camera.m_target - eye);
    const Vector3 toRacer = Vec3Normalize(racer->GetPosition() - eye);
    if (ClampedAcos(Vec3Dot(view, toRacer)) > camera.m_fov * 57.295776f * 0.017453292f)
        return PushOffScreenBar(L);
    float minX = 0, minY = 0;
    bool any = false;
    for (const Vector3& corner : racer->GetBoundingVolume().Corners()) {
        const Vector4 clip = Vec4Transform({corner.x, corner.y, corner.z, 1}, camera.m_viewProjection);
        if (!(clip.w > kMinDepth))
            continue; // behind the eye: no screen point
        const float sx = clip.x / clip.w, sy = -clip.y / clip.w;
        minX = any ? std::min(minX, sx) : sx;
        minY = any ? std::min(minY, sy) : sy;
        any = true;
    }
    if (!any)
        return PushOffScreenBar(L);
    return PushNumbers(L, {(minX + 1) * static_cast<float>(Config::screenWidth) * 0.5f,
                           (minY + 1) * static_cast<float>(Config::screenHeight) * 0.5f,
                           (100 - racer->m_damage) * kBarWidth});
}

int GetLevelSize(lua_State* L)
{
    const CPLevel* level = CurrentLevel(LevelUse::Any);
    return level ? PushNumbers(L, {level->levelWidth, level->levelHeight}) : PushNumbers(L, {0, 0});
}

} // namespace

ScriptFunctionTable RaceMapScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetPlayersPanel", SetPlayersPanel, {1, 103}},
        {"GetAIPositions", GetAIPositions, {1, 118}},
        {"GetLevelSize", GetLevelSize, {1, 126}},
        {"GetHelthBarCoord", GetHelthBarCoord, {1, 185}},
    };
    return functions;
}

} // namespace GameScripts
