// The sample level's meshes (level1): scenery, gates, the visible road's pieces, the scene's grandstands, the
// terrain and the road physics grid. Their descriptions are text sources in sample/Data/Meshes.

#include "scenewriters/SampleRoad.h"
#include "scenewriters/SceneWriters.h"

#include <cmath>
#include <utility>

namespace scenewriters {

namespace {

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

/// The checkpoint run's flag: a pole twice a car's height with two crossed cloths above the cars' roofs, so that
/// it shows from every side and from far down the road.
P3dFile Flag()
{
    P3dObject pole = Part("flag", {0, 0, 5}, {0.15f, 0.15f, 5});
    pole.children.push_back(Part("flag_cloth", {0, 0, 8.5f}, {3, 0.1f, 1.5f}));
    pole.children.push_back(Part("flag_cloth_across", {0, 0, 8.5f}, {0.1f, 3, 1.5f}));
    return File({pole});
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
        {"track_straight.p3d", MeshFile("track_straight", RoadStraightMesh())},
        {"track_bend.p3d", MeshFile("track_bend", RoadBendMesh())},
        {"checkpoint.p3d", Gate("checkpoint")},
        {"arrow_blue.p3d", Gate("arrow_blue")},
        {"flag.p3d", Flag()},
        {"level1.p3d", stands},
        {"land.p3d", MeshFile("land", CannedQuad(10))},
        {"road_phys1.p3d", MeshFile("road_phys1", Grid(460, 220, 40))},
    };
}

} // namespace scenewriters
