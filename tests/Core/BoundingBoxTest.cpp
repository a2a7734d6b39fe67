#include "Core/BoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const BoundingBox kUnit({-1, -1, -1}, {1, 1, 1});

// Projects along a directional light (x, y, z, 0 pointing toward the light) onto a plane, for row vectors.
Matrix PlanarShadow(Vector4 light, Vector4 plane)
{
    const float l[4] = {light.x, light.y, light.z, light.w};
    const float p[4] = {plane.x, plane.y, plane.z, plane.w};
    const float d = Vec4Dot(light, plane);
    Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = (i == j ? d : 0) - p[i] * l[j];
    return m;
}

// The level's shadow plane is z = 0.5.
constexpr Vector4 kGroundPlane{0, 0, -1, 0.5f};

} // namespace

TEST(BoundingBox, GrowingTheInvertedBoxGivesTheOtherBox)
{
    const BoundingBox others[] = {kUnit, {{5, 6, 7}, {8, 9, 10}}, {{-3, -3, -3}, {-2, -2, -2}}, {{0, 0, 0}, {0, 0, 0}}};
    for (const BoundingBox& other : others) {
        BoundingBox grown, merged;
        grown.Grow(other);
        merged.Merge(other);
        for (const BoundingBox* box : {&grown, &merged}) {
            EXPECT_EQ(box->m_minimum, other.m_minimum);
            EXPECT_EQ(box->m_maximum, other.m_maximum);
            EXPECT_EQ(box->m_centre, other.m_centre);
            EXPECT_EQ(box->m_halfExtents, other.m_halfExtents);
        }
    }

    BoundingBox box({0, 0, 0}, {1, 1, 1});
    box.Grow({{-1, 0.5f, 0.5f}, {0.5f, 3, 0.5f}});
    EXPECT_EQ(box.m_minimum, (Vector3{-1, 0, 0}));
    EXPECT_EQ(box.m_maximum, (Vector3{1, 3, 1}));
    EXPECT_EQ(box.m_centre, (Vector3{0, 1.5f, 0.5f}));
    EXPECT_EQ(box.m_halfExtents, (Vector3{1, 1.5f, 0.5f}));
}

TEST(BoundingBox, PointSphereAndSegmentTests)
{
    struct PointCase {
        Vector3 point;
        bool inside;
    };
    const PointCase points[] = {
        {{0, 0, 0}, true}, {{0.99f, -0.99f, 0.5f}, true}, {{1, 0, 0}, false}, {{0, -1, 0}, false},
        {{0, 0, 1.5f}, false}, {{NAN, 0, 0}, false},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z);
        EXPECT_EQ(kUnit.Contains(c.point), c.inside);
    }

    struct SphereCase {
        const char* name;
        Vector3 centre;
        float radius;
        bool meets;
    };
    const SphereCase spheres[] = {
        {"inside", {0.5f, 0, 0}, 0.1f, true},
        {"touching a face", {3, 0, 0}, 2, true},
        {"short of a face", {3, 0, 0}, 1.99f, false},
        {"touching an edge", {4, 5, 0}, 5, true}, // 3-4-5 from the edge at (1, 1)
        {"short of a corner", {2, 2, 2}, 1.7f, false},
        {"around the box", {0, 0, 0}, 10, true},
    };
    for (const SphereCase& c : spheres) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kUnit.IntersectsSphere(c.centre, c.radius), c.meets);
    }

    struct SegmentCase {
        const char* name;
        Vector3 origin, direction;
        float length;
        bool meets;
    };
    const SegmentCase segments[] = {
        {"straight through", {-5, 0, 0}, {1, 0, 0}, 10, true},
        {"ends short", {-5, 0, 0}, {1, 0, 0}, 3.9f, false},
        {"ends on the face", {-5, 0, 0}, {1, 0, 0}, 4, true},
        {"starts inside", {0, 0, 0}, {0, 0, 1}, 0.1f, true},
        {"starts beyond", {0, 0, 2}, {0, 0, 1}, 10, false},
        {"parallel, beside", {-5, 1.5f, 0}, {1, 0, 0}, 10, false},
        // Its bounds overlap the box, only the cross-axis test separates it.
        {"passes the corner", {0, 3, 0}, {1, -1, 0}, 3, false},
        {"grazes the corner", {0, 2, 0}, {1, -1, 0}, 2, true},
        {"diagonal through", {-3, -3, -3}, {1, 1, 1}, 6, true},
        {"point inside", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, 0, true},
        {"point outside", {1.5f, 0, 0}, {1, 0, 0}, 0, false},
        {"NaN origin", {NAN, 0, 0}, {1, 0, 0}, 1, false},
    };
    for (const SegmentCase& c : segments) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kUnit.IntersectSegment(c.origin, c.direction, c.length), c.meets);
    }
}

