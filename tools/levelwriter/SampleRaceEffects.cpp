#include "levelwriter/SampleRaceEffects.h"

namespace levelwriter {

void AddSampleRaceEffects(Level& level, float radius)
{
    // The road is 24 units wide; everything stands just off its outer edge, where the bolt of the boulder
    // (20 units long) reaches a car on the road. The crate touches the edge: a flame flies 11 to 15 units.
    const float outside = -radius - 15.0f;
    level.objects.push_back({"barrel1", {140, outside, 1}, {}, {1, 1, 1}});
    level.objects.push_back({"chimney1", {70, outside - 8, 0}, {}, {1, 1, 1}});
    level.objects.push_back({"fuel1", {10, -radius - 13.0f, 1}, {}, {1, 1, 1}});
    level.objects.push_back({"tesla1", {-80, outside, 0}, {}, {1, 1, 1}});
}

} // namespace levelwriter
