// The race's order from first to last: the rule itself, and the level's cars read into it.

#include "Level/RaceOrder.h"

#include "Core/GameData.h"
#include "Level/Level.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace {

/// Computer cars beyond the first five are traffic, and racers with this side flag are never counted: neither races
/// laps (as in LapProgress.cpp).
constexpr size_t kCountedCars = 5;
constexpr uint32_t kUncountedSide = 8;

} // namespace

std::vector<int32_t> RankStandings(std::vector<RaceStanding> standings, bool started)
{
    // The grid's order: further ahead first; a computer car before the player; a lower id first. A grid place that
    // is no number counts as the back of the grid.
    const auto grid = [](const RaceStanding& s) {
        return std::make_tuple(std::isfinite(s.gridAhead) ? -s.gridAhead : INFINITY, s.player, s.id);
    };
    const auto before = [&](const RaceStanding& a, const RaceStanding& b) {
        const bool aDone = a.finishPlace >= 0, bDone = b.finishPlace >= 0;
        if (aDone != bDone)
            return aDone;
        if (aDone)
            return a.finishPlace < b.finishPlace;
        if (started && a.lap != b.lap)
            return a.lap > b.lap;
        if (started && a.lapProgress != b.lapProgress)
            return a.lapProgress > b.lapProgress;
        return grid(a) < grid(b);
    };
    std::sort(standings.begin(), standings.end(), before);
    std::vector<int32_t> ids;
    ids.reserve(standings.size());
    for (const RaceStanding& s : standings)
        ids.push_back(s.id);
    return ids;
}

int32_t CPLevel::FromStartNode(int32_t node) const
{
    const int32_t span = int32_t(pathNodes.size()) - 1;
    if (node < 0 || size_t(node) >= pathNodes.size() || startNode < 0 || span <= 0)
        return 0;
    if (pathNodes.front() != pathNodes.back())
        return node - startNode; // no ring: the list's order is the race's
    // The shorter way round the ring: a start place lies near the line, before it or after it.
    const int32_t ahead = ((node - startNode) % span + span) % span;
    return ahead > span / 2 ? ahead - span : ahead;
}

float CPLevel::GridAhead(const Vector3& position) const
{
    const int32_t count = int32_t(pathNodes.size());
    if (count < 2 || startNode < 0 || startNode >= count)
        return 0;
    // The race's direction at the start node, on the ground (as the start line is judged).
    const bool ring = pathNodes.front() == pathNodes.back();
    const int32_t before = startNode > 0 ? startNode - 1 : (ring ? count - 2 : 0);
    const int32_t after = startNode < count - 1 ? startNode + 1 : (ring ? 1 : count - 1);
    const Vector3 ahead = pathNodes[size_t(after)]->centre - pathNodes[size_t(before)]->centre;
    const float length = std::hypot(ahead.x, ahead.y);
    if (!(length > 0) || !std::isfinite(length))
        return 0;
    const Vector3 from = pathNodes[size_t(startNode)]->centre;
    return ((position.x - from.x) * ahead.x + (position.y - from.y) * ahead.y) / length;
}

std::vector<int32_t> CPLevel::RaceOrder() const
{
    const CPGameData* data = GetGameData();
    const auto finishPlace = [&](int32_t id) {
        const auto at = std::find(std::begin(finishOrder), std::end(finishOrder), id);
        return at == std::end(finishOrder) ? -1 : int32_t(at - std::begin(finishOrder));
    };
    std::vector<RaceStanding> standings;
    RaceStanding player;
    player.id = kPlayerRacer;
    player.player = true;
    player.finishPlace = finishPlace(kPlayerRacer);
    player.lap = data ? data->lapRecord.currentLap : 1;
    // The first lap counts from the start place, every later one from the start node.
    player.lapProgress = playerProgress + (player.lap <= 1 ? playerGrid.fromStart : 0);
    player.gridAhead = playerGrid.ahead;
    standings.push_back(player);

    size_t slot = 0;
    for (size_t i = 0; i < raceCars.size() && i < kCountedCars; ++i) {
        if (!raceCars[i] || (raceCars[i]->GetFaction() & kUncountedSide))
            continue;
        const size_t s = slot++;
        RaceStanding car;
        car.id = int32_t(i);
        car.finishPlace = finishPlace(car.id);
        if (data) {
            const auto record = data->raceParticipants.find(std::to_string(i));
            if (record != data->raceParticipants.end())
                car.lap = record->second.currentLap;
        }
        const GridPlace grid = s < racerGrid.size() ? racerGrid[s] : GridPlace{};
        const int32_t progress = s < racerProgress.size() ? racerProgress[s] : 0;
        car.lapProgress = progress + (car.lap <= 1 ? grid.fromStart : 0);
        car.gridAhead = grid.ahead;
        standings.push_back(car);
    }
    // A finisher no longer among the counted cars still holds its place.
    for (const int32_t id : finishOrder)
        if (id >= 0 && std::none_of(standings.begin(), standings.end(), [&](const RaceStanding& s) { return s.id == id; }))
            standings.push_back({id, false, finishPlace(id), 1, 0, 0});
    return RankStandings(std::move(standings), raceStarted);
}
