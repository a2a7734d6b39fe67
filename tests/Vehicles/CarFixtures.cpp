#include "CarFixtures.h"

#include "Vehicles/Physics.h"

#include <tinyxml.h>

namespace vehicletest {

const Vector3 kTestWheels[4] = {{0.8f, -1.3f, 0}, {-0.8f, -1.3f, 0}, {0.8f, 1.3f, 0}, {-0.8f, 1.3f, 0}};

CPGameObject* CarFixture::Part(const std::string& name) const
{
    for (const auto& part : parts)
        if (part->GetName() == name)
            return part.get();
    return nullptr;
}

std::unique_ptr<CarFixture> MakeCar(CPPhysics& world, const CarOptions& options)
{
    auto fixture = std::make_unique<CarFixture>();
    fixture->racer = std::make_unique<CPGameObject>("PLAYER");
    CPGameObject* racer = fixture->racer.get();
    if (!options.xml.empty())
        racer->GetDescription().Parse(options.xml.c_str());

    auto addPart = [&](const std::string& name, Vector3 position) {
        fixture->parts.push_back(std::make_unique<CPGameObject>(name));
        CPGameObject* part = fixture->parts.back().get();
        part->SetPosition(position);
        racer->AddChild(part);
        return part;
    };
    for (int i = 0; i < options.wheels; ++i)
        addPart("w" + std::to_string(i), kTestWheels[i % 4]);
    if (options.lights)
        for (const char* name : {"stoplights", "stoplights2", "backlights", "backlights2"})
            addPart(name, {0, 2, 0});
    if (options.glass) {
        CPGameObject* glass = addPart("glass", {0, 2, 0.2f});
        fixture->parts.push_back(std::make_unique<CPGameObject>("glow"));
        CPGameObject* glow = fixture->parts.back().get();
        glow->SetKind(GameObjectKind::Sprite);
        fixture->sprite = std::make_unique<CPSprite>(0.5f);
        fixture->sprite->SetOwner(glow);
        glow->SetRenderPart(fixture->sprite.get());
        glass->AddChild(glow);
    }

    fixture->physics = std::make_unique<CPPhysicData>(racer);
    CPPhysicData* physics = fixture->physics.get();
    // Record sizes: size 1 along x, size 2 the height, size 3 along y.
    physics->SetBoxMass(2, 1, 4, options.mass);
    physics->AddBox({0, 0, 0}, {0, 0, 0, 1}, 2, 1, 4, options.mass);
    racer->SetPhysicData(physics);
    racer->SetPosition(options.position);
    racer->UpdateTransform();

    world.AddActive(racer);
    world.AddObject(racer, true, 1);
    world.CreateCar(racer, options.withSounds);
    return fixture;
}

} // namespace vehicletest

#include "Scene/SceneServices.h"

#include <cmath>

namespace vehicletest {

std::unique_ptr<CarFixture> MakeCarAt(CPPhysics& world, Vector3 position)
{
    CarOptions options;
    options.position = position;
    return MakeCar(world, options);
}

CountedPtr<CNSound> RecordingSoundSystem::LoadSound(const std::string& name, bool is3D, bool forceNew)
{
    if (name == failing)
        return {};
    sounds.push_back(std::make_unique<RecordedSound>(name));
    sounds.back()->is3D = is3D;
    sounds.back()->forceNew = forceNew;
    return sounds.back().get();
}

RecordedSound* RecordingSoundSystem::Find(const std::string& name) const
{
    for (const auto& sound : sounds)
        if (sound->name == name)
            return sound.get();
    return nullptr;
}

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
    if (!m_sounds)
        m_sounds = std::make_unique<RecordingSoundSystem>();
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
