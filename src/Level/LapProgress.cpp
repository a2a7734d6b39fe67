// Lap progress: the path node nearest the focus racer and each of the first five computer cars, the nodes each has
// advanced since its last lap, the start line, the lap times in the game data and the finish order.

#include "Level/Level.h"

#include "Core/GameData.h"
#include "Script/ScriptManager.h"
#include "Vehicles/RacerObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

/// Squared XY distance beyond which no node counts as near (about 316 units).
constexpr float kNearLimit = 100000.0f;
/// The nearest-node grid: its cells' side, and how far it reaches beyond the nodes (more than the limit's root).
constexpr float kNodeCell = 16.0f;
constexpr float kNodeGridMargin = 320.0f;
/// A path that reaches farther out than this is scanned whole rather than put in cells.
constexpr float kMaxNodeCoordinate = 1.0e6f;
/// A step of at least this many nodes crossed the ring's seam; no car drives as far in a frame, so a step round the
/// ring of this many is a leap of the nearest node, never driven.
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

/// Keeps node i in `found` when it is nearer the position than `best` on the ground. Of two equally near nodes the
/// later one wins; NaN never does. A node at the limit still counts.
void KeepNearer(const std::vector<CPLine*>& nodes, const Vector3& position, int32_t i, float& best, int32_t& found)
{
    const float dx = nodes[size_t(i)]->centre.x - position.x, dy = nodes[size_t(i)]->centre.y - position.y;
    const float distance = dx * dx + dy * dy;
    if (distance < best || (distance == best && i > found)) {
        best = distance;
        found = i;
    }
}

} // namespace

void CPLevel::BuildNodeGrid()
{
    NodeGrid& grid = m_nodeGrid;
    grid = NodeGrid{};
    grid.nodeCount = pathNodes.size();
    float low[2] = {0, 0}, high[2] = {0, 0};
    bool any = false;
    for (const CPLine* node : pathNodes) {
        const float x = node->centre.x, y = node->centre.y;
        // A node that is no point (a coordinate no number or infinite) is never the nearest; a path that reaches
        // beyond any level is left to the whole scan.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        if (std::fabs(x) > kMaxNodeCoordinate || std::fabs(y) > kMaxNodeCoordinate) {
            grid.nodeCount = size_t(-1);
            return;
        }
        low[0] = any ? std::min(low[0], x) : x;
        low[1] = any ? std::min(low[1], y) : y;
        high[0] = any ? std::max(high[0], x) : x;
        high[1] = any ? std::max(high[1], y) : y;
        any = true;
    }
    if (!any)
        return;
    // A position beyond the margin has no node within the limit; one inside it lies in a cell of the grid.
    grid.originX = low[0] - kNodeGridMargin;
    grid.originY = low[1] - kNodeGridMargin;
    grid.columns = int32_t((high[0] - low[0] + 2 * kNodeGridMargin) / kNodeCell) + 1;
    grid.rows = int32_t((high[1] - low[1] + 2 * kNodeGridMargin) / kNodeCell) + 1;
    std::vector<int32_t> cellOf(pathNodes.size(), -1);
    std::vector<int32_t> counts(size_t(grid.columns) * size_t(grid.rows) + 1, 0);
    for (size_t i = 0; i < pathNodes.size(); ++i) {
        const float x = pathNodes[i]->centre.x, y = pathNodes[i]->centre.y;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        const int32_t column = std::clamp(int32_t((x - grid.originX) / kNodeCell), 0, grid.columns - 1);
        const int32_t row = std::clamp(int32_t((y - grid.originY) / kNodeCell), 0, grid.rows - 1);
        cellOf[i] = column * grid.rows + row;
        ++counts[size_t(cellOf[i])];
    }
    grid.cellBegin.assign(counts.size(), 0);
    for (size_t c = 1; c < counts.size(); ++c)
        grid.cellBegin[c] = grid.cellBegin[c - 1] + counts[c - 1];
    grid.nodes.resize(size_t(grid.cellBegin.back()));
    std::vector<int32_t> filled(grid.cellBegin.begin(), grid.cellBegin.end() - 1);
    for (size_t i = 0; i < pathNodes.size(); ++i)
        if (cellOf[i] >= 0)
            grid.nodes[size_t(filled[size_t(cellOf[i])]++)] = int32_t(i);
}

