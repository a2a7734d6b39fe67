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
    float heading = 0;           ///< turn about Z; 0 has the nose along -Y
    float mass = 1500;           ///< divided by the weight_div setting
    std::string xml;             ///< the racer's description; empty for none
    bool lights = false;         ///< stoplights, stoplights2, backlights, backlights2
    bool glass = false;          ///< "glass" with one sprite child
    int wheels = 4;              ///< wheel models w0.. made
    bool withSounds = false;
    bool racerObject = false;    ///< a RacerObject (for the race step) instead of a plain game object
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
