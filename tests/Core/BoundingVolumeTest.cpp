#include "Core/BoundingVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

void ExpectNear(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

BoundingVolume UnitVolume()
{
    BoundingVolume volume({0, 0, 0}, {1, 1, 1});
    volume.Update();
    return volume;
}

} // namespace

TEST(BoundingVolume, RayTestReportsTheNearestFacedHitWithinTheDistance)
{
    struct Case {
        const char* name;
        Vector3 origin, direction;
        float distance;
        bool hit;
        float expectedDistance;
        int face; // index into Planes() of the plane reported, when hit
    };
    const Case cases[] = {
        {"down onto the top", {0, 0, 5}, {0, 0, -1}, 100, true, 4, 5},
        {"top beyond the best distance", {0, 0, 5}, {0, 0, -1}, 3, false, 3, -1},
        {"exactly at the best distance", {0, 0, 5}, {0, 0, -1}, 4, false, 4, -1},
        {"along the -x/+y edge", {-5, 1, 0}, {1, 0, 0}, 100, true, 4, 3},
        {"into the +x face, scaled direction", {6, 0.5f, -0.5f}, {-2, 0, 0}, 100, true, 2.5f, 1},
        {"up into the bottom", {0.3f, -0.2f, -3}, {0, 0, 1}, 100, true, 2, 0},
        {"into the -y face", {0, -4, 0.9f}, {0, 1, 0}, 100, true, 3, 4},
        {"down onto the +y face", {0.5f, 9, 0}, {0, -1, 0}, 100, true, 8, 2},
        {"oblique onto the top", {-3, 0, 4}, {0.6f, 0, -0.8f}, 100, true, 3.75f, 5},
        {"passes beside", {3, 3, 5}, {0, 0, -1}, 100, false, 100, -1},
        {"pointing away", {0, 0, 5}, {0, 0, 1}, 100, false, 100, -1},
        {"box behind the origin", {0, 0, -5}, {0, 0, -1}, 100, false, 100, -1},
        {"from inside", {0, 0, 0}, {0, 0, 1}, 100, false, 100, -1},
        {"zero direction", {0, 0, 5}, {0, 0, 0}, 100, false, 100, -1},
    };
    const BoundingVolume volume = UnitVolume();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float distance = c.distance;
        Vector4 plane{7, 7, 7, 7};
        EXPECT_EQ(volume.IntersectRay(c.origin, c.direction, distance, plane), c.hit);
        EXPECT_NEAR(distance, c.expectedDistance, 1e-5f);
        EXPECT_EQ(plane, c.hit ? volume.Planes()[c.face] : (Vector4{7, 7, 7, 7}));
    }

    float distance = 100;
    Vector4 plane;
    ASSERT_TRUE(volume.IntersectRay({0, 0, 5}, {0, 0, -1}, distance, plane));
    EXPECT_EQ(plane, (Vector4{0, 0, 4, -4}));
    ASSERT_TRUE(volume.IntersectRay({-5, 1, 0}, {1, 0, 0}, distance = 100, plane));
    EXPECT_EQ(plane, (Vector4{-4, 0, 0, -4}));
}

TEST(BoundingVolume, UpdatePlacesCornersAndOutwardPlanesByTheWorldMatrix)
{
    // A 4 x 2 x 2 box turned a quarter about Z (its long side now along y) and moved to (10, 0, 0).
    BoundingVolume volume({0, 0, 0}, {2, 1, 1});
    volume.m_world = MatrixRotationZ(std::numbers::pi_v<float> / 2) * MatrixTranslation(10, 0, 0);
    volume.Update();
    ExpectNear(volume.m_worldMin, {9, -2, -1});
    ExpectNear(volume.m_worldMax, {11, 2, 1});
    ExpectNear(volume.Corners()[0], {11, -2, -1}); // local (-2, -1, -1)
    ExpectNear(volume.Corners()[6], {9, 2, 1});    // local (+2, +1, +1)

    // Every face plane faces away from the centre, and each holds its own corners.
    const int faceCorners[6][4] = {{0, 1, 2, 3}, {1, 2, 5, 6}, {2, 3, 6, 7}, {0, 3, 4, 7}, {0, 1, 4, 5}, {4, 5, 6, 7}};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const Vector4& p = volume.Planes()[face];
        EXPECT_LT(p.x * 10 + p.w, 0);
        for (int corner : faceCorners[face])
            EXPECT_NEAR(Vec3Dot({p.x, p.y, p.z}, volume.Corners()[corner]) + p.w, 0, 1e-3f);
    }

    float distance = 100;
    Vector4 plane;
    ASSERT_TRUE(volume.IntersectRay({10, -10, 0}, {0, 1, 0}, distance, plane));
    EXPECT_NEAR(distance, 8, 1e-5f);
    EXPECT_LT(plane.y, 0);
}

