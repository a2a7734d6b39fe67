#pragma once
// What every race-side script function asks first: is a level there, and which racer do the "player" functions
// act on. A level whose load failed counts as no level, so a script that goes on after a failed InitLevel reads
// empty results instead of a half-made race. Also the one time split that every clock shown to scripts uses.

#include <cstdint>

class CPLevel;
class RacerObject;

namespace GameScripts {

/// The level singleton when it holds a loaded level; null otherwise.
CPLevel* LoadedLevel();
/// The loaded level's focus racer (the one the chase camera follows); null without a level or a racer.
RacerObject* FocusRacer();

/// A time in seconds as scripts show it.
struct TimeSplit {
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t hundredths = 0;
};
/// Whole seconds, then hundredths of the rest, then minutes from 60 seconds on, each truncated toward zero in
/// float arithmetic; values no integer holds saturate, NaN reads as 0.
TimeSplit SplitTime(float seconds);

} // namespace GameScripts
