/*
 * Maps a 0..1 volume to millibels by -7000·(1−v)^4 and checks attenuations lie in -10000..0.
 */
#include "Sound/VolumeCurve.h"

#include "Core/TextNumbers.h"

int32_t VolumeToMillibels(double volume)
{
    const double rest = 1.0 - volume;
    return FloatToIntSaturated(-7000.0 * rest * rest * rest * rest);
}

bool IsValidMillibels(int32_t millibels)
{
    return millibels >= -10000 && millibels <= 0;
}
