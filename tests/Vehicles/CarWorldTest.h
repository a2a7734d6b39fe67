#pragma once
// The car tests' world: a physics world with a level, the settings the car reads, recording sounds and particles.

#include "CarFixtures.h"
#include "VehicleFixtures.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Timer.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "TestSupport/RecordingSoundSystem.h"
#include "Vehicles/Physics.h"

#include <gtest/gtest.h>

namespace vehicletest {

/// Keeps every spawned particle's position instead of drawing it.
class RecordingParticles : public CPParticlesManager {
public:
    void AddParticle(const ParticleSpawn& record) override
    {
        types.push_back(record.typeName);
        positions.push_back(record.position);
    }
    std::vector<std::string> types;
    std::vector<Vector3> positions;
};

/// A world with a plane (or another level) and the settings the car reads, restored afterwards.
class CarWorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// What runs in every frame before the physics task (the race step, where a test drives racers).
    virtual void BeforePhysics(float /*frameTime*/) {}
    /// Builds the level and the simulator.
    void StartWorld(const LevelBuilder& level);
    /// One frame of `frameTime` through the physics task, as the game runs it (frame number advanced).
    void Frame(float frameTime);
    /// Frames of 1/60 s until `physicsSeconds` of physics time (150 steps a second) have passed.
    void RunPhysicsTime(float physicsSeconds);
    /// A recording sound system for the rest of the test; cars made afterwards load their sounds from it.
    RecordingSoundSystem& Sounds();

    std::unique_ptr<RecordingSoundSystem> m_sounds; ///< outlives the world, whose cars hold its sounds
    std::unique_ptr<CPPhysics> m_physics;
    std::unique_ptr<LevelFixture> m_level;
    std::unique_ptr<CPGameData> m_gameData;
    int32_t m_savedDivisor = Config::weight_div;
    int32_t m_savedDust = Config::dust;
    float m_savedFriction = Config::friction, m_savedRestitution = Config::restitution;
};

} // namespace vehicletest
