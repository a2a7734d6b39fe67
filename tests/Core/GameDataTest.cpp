/*
 * Checks that a CPGameData registers itself as the global returned by GetGameData only while it
 * lives, starts with empty lists, a damage factor of one and no setup, looks texts up without
 * inserting, and keeps a use on each bonus object.
 */
#include "Core/GameData.h"

#include "Core/GameObject.h"

#include <gtest/gtest.h>

namespace {

TEST(GameData, ASingletonWithTheRacersFieldsAtTheirStart)
{
    EXPECT_EQ(GetGameData(), nullptr);
    {
        CPGameData data;
        EXPECT_EQ(GetGameData(), &data);
        EXPECT_TRUE(data.bonusList.empty());
        EXPECT_TRUE(data.weapons.empty());
        EXPECT_EQ(data.damageFactor, 1.0f);
        EXPECT_EQ(data.maxAbilityCount, 0);
        EXPECT_FALSE(data.levelStarted);
        for (const std::string& weapon : data.activeSetup.weapons)
            EXPECT_TRUE(weapon.empty());
        EXPECT_EQ(data.activeSetup.superWeaponCount, 0);
    }
    EXPECT_EQ(GetGameData(), nullptr);
}

TEST(GameData, AMissingTextIsEmpty)
{
    CPGameData data;
    data.texts["drift_time"] = "Drift";
    EXPECT_EQ(data.Text("drift_time"), "Drift");
    EXPECT_EQ(data.Text("absent"), "");
    // Text must not use operator[] on the map, which would insert an empty entry for each missed
    // key.
    EXPECT_EQ(data.texts.count("absent"), 0u) << "looking up adds no entry";
}

TEST(GameData, BonusEntriesHoldTheirObjectsUntilReleased)
{
    CPGameObject pickup("pickup");
    {
        CPGameData data;
        data.bonusList.emplace_back();
        data.bonusList.back().object = &pickup;
        data.bonusList.back().kind = 3;
        // The bonus entry takes one use of the pickup. Destroying the data at the end of the block
        // releases it, so the count drops back to zero.
        EXPECT_EQ(pickup.UseCount(), 1);
    }
    EXPECT_EQ(pickup.UseCount(), 0);
}

} // namespace
