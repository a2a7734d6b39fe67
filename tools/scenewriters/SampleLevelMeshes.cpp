// The sample level's meshes (level1): scenery, gates, the visible track, the scene's grandstands, the terrain and
// the road physics grid. Their descriptions are text sources in sample/Data/Meshes.

#include "scenewriters/SceneWriters.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace scenewriters {

namespace {

/// The point at arc length u of the sample stadium (straights 500 along X at y = -150 and 150, ends of radius 150)
/// in its path record's direction, from (-250, -150).
Vector3 StadiumPoint(double u)
{
    const double straight = 500, radius = 150, half = straight / 2, bend = std::numbers::pi * radius;
    u = std::fmod(u, 2 * straight + 2 * bend);
    if (u < straight)
        return {float(-half + u), float(-radius), 0};
    u -= straight;
    if (u < bend) {
        const double a = -std::numbers::pi / 2 + u / radius;
        return {float(half + radius * std::cos(a)), float(radius * std::sin(a)), 0};
    }
    u -= bend;
    if (u < straight)
        return {float(half - u), float(radius), 0};
    u -= straight;
    const double a = std::numbers::pi / 2 + u / radius;
    return {float(-half + radius * std::cos(a)), float(radius * std::sin(a)), 0};
}

ShapeRecord Box(float x, float y, float z, float mass)
{
    ShapeRecord shape;
    shape.size1 = x;
    shape.size2 = z;
    shape.size3 = y;
    shape.mass = mass;
    return shape;
}

P3dObject Part(const std::string& name, Vector3 centre, Vector3 half)
{
    P3dObject object;
    object.name = name;
    object.mesh = CannedBox(centre, half);
    object.physics = Box(half.x * 2, half.y * 2, half.z * 2, -1);
    return object;
}

P3dFile File(std::vector<P3dObject> objects) { return {0, std::move(objects), std::nullopt}; }

P3dFile Tree()
{
    P3dObject trunk = Part("trunk", {0, 0, 1.5f}, {0.3f, 0.3f, 1.5f});
    trunk.children.push_back(Part("crown", {0, 0, 4.5f}, {1.8f, 1.8f, 1.5f}));
    return File({trunk});
}

/// Two posts and a bar over the track, across Y: the race crosses it along X on the start straight.
P3dFile Gate(const std::string& name)
{
    P3dObject left = Part(name, {0, 13, 2.5f}, {0.4f, 0.4f, 2.5f});
    left.children.push_back(Part(name + "_post", {0, -13, 2.5f}, {0.4f, 0.4f, 2.5f}));
    left.children.push_back(Part(name + "_bar", {0, 0, 5.2f}, {0.3f, 13.4f, 0.3f}));
    return File({left});
}

/// A ribbon `width` wide along the sample stadium at height z, one quad per `step` units of the lap.
Mesh Ribbon(float width, float z, float step)
{
    const float straight = 500, radius = 150;
    const double lap = 2.0 * straight + 2.0 * std::numbers::pi * radius;
    const int count = int(std::ceil(lap / step));
    Mesh mesh;
    for (int i = 0; i <= count; ++i) {
        const double u = lap * i / count;
        const Vector3 p = StadiumPoint( u);
        const Vector3 q = StadiumPoint( u + 0.5);
        Vector3 side{-(q.y - p.y), q.x - p.x, 0};
        const float length = std::sqrt(side.x * side.x + side.y * side.y);
        side = side * (width / 2 / length);
        const float v = float(u / 10.0);
        mesh.vertices.push_back(VertexBuilder().Position(p.x + side.x, p.y + side.y, z).Uv(0, v).Diffuse(
            0xFF505058));
        mesh.vertices.push_back(VertexBuilder().Position(p.x - side.x, p.y - side.y, z).Uv(1, v).Diffuse(
            0xFF505058));
    }
    for (int i = 0; i < count; ++i) {
        const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
    }
    return mesh;
}

/// A flat grid of `cell`-unit squares at z = 0 over x in [-halfX, halfX], y in [-halfY, halfY].
Mesh Grid(float halfX, float halfY, float cell)
{
    const int nx = int(std::lround(2 * halfX / cell)), ny = int(std::lround(2 * halfY / cell));
    Mesh mesh;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            mesh.vertices.push_back(VertexBuilder().Position(-halfX + cell * float(i), -halfY + cell * float(j), 0)
                                        .Uv(float(i), float(j)));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const uint16_t a = uint16_t(j * (nx + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + nx + 1),
                           d = uint16_t(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    return mesh;
}

P3dFile MeshFile(const std::string& name, Mesh mesh)
{
    P3dObject object;
    object.name = name;
    object.mesh = std::move(mesh);
    return File({object});
}

} // namespace

std::vector<std::pair<std::string, P3dFile>> SampleLevelMeshes()
{
    P3dFile crate = File({Part("crate", {0, 0, 0.75f}, {0.75f, 0.75f, 0.75f})});
    crate.objects[0].physics = Box(1.5f, 1.5f, 1.5f, 20);
    crate.objects[0].shapes.push_back(Box(1.5f, 1.5f, 1.5f, 20));
    P3dFile stands = File({Part("stand_north", {0, 300, 4}, {200, 10, 4}), Part("stand_south", {0, -300, 4},
                                                                                    {200, 10, 4})});
    return {
        {"tree.p3d", Tree()},
        {"rock.p3d", File({Part("rock", {0, 0, 0.6f}, {1.2f, 0.9f, 0.6f})})},
        {"crate.p3d", crate},
        {"track.p3d", MeshFile("track", Ribbon(24, 0.05f, 10))},
        {"checkpoint.p3d", Gate("checkpoint")},
        {"arrow_blue.p3d", Gate("arrow_blue")},
        {"flag.p3d", File({Part("flag", {0, 0, 2}, {0.1f, 0.1f, 2})})},
        {"level1.p3d", stands},
        {"land.p3d", MeshFile("land", CannedQuad(10))},
        {"road_phys1.p3d", MeshFile("road_phys1", Grid(460, 220, 40))},
    };
}

} // namespace scenewriters
