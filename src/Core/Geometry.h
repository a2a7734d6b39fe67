#pragma once
// Angle helpers that tolerate rounding, and the two primitives of the box ray test.
// Planes are Vector4 (a, b, c, d) with a*x + b*y + c*z + d = 0 on the plane.

#include "Core/Math.h"

/// Arc cosine (0..pi) of x clamped to [-1, 1]; NaN counts as -1. Dot products of unit vectors stray past 1.
float ClampedAcos(float x);
/// Arc sine (-pi/2..pi/2) of x clamped to [-1, 1]; NaN counts as -1.
float ClampedAsin(float x);
/// Ray parameter (in units of `direction`) where the ray meets a plane facing it; -1 when the plane is parallel
/// or faces away. Negative results other than -1 mean the plane lies behind the origin.
float RayPlaneDistance(Vector3 origin, Vector3 direction, Vector4 plane);
/// Crossing test in the triangle's dominant projection. Boundary points are judged consistently only across a
/// pair of triangles that share an edge (a point straight below a vertex is outside), which is how boxes use it.
bool PointInTriangle(Vector3 point, Vector3 a, Vector3 b, Vector3 c);

/// The level's planar shadow projection (its directional light onto z = 0.5), set when a level loads.
/// All zero while no level has been loaded; users must treat that as "no shadow".
extern Matrix g_shadowMatrix;
