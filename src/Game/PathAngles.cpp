#include "Game/PathAngles.h"

#include <cmath>
#include <limits>

float WrapPathAngle(float angle)
{
    if (std::isinf(angle))
        return std::numeric_limits<float>::quiet_NaN();
    if (angle == 0.0f)
        return 0.0f; // -0 too
    // A remainder replaces the subtraction loop, which never ends for huge angles; the loop stopped at 2 pi
    // from above and at 0 from below, and so does this.
    if (angle > kPathFullTurn) {
        const float rest = std::fmod(angle, kPathFullTurn);
        return rest == 0.0f ? kPathFullTurn : rest;
    }
    if (angle < 0.0f) {
        const float rest = std::fmod(angle, kPathFullTurn);
        return rest < 0.0f ? rest + kPathFullTurn : 0.0f;
    }
    return angle;
}