TEST(BoundingVolume, CornersAndWorldBoundsAreTheWholeTransformOfTheLocalCornersBitForBit)
{
    // Affine matrices take a shortcut; it must give exactly what transforming each local corner gives, in the
    // documented order, and world bounds that are exactly the least and greatest of those corners. A projective
    // matrix takes the full transform. With an infinity in the matrix, zero times infinity gives the corners at
    // local y = 0 a NaN in x and the others an infinity: the bounds are then no sum of lesser products (a NaN) but
    // those of the corners one by one, where the last corner's infinity wins.
    Matrix projective = MatrixRotationZ(0.3f);
    projective.m[0][3] = 0.01f;
    projective.m[3][3] = 2;
    Matrix infinite = MatrixTranslation(5, -2, 0.5f);
    infinite.m[1][0] = INFINITY;
    const Vector3 centre{0.3f, -1.7f, 2.2f}, half{1.1f, 0.6f, 2.9f};
    const struct {
        Matrix world;
        BoundingVolume volume;
    } cases[] = {
        {MatrixRotationYawPitchRoll(0.7f, -1.1f, 2.9f) * MatrixTranslation(1234.5f, -77.25f, 3.1f), {centre, half}},
        {MatrixScaling(0.1f, 3, -2) * MatrixRotationAxis({1, 2, 3}, 0.4f) * MatrixTranslation(-5e4f, 1e-3f, 9),
         {centre, half}},
        {projective, {centre, half}},
        {infinite, {{0, 1, 0}, {1, 1, 1}}},
    };
    for (auto [world, volume] : cases) {
        volume.m_world = world;
        volume.Update();
        const Vector3 lo = volume.m_centre - volume.m_halfExtents, hi = volume.m_centre + volume.m_halfExtents;
        const Vector3 local[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                                  {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        Vector3 least = Vec3TransformCoord(local[0], world), greatest = least;
        for (int i = 0; i < 8; ++i) {
            const Vector3 corner = Vec3TransformCoord(local[i], world);
            EXPECT_EQ(std::memcmp(&volume.Corners()[i], &corner, sizeof corner), 0) << "corner " << i;
            least = Vec3Minimize(least, corner);
            greatest = Vec3Maximize(greatest, corner);
        }
        EXPECT_EQ(std::memcmp(&volume.m_worldMin, &least, sizeof least), 0);
        EXPECT_EQ(std::memcmp(&volume.m_worldMax, &greatest, sizeof greatest), 0);
    }
}

TEST(BoundingVolume, UpdateRaisesThinHalfExtents)
{
    BoundingVolume volume({1, 1, 1}, {0, 2, -3});
    volume.Update();
    EXPECT_EQ(volume.m_halfExtents, (Vector3{0.001f, 2, 0.001f}));

    BoundingVolume nan({0, 0, 0}, {NAN, 1, 1});
    nan.Update();
    EXPECT_EQ(nan.m_halfExtents.x, 0.001f);
    ExpectNear(nan.m_worldMin, {-0.001f, -1, -1});
}

TEST(BoundingVolume, NewVolumeHasZeroCornersAndTheLocalBoxAsWorldBounds)
{
    const BoundingVolume volume({1, 2, 3}, {0.5f, 1, 2});
    EXPECT_EQ(volume.m_worldMin, (Vector3{0.5f, 1, 1}));
    EXPECT_EQ(volume.m_worldMax, (Vector3{1.5f, 3, 5}));
    for (const Vector3& corner : volume.Corners())
        EXPECT_EQ(corner, Vector3{});
    for (const Vector4& plane : volume.Planes())
        EXPECT_EQ(plane, Vector4{});
    const Matrix identity = MatrixIdentity();
    for (const Matrix* m : {&volume.m_spare, &volume.m_world, &volume.m_local})
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m->m[r][c], identity.m[r][c]);

    // A never-updated volume has no faces, so nothing hits it.
    float distance = 100;
    Vector4 plane;
    EXPECT_FALSE(volume.IntersectRay({1, 2, 10}, {0, 0, -1}, distance, plane));
}

TEST(BoundingVolume, CopyTakesEveryField)
{
    BoundingVolume source({1, 2, 3}, {1, 1, 1});
    source.m_spare = MatrixScaling(2, 2, 2);
    source.m_local = MatrixTranslation(0, 0, 1);
    source.m_world = MatrixTranslation(5, 0, 0);
    source.Update();

    BoundingVolume copy;
    copy.Copy(source);
    EXPECT_EQ(copy.m_centre, source.m_centre);
    EXPECT_EQ(copy.m_halfExtents, source.m_halfExtents);
    EXPECT_EQ(copy.m_spare.m[0][0], 2);
    EXPECT_EQ(copy.m_local.m[3][2], 1);
    EXPECT_EQ(copy.m_world.m[3][0], 5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(copy.Corners()[i], source.Corners()[i]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy.Planes()[i], source.Planes()[i]);
    EXPECT_EQ(copy.m_worldMin, source.m_worldMin);
    EXPECT_EQ(copy.m_worldMax, source.m_worldMax);
}

TEST(BoundingVolume, CornersAndPlanesFirstReadLaterAreThoseOfTheLastUpdate)
{
    // They are made on first read; fields changed after the update must not leak into them, and the next update
    // takes the changed fields.
    BoundingVolume eager({0.3f, -1.7f, 2.2f}, {1.1f, 0.6f, 2.9f});
    eager.m_world = MatrixRotationZ(0.8f) * MatrixTranslation(4, 5, 6);
    BoundingVolume lazy = eager;
    eager.Update();
    lazy.Update();
    const std::span<const Vector3, 8> corners = eager.Corners();
    const std::span<const Vector4, 6> planes = eager.Planes();
    lazy.m_world = MatrixTranslation(100, 0, 0);
    lazy.m_centre = {9, 9, 9};
    lazy.m_halfExtents = {5, 5, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lazy.Corners()[i], corners[i]) << "corner " << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lazy.Planes()[i], planes[i]) << "plane " << i;
    lazy.Update();
    ExpectNear(lazy.Corners()[0], {104, 4, 4});
    EXPECT_EQ(lazy.Planes()[0].z, -lazy.Planes()[5].z);
}