TEST(BoundingBox, FromVolumesEnclosesTheirWorldBounds)
{
    BoundingVolume turned({0, 0, 0}, {2, 1, 1});
    turned.m_world = MatrixRotationZ(1.5707964f) * MatrixTranslation(10, 0, 0);
    turned.Update();
    BoundingVolume plain({0, 0, 5}, {1, 1, 1});
    plain.Update();

    BoundingBox box;
    box.FromVolume(turned);
    EXPECT_EQ(box.m_minimum, turned.m_worldMin);
    EXPECT_EQ(box.m_maximum, turned.m_worldMax);
    EXPECT_NEAR(box.m_centre.x, 10, 1e-5f);
    EXPECT_NEAR(box.m_halfExtents.y, 2, 1e-5f);

    std::vector<BoundingVolume> values{turned, plain};
    std::vector<std::unique_ptr<BoundingVolume>> owned;
    owned.push_back(std::make_unique<BoundingVolume>(plain));
    owned.push_back(std::make_unique<BoundingVolume>(turned));
    std::vector<const BoundingVolume*> pointers{&plain, &turned};
    BoundingBox fromValues, fromOwned, fromPointers;
    fromValues.FromVolumes(values);
    fromOwned.FromVolumes(owned);
    fromPointers.FromVolumes(pointers);
    for (const BoundingBox* b : {&fromValues, &fromOwned, &fromPointers}) {
        EXPECT_NEAR(b->m_minimum.x, -1, 1e-5f);
        EXPECT_NEAR(b->m_minimum.y, -2, 1e-5f);
        EXPECT_NEAR(b->m_minimum.z, -1, 1e-5f);
        EXPECT_NEAR(b->m_maximum.x, 11, 1e-5f);
        EXPECT_NEAR(b->m_maximum.z, 6, 1e-5f);
        EXPECT_NEAR(b->m_centre.x, 5, 1e-5f);
        EXPECT_NEAR(b->m_halfExtents.z, 3.5f, 1e-5f);
    }

    // An empty list gives the inverted box and leaves centre and half extents alone.
    BoundingBox empty = kUnit;
    empty.FromVolumes(std::vector<BoundingVolume>{});
    EXPECT_EQ(empty.m_minimum, (Vector3{1000000, 1000000, 1000000}));
    EXPECT_EQ(empty.m_maximum, (Vector3{-1000000, -1000000, -1000000}));
    EXPECT_EQ(empty.m_centre, kUnit.m_centre);
    EXPECT_EQ(empty.m_halfExtents, kUnit.m_halfExtents);
}

