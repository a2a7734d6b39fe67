#include "Core/Geometry.h"

#include <cmath>

Matrix g_shadowMatrix;

namespace {

// Written so that a NaN fails both comparisons and lands on -1.
float ClampUnit(float x)
{
    if (x > 1)
        return 1;
    if (x >= -1)
        return x;
    return -1;
}

// One edge of the crossing test, in the projected (u, v) plane.
// Whether the edge e1 -> e2 passes on or above p in the projection; both ends of its u range count.
bool EdgeCrossed(Vector2 p, Vector2 e1, Vector2 e2)
{
    // An edge with equal u ends is vertical in the projection: its slope is not finite, so it never counts.
    if (e1.x == e2.x)
        return false;
    if (!((e1.x <= p.x && p.x <= e2.x) || (e2.x <= p.x && p.x <= e1.x)))
        return false;
    return p.y <= e1.y + (e2.y - e1.y) / (e2.x - e1.x) * (p.x - e1.x);
}

} // namespace

float ClampedAcos(float x) { return std::acos(ClampUnit(x)); }

float ClampedAsin(float x) { return std::asin(ClampUnit(x)); }

float RayPlaneDistance(Vector3 origin, Vector3 direction, Vector4 plane)
{
    Vector3 n{plane.x, plane.y, plane.z};
    float q = Vec3Dot(n, direction);
    // `!(q < 0)` also turns away a NaN denominator.
    if (!(q < 0))
        return -1;
    return -(Vec3Dot(n, origin) + plane.w) / q;
}

bool PointInTriangle(Vector3 point, Vector3 a, Vector3 b, Vector3 c)
{
    Vector3 n = Vec3Cross(a - b, c - b);
    float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    // Project onto the plane where the triangle is largest: (x, y), else (x, z), else (y, z).
    Vector2 p, pa, pb, pc;
    if (nz >= nx && nz >= ny) {
        p = {point.x, point.y}, pa = {a.x, a.y}, pb = {b.x, b.y}, pc = {c.x, c.y};
    } else if (ny >= nz && ny >= nx) {
        p = {point.x, point.z}, pa = {a.x, a.z}, pb = {b.x, b.z}, pc = {c.x, c.z};
    } else if (nx >= nz && nx >= ny) {
        p = {point.y, point.z}, pa = {a.y, a.z}, pb = {b.y, b.z}, pc = {c.y, c.z};
    } else {
        return false; // a component is NaN
    }
    int crossed = EdgeCrossed(p, pa, pb) + EdgeCrossed(p, pb, pc) + EdgeCrossed(p, pc, pa);
    return crossed == 1;
}
