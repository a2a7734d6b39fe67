#pragma once
// The one way a time in seconds is shown to scripts: minutes, seconds and hundredths.

#include <cstdint>

namespace GameScripts {

struct TimeSplit {
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t hundredths = 0;
};
/// Whole seconds, then hundredths of the rest, then minutes from 60 seconds on, each truncated toward zero in
/// float arithmetic; values no integer holds saturate, NaN reads as 0.
TimeSplit SplitTime(float seconds);

} // namespace GameScripts
