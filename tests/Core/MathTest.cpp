#include "Core/Math.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTolerance = 1e-5f;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Matrix& actual, const Matrix& expected, float tolerance = kTolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "at row " << r << ", column " << c;
}

} // namespace

TEST(Math, QuarterTurnsCarryAxesTheLeftHandedWay)
{
    struct Case {
        const char* name;
        float yaw, pitch, roll;
        Vector3 in, out;
    };
    const Case cases[] = {
        {"yaw", kPi / 2, 0, 0, {1, 0, 0}, {0, 0, -1}},
        {"pitch", 0, kPi / 2, 0, {0, 1, 0}, {0, 0, 1}},
        {"roll", 0, 0, kPi / 2, {1, 0, 0}, {0, 1, 0}},
        // Roll is applied first, then pitch, then yaw: +x rolls to +y, pitches to +z, yaws to +x.
        {"all three", kPi / 2, kPi / 2, kPi / 2, {1, 0, 0}, {1, 0, 0}},
        {"roll then yaw", kPi / 2, 0, kPi / 2, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Vec3TransformNormal(c.in, MatrixRotationYawPitchRoll(c.yaw, c.pitch, c.roll)), c.out);
        Quaternion q = QuaternionRotationYawPitchRoll(c.yaw, c.pitch, c.roll);
        ExpectNear(Vec3TransformNormal(c.in, MatrixRotationQuaternion(q)), c.out);
    }
    ExpectNear(Vec3TransformNormal({1, 0, 0}, MatrixRotationY(kPi / 2)), {0, 0, -1});
    ExpectNear(Vec3TransformNormal({0, 1, 0}, MatrixRotationX(kPi / 2)), {0, 0, 1});
    ExpectNear(Vec3TransformNormal({1, 0, 0}, MatrixRotationZ(kPi / 2)), {0, 1, 0});
}

