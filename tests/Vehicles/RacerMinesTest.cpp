// The racer's mines: the fitted mine gives the count, each trigger drops one where the car stands and tells the
// player car's script and the HUD, and an empty car drops nothing.
#include "Vehicles/RacerObject.h"

#include "RacerTestSupport.h"

#include <gtest/gtest.h>

using namespace racertest;

namespace {

MineRecord Mine(const char* name, int32_t count)
{
    MineRecord mine;
    mine.name = name;
    mine.count = count;
    return mine;
}

class RacerMinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_car = std::make_unique<CPCar>(&m_racer);
        m_racer.SetCar(m_car.get());
        AddParts(m_racer, {"lflarerear", "rflarerear", "body"}, m_parts);
        m_racer.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
        // On the level's mesh, so that no recovery moves the car.
        m_physicData = std::make_unique<CPPhysicData>(&m_racer);
        m_physicData->m_candidateCount = 3;
        m_racer.SetPhysicData(m_physicData.get());
    }
    // One press sets the trigger and runs one race step, which is where a mine is dropped.
    void Press()
    {
        m_racer.m_mineTrigger = true;
        m_racer.RaceStep(1.0f / 60);
    }
    // Keeps only the drop reports and the HUD updates.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> sent;
        for (std::string& line : m_scripts.Take())
            if (line.rfind("jeep mine_dropped", 0) == 0 || line.rfind("gamemenu update_game_interface", 0) == 0)
                sent.push_back(line);
        return sent;
    }

    ScriptRecorder m_scripts;
    FakeRaceLevel m_level;
    std::unique_ptr<CPPhysicData> m_physicData;
    std::unique_ptr<CPCar> m_car;
    RacerObject m_racer;
    std::vector<std::unique_ptr<CPGameObject>> m_parts;
};

TEST_F(RacerMinesTest, TheFittedMineGivesTheCountShownOneForOne)
{
    // A named mine with count 4 is available, and its count is shown one for one.
    m_racer.SetMine(Mine("contact", 4));
    EXPECT_TRUE(m_racer.m_minesAvailable);
    EXPECT_EQ(m_racer.m_mineRecord.count, 4);
    EXPECT_EQ(m_racer.m_mineDisplayFactor, 1.0f);
    // An empty name or a zero count leaves no mine available.
    for (const MineRecord& none : {Mine("", 4), Mine("timer", 0)}) {
        m_racer.SetMine(none);
        EXPECT_FALSE(m_racer.m_minesAvailable) << none.name;
    }
}

TEST_F(RacerMinesTest, EachTriggerDropsOneUntilNoneIsLeft)
{
    // The car's position is what the drop report carries, written with six decimals.
    m_racer.SetPosition({10, -20, 1.5f});
    m_racer.UpdateTransform();
    m_racer.SetMine(Mine("timer", 2));
    // Discards the lines SetMine sent.
    m_scripts.Take();
    Press();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"jeep mine_dropped 10.000000,-20.000000,1.500000,timer",
                                                "gamemenu update_game_interface "}));
    EXPECT_FALSE(m_racer.m_mineTrigger) << "one mine a press";
    EXPECT_EQ(m_racer.m_mineRecord.count, 1);
    EXPECT_TRUE(m_racer.m_minesAvailable);

    m_racer.RaceStep(1.0f / 60);
    EXPECT_TRUE(Sent().empty()) << "no press, no mine";

    // The second press uses the last mine: the count reaches 0, availability ends and the mines
    // are marked spent.
    Press();
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(m_racer.m_mineRecord.count, 0);
    EXPECT_FALSE(m_racer.m_minesAvailable);
    EXPECT_TRUE(m_racer.m_minesSpent);

    // With none left, a press sends nothing and the trigger is still cleared.
    Press();
    EXPECT_TRUE(Sent().empty()) << "the last one is gone";
    EXPECT_FALSE(m_racer.m_mineTrigger);
    EXPECT_EQ(m_racer.m_mineRecord.count, 0);
}

TEST_F(RacerMinesTest, AWreckedCarDropsNothing)
{
    m_racer.SetMine(Mine("contact", 3));
    // A wrecked car drops nothing and keeps its count of 3.
    m_racer.m_wrecked = true;
    Press();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(m_racer.m_mineRecord.count, 3);
}

} // namespace
