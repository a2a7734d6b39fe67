/*
 * Answers the two path queries by walking a spline's node ring through its next and prev links.
 * StepsInRing turns a script's double step count into whole steps below the ring's size, and Walk
 * follows that many links, stopping early at a null link. SplineLinePoint walks from the first
 * node. FindClosestLineCenter first searches the ring for a node near a point, then walks from it
 * and asks the spline for the heading there.
 */
#include "Game/PathQueries.h"

#include "Level/Spline.h"

#include <cmath>
#include <cstdint>

namespace {

// A step count truncated and reduced to one lap; NaN takes no step.
size_t StepsInRing(double steps, size_t ringSize)
{
    if (ringSize == 0 || std::isnan(steps))
        return 0;
    const double whole = std::fabs(std::trunc(steps));
    if (std::isinf(whole))
        return 0;
    // Example: -7.9 steps in a ring of 5 truncates to -7, takes the magnitude 7 and reduces to 2.
    // fmod keeps the value below ringSize, so the cast always fits.
    return static_cast<size_t>(std::fmod(whole, static_cast<double>(ringSize)));
}

CPLine* Walk(CPLine* node, size_t steps, bool alongNext)
{
    for (size_t i = 0; i < steps && node; ++i)
        node = alongNext ? node->next : node->prev;
    return node;
}

} // namespace

const CPLine* SplineLinePoint(const CPSpline& spline, double n)
{
    if (!spline.firstNode)
        return nullptr;
    if (!(n > 0))
        return spline.firstNode;
    return Walk(spline.firstNode, StepsInRing(n, spline.RingSize()), true);
}

std::optional<LineCentre> FindClosestLineCenter(CPSpline& spline, float x, float y, double steps, bool reversed)
{
    if (!spline.HasRing())
        return std::nullopt;
    // A broken ring ends the walk after as many nodes as the spline has.
    CPLine* found = nullptr;
    size_t visited = 0;
    for (CPLine* node = spline.firstNode->next; node && node != spline.firstNode; node = node->next) {
        // The counter stops the search once it has passed as many nodes as the spline holds.
        if (++visited > spline.nodes.size())
            break;
        const float dx = node->centre.x - x;
        const float dy = node->centre.y - y;
        if (dx * dx + dy * dy < 400.0f) {
            found = node;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    // Negative steps walk along next and positive ones along prev.
    found = Walk(found, StepsInRing(steps, spline.RingSize()), steps < 0);
    if (!found)
        return std::nullopt;

    LineCentre result;
    result.centre = found->centre;
    float band = 20.0f;
    CPLine* from = found;
    result.angle = spline.NearestPoint(found->centre, band, 0, from, reversed) - 1.5707964f;
    return result;
}
