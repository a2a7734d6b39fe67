#include "Vehicles/RaceLevel.h"

namespace {
RaceLevel* g_raceLevel = nullptr;
}

RaceLevel* GetRaceLevel() { return g_raceLevel; }

void SetRaceLevel(RaceLevel* level) { g_raceLevel = level; }