int32_t CPLevel::NearestNode(const Vector3& position) const
{
    float best = kNearLimit;
    int32_t found = -1;
    auto consider = [&](int32_t i) { KeepNearer(pathNodes, position, i, best, found); };
    const NodeGrid& grid = m_nodeGrid;
    if (grid.nodeCount != pathNodes.size()) {
        for (size_t i = 0; i < pathNodes.size(); ++i)
            consider(int32_t(i));
        return found;
    }
    const float x = (position.x - grid.originX) / kNodeCell, y = (position.y - grid.originY) / kNodeCell;
    if (grid.columns == 0 || !(x >= 0 && x < float(grid.columns) && y >= 0 && y < float(grid.rows)))
        return -1;
    const int32_t column = std::min(int32_t(x), grid.columns - 1), row = std::min(int32_t(y), grid.rows - 1);
    const int32_t rings = std::max(grid.columns, grid.rows);
    for (int32_t ring = 0; ring < rings; ++ring) {
        // Every cell of this ring lies (ring - 1) cells beyond the position's own; a unit spares the rounding of
        // the cells' edges.
        const float gap = float(ring - 1) * kNodeCell - 1.0f;
        if (gap > 0 && gap * gap > best * 1.001f)
            break;
        for (int32_t i = std::max(column - ring, 0); i <= std::min(column + ring, grid.columns - 1); ++i) {
            const bool edgeColumn = i == column - ring || i == column + ring;
            for (int32_t j = std::max(row - ring, 0); j <= std::min(row + ring, grid.rows - 1); ++j) {
                if (!edgeColumn && j != row - ring && j != row + ring)
                    continue;
                const size_t cell = size_t(i) * size_t(grid.rows) + size_t(j);
                for (int32_t k = grid.cellBegin[cell]; k < grid.cellBegin[cell + 1]; ++k)
                    consider(grid.nodes[size_t(k)]);
            }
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

std::pair<int32_t, int32_t> CPLevel::ReachedNode(int32_t held, const Vector3& position) const
{
    const int32_t nearest = NearestNode(position);
    // A racer that held no node (it started away from the path) takes its first one without a step.
    if (nearest == -1 || held < 0 || size_t(held) >= pathNodes.size())
        return {nearest, 0};
    const int32_t step = WrappedStep(held, nearest);
    if (std::abs(step) < kSeamStep)
        return {nearest, step};
    // The nearest node leapt. Off the road, on the sand inside a bend or between two stretches of road, the nearest
    // node jumps from one side to the other as the car crosses the middle, and the seam rule would read the jump as
    // a lap's worth of nodes gained or lost. The car is held to the ring instead: of the nodes within a small step
    // of its own the nearest is the one it reached, so it moves along the ring as far as it really drove, and a
    // bend cut over the sand counts once the car is out at the bend's end.
    const int32_t span = int32_t(pathNodes.size()) - 1;
    const bool ring = span > 0 && pathNodes.front() == pathNodes.back();
    float best = kNearLimit;
    int32_t found = -1;
    for (int32_t k = 1 - kSeamStep; k < kSeamStep; ++k) {
        int32_t i = held + k;
        if (ring)
            i = ((i - 1) % span + span) % span + 1; // the first node by its later entry, as the nearest node gives it
        else if (i < 0 || i > span)
            continue;
        KeepNearer(pathNodes, position, i, best, found);
    }
    // Nothing near the node it held: the car was put elsewhere (back on the road, by a script), and gains nothing.
    if (found == -1)
        return {nearest, 0};
    return {found, WrappedStep(held, found)};
}

bool CPLevel::CrossedStartLine(const Vector3& from, const Vector3& to) const
{
    const int32_t count = int32_t(pathNodes.size());
    if (count < 2 || startNode < 0 || startNode >= count)
        return false;
    // The race's direction over the line: from the node before the start node to the one after it (a ring lists its
    // first node at both ends).
    const bool ring = pathNodes.front() == pathNodes.back();
    const int32_t before = startNode > 0 ? startNode - 1 : (ring ? count - 2 : 0);
    const int32_t after = startNode < count - 1 ? startNode + 1 : (ring ? 1 : count - 1);
    const Vector3 ahead = pathNodes[size_t(after)]->centre - pathNodes[size_t(before)]->centre;
    // On the ground only, as everywhere here: the line's unit vector from post to post, and the normal to it that
    // points along the race. Posts in one place, or a path along the line, give no direction and no crossing.
    const float width = std::hypot(startLineVector.x, startLineVector.y);
    if (!(width > 0) || !std::isfinite(width))
        return false;
    const float ux = startLineVector.x / width, uy = startLineVector.y / width;
    const float facing = ux * ahead.y - uy * ahead.x;
    if (facing == 0 || !std::isfinite(facing))
        return false;
    const float nx = facing > 0 ? -uy : uy, ny = facing > 0 ? ux : -ux;
    const float a = (from.x - startLineCentre.x) * nx + (from.y - startLineCentre.y) * ny;
    const float b = (to.x - startLineCentre.x) * nx + (to.y - startLineCentre.y) * ny;
    // From behind the line to on it or beyond: a car that reaches the line counts there, and standing on it, or
    // going back over it, counts nothing more.
    if (!(a < 0 && b >= 0))
        return false;
    // Where the way met the line: on the road, or on the verge past a post (half the road's width), not where the
    // line's extension cuts another stretch of the course.
    const float t = a / (a - b);
    const float x = from.x + (to.x - from.x) * t - startLineCentre.x;
    const float y = from.y + (to.y - from.y) * t - startLineCentre.y;
    return std::fabs(x * ux + y * uy) <= width;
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
    BuildNodeGrid();
    playerNode = focusRacer ? NearestNode(focusRacer->GetPosition()) : -1;
    lapFrom = focusRacer ? std::optional<Vector3>(focusRacer->GetPosition()) : std::nullopt;
    startNode = NearestNode(startLineCentre);
    playerProgress = 0;

    // Where each racer stands now is its start place: the race order counts its first lap from there and keeps
    // the grid's order until the start.
    playerGrid = focusRacer ? GridPlace{FromStartNode(playerNode), GridAhead(focusRacer->GetPosition())} : GridPlace{};
    racerNodes.assign(20, 0);
    racerProgress.assign(20, 0);
    racerGrid.assign(20, GridPlace{});
    int32_t slot = 0;
    for (size_t i = 0; i < raceCars.size() && i < size_t(kCountedCars); ++i) {
        if (!raceCars[i] || (raceCars[i]->GetFaction() & kUncountedSide))
            continue;
        const Vector3 at = raceCars[i]->GetPosition();
        const size_t s = size_t(slot++);
        racerNodes[s] = NearestNode(at);
        racerGrid[s] = {FromStartNode(racerNodes[s]), GridAhead(at)};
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
        // The lap is judged on the way the car came since the last pass, not on where it stands: a pass of a loaded
        // machine carries a racing car ten units and more, over any band round the line.
        const Vector3 from = lapFrom.value_or(position);
        lapFrom = position;
        const auto [b, d] = ReachedNode(playerNode, position);
        if (b != -1 && b != playerNode) {
            playerProgress += d;
            lap.pathProgress += d;
            playerNode = b;
        }
        if (b != -1 && playerProgress >= count - 20 && CrossedStartLine(from, position)) {
            float& time = LapTime(lap, lap.currentLap);
            time = data->raceClock - time;
            ++lap.currentLap;
            LapTime(lap, lap.currentLap) = data->roundTime;
            // The new lap counts from the start node; a pass that ended a node or so past it keeps those nodes.
            playerProgress = WrappedStep(startNode, b);
            lap.pathProgress = (count - 1) * (lap.currentLap - 1) + playerProgress;
            if (lap.currentLap > data->lapCount)
                EnterFinish(kPlayerId);
            else if (lap.currentLap == data->lapCount)
                ShowMessage("posledniy_krug!");
            else
                ShowMessage("krug_proiden!");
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
        const int32_t held = racerNodes[s];
        const auto [b, d] = ReachedNode(held, raceCars[i]->GetPosition());
        if (b != -1 && b != held) {
            data->raceParticipants[key].pathProgress += d;
            racerProgress[s] += d;
            racerNodes[s] = b;
        }
        // A computer car laps at the start node. A pass long enough (a loaded machine's) carries it over the node's
        // stretch of road, so a step forwards over the start node counts as reaching it.
        const int32_t toStart = WrappedStep(held, startNode);
        const bool steppedOver = d > 0 && toStart > 0 && toStart < d;
        if (b == -1 || (b != startNode && !steppedOver))
            continue;
        if (racerProgress[s] >= count - 50) {
            const int32_t beyond = WrappedStep(startNode, b); // nodes the pass went on past the start node
            auto found = data->raceParticipants.find(key);
            if (found != data->raceParticipants.end()) {
                LapRecord& record = found->second;
                ++record.currentLap;
                record.pathProgress = (count - 1) * (record.currentLap - 1) + beyond;
                if (record.currentLap > data->lapCount)
                    EnterFinish(int32_t(i));
            }
            racerProgress[s] = beyond;
        }
        LapRecord& record = data->raceParticipants[key];
        if (record.currentLap == 1 && record.pathProgress < 70)
            record.pathProgress = 0;
    }
}
