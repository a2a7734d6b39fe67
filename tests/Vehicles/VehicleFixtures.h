#pragma once
// Level meshes for the physics tests, shared with the car's: a 200 x 200 plane at z = 0, a 10 degree ramp 20
// long rising toward -Y to a plateau, a wall 3 high and a road of the sample level's plan (a stadium of two
// straights 500 long joined by ends of radius 150, 24 wide). Each is a mesh render object with an owner.

#include "Core/GameObject.h"
#include "Scene/PhysicData.h"
#include "Scene/RenderObject.h"

#include <memory>
#include <string>
#include <vector>

namespace vehicletest {

/// Collects triangles in world space.
class LevelBuilder {
public:
    /// Two triangles over the corners in order (a quad).
    LevelBuilder& Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d);
    LevelBuilder& Triangle(Vector3 a, Vector3 b, Vector3 c);
    /// The plane z = `height`, `halfSize` around the origin, in `divisions` x `divisions` quads.
    LevelBuilder& Plane(float halfSize = 100, int divisions = 10, float height = 0);
    /// Rises at 10 degrees from y = 0 toward -Y over 20 units, then a plateau 20 long; x from -10 to 10.
    LevelBuilder& Ramp(float x0 = -10, float x1 = 10);
    /// A wall 3 high in the plane x = `x`, facing -X, from y = -`halfLength` to `halfLength`.
    LevelBuilder& Wall(float x, float halfLength = 100);
    /// The stadium road at z = 0, its straights along X at y = -150 and 150.
    LevelBuilder& StadiumRoad(float segmentLength = 10);

    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
};

/// A mesh render object and its owner, as the level load hands them over.
struct LevelFixture {
    std::unique_ptr<CPRenderObject> mesh;
    std::unique_ptr<CPGameObject> owner;
    ~LevelFixture();
};
std::unique_ptr<LevelFixture> MakeLevel(const LevelBuilder& builder, const std::string& name = "level");

/// The ramp's height at y (0 for y >= 0), and its plateau's height.
float RampHeight(float y);

/// A game object with physics data: one box record of the given sizes and mass.
struct BodyFixture {
    std::unique_ptr<CPPhysicData> physics; ///< outlives its owner, which only releases it
    std::unique_ptr<CPGameObject> object;
};
std::unique_ptr<BodyFixture> MakeBox(const std::string& name, Vector3 position, Vector3 sizes, float mass);

} // namespace vehicletest
