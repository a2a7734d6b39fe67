#pragma once
// The order of a race's cars from first to last. The players panel shows it and the place given at the finish is
// read from it, so that the two never disagree.

#include <cstdint>
#include <vector>

/// Where one car stands in the race.
struct RaceStanding {
    int32_t id = -1;          ///< a computer car's index among the level's race cars, or the player's id
    bool player = false;
    int32_t finishPlace = -1; ///< its index in the finish order once it has finished; -1 while it races
    int32_t lap = 1;          ///< the lap it drives
    int32_t lapProgress = 0;  ///< path nodes past the start node on this lap; below 0 behind it on the first lap
    float gridAhead = 0;      ///< how far its start place stood ahead along the race, in units
};

/// The ids from first to last. A car that has finished keeps its finishing place, before every car still racing, in
/// the order they finished. The others go by lap, then by progress along the lap; before the start (`started`
/// clear) they stand as the grid put them. Equal progress keeps the grid's order; of two equal grid places a
/// computer car stands before the player, and a lower id before a higher one.
std::vector<int32_t> RankStandings(std::vector<RaceStanding> standings, bool started);
