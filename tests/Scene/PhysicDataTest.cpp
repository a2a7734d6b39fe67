/*
 * Checks the physics record attached to a game object: a box mass is scaled by the global weight
 * divisor setting, box and cylinder geometry records are stored and copied, and the hold flag
 * starts clear on a clone. Tests write the shared setting Config::weight_div, so the fixture reads
 * it when constructed and writes it back in TearDown, keeping each test independent of the order
 * they run in.
 */
#include "Scene/PhysicData.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameObject.h"
#include "Base/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PhysicDataTest : public ::testing::Test {
protected:
    // TearDown still runs after a failed ASSERT returns from the test body, so the divisor is
    // restored for the next test either way.
    void TearDown() override { Config::weight_div = m_savedDivisor; }
    // Initialised when the fixture is constructed, before any test body changes the setting.
    int32_t m_savedDivisor = Config::weight_div;
};

TEST_F(PhysicDataTest, MassIsDividedByTheSetting)
{
    Config::weight_div = 100;
    CPPhysicData data(nullptr);
    data.SetBoxMass(2, 4, 1, 1500);
    // With a divisor of 100, the mass 1500 becomes 1500 / 100 = 15, while the box sizes are kept
    // exactly as given.
    EXPECT_EQ(data.GetMass(), 15.0f);
    EXPECT_EQ(data.GetMassSizes(), (Vector3{2, 4, 1}));
}

TEST_F(PhysicDataTest, DivisorOfZeroOrLessTakesMassesUndividedAndReportsEachValueOnce)
{
    // A negative divisor and zero take the same path: the mass is used undivided, so 300 stays
    // 300.
    for (int32_t divisor : {-7, 0}) {
        Config::weight_div = divisor;
        LogCapture log;
        CPPhysicData data(nullptr);
        data.SetBoxMass(1, 1, 1, 300);
        EXPECT_EQ(data.GetMass(), 300.0f);
        // The log text after the first call is kept so the second call can be shown to add no
        // report of its own.
        const std::string firstReport = log.Text();
        data.SetBoxMass(1, 1, 1, -40); // a negative mass marks an object the game moves itself
        EXPECT_EQ(data.GetMass(), -40.0f);
        EXPECT_EQ(log.Text(), firstReport) << "reported at most once";
        EXPECT_EQ(Config::weight_div, divisor) << "the setting keeps its value";
    }
}

TEST_F(PhysicDataTest, GeometryRecordsAndTheirCopy)
{
    CPPhysicData data(nullptr);
    EXPECT_EQ(data.m_candidateCount, 0);
    EXPECT_TRUE(data.GetGeometries().empty());
    const Quaternion turn{0, 0, 0.6f, 0.8f};
    data.AddBox({1, 2, 3}, turn, 4, 5, 6, 99);
    data.AddCylinder({0, 0, 1}, turn, 0.8f, 2.5f, 99);
    data.SetPosition({9, 9, 9}); // no body exists: nothing to move
    data.SetRotation({});

    ASSERT_EQ(data.GetGeometries().size(), 2u);
    const PhysicGeometry& box = data.GetGeometries()[0];
    EXPECT_EQ(box.kind, 0);
    EXPECT_EQ(box.position, (Vector3{1, 2, 3}));
    EXPECT_EQ(box.rotation.z, 0.6f);
    EXPECT_EQ(box.size1, 4.0f);
    EXPECT_EQ(box.size2, 5.0f);
    EXPECT_EQ(box.size3, 6.0f);
    const PhysicGeometry& cylinder = data.GetGeometries()[1];
    EXPECT_EQ(cylinder.kind, 1);
    // Both size1 and size3 read 5, and the 0.8 passed in is kept only in diameter.
    EXPECT_EQ(cylinder.size1, 5.0f);
    EXPECT_EQ(cylinder.size2, 2.5f); // the height
    EXPECT_EQ(cylinder.size3, 5.0f);
    EXPECT_EQ(cylinder.diameter, 0.8f);

    // A divisor of 1 keeps the mass 3 unchanged, so the copy's mass can be compared with the value
    // given.
    Config::weight_div = 1;
    data.SetBoxMass(1, 2, 3, 3);
    CPPhysicData copy(nullptr);
    copy.CopyRecords(data);
    EXPECT_EQ(copy.GetGeometries().size(), 2u);
    EXPECT_EQ(copy.GetMass(), 3.0f);
    EXPECT_EQ(copy.GetMassSizes(), (Vector3{1, 2, 3}));
}

TEST_F(PhysicDataTest, HoldFlagStartsClearAlsoOnACopy)
{
    CPGameObject owner("enemy");
    CPPhysicData data(&owner);
    EXPECT_FALSE(data.IsHeld());
    data.SetHeld(true);
    EXPECT_TRUE(data.IsHeld());

    CPGameObject copyOwner("enemy copy");
    IPObject* copy = data.CloneFor(copyOwner);
    ASSERT_TRUE(copyOwner.GetPhysicData());
    EXPECT_FALSE(copyOwner.GetPhysicData()->IsHeld());
    // The owner lets go of the record before the clone returned above is deleted, so the owner is
    // not left pointing at freed memory.
    copyOwner.SetPhysicData(nullptr);
    delete copy;
}

} // namespace
