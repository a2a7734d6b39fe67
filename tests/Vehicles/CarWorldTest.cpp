#include "CarWorldTest.h"

#include "Scene/SceneServices.h"

#include <cmath>

namespace vehicletest {

void CarWorldTest::SetUp()
{
    InstallSceneServices();
    Config::weight_div = 100;
    Config::dust = 1;
    g_frameTime = 0;
    g_sparkBudget = 0;
    m_gameData = std::make_unique<CPGameData>();
    m_physics = std::make_unique<CPPhysics>();
}

void CarWorldTest::TearDown()
{
    // The world deletes its cars first; the racers and their parts go with the test's fixtures afterwards.
    m_physics.reset();
    m_sounds.reset();
    m_gameData.reset();
    Config::weight_div = m_savedDivisor;
    Config::dust = m_savedDust;
    Config::friction = m_savedFriction;
    Config::restitution = m_savedRestitution;
    g_frameTime = 0;
    g_sparkBudget = 0;
}

RecordingSoundSystem& CarWorldTest::Sounds()
{
    if (!m_sounds) {
        m_sounds = std::make_unique<RecordingSoundSystem>();
        m_sounds->loads = true;
    }
    return *m_sounds;
}

void CarWorldTest::StartWorld(const LevelBuilder& level)
{
    m_level = MakeLevel(level);
    ASSERT_TRUE(m_physics->BuildLevelCollisionMesh(m_level->mesh.get()));
    m_physics->InitSimulator();
}

void CarWorldTest::Frame(float frameTime)
{
    ++g_frameNumber;
    g_sparkBudget = 0;
    g_frameTime = frameTime;
    BeforePhysics(frameTime);
    m_physics->Update();
}

void CarWorldTest::RunPhysicsTime(float physicsSeconds)
{
    // A frame of 1/60 s runs 1/40 s of physics: 3.75 steps of 1/150 s.
    const int frames = static_cast<int>(std::lround(physicsSeconds * 40));
    for (int f = 0; f < frames; ++f)
        Frame(1.0f / 60);
}

} // namespace vehicletest
