#include "Sound/VolumeCurve.h"

#include <cmath>
#include <limits>

int32_t SaturateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t VolumeToMillibels(double volume)
{
    const double rest = 1.0 - volume;
    return SaturateToInt32(-7000.0 * rest * rest * rest * rest);
}

bool IsValidMillibels(int32_t millibels)
{
    return millibels >= -10000 && millibels <= 0;
}
