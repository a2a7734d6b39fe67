/*
 * Checks script numbers before they become floats, narrows them into vectors, and pushes results,
 * returning the count as the host function's result count.
 */
#include "Game/ScriptNumbers.h"

#include "Base/Log.h"
#include "Script/ScriptArgs.h"

#include <cfloat>
#include <cmath>

namespace GameScripts {

bool FiniteArgs(const char* function, std::initializer_list<double> values)
{
    // The magnitude test also refuses finite doubles such as 1e300, which would become infinity as
    // floats.
    for (double value : values)
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
            LogError("%s: %g is not a usable number; nothing is changed", function, value);
            return false;
        }
    return true;
}

Vector3 ToVector(double x, double y, double z)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

int PushNumbers(lua_State* L, std::initializer_list<float> values)
{
    for (float value : values)
        PushNumber(L, value);
    return static_cast<int>(values.size());
}

} // namespace GameScripts
