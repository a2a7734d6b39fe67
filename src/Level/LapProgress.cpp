// Lap progress: the path node nearest the focus racer and each of the first five computer cars, the nodes each has
// advanced since its last lap, the start line, the lap times in the game data and the finish order.

#include "Level/Level.h"

#include "Core/GameData.h"
#include "Script/ScriptManager.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

/// Squared XY distance beyond which no node counts as near (about 316 units).
constexpr float kNearLimit = 100000.0f;
/// A step of at least this many nodes crossed the ring's seam.
constexpr int32_t kSeamStep = 15;
/// Computer cars beyond the first five are traffic: they race no laps.
constexpr int32_t kCountedCars = 5;
/// Racers with this side flag are never counted.
constexpr uint32_t kUncountedSide = 8;
constexpr int32_t kPlayerId = 10;

/// The entry of a lap-time list for a lap, the list grown to hold it (a lap beyond the list starts from 0).
float& LapTime(LapRecord& record, int32_t lap)
{
    const size_t at = size_t(std::max(lap - 1, 0));
    if (record.lapTimes.size() <= at)
        record.lapTimes.resize(at + 1, 0.0f);
    return record.lapTimes[at];
}

void ShowMessage(const char* text)
{
    SendToNamedScript("game_interface", "show_message", text);
}

} // namespace

int32_t CPLevel::NearestNode(const Vector3& position) const
{
    float best = kNearLimit;
    int32_t found = -1;
    for (size_t i = 0; i < pathNodes.size(); ++i) {
        const float dx = pathNodes[i]->centre.x - position.x, dy = pathNodes[i]->centre.y - position.y;
        // At most, so that of two equally near nodes the later one wins. NaN never does.
        if (dx * dx + dy * dy <= best) {
            best = dx * dx + dy * dy;
            found = int32_t(i);
        }
    }
    return found;
}

int32_t CPLevel::WrappedStep(int32_t from, int32_t to) const
{
    const int32_t span = int32_t(pathNodes.size()) - 1;
    int32_t d = to - from;
    if (d <= -kSeamStep)
        d += span;
    else if (d >= kSeamStep)
        d -= span;
    return d;
}

void CPLevel::EnterFinish(int32_t id)
{
    for (int32_t& slot : finishOrder)
        if (slot == id)
            return; // a finisher keeps the place it has
    for (int32_t& slot : finishOrder) {
        if (slot == -1) {
            slot = id;
            return;
        }
    }
}

void CPLevel::InitProgress()
{
    playerProgress = 0;
    pathNodes.clear();
    if (pathSpline && pathSpline->firstNode) {
        // The ring in race order, closed by its first node once more: a car on the first node reads the later
        // entry, so the step across the list's seam counts one like any other, and the step rule's wrap (the
        // list's size less one) is the ring's size. A broken ring stops once every node was seen.
        CPLine* first = pathSpline->firstNode;
        CPLine* node = first;
        pathNodes.push_back(first);
        while (pathNodes.size() <= pathSpline->nodes.size()) {
            CPLine* next = CPSpline::Ahead(node, 1, reversed);
            if (!next || next == node)
                break; // no ring
            pathNodes.push_back(next);
            if (next == first)
                break;
            node = next;
        }
    }
    playerNode = focusRacer ? NearestNode(focusRacer->GetPosition()) : -1;
    startNode = NearestNode(startLineCentre);
    playerProgress = 0;

    racerNodes.assign(20, 0);
    racerProgress.assign(20, 0);
    int32_t slot = 0;
    for (size_t i = 0; i < raceCars.size() && i < size_t(kCountedCars); ++i) {
        if (!raceCars[i] || (raceCars[i]->GetFaction() & kUncountedSide))
            continue;
        racerNodes[size_t(slot++)] = NearestNode(raceCars[i]->GetPosition());
    }
}

void CPLevel::UpdateProgress()
{
    CPGameData* data = GetGameData();
    if (!data || pathNodes.empty())
        return;
    const int32_t count = int32_t(pathNodes.size());
    LapRecord& lap = data->lapRecord;

    if (focusRacer) {
        const Vector3 position = focusRacer->GetPosition();
        const int32_t b = NearestNode(position);
        if (b != -1 && b != playerNode) {
            // A racer that started away from the path takes its first node without a step.
            const int32_t d = playerNode == -1 ? 0 : WrappedStep(playerNode, b);
            playerProgress += d;
            lap.pathProgress += d;
            playerNode = b;
        }
        if (b != -1 && b == startNode && playerProgress >= count - 20) {
            const Vector3 along = Vec3Normalize(startLineVector);
            const float offLine = Vec3Length(Vec3Cross(startLineCentre - position, along));
            if (offLine <= 2.0f) {
                float& time = LapTime(lap, lap.currentLap);
                time = data->raceClock - time;
                ++lap.currentLap;
                LapTime(lap, lap.currentLap) = data->roundTime;
                playerProgress = 0;
                lap.pathProgress = (count - 1) * (lap.currentLap - 1);
                if (lap.currentLap > data->lapCount)
                    EnterFinish(kPlayerId);
                else if (lap.currentLap == data->lapCount)
                    ShowMessage("posledniy_krug!");
                else
                    ShowMessage("krug_proiden!");
            }
        }
        if (b != -1 && b == startNode && playerProgress < 70 && lap.currentLap == 1)
            lap.pathProgress = 0;
    }

    int32_t slot = 0;
    for (size_t i = 0; i < raceCars.size() && i < size_t(kCountedCars); ++i) {
        if (!raceCars[i] || (raceCars[i]->GetFaction() & kUncountedSide))
            continue;
        const size_t s = size_t(slot++);
        const std::string key = std::to_string(i);
        const int32_t b = NearestNode(raceCars[i]->GetPosition());
        if (b != -1 && b != racerNodes[s]) {
            const int32_t d = racerNodes[s] == -1 ? 0 : WrappedStep(racerNodes[s], b);
            data->raceParticipants[key].pathProgress += d;
            racerProgress[s] += d;
            racerNodes[s] = b;
        }
        if (b == -1 || b != startNode)
            continue;
        if (racerProgress[s] >= count - 50) {
            auto found = data->raceParticipants.find(key);
            if (found != data->raceParticipants.end()) {
                LapRecord& record = found->second;
                ++record.currentLap;
                record.pathProgress = (count - 1) * (record.currentLap - 1);
                if (record.currentLap > data->lapCount)
                    EnterFinish(int32_t(i));
            }
            racerProgress[s] = 0;
        }
        LapRecord& record = data->raceParticipants[key];
        if (record.currentLap == 1 && record.pathProgress < 70)
            record.pathProgress = 0;
    }
}
