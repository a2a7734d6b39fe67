#pragma once
// The sample level's fire, smoke and hazard: a burning barrel and a smoking chimney, a fuel crate that the flame
// thrower sets on fire, and a charged boulder that throws lightning at passing cars, all beside the first straight.

#include "levelwriter/LevelWriter.h"

namespace levelwriter {

/// Appends those objects to `level`; they stand beside the straight at y = -`radius` of the default stadium.
void AddSampleRaceEffects(Level& level, float radius);

} // namespace levelwriter
