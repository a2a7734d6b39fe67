/*
 * Builds test geometry as a list of positions and 16-bit indices, then turns it into level and
 * body objects. Each LevelBuilder shape appends new vertices of its own, with none shared, and
 * returns the builder so calls chain. MakeLevel copies the builder into a render mesh owned by a
 * game object, with every normal +Z; MakeBox makes a game object with a one-box physics body.
 * RampHeight gives the ground height along the ramp that Ramp lays, so a test can compare a body's
 * height with it.
 */
#include "VehicleFixtures.h"

#include <cmath>

namespace vehicletest {

namespace {
// Ten degrees in radians.
const float kRampAngle = 10.0f * kPi / 180.0f;
} // namespace

LevelBuilder& LevelBuilder::Triangle(Vector3 a, Vector3 b, Vector3 c)
{
    for (const Vector3& p : {a, b, c}) {
        // Indices are 16-bit, so one builder holds at most 65536 vertices.
        indices.push_back(static_cast<uint16_t>(positions.size()));
        positions.push_back(p);
    }
    return *this;
}

LevelBuilder& LevelBuilder::Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d)
{
    const auto first = static_cast<uint16_t>(positions.size());
    positions.insert(positions.end(), {a, b, c, d});
    // The quad a, b, c, d becomes the triangles (a,b,c) and (a,c,d).
    indices.insert(indices.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2), first,
                                   static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)});
    return *this;
}

LevelBuilder& LevelBuilder::Plane(float halfSize, int divisions, float height)
{
    // Lays divisions² quads over a square of side 2·halfSize: halfSize 10 with 4 divisions gives
    // steps of 5, starting at -10.
    const float step = 2 * halfSize / static_cast<float>(divisions);
    for (int i = 0; i < divisions; ++i)
        for (int j = 0; j < divisions; ++j) {
            const float x = -halfSize + step * static_cast<float>(i), y = -halfSize + step * static_cast<float>(j);
            Quad({x, y, height}, {x + step, y, height}, {x + step, y + step, height}, {x, y + step, height});
        }
    return *this;
}

// The ramp surface height at y: 0 for y ≥ 0, rising at tan 10° down to y = -run (about -19.70),
// then a flat top of about 3.47; at y = -10 it is about 1.76.
float RampHeight(float y)
{
    const float run = 20.0f * std::cos(kRampAngle);
    const float top = 20.0f * std::sin(kRampAngle);
    if (y >= 0)
        return 0;
    return -y >= run ? top : -y * std::tan(kRampAngle);
}

LevelBuilder& LevelBuilder::Ramp(float x0, float x1)
{
    const float run = 20.0f * std::cos(kRampAngle);
    const float top = 20.0f * std::sin(kRampAngle);
    // A slope 20 long along its incline runs from y = 0 to -run, and a flat deck 20 long follows
    // at the top.
    Quad({x0, 0, 0}, {x1, 0, 0}, {x1, -run, top}, {x0, -run, top});
    Quad({x0, -run, top}, {x1, -run, top}, {x1, -run - 20, top}, {x0, -run - 20, top});
    return *this;
}

LevelBuilder& LevelBuilder::Wall(float x, float halfLength)
{
    // A vertical quad 3 high, lying in the plane at x.
    return Quad({x, -halfLength, 0}, {x, halfLength, 0}, {x, halfLength, 3}, {x, -halfLength, 3});
}

// A closed road 24 wide along a centre line made of two straights, each 500 long at y = ±150,
// joined by semicircles of radius 150 around x = ±250; with segmentLength 10 that makes 50
// straight points and 47 arc points a side.
LevelBuilder& LevelBuilder::StadiumRoad(float segmentLength)
{
    const float radius = 150, halfWidth = 12, halfStraight = 250;
    // The centre line as points, counter-clockwise from the start of the lower straight.
    std::vector<Vector3> line;
    const int straightSteps = static_cast<int>(500 / segmentLength);
    const int arcSteps = static_cast<int>(kPi * radius / segmentLength);
    for (int end = 0; end < 2; ++end) {
        const float side = end == 0 ? 1.0f : -1.0f;
        for (int s = 0; s < straightSteps; ++s)
            line.push_back({side * (-halfStraight + 500 * static_cast<float>(s) / straightSteps), -side * radius, 0});
        for (int s = 0; s < arcSteps; ++s) {
            // The first arc sweeps from -π/2 toward π/2 around (250,0); the second, shifted by π,
            // sweeps around (-250,0).
            const float angle = -kPi / 2 + kPi * static_cast<float>(s) / arcSteps + (end == 0 ? 0 : kPi);
            line.push_back({side * halfStraight + radius * std::cos(angle), radius * std::sin(angle), 0});
        }
    }
    for (size_t n = 0; n < line.size(); ++n) {
        // The modulo joins the last point back to the first, closing the loop.
        const Vector3 p = line[n], q = line[(n + 1) % line.size()];
        auto outward = [](Vector3 point) {
            // Clamping x to [-250, 250] makes the outward direction ±Y on the straights and radial
            // from the arc centre on the curves.
            const float cx = point.x > 250 ? 250 : point.x < -250 ? -250 : point.x;
            return Vec3Normalize(Vector3{point.x - cx, point.y, 0});
        };
        const Vector3 op = outward(p) * halfWidth, oq = outward(q) * halfWidth;
        // Each quad spans from the inner edge to the outer edge between consecutive points.
        Quad(p - op, q - oq, q + oq, p + op);
    }
    return *this;
}

// Releases the owner before the mesh, so the object given the mesh as its render part goes first.
LevelFixture::~LevelFixture()
{
    owner.reset();
    mesh.reset();
}

std::unique_ptr<LevelFixture> MakeLevel(const LevelBuilder& builder, const std::string& name)
{
    auto fixture = std::make_unique<LevelFixture>();
    fixture->owner = std::make_unique<CPGameObject>(name);
    fixture->owner->SetKind(GameObjectKind::Mesh);
    fixture->mesh = std::make_unique<CPRenderObject>(fixture->owner.get());
    for (const Vector3& p : builder.positions) {
        MeshVertex v;
        v.position = p;
        // Every normal is +Z, even on ramps and walls.
        v.normal = {0, 0, 1};
        fixture->mesh->LocalVertices().push_back(v);
    }
    // The world vertices start as a copy of the local ones.
    fixture->mesh->WorldVertices() = fixture->mesh->LocalVertices();
    fixture->mesh->Indices() = builder.indices;
    fixture->owner->SetRenderPart(fixture->mesh.get());
    fixture->owner->UpdateTransform();
    return fixture;
}

std::unique_ptr<BodyFixture> MakeBox(const std::string& name, Vector3 position, Vector3 sizes, float mass)
{
    auto fixture = std::make_unique<BodyFixture>();
    fixture->object = std::make_unique<CPGameObject>(name);
    fixture->object->SetKind(GameObjectKind::Group);
    fixture->physics = std::make_unique<CPPhysicData>(fixture->object.get());
    CPPhysicData* physics = fixture->physics.get();
    // The mass takes the sizes in x, y, z order, while the box below takes them in x, z, y order.
    physics->SetBoxMass(sizes.x, sizes.y, sizes.z, mass);
    // Record sizes: size 1 along x, size 2 the height, size 3 along y.
    physics->AddBox({0, 0, 0}, {0, 0, 0, 1}, sizes.x, sizes.z, sizes.y, mass);
    fixture->object->SetPhysicData(physics);
    fixture->object->SetPosition(position);
    fixture->object->UpdateTransform();
    return fixture;
}

} // namespace vehicletest
