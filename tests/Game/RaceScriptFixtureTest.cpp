#include "RaceScriptFixture.h"

// The fixture itself: the sample stadium loads with its cars, and the script tables reach the level's folder.
TEST_F(RaceScriptTest, SampleLevelLoadsBesideTheScriptTables)
{
    ASSERT_TRUE(LoadSample(2));
    ASSERT_NE(m_level->GetPlayerRacer(), nullptr);
    EXPECT_EQ(m_level->raceCars.size(), 2u);
    EXPECT_EQ(Run("money = GetMoney()"), "");
    EXPECT_EQ(Global("money"), "0");
}
