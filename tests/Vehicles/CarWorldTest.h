#pragma once
// The car tests' world: a physics world with a level, the settings the car reads, recording sounds and particles.

#include "CarFixtures.h"
#include "VehicleFixtures.h"

#include "Core/ConfigRegistry.h"
#include "Core/GameData.h"
#include "Core/Sound.h"
#include "Core/Timer.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"
#include "Vehicles/Physics.h"

#include <gtest/gtest.h>

namespace vehicletest {

/// A sound that only remembers what it was told.
class RecordedSound : public CNSound {
public:
    explicit RecordedSound(std::string name) : name(std::move(name)) {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "RecordedSound"; }
    bool Play(int32_t, int32_t flags) override
    {
        ++plays;
        playing = true;
        lastFlags = flags;
        return true;
    }
    void Stop() override
    {
        ++stops;
        playing = false;
    }
    void Rewind() override { ++rewinds; }
    bool IsPlaying() const override { return playing; }
    void SetVolume(float) override {}
    void SetFrequencyScale(float factor) override { frequency = factor; }

    std::string name;
    bool is3D = false, forceNew = false;
    bool playing = false;
    int plays = 0, stops = 0, rewinds = 0, lastFlags = -1;
    float frequency = 0;
};

/// Loads recorded sounds; `failing` names a sound that does not load.
class RecordingSoundSystem : public SoundSystem {
public:
    int32_t Init(void*) override { return 0; }
    CountedPtr<CNSound> LoadSound(const std::string& name, bool is3D, bool forceNew) override;
    CountedPtr<CNSound> GetSound(const std::string&) override { return {}; }
    void SetSoundPosition(const CountedPtr<CNSound>&, const Vector3&, const Vector3&) override {}
    void SetSoundDistances(const CountedPtr<CNSound>&, float, float) override {}
    bool SetListenerPosition(const Vector3&, const Vector3&) override { return false; }
    bool SetListenerOrientation(const Vector3&, const Vector3&) override { return false; }
    void SetSoundVolume(float) override {}
    void SetMusicVolume(float) override {}
    void ClearNamedSounds() override {}
    RecordedSound* Find(const std::string& name) const;
    std::vector<std::unique_ptr<RecordedSound>> sounds;
    std::string failing;
};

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
