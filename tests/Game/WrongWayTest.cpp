// The wrong-way test on the sample stadium, raced both ways: the level's own frame finds the path direction, and
// the car is only turned. The scripts read the same answer through IsPlayerMovingBackwards.

#include "RaceScriptFixture.h"

#include "Core/Timer.h"
#include "Scene/PhysicData.h"

#include <cmath>

namespace {


/// The turn about +Z that points a car's nose (its -Y) along the heading (the angle of the nose from +X).
Quaternion Facing(float heading) { return QuaternionRotationAxis({0, 0, 1}, heading + kPi / 2); }

} // namespace

class WrongWay : public RaceScriptTest {
protected:
    /// Turns the player's car and its body to the heading where it stands, then runs one pass of the race's tasks.
    void TurnAndRunAFrame(float heading)
    {
        RacerObject* player = m_level->playerRacer.Get();
        player->SetRotation(Facing(heading));
        if (CPPhysicData* body = player->GetPhysicData().Get())
            body->SetRotation(Facing(heading));
        const float saved = g_frameTime;
        g_frameTime = 1.0f / 60;
        ++g_frameNumber;
        m_kernel->Pass();
        g_frameTime = saved;
    }
};

TEST_F(WrongWay, OnlyACarFacingAgainstTheRaceIsBackwardsWhicheverWayTheRaceRuns)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed race" : "normal race");
        ASSERT_TRUE(LoadSample(0, reversed));
        m_level->Start();
        m_data->levelStarted = true;
        // The start straight runs towards -X; a reversed race drives it towards +X.
        const float race = reversed ? 0.0f : kPi;
        for (bool along : {true, false}) {
            SCOPED_TRACE(along ? "facing along the race" : "facing against it");
            TurnAndRunAFrame(along ? race : race + kPi);
            EXPECT_NEAR(std::cos(m_level->focusHeading - race), along ? 1.0f : -1.0f, 1e-2f) << "the car kept its turn";
            EXPECT_NEAR(std::cos(m_level->pathAngle - race), 1.0f, 1e-2f) << "the frame found the race direction";
            EXPECT_EQ(m_level->IsPlayerMovingBackwards(), !along);
            ASSERT_EQ(Run("back = IsPlayerMovingBackwards()"), "");
            EXPECT_EQ(Global("back"), along ? "false" : "true");
        }
        m_level->Stop();
    }
}
