/*
 * Vector, matrix and quaternion helpers in row-vector layout: a point is a row multiplied by a
 * matrix on its right, so translations sit in row 3 and MatrixMultiply(a, b) applies a before b.
 * The normalise functions return zero for a squared length below kMinNormalisableLengthSq or NaN,
 * and the axis rotations test for that zero. Determinant and inverse use 3x3 cofactors in double.
 */
#include "Core/Math.h"

#include <cmath>

namespace {

// Determinant of the 3x3 matrix left when row `skipRow` and column `skipCol` are struck out.
double Minor(const Matrix& m, int skipRow, int skipCol)
{
    // i and j advance only on kept entries: with skipRow 1, rows 0, 2 and 3 land in a[0], a[1] and
    // a[2].
    double a[3][3];
    for (int r = 0, i = 0; r < 4; ++r) {
        if (r == skipRow)
            continue;
        for (int c = 0, j = 0; c < 4; ++c) {
            if (c == skipCol)
                continue;
            a[i][j++] = m.m[r][c];
        }
        ++i;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

double Cofactor(const Matrix& m, int row, int col)
{
    double minor = Minor(m, row, col);
    return (row + col) % 2 == 0 ? minor : -minor;
}

} // namespace

float Vec2Length(Vector2 v) { return std::sqrt(Vec2LengthSq(v)); }

Vector2 Vec2Normalize(Vector2 v)
{
    float lengthSq = Vec2LengthSq(v);
    // Negated so that a NaN length also gives the zero vector; (3, 4) has length 5 and becomes
    // (0.6, 0.8).
    if (!(lengthSq >= kMinNormalisableLengthSq))
        return {};
    return v * (1.0f / std::sqrt(lengthSq));
}

float Vec3Length(Vector3 v) { return std::sqrt(Vec3LengthSq(v)); }

Vector3 Vec3Normalize(Vector3 v)
{
    float lengthSq = Vec3LengthSq(v);
    if (!(lengthSq >= kMinNormalisableLengthSq))
        return {};
    return v / std::sqrt(lengthSq);
}

Vector3 Vec3TransformCoord(Vector3 v, const Matrix& m)
{
    const auto& a = m.m;
    float x = v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + a[3][0];
    float y = v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + a[3][1];
    float z = v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + a[3][2];
    float w = v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + a[3][3];
    // Divides by w, which is 1 for affine matrices and the view z after MatrixPerspectiveFovLH,
    // giving the projected point.
    return {x / w, y / w, z / w};
}

Vector3 Vec3TransformNormal(Vector3 v, const Matrix& m)
{
    const auto& a = m.m;
    return {v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0], v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
            v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]};
}

Vector4 Vec4Transform(Vector4 v, const Matrix& m)
{
    const auto& a = m.m;
    return {v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + v.w * a[3][0],
            v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + v.w * a[3][1],
            v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + v.w * a[3][2],
            v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + v.w * a[3][3]};
}

float Vec4Length(Vector4 v) { return std::sqrt(Vec4Dot(v, v)); }

Vector4 Vec4Normalize(Vector4 v)
{
    float lengthSq = Vec4Dot(v, v);
    if (!(lengthSq >= kMinNormalisableLengthSq))
        return {};
    return v * (1.0f / std::sqrt(lengthSq));
}

// MatrixScaling writes only the diagonal; the other entries stay as a default Matrix holds them.
Matrix MatrixIdentity() { return MatrixScaling(1, 1, 1); }

Matrix MatrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix out;
    // Writes into a local, so a or b may also be the caller's result matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

Matrix MatrixTranspose(const Matrix& m)
{
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m.m[c][r];
    return out;
}

float MatrixDeterminant(const Matrix& m)
{
    double det = 0;
    for (int c = 0; c < 4; ++c)
        det += m.m[0][c] * Cofactor(m, 0, c);
    return static_cast<float>(det);
}

bool MatrixInverse(Matrix& out, const Matrix& m, float* determinant)
{
    // Adjugate over determinant, in double so that matrices built from float rotations invert to float precision.
    double cof[4][4];
    // Every cofactor and the determinant are read from m before out is written, so out may be m
    // itself.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cof[r][c] = Cofactor(m, r, c);
    double det = 0;
    for (int c = 0; c < 4; ++c)
        det += m.m[0][c] * cof[0][c];
    // On failure out and *determinant are left untouched.
    if (det == 0 || !std::isfinite(det))
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = static_cast<float>(cof[c][r] / det);
    if (determinant)
        *determinant = static_cast<float>(det);
    return true;
}