TEST(BoundingBox, ExtendByShadowGrowsOverTheShadowAndIgnoresAMissingOne)
{
    const BoundingBox raised({0, 0, 1}, {1, 1, 2});
    Matrix withNaN = PlanarShadow({1, 0, 1, 0}, kGroundPlane);
    withNaN.m[0][0] = NAN;

    struct Case {
        const char* name;
        Matrix shadow;
        Vector3 minimum, maximum;
    };
    const Case cases[] = {
        // Light up and toward +x: the top (z = 2) falls 1.5 toward -x onto z = 0.5.
        {"slanting light", PlanarShadow({1, 0, 1, 0}, kGroundPlane), {-1.5f, 0, 0.5f}, {1, 1, 2}},
        {"light straight above", PlanarShadow({0, 0, 1, 0}, kGroundPlane), {0, 0, 0.5f}, {1, 1, 2}},
        {"no level loaded", Matrix{}, {0, 0, 1}, {1, 1, 2}},
        {"light along the ground", PlanarShadow({1, 0, 0, 0}, kGroundPlane), {0, 0, 1}, {1, 1, 2}}, // w = 0
        {"NaN in the matrix", withNaN, {0, 0, 0.5f}, {1, 1, 2}}, // x keeps its bounds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundingBox box = raised;
        box.ExtendByShadow(c.shadow);
        EXPECT_NEAR(box.m_minimum.x, c.minimum.x, 1e-5f);
        EXPECT_NEAR(box.m_minimum.y, c.minimum.y, 1e-5f);
        EXPECT_NEAR(box.m_minimum.z, c.minimum.z, 1e-5f);
        EXPECT_EQ(box.m_maximum, c.maximum);
        // Refreshing centre and half extents is left to the caller.
        EXPECT_EQ(box.m_centre, raised.m_centre);
        EXPECT_EQ(box.m_halfExtents, raised.m_halfExtents);
    }

    // Exactly the bounds of the eight corners each projected whole, however the work is shared between them:
    // lights at infinity from above and from below the plane (w of either sign), a light at a point (w differs
    // per corner), boxes with a corner at zero (of either sign), boxes below, on and across the plane, and the
    // inverted (empty) box.
    const BoundingBox boxes[] = {BoundingBox({-3.3f, 0.7f, 0.2f}, {1.9f, 5.1f, 4.4f}),
                                 BoundingBox({0, -0.1f, -7}, {1e-3f, 0, 2.5f}),
                                 BoundingBox({-0.0f, -2, -3}, {0, -0.0f, 0.25f}),
                                 BoundingBox({1, 1, 0.5f}, {2, 2, 0.5f}),
                                 BoundingBox({-1e5f, 3, 0.75f}, {-2e-7f, 4, 1e5f}), BoundingBox()};
    const Matrix lights[] = {PlanarShadow({0.3f, -0.8f, 1.7f, 0}, kGroundPlane),
                             PlanarShadow({-0.3f, 0.8f, -1.7f, 0}, kGroundPlane),
                             PlanarShadow({0, 0, -1, 0}, {0, 0, -1, 0.5f}),
                             PlanarShadow({2.5f, -4, 30, 1}, kGroundPlane)};
    for (const BoundingBox& source : boxes)
        for (const Matrix& light : lights) {
            BoundingBox expected = source;
            for (int i = 0; i < 8; ++i) {
                const Vector3 corner{(i & 1) ? source.m_maximum.x : source.m_minimum.x,
                                     (i & 2) ? source.m_maximum.y : source.m_minimum.y,
                                     (i & 4) ? source.m_maximum.z : source.m_minimum.z};
                const Vector3 p = Vec3TransformCoord(corner, light);
                // A bound gives way only to a value strictly beyond it, so an equal zero keeps its sign.
                for (int axis = 0; axis < 3; ++axis) {
                    if (p[axis] < expected.m_minimum[axis])
                        expected.m_minimum[axis] = p[axis];
                    if (p[axis] > expected.m_maximum[axis])
                        expected.m_maximum[axis] = p[axis];
                }
            }
            BoundingBox extended = source;
            extended.ExtendByShadow(light);
            // The same bits, the sign of a zero included.
            EXPECT_EQ(std::memcmp(&extended.m_minimum, &expected.m_minimum, sizeof(Vector3)), 0);
            EXPECT_EQ(std::memcmp(&extended.m_maximum, &expected.m_maximum, sizeof(Vector3)), 0);
        }

    // The plain form reads the level's matrix, which is zero until a level sets it.
    BoundingBox box = raised;
    box.ExtendByShadow();
    EXPECT_EQ(box.m_minimum, raised.m_minimum);
    EXPECT_EQ(box.m_maximum, raised.m_maximum);
    const Matrix saved = g_shadowMatrix;
    g_shadowMatrix = PlanarShadow({0, 0, 1, 0}, kGroundPlane);
    box.ExtendByShadow();
    g_shadowMatrix = saved;
    EXPECT_NEAR(box.m_minimum.z, 0.5f, 1e-5f);
}
