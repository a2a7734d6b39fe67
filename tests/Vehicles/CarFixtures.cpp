/*
 * Builds the test racer as a tree of game objects: a root (a RacerObject when asked, else a plain
 * game object), wheel parts placed from kTestWheels, and, on request, lights and a glass part
 * whose child carries a sprite. The root then gets one physics box, its pose, and is added to the
 * world as active and as an object before the world is asked to make its car, so the car is made
 * from a body the world already holds. The fixture owns every object; the root's children are raw
 * pointers into its parts.
 */
#include "CarFixtures.h"

#include "Vehicles/Physics.h"
#include "Vehicles/RacerObject.h"

#include <tinyxml.h>

namespace vehicletest {

// Indexed by wheel number: w0 and w1 sit at the nose (-Y), w2 and w3 at the back, each 0.8 off the
// centre line.
const Vector3 kTestWheels[4] = {{0.8f, -1.3f, 0}, {-0.8f, -1.3f, 0}, {0.8f, 1.3f, 0}, {-0.8f, 1.3f, 0}};

// First part with that exact name, searched in the order made; null when no part has it.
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
    if (options.racerObject)
        fixture->racer = std::make_unique<RacerObject>("PLAYER");
    else
        fixture->racer = std::make_unique<CPGameObject>("PLAYER");
    CPGameObject* racer = fixture->racer.get();
    // Parsed before CreateCar runs at the end, so the car is made with this description in place.
    if (!options.xml.empty())
        racer->GetDescription().Parse(options.xml.c_str());

    auto addPart = [&](const std::string& name, Vector3 position) {
        fixture->parts.push_back(std::make_unique<CPGameObject>(name));
        CPGameObject* part = fixture->parts.back().get();
        part->SetPosition(position);
        racer->AddChild(part);
        return part;
    };
    // More than four wheels reuse the four places: w4 sits where w0 does, w5 where w1 does.
    for (int i = 0; i < options.wheels; ++i)
        addPart("w" + std::to_string(i), kTestWheels[i % 4]);
    if (options.lights)
        for (const char* name : {"stoplights", "stoplights2", "backlights", "backlights2"})
            addPart(name, {0, 2, 0});
    if (options.glass) {
        CPGameObject* glass = addPart("glass", {0, 2, 0.2f});
        // The glow is owned by the fixture like the other parts, but it hangs under the glass, not
        // under the root.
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
    // One box at the body's origin with no rotation (w = 1), with the same sizes and mass as the
    // mass setting above.
    physics->AddBox({0, 0, 0}, {0, 0, 0, 1}, 2, 1, 4, options.mass);
    racer->SetPhysicData(physics);
    racer->SetPosition(options.position);
    // Heading 0 gives the identity turn, leaving the nose along -Y.
    racer->SetRotation(QuaternionRotationAxis({0, 0, 1}, options.heading));
    racer->UpdateTransform();

    world.AddActive(racer);
    world.AddObject(racer, true, 1);
    world.CreateCar(racer, options.withSounds);
    return fixture;
}

// Every option but the position keeps its default: four wheels, no lights, glass, sounds or race
// step.
std::unique_ptr<CarFixture> MakeCarAt(CPPhysics& world, Vector3 position)
{
    CarOptions options;
    options.position = position;
    return MakeCar(world, options);
}

} // namespace vehicletest