Matrix MatrixTranslation(float x, float y, float z)
{
    Matrix out = MatrixIdentity();
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

Matrix MatrixScaling(float x, float y, float z)
{
    Matrix out;
    out.m[0][0] = x;
    out.m[1][1] = y;
    out.m[2][2] = z;
    out.m[3][3] = 1;
    return out;
}

Matrix MatrixRotationX(float angle)
{
    // A row vector (0, 1, 0) becomes (0, c, s): at pi/2 the y axis turns onto z.
    float s = std::sin(angle), c = std::cos(angle);
    Matrix out = MatrixIdentity();
    out.m[1][1] = c;
    out.m[1][2] = s;
    out.m[2][1] = -s;
    out.m[2][2] = c;
    return out;
}

Matrix MatrixRotationY(float angle)
{
    float s = std::sin(angle), c = std::cos(angle);
    Matrix out = MatrixIdentity();
    out.m[0][0] = c;
    out.m[0][2] = -s;
    out.m[2][0] = s;
    out.m[2][2] = c;
    return out;
}

Matrix MatrixRotationZ(float angle)
{
    float s = std::sin(angle), c = std::cos(angle);
    Matrix out = MatrixIdentity();
    out.m[0][0] = c;
    out.m[0][1] = s;
    out.m[1][0] = -s;
    out.m[1][1] = c;
    return out;
}

Matrix MatrixRotationAxis(Vector3 axis, float angle)
{
    // A zero axis normalises to zero, which leaves only the cosine terms; fall back to no rotation instead.
    Vector3 n = Vec3Normalize(axis);
    if (n == Vector3{})
        return MatrixIdentity();
    float s = std::sin(angle), c = std::cos(angle), t = 1 - c;
    Matrix out = MatrixIdentity();
    // Axis-angle rotation with t = 1 - cos; the axis (0, 0, 5) normalises to (0, 0, 1) and yields
    // exactly MatrixRotationZ(angle).
    out.m[0][0] = t * n.x * n.x + c;
    out.m[0][1] = t * n.x * n.y + s * n.z;
    out.m[0][2] = t * n.x * n.z - s * n.y;
    out.m[1][0] = t * n.y * n.x - s * n.z;
    out.m[1][1] = t * n.y * n.y + c;
    out.m[1][2] = t * n.y * n.z + s * n.x;
    out.m[2][0] = t * n.z * n.x + s * n.y;
    out.m[2][1] = t * n.z * n.y - s * n.x;
    out.m[2][2] = t * n.z * n.z + c;
    return out;
}

Matrix MatrixRotationAxisCosineOnZero(Vector3 axis, float angle)
{
    // A zero, too short or NaN axis gives cos(angle) on the first three diagonal entries, what the
    // axis formula reduces to with a zero axis; at pi that is a reflection through the origin.
    if (Vec3Normalize(axis) == Vector3{}) {
        const float c = std::cos(angle);
        Matrix out = MatrixIdentity();
        out.m[0][0] = out.m[1][1] = out.m[2][2] = c;
        return out;
    }
    return MatrixRotationAxis(axis, angle);
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // With row vectors the roll about z applies first, then the pitch about x, then the yaw about
    // y.
    return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

Matrix MatrixRotationQuaternion(const Quaternion& q)
{
    Matrix out = MatrixIdentity();
    out.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
    out.m[0][1] = 2 * (q.x * q.y + q.z * q.w);
    out.m[0][2] = 2 * (q.x * q.z - q.y * q.w);
    out.m[1][0] = 2 * (q.x * q.y - q.z * q.w);
    out.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
    out.m[1][2] = 2 * (q.y * q.z + q.x * q.w);
    out.m[2][0] = 2 * (q.x * q.z + q.y * q.w);
    out.m[2][1] = 2 * (q.y * q.z - q.x * q.w);
    out.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
    return out;
}

Matrix MatrixLookAtLH(Vector3 eye, Vector3 at, Vector3 up)
{
    // An up parallel to the view direction makes the cross product, and so x and y, zero.
    Vector3 zAxis = Vec3Normalize(at - eye);
    Vector3 xAxis = Vec3Normalize(Vec3Cross(up, zAxis));
    Vector3 yAxis = Vec3Cross(zAxis, xAxis);
    Matrix out = MatrixIdentity();
    for (int i = 0; i < 3; ++i) {
        out.m[i][0] = xAxis[i];
        out.m[i][1] = yAxis[i];
        out.m[i][2] = zAxis[i];
    }
    out.m[3][0] = -Vec3Dot(xAxis, eye);
    out.m[3][1] = -Vec3Dot(yAxis, eye);
    out.m[3][2] = -Vec3Dot(zAxis, eye);
    return out;
}

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    float yScale = 1 / std::tan(fovY / 2);
    Matrix out;
    out.m[0][0] = yScale / aspect;
    out.m[1][1] = yScale;
    // With zNear 1 and zFar 101, view z 1 gives 1.01 - 1.01 = 0 and view z 101 gives 101, which w
    // = 101 divides to 1.
    out.m[2][2] = zFar / (zFar - zNear);
    out.m[2][3] = 1;
    out.m[3][2] = -zNear * zFar / (zFar - zNear);
    return out;
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b)
{
    // The Hamilton product b·a, equal to MatrixRotationQuaternion(a) *
    // MatrixRotationQuaternion(b): rotate by a, then by b.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Quaternion QuaternionNormalize(const Quaternion& q)
{
    float lengthSq = QuaternionDot(q, q);
    if (!(lengthSq >= kMinNormalisableLengthSq))
        return {0, 0, 0, 0};
    float inv = 1 / std::sqrt(lengthSq);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    float sy = std::sin(yaw / 2), cy = std::cos(yaw / 2);
    float sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
    float sr = std::sin(roll / 2), cr = std::cos(roll / 2);
    return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
            cy * cp * cr + sy * sp * sr};
}

Quaternion QuaternionRotationAxis(Vector3 axis, float angle)
{
    // An axis that normalises to zero leaves only w = cos(angle/2); the axis (0, 2, 0) at pi gives
    // (0, 1, 0, 0).
    const Vector3 n = Vec3Normalize(axis) * std::sin(angle / 2);
    return {n.x, n.y, n.z, std::cos(angle / 2)};
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t)
{
    // q and -q are the same rotation: flip b onto a's side so the path is the short one.
    float cosTheta = QuaternionDot(a, b);
    float sign = 1;
    if (cosTheta < 0) {
        sign = -1;
        cosTheta = -cosTheta;
    }
    float wa = 1 - t, wb = t;
    // Nearly equal rotations: sin(theta) is too small to divide by, and the straight blend is as good.
    if (1 - cosTheta > 0.001f) {
        float theta = std::acos(cosTheta);
        float sinTheta = std::sin(theta);
        // Identity to a 90 degree turn about z at t 0.5: theta is pi/4, both weights
        // sin(pi/8)/sin(pi/4) = 0.541, giving a 45 degree turn (0, 0, 0.383, 0.924).
        wa = std::sin(theta * (1 - t)) / sinTheta;
        wb = std::sin(theta * t) / sinTheta;
    }
    // The flip goes on b's weight only after both weights come from the positive cosine.
    wb *= sign;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix m;
    // Maps left..right and bottom..top to -1..1 and zNear..zFar to 0..1; with left 0 and right
    // 800, x 0 gives -1 and x 800 gives 1.
    m.m[0][0] = 2 / (right - left);
    m.m[1][1] = 2 / (top - bottom);
    m.m[2][2] = 1 / (zFar - zNear);
    m.m[3][0] = (left + right) / (left - right);
    m.m[3][1] = (top + bottom) / (bottom - top);
    m.m[3][2] = zNear / (zNear - zFar);
    m.m[3][3] = 1;
    return m;
}

Matrix MatrixShadow(Vector4 light, Vector4 plane)
{
    const float length = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    const Vector4 p = length > 0 ? plane * (1.0f / length) : plane;
    const float d = Vec4Dot(p, light);
    const float pv[4] = {p.x, p.y, p.z, p.w};
    const float lv[4] = {light.x, light.y, light.z, light.w};
    Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = (i == j ? d : 0.0f) - pv[i] * lv[j];
    return m;
}