TEST(Math, QuaternionAndMatrixFormsAgree)
{
    const float angles[][3] = {{0.3f, -1.1f, 2.0f}, {-2.5f, 0.7f, -0.4f}, {3.0f, 1.5f, 0.1f}, {0, 0, 0}};
    for (const auto& a : angles) {
        SCOPED_TRACE(testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
        Quaternion q = QuaternionRotationYawPitchRoll(a[0], a[1], a[2]);
        EXPECT_NEAR(QuaternionDot(q, q), 1, kTolerance);
        ExpectNear(MatrixRotationQuaternion(q), MatrixRotationYawPitchRoll(a[0], a[1], a[2]));
    }

    // Products compose in the same order in both forms: the left operand's rotation is applied first.
    Quaternion qa = QuaternionRotationYawPitchRoll(0.4f, 0.2f, -0.9f);
    Quaternion qb = QuaternionRotationYawPitchRoll(-1.3f, 0.8f, 0.5f);
    ExpectNear(MatrixRotationQuaternion(QuaternionMultiply(qa, qb)),
               MatrixRotationQuaternion(qa) * MatrixRotationQuaternion(qb));

    // A rotation about an arbitrary (unnormalised) axis agrees with the per-axis forms and its own quaternion.
    ExpectNear(MatrixRotationAxis({2, 0, 0}, 0.7f), MatrixRotationX(0.7f));
    ExpectNear(MatrixRotationAxis({0, 3, 0}, 0.7f), MatrixRotationY(0.7f));
    ExpectNear(MatrixRotationAxis({0, 0, 0.5f}, 0.7f), MatrixRotationZ(0.7f));
    Vector3 axis = Vec3Normalize({1, 2, -2});
    float s = std::sin(0.6f), c = std::cos(0.6f);
    ExpectNear(MatrixRotationAxis({1, 2, -2}, 1.2f), MatrixRotationQuaternion({axis.x * s, axis.y * s, axis.z * s, c}));
    ExpectNear(MatrixRotationAxis({0, 0, 0}, 1.2f), MatrixIdentity());
}

TEST(Math, RotationAxisCosineOnZeroScalesByTheCosineForAZeroAxis)
{
    ExpectNear(MatrixRotationAxisCosineOnZero({0, 3, 0}, 0.7f), MatrixRotationY(0.7f));
    const float pi = 3.14159265f;
    // Straight down: the emitters' turn about (-d.y, d.x, 0) = 0 by acos(-1) reverses the velocity.
    const Vector3 down = Vec3TransformCoord({1, 2, 3}, MatrixRotationAxisCosineOnZero({0, 0, 0}, pi));
    EXPECT_NEAR(-1.0f, down.x, 1e-5f);
    EXPECT_NEAR(-2.0f, down.y, 1e-5f);
    EXPECT_NEAR(-3.0f, down.z, 1e-5f);
    const Matrix half = MatrixRotationAxisCosineOnZero({0, 0, 0}, pi / 2);
    EXPECT_NEAR(0.0f, half.m[0][0], 1e-6f);
    EXPECT_EQ(1.0f, half.m[3][3]);
}

TEST(Math, QuaternionAboutAnAxisMatchesTheMatrixAboutIt)
{
    const Vector3 axes[] = {{1, 0, 0}, {0, -3, 0}, {1, 2, -2}};
    for (const Vector3& axis : axes)
        ExpectNear(MatrixRotationQuaternion(QuaternionRotationAxis(axis, 1.2f)), MatrixRotationAxis(axis, 1.2f));
    // A zero axis keeps only the angle's cosine: no rotation, and not of unit length unless the angle is 0.
    const Quaternion zero = QuaternionRotationAxis({0, 0, 0}, -kPi / 2);
    EXPECT_FLOAT_EQ(zero.x + zero.y + zero.z, 0.0f);
    EXPECT_NEAR(zero.w, std::sqrt(0.5f), kTolerance);
}

TEST(Math, NormalisingTooShortAVectorGivesZero)
{
    struct Case {
        Vector3 in, out;
    };
    const Case cases[] = {
        {{1e-4f, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0.0005f, 0.0005f}, {0, 0, 0}},
        {{3, 0, -4}, {0.6f, 0, -0.8f}},
        {{0.01f, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y << ", " << c.in.z);
        ExpectNear(Vec3Normalize(c.in), c.out);
    }
    EXPECT_EQ(Vec3Normalize({NAN, 0, 0}), (Vector3{}));
    Vector2 v2 = Vec2Normalize({1e-4f, 0});
    EXPECT_EQ(v2.x, 0);
    EXPECT_NEAR(Vec2Normalize({0, -2}).y, -1, kTolerance);
    EXPECT_EQ(Vec4Normalize({1e-4f, 0, 0, 0}), (Vector4{}));
    Quaternion q = QuaternionNormalize({1e-4f, 0, 0, 0});
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.w, 0);
    q = QuaternionNormalize({0, 0, 3, 4});
    EXPECT_NEAR(q.z, 0.6f, kTolerance);
    EXPECT_NEAR(q.w, 0.8f, kTolerance);
}

TEST(Math, TransformsUseRowVectorsWithTranslationInTheFourthRow)
{
    Matrix translate = MatrixTranslation(10, 20, 30);
    EXPECT_EQ(translate.m[3][0], 10);
    ExpectNear(Vec3TransformCoord({1, 2, 3}, translate), {11, 22, 33});
    ExpectNear(Vec3TransformNormal({1, 2, 3}, translate), {1, 2, 3});
    ExpectNear(Vec3TransformCoord({1, 2, 3}, MatrixScaling(2, -1, 0.5f)), {2, -2, 1.5f});

    // Left to right: scale, then turn, then move.
    Matrix world = MatrixScaling(2, 2, 2) * MatrixRotationZ(kPi / 2) * MatrixTranslation(5, 0, 0);
    ExpectNear(Vec3TransformCoord({1, 0, 0}, world), {5, 2, 0});
    Matrix reversed = MatrixTranslation(5, 0, 0) * MatrixRotationZ(kPi / 2);
    ExpectNear(Vec3TransformCoord({1, 0, 0}, reversed), {0, 6, 0});

    // The homogeneous divide: w = 2 halves the result.
    Matrix halving = MatrixIdentity();
    halving.m[3][3] = 2;
    ExpectNear(Vec3TransformCoord({4, 6, 8}, halving), {2, 3, 4});

    // The four-component form keeps w and skips the divide; w = 0 ignores the translation.
    EXPECT_EQ(Vec4Transform({1, 2, 3, 1}, translate), (Vector4{11, 22, 33, 1}));
    EXPECT_EQ(Vec4Transform({1, 2, 3, 0}, translate), (Vector4{1, 2, 3, 0}));
    EXPECT_EQ(Vec4Transform({4, 6, 8, 1}, halving), (Vector4{4, 6, 8, 2}));
}

TEST(Math, InverseUndoesAMatrixAndRefusesASingularOne)
{
    Matrix m = MatrixScaling(2, 3, 0.5f) * MatrixRotationYawPitchRoll(0.3f, -0.7f, 1.9f) * MatrixTranslation(4, -5, 6);
    Matrix inverse;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(inverse, m, &det));
    EXPECT_NEAR(det, 3.0f, 1e-4f);
    EXPECT_NEAR(MatrixDeterminant(m), 3.0f, 1e-4f);
    ExpectNear(m * inverse, MatrixIdentity());
    ExpectNear(inverse * m, MatrixIdentity());
    ExpectNear(MatrixTranspose(MatrixTranspose(m)), m, 0);

    Matrix untouched = MatrixTranslation(7, 7, 7);
    Matrix out = untouched;
    EXPECT_FALSE(MatrixInverse(out, MatrixScaling(1, 0, 1)));
    ExpectNear(out, untouched, 0);
    EXPECT_FALSE(MatrixInverse(out, Matrix{}));
}

