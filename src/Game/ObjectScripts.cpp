// Scripts move, turn and copy game objects and read their positions and boxes.

#include "Base/Log.h"
#include "Core/GameObject.h"
#include "Core/Math.h"
#include "Game/ClonedObjects.h"
#include "Game/GameScriptTables.h"
#include "Game/ScriptNumbers.h"
#include "Scene/ObjectTreeBytes.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptHeldMemory.h"

#include <cmath>

namespace {

// The rotation part of a row-vector matrix as a quaternion; w comes out non-negative where the trace is positive.
Quaternion RotationMatrixToQuaternion(const Matrix& matrix)
{
    const auto& m = matrix.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Quaternion q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        const float f = 0.5f / s;
        q.x = (m[1][2] - m[2][1]) * f;
        q.y = (m[2][0] - m[0][2]) * f;
        q.z = (m[0][1] - m[1][0]) * f;
        return q;
    }
    // The largest diagonal term gives the best-conditioned square root.
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    float v[3];
    v[i] = s * 0.5f;
    const float f = 0.5f / s;
    v[j] = (m[i][j] + m[j][i]) * f;
    v[k] = (m[i][k] + m[k][i]) * f;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    q.w = (m[j][k] - m[k][j]) * f;
    return q;
}

} // namespace

namespace GameScripts {
namespace {

int SetPosition(lua_State* L)
{
    const double x = ArgNumber(L, 2), y = ArgNumber(L, 3), z = ArgNumber(L, 4);
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    if (!object || !FiniteArgs("SetPosition", {x, y, z}))
        return 0;
    object->SetPosition({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    object->UpdateTransform();
    return 0;
}

// Without an object the results are zeros, so that a script reading them gets numbers.
int GetPosition(lua_State* L)
{
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const Vector3 p = object ? object->GetPosition() : Vector3{};
    return PushNumbers(L, {p.x, p.y, p.z});
}

int SetRotation(lua_State* L)
{
    const double ax = ArgNumber(L, 2), ay = ArgNumber(L, 3), az = ArgNumber(L, 4);
    CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    if (!object || !FiniteArgs("SetRotation", {ax, ay, az}))
        return 0;
    const Matrix rotation = MatrixRotationX(static_cast<float>(ax)) * MatrixRotationY(static_cast<float>(ay)) *
                            MatrixRotationZ(static_cast<float>(az));
    object->SetRotation(RotationMatrixToQuaternion(rotation));
    object->UpdateTransform();
    return 0;
}

int GetBBoxInfo(lua_State* L)
{
    static const BoundingBox none(Vector3{}, Vector3{});
    const CPGameObject* object = ArgObject<CPGameObject>(L, 1);
    const BoundingBox& box = object ? object->GetVisibilityBounds() : none;
    CheckResultRoom(L, 9, "GetBBoxInfo");
    return PushNumbers(L, {box.m_centre.x, box.m_centre.y, box.m_centre.z, box.m_minimum.x, box.m_minimum.y,
                           box.m_minimum.z, box.m_maximum.x, box.m_maximum.y, box.m_maximum.z});
}

// The copy is about as large as its source: the account must have room for that much.
int Clone(lua_State* L)
{
    CPGameObject* source = ArgObject<CPGameObject>(L, 1);
    CPGameObject* copy = nullptr;
    ClonedObjects* clones = GetClonedObjects();
    if (source && !clones)
        LogError("Clone: copies cannot be made while no descriptions exist; nothing is copied");
    size_t bytes = 0;
    if (source && clones)
        RunGuarded(L, "Clone", [&] { bytes = ObjectTreeBytes(*source); });
    if (source && clones) {
        RequireScriptHeldRoom(L, bytes, "Clone");
        RunGuarded(L, "Clone", [&] { copy = clones->Clone(*source); });
    }
    PushObject(L, copy);
    return 1;
}

// The game has one race path.
int GetSplineLineCount(lua_State* L)
{
    PushNumber(L, 1);
    return 1;
}

} // namespace

ScriptFunctionTable ObjectScriptFunctions()
{
    static const PlacedScriptFunction functions[] = {
        {"SetPosition", SetPosition, {1, 121}},
        {"GetPosition", GetPosition, {1, 122}},
        {"SetRotation", SetRotation, {1, 123}},
        {"GetBBoxInfo", GetBBoxInfo, {1, 124}},
        {"GetSplineLineCount", GetSplineLineCount, {1, 142}},
        {"Clone", Clone, {1, 183}},
    };
    return functions;
}

} // namespace GameScripts
