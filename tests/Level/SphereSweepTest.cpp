/*
 * Checks SphereSweep's Collect against an exact test on each object's own collision bounds. The
 * fixture makes objects that each hold one collision box, or none, and keeps them in a CountedPtr
 * list; Swept runs the sweep over that list, and Exact keeps the objects whose bounds intersect
 * the sphere, in list order. The two results are compared as vectors, so the sweep must yield its
 * objects in the list's order. One test walks hand-picked float edge cases and the other a seeded
 * random net at three scales.
 */
#include "Level/SphereSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Objects = std::vector<CPGameObject*>;

/// Objects with one collision box each at the world origin, so that the box's own numbers are the bounds, and
/// one without any box: the inverted box.
class SphereSweepTest : public ::testing::Test {
protected:
    // Gives the object a name from the owned count, turns its shadow off and adds a box only when
    // the x half extent is positive; UpdateTransform then derives the bounds that the exact test
    // reads.
    CPGameObject* Box(Vector3 centre, Vector3 halfExtents)
    {
        m_owned.push_back(std::make_unique<CPGameObject>("box" + std::to_string(m_owned.size())));
        CPGameObject* object = m_owned.back().get();
        object->SetShadow(false);
        if (halfExtents.x > 0)
            object->GetCollisionBoxes().emplace_back(centre, halfExtents);
        object->UpdateTransform();
        m_list.emplace_back(object);
        return object;
    }
    // Zero half extents add no box, which leaves the inverted bounds.
    CPGameObject* Empty() { return Box({}, {}); }

    Objects Swept(Vector3 centre, float radius) const
    {
        GameObjectSet found;
        SphereSweep(centre, radius).Collect(m_list, found);
        Objects out;
        for (const auto& object : found)
            out.push_back(object.Get());
        return out;
    }
    // Null entries in the list are skipped, such as the one the first test inserts.
    Objects Exact(Vector3 centre, float radius) const
    {
        Objects out;
        for (const auto& object : m_list)
            if (object && object->GetCollisionBounds().IntersectsSphere(centre, radius))
                out.push_back(object.Get());
        return out;
    }

    // Declared first, so the objects go after the list's references to them.
    std::vector<std::unique_ptr<CPGameObject>> m_owned;
    std::vector<CountedPtr<CPGameObject>> m_list;
};

TEST_F(SphereSweepTest, FindsWhatTheExactTestFindsAtTheEdgesOfFloats)
{
    CPGameObject* unit = Box({2, 0, 0}, {1, 1, 1});             // x from 1 to 3
    CPGameObject* far = Box({5e5f - 1.03125f, 0, 0}, {1, 1, 1}); // up to one step of 1/32 short of 5e5
    CPGameObject* tiny = Box({-0.5f, 0, 0}, {0.5f, 1, 1});      // up to x = 0
    CPGameObject* empty = Empty();
    // Puts a null entry between `far` and `tiny`, so both the sweep and the exact test have to
    // pass over it.
    m_list.insert(m_list.begin() + 2, CountedPtr<CPGameObject>());
    const float below2 = std::nextafter(2.0f, 0.0f);

    struct Case {
        Vector3 centre;
        float radius;
        Objects expected;
        const char* what;
    } cases[] = {
        {{5, 0, 0}, 2, {unit}, "a face just touched"},
        {{5, 0, 0}, below2, {}, "a face missed by one step of the radius"},
        {{-1, 0, 0}, 2, {unit, tiny}, "the face below just touched"},
        {{2, 4, 0}, 3, {unit}, "a face across Y"},
        {{2, 4, 0}, std::nextafter(3.0f, 0.0f), {}, "missed across Y"},
        {{3, 0, 0}, 0, {unit}, "radius 0 on the face"},
        {{std::nextafter(3.0f, 4.0f), 0, 0}, 0, {}, "radius 0 one step beyond it"},
        {{1e-30f, 0, 0}, 0, {tiny}, "a gap whose square underflows counts as none"},
        {{5e5f, 0, 0}, 0.02f, {}, "a radius below the step between floats there"},
        {{5e5f, 0, 0}, std::nextafter(0.03125f, 0.0f), {}, "a radius just short of one step"},
        {{5e5f, 0, 0}, 0.03125f, {far}, "one step"},
        {{5e5f, 5e5f, 5e5f}, 1e6f, {unit, far, tiny, empty}, "the squared gaps of the inverted box add up within"},
        {{0, 0, 0}, 1e20f, {unit, far, tiny, empty}, "a radius whose square overflows takes every box"},
    };
    // The exact test is checked against each expectation first, so a failure points either at the
    // case itself or at the sweep.
    for (const Case& c : cases) {
        EXPECT_EQ(Exact(c.centre, c.radius), c.expected) << c.what << ": the exact test itself";
        EXPECT_EQ(Swept(c.centre, c.radius), c.expected) << c.what;
    }
}

TEST_F(SphereSweepTest, FindsWhatTheExactTestFindsOverANetOfBoxesAndSpheres)
{
    // A fixed seed and linear congruential step give the same net on every run; the top 24 bits,
    // divided by 2^24, give a fraction in [0, 1).
    uint32_t seed = 99;
    auto next = [&](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    for (float scale : {1.0f, 1e3f, 1e5f}) {
        // Only the list is cleared; `m_owned` keeps the earlier objects alive, and their names go
        // on counting up.
        m_list.clear();
        for (int i = 0; i < 60; ++i)
            Box({next(-scale, scale), next(-scale, scale), next(-4, 4)}, {next(0.01f, 3), next(0.01f, 3), 1});
        // Each scale also gets one object without a box.
        Empty();
        for (int i = 0; i < 300; ++i) {
            const Vector3 centre{next(-scale, scale), next(-scale, scale), next(-6, 6)};
            const float radius = next(0, scale * 0.3f);
            EXPECT_EQ(Swept(centre, radius), Exact(centre, radius))
                << "scale " << scale << " at " << centre.x << "," << centre.y << " r " << radius;
        }
    }
}

} // namespace
