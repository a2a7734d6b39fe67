#pragma once
// A racer built in code for the car's tests and bench: a box body 2 wide, 4 long and 1 high, centred on its
// position, four wheel models under the root (w0, w1 at the nose, y = -1.3; w2, w3 at y = +1.3; x = +-0.8), and on
// request the lights and a "glass" part with one sprite. The physics world makes the car.

#include "Core/GameObject.h"
#include "Scene/PhysicData.h"
#include "Scene/Sprite.h"
#include "Vehicles/Car.h"

#include <memory>
#include <string>
#include <vector>

class CPPhysics;

namespace vehicletest {

struct CarOptions {
    Vector3 position{0, 0, 1.5f};
    float mass = 1500;           ///< divided by the weight_div setting
    std::string xml;             ///< the racer's description; empty for none
    bool lights = false;         ///< stoplights, stoplights2, backlights, backlights2
    bool glass = false;          ///< "glass" with one sprite child
    int wheels = 4;              ///< wheel models w0.. made
    bool withSounds = false;
};

struct CarFixture {
    // Parts outlive the racer, whose child list releases them, and the sprite its part.
    std::unique_ptr<CPSprite> sprite;
    std::vector<std::unique_ptr<CPGameObject>> parts;
    std::unique_ptr<CPPhysicData> physics;
    std::unique_ptr<CPGameObject> racer;

    CPCar* Car() const { return racer->GetCar().Get(); }
    KitBody Body() const { return physics->GetRigidBody(); }
    CPGameObject* Part(const std::string& name) const;
};

/// Builds the racer, adds its body to the world (which must have a simulator) as the level load does and has the
/// world make its car.
std::unique_ptr<CarFixture> MakeCar(CPPhysics& world, const CarOptions& options = {});
/// The default car at a position.
std::unique_ptr<CarFixture> MakeCarAt(CPPhysics& world, Vector3 position);

/// The wheel positions of the test car.
extern const Vector3 kTestWheels[4];

} // namespace vehicletest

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
