#pragma once
// The engine's vectors and rotations as the physics kit takes them, and back: the same floats in the same order.

#include "Core/Math.h"
#include "Platform/Physics/PhysicsKit.h"

inline KitVec3 ToKit(const Vector3& v) { return {v.x, v.y, v.z}; }
inline KitQuat ToKit(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3 FromKit(const KitVec3& v) { return {v.x, v.y, v.z}; }
