#pragma once
// What the scripts ask of the race path (the level's spline "c_path"): a node's centre by its place in the ring,
// and the centre some steps away from the node nearest a point. Steps are taken modulo the ring's size, so a
// script's huge count costs no more than a lap.

#include "Core/Math.h"

#include <optional>

class CPLine;
class CPSpline;

/// The node reached from the first node by n steps along `next` (no step for n <= 0, n truncated); null for a
/// spline without nodes.
const CPLine* SplineLinePoint(const CPSpline& spline, double n);

struct LineCentre {
    Vector3 centre;
    float angle = 0; ///< the path's heading at the centre in the race direction, less a quarter turn
};

/// The first node after the first one, along `next`, whose centre lies within 20 units of (x, y) on the ground,
/// then |steps| nodes further along `next` for negative steps or back along `prev` for positive ones (ahead in
/// the race unless it is reversed). Nothing when no node is that near, or the spline has no ring.
std::optional<LineCentre> FindClosestLineCenter(CPSpline& spline, float x, float y, double steps, bool reversed);
