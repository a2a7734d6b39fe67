// The scripts follow the race path of the loaded level: a node's centre by its place in the ring, the centre some
// steps from the node nearest a point, and the player's angle along the path. Without a level or a path they
// return nothing.

#include "Game/GameScriptTables.h"
#include "Game/PathAngles.h"
#include "Game/PathQueries.h"
#include "Game/ScriptNumbers.h"
#include "Level/Level.h"
#include "Level/Spline.h"
#include "Script/ScriptArgs.h"

namespace {

CPSpline* LevelPath(CPLevel* level) { return level ? level->pathSpline.get() : nullptr; }

} // namespace

namespace GameScripts {
namespace {

int GetSplineLinePoint(lua_State* L)
{
    const double n = ArgNumber(L, 1);
    const CPSpline* path = LevelPath(GetLevel());
    const CPLine* node = path ? SplineLinePoint(*path, n) : nullptr;
    if (!node)
        return 0;
    return PushNumbers(L, {node->centre.x, node->centre.y, node->centre.z});
}

int GetClosestLineCenter(lua_State* L)
{
    const double x = ArgNumber(L, 1), y = ArgNumber(L, 2), steps = ArgNumber(L, 4);
    CPLevel* level = GetLevel();
    CPSpline* path = LevelPath(level);
    if (!path)
        return 0;
    const auto found = FindClosestLineCenter(*path, static_cast<float>(x), static_cast<float>(y), steps,
                                             level->reversed);
    if (!found)
        return 0;
    return PushNumbers(L, {found->centre.x, found->centre.y, 0.5f, found->angle});
}

// The reset argument counts only when one is passed; the first search of a level starts at the path's current
// node anyway.
int GetPlayerSplineAngle(lua_State* L)
{
    const bool reset = ArgCount(L) >= 1 && ArgFlag(L, 1);
    CPLevel* level = GetLevel();
    CPSpline* path = LevelPath(level);
    if (!path || !level->focusRacer)
        return 0;
    if (!level->pathCursorStarted || reset) {
        level->pathCursor = path->currentNode;
        level->pathCursorStarted = true;
    }
    float band = 20.0f;
    const float angle =
        path->NearestPoint(level->focusRacer->GetPosition(), band, 0, level->pathCursor, level->reversed);
    return PushNumbers(L, {level->focusHeading, WrapPathAngle(angle)});
}

} // namespace

ScriptFunctionTable PathScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"GetPlayerSplineAngle", GetPlayerSplineAngle, {1, 137}},
        {"GetSplineLinePoint", GetSplineLinePoint, {1, 141}},
        {"GetClosestLineCenter", GetClosestLineCenter, {1, 146}},
    };
    return functions;
}

} // namespace GameScripts
