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
bool EdgeCrossed(float pu, float pv, float u1, float v1, float u2, float v2)
{
    // An edge with equal u ends is vertical in the projection: its slope is not finite, so it never counts.
    if (u1 == u2)
        return false;
    if (!((u1 <= pu && pu <= u2) || (u2 <= pu && pu <= u1)))
        return false;
    return pv <= v1 + (v2 - v1) / (u2 - u1) * (pu - u1);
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
    int u, v;
    if (nz >= nx && nz >= ny) {
        u = 0;
        v = 1;
    } else if (ny >= nz && ny >= nx) {
        u = 0;
        v = 2;
    } else if (nx >= nz && nx >= ny) {
        u = 1;
        v = 2;
    } else {
        return false; // a component is NaN
    }
    int crossed = EdgeCrossed(point[u], point[v], a[u], a[v], b[u], b[v]) +
                  EdgeCrossed(point[u], point[v], b[u], b[v], c[u], c[v]) +
                  EdgeCrossed(point[u], point[v], c[u], c[v], a[u], a[v]);
    return crossed == 1;
}
