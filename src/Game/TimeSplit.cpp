#include "Game/TimeSplit.h"

#include "Core/TextNumbers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace GameScripts {

TimeSplit SplitTime(float t)
{
    // 1/60 as the nearest float: the minutes of 60 * n seconds come out as n, never n - 1.
    constexpr float kPerMinute = 0.016666668f;
    TimeSplit split;
    const int32_t whole = FloatToIntSaturated(t);
    split.hundredths = FloatToIntSaturated((t - static_cast<float>(whole)) * 100.0f);
    if (whole >= 60) {
        split.minutes = FloatToIntSaturated(static_cast<float>(whole) * kPerMinute);
        const int64_t rest = int64_t{whole} - int64_t{60} * split.minutes;
        split.seconds = static_cast<int32_t>(std::clamp<int64_t>(rest, std::numeric_limits<int32_t>::min(),
                                                                 std::numeric_limits<int32_t>::max()));
    } else {
        split.seconds = whole;
    }
    return split;
}

} // namespace GameScripts