TEST(Math, LookAtAndPerspectiveAreLeftHandedWithDepthZeroToOne)
{
    Matrix view = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    ExpectNear(Vec3TransformCoord({0, 0, 0}, view), {0, 0, 5});
    ExpectNear(Vec3TransformCoord({1, 2, -5}, view), {1, 2, 0});

    // Looking down -y from above with +z up on screen: world +x stays right.
    Matrix down = MatrixLookAtLH({0, 10, 0}, {0, 0, 0}, {0, 0, 1});
    ExpectNear(Vec3TransformCoord({1, 0, 0}, down), {1, 0, 10});
    ExpectNear(Vec3TransformCoord({0, 0, 1}, down), {0, 1, 10});

    Matrix projection = MatrixPerspectiveFovLH(kPi / 2, 2.0f, 1, 100);
    ExpectNear(Vec3TransformCoord({0, 0, 1}, projection), {0, 0, 0});
    ExpectNear(Vec3TransformCoord({0, 0, 100}, projection), {0, 0, 1});
    // A 90 degree field of view puts y = z at the top edge; aspect 2 puts x = 2z at the right edge.
    EXPECT_NEAR(Vec3TransformCoord({0, 10, 10}, projection).y, 1, kTolerance);
    EXPECT_NEAR(Vec3TransformCoord({20, 0, 10}, projection).x, 1, kTolerance);
}

TEST(Math, SlerpTakesTheShortArcAndStaysFiniteForNearlyEqualRotations)
{
    Quaternion a = QuaternionIdentity();
    Quaternion b = QuaternionRotationYawPitchRoll(0, 0, kPi / 2);
    Quaternion half = QuaternionSlerp(a, b, 0.5f);
    ExpectNear(MatrixRotationQuaternion(half), MatrixRotationZ(kPi / 4));
    ExpectNear(MatrixRotationQuaternion(QuaternionSlerp(a, b, 0)), MatrixIdentity());
    ExpectNear(MatrixRotationQuaternion(QuaternionSlerp(a, b, 1)), MatrixRotationZ(kPi / 2));

    // -b is the same rotation; the result must not swing the long way round.
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    ExpectNear(MatrixRotationQuaternion(QuaternionSlerp(a, negB, 0.5f)), MatrixRotationZ(kPi / 4));

    Quaternion nearlyA = QuaternionRotationYawPitchRoll(0, 0, 1e-4f);
    Quaternion mid = QuaternionSlerp(a, nearlyA, 0.5f);
    EXPECT_TRUE(std::isfinite(mid.x) && std::isfinite(mid.w));
    EXPECT_NEAR(QuaternionDot(mid, mid), 1, kTolerance);
}

TEST(Math, ShadowMatrixFlattensOntoThePlaneAlongTheLight)
{
    // A light pointing down onto the plane z = 0.5 (written as -z + 0.5 = 0, unnormalised here).
    const Matrix shadow = MatrixShadow({0, 0, -1, 0}, {0, 0, -2, 1});
    const Vector4 p = Vec4Transform({3, 4, 7, 1}, shadow);
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 4);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
    EXPECT_FLOAT_EQ(p.w, 1);
    // A point light at (0, 0, 10) casts (2, 0, 5) onto z = 0 at (4, 0, 0), after the divide by w.
    const Vector4 q = Vec4Transform({2, 0, 5, 1}, MatrixShadow({0, 0, 10, 1}, {0, 0, 1, 0}));
    EXPECT_FLOAT_EQ(q.x / q.w, 4);
    EXPECT_FLOAT_EQ(q.z / q.w, 0);
}
