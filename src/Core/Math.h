#pragma once
// Vectors, 4x4 matrices and quaternions with the conventions the engine's data and formulas were made for:
// points are row vectors multiplied on the left (v * M), products compose left to right, the translation is
// the fourth row, space is left-handed and clip depth runs 0..1. Quaternions are stored x, y, z, w.

#include <numbers>

/// Angles are float radians throughout the engine.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
constexpr float kHalfPi = kPi / 2;

struct Vector2 {
    float x = 0, y = 0;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

/// Row-major: m[row][column]; m[3][0..2] holds the translation.
struct Matrix {
    float m[4][4] = {};
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};

// Vector arithmetic, component-wise.
inline Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator*(float s, Vector3 a) { return a * s; }
inline Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }
inline Vector3& operator*=(Vector3& a, float s) { return a = a * s; }
inline bool operator==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline bool operator==(Vector4 a, Vector4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Vectors. Normalising a vector whose squared length is below 0.000001 gives the zero vector, never NaN.
inline float Vec2Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
inline float Vec2LengthSq(Vector2 v) { return Vec2Dot(v, v); }
float Vec2Length(Vector2 v);
Vector2 Vec2Normalize(Vector2 v);
inline float Vec3Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Vec3Cross(Vector3 a, Vector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vec3LengthSq(Vector3 v) { return Vec3Dot(v, v); }
float Vec3Length(Vector3 v);
/// Below this squared length a direction is too short to carry one: normalising it gives zero, not NaN.
constexpr float kMinNormalisableLengthSq = 0.000001f;
Vector3 Vec3Normalize(Vector3 v);
inline Vector3 Vec3Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
inline Vector3 Vec3Minimize(Vector3 a, Vector3 b)
{
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline Vector3 Vec3Maximize(Vector3 a, Vector3 b)
{
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
/// (v, 1) * m, divided by the resulting w (a w of 0 gives infinities or NaN, as IEEE division does).
Vector3 Vec3TransformCoord(Vector3 v, const Matrix& m);
/// (v, 0) * m: a direction, unaffected by the translation.
Vector3 Vec3TransformNormal(Vector3 v, const Matrix& m);
/// v * m with all four components and no divide; the caller decides what a w near 0 means.
Vector4 Vec4Transform(Vector4 v, const Matrix& m);
inline float Vec4Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float Vec4Length(Vector4 v);
Vector4 Vec4Normalize(Vector4 v);

// Matrices. Angles are radians; a quarter turn about Z carries +x to +y, about X +y to +z, about Y +z to +x.
Matrix MatrixIdentity();
/// a * b: applies a first, then b.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
inline Matrix operator*(const Matrix& a, const Matrix& b) { return MatrixMultiply(a, b); }
Matrix MatrixTranspose(const Matrix& m);
float MatrixDeterminant(const Matrix& m);
/// False (and out untouched) for a singular matrix; otherwise out is the inverse and *determinant, if given, set.
bool MatrixInverse(Matrix& out, const Matrix& m, float* determinant = nullptr);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
/// The axis need not be unit length; a zero axis gives the identity.
Matrix MatrixRotationAxis(Vector3 axis, float angle);
/// The same rotation, but a zero axis leaves only the cosine terms: cos(angle) times the identity (the emitters'
/// cones were tuned with this, so straight down reverses a velocity and a zero direction gives zero).
Matrix MatrixRotationAxisCosineOnZero(Vector3 axis, float angle);
/// Roll about Z first, then pitch about X, then yaw about Y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
/// Expects a unit quaternion.
Matrix MatrixRotationQuaternion(const Quaternion& q);
/// View matrix of an eye at `eye` looking at `at`; +z points into the screen.
Matrix MatrixLookAtLH(Vector3 eye, Vector3 at, Vector3 up);
/// Projection with a vertical field of view (radians), aspect = width / height, depth 0 at zNear and 1 at zFar.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
/// Orthographic projection of the box [left, right] x [bottom, top] x [zNear, zFar] onto x, y in -1..1 and depth 0..1.
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
/// Flattens geometry onto `plane` (a, b, c, d; normalised here) along the light `light` (x, y, z, w: w = 0 for a
/// direction): (P . L) I - P^T L.
Matrix MatrixShadow(Vector4 light, Vector4 plane);

// Quaternions.
inline Quaternion QuaternionIdentity() { return {0, 0, 0, 1}; }
inline float QuaternionDot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
/// The rotation a followed by b, matching MatrixMultiply's order (the Hamilton product b·a).
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
/// A quaternion whose squared length is below 0.000001 normalises to zero, like vectors.
Quaternion QuaternionNormalize(const Quaternion& q);
/// The same rotation as MatrixRotationYawPitchRoll.
Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll);
/// A turn by `angle` about `axis`, which need not be unit length; a zero axis leaves (0, 0, 0, cos(angle / 2)),
/// which is no rotation unless the angle is a whole number of turns.
Quaternion QuaternionRotationAxis(Vector3 axis, float angle);
/// Spherical interpolation along the shorter arc; t = 0 gives a, t = 1 gives b (or -b).
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
