// RacerObject::Damage: the health, the critical call, the interface update and the one death report.
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"

#include "Core/GameData.h"

#include <gtest/gtest.h>

#include <limits>

using namespace racertest;

namespace {

// Every test starts at health 25 with the damage factor at 1, so the amounts subtract unscaled.
class RacerDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_racer.m_health = 25.0f;
        m_data.damageFactor = 1.0f;
    }

    CPGameData m_data;
    ScriptRecorder m_scripts;
    RacerObject m_racer;
};

TEST_F(RacerDamageTest, FallingToTwentyCallsOutAndStaysAlive)
{
    // 25 − 5 = 20 reaches the critical mark. Damage returns true while the car lives, and m_damage
    // stays 0.
    EXPECT_TRUE(m_racer.Damage(5.0f));
    EXPECT_EQ(m_racer.m_health, 20.0f);
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"main say_critical ", "gamemenu update_game_interface "}));
    EXPECT_EQ(m_racer.m_damage, 0.0f);

    // Once critical, further hits send only the interface update.
    EXPECT_TRUE(m_racer.Damage(1.0f));
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"gamemenu update_game_interface "}))
        << "already critical: no second call";
}

TEST_F(RacerDamageTest, LosingAllHealthWrecksAndReportsTheDeathOnceToTheMainGroup)
{
    // 25 − 30 would be −5, so health stops at 0, m_damage becomes 100 and Damage returns false.
    // The death report comes once.
    EXPECT_FALSE(m_racer.Damage(30.0f));
    EXPECT_EQ(m_racer.m_health, 0.0f);
    EXPECT_EQ(m_racer.m_damage, 100.0f);
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"main say_critical ", "main player_dead ",
                                                           "gamemenu update_game_interface "}));

    EXPECT_FALSE(m_racer.Damage(30.0f));
    EXPECT_EQ(m_scripts.Take(), (std::vector<std::string>{"gamemenu update_game_interface "}));
}

TEST_F(RacerDamageTest, HealthEndingExactlyAtZeroWrecksWithoutTheDeathReport)
{
    m_racer.m_health = 10.0f;
    // Ending exactly at 0 returns true and sets m_damage to 100, but sends nothing to the main
    // group.
    EXPECT_TRUE(m_racer.Damage(10.0f));
    EXPECT_EQ(m_racer.m_damage, 100.0f);
    EXPECT_EQ(m_scripts.Take("main"), std::vector<std::string>{});
}

TEST_F(RacerDamageTest, TheGameDataFactorScalesAndNonFiniteAmountsAreIgnored)
{
    m_data.damageFactor = 0.5f;
    // 4 × 0.5 = 2, so 25 falls to 23.
    EXPECT_TRUE(m_racer.Damage(4.0f));
    EXPECT_EQ(m_racer.m_health, 23.0f);
    m_scripts.Take();

    // Infinity and NaN leave health unchanged, return true and send no line.
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(m_racer.Damage(bad));
        EXPECT_EQ(m_racer.m_health, 23.0f);
    }
    EXPECT_EQ(m_scripts.Take(), std::vector<std::string>{});
}

} // namespace
