// The meshes of the sample game folder. Their descriptions (.rdf) are text sources in sample/Data/Meshes and name
// these files and the objects in them.

#include "scenewriters/SceneWriters.h"

#include "Platform/FileSystem/AtomicWrite.h"

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace scenewriters {

namespace {

ShapeRecord BoxShape(float sizeX, float sizeY, float height, float mass)
{
    ShapeRecord shape;
    shape.type = 0;
    shape.size1 = sizeX;
    shape.size2 = height;
    shape.size3 = sizeY;
    shape.mass = mass;
    return shape;
}

// The model every missing description falls back to: one plain box.
P3dFile Wrong()
{
    P3dObject wrong;
    wrong.name = "wrong";
    wrong.mesh = CannedBox({0, 0, 0.5f}, {0.5f, 0.5f, 0.5f});
    wrong.physics = BoxShape(1, 1, 1, 10);
    wrong.shapes.push_back(BoxShape(1, 1, 1, 10));
    return {0, {wrong}, std::nullopt};
}

// The blob shadow under every car: one flat square, lifted a little so that it does not fight with the road.
P3dFile Shadow()
{
    P3dObject shadow;
    shadow.name = "shadow";
    shadow.position = {0, 0, 0.02f};
    shadow.mesh = CannedQuad(1.2f);
    return {0, {shadow}, std::nullopt};
}

// A street lamp: a post with an arm as its child; the description hangs a glow sprite and a light on the arm.
P3dFile Lamppost()
{
    P3dObject arm;
    arm.name = "arm";
    arm.position = {0, 0, 3.0f};
    arm.mesh = CannedBox({0.6f, 0, 0}, {0.6f, 0.05f, 0.05f});
    arm.physics = BoxShape(1.2f, 0.1f, 0.1f, -1);

    P3dObject post;
    post.name = "post";
    post.mesh = CannedBox({0, 0, 1.5f}, {0.1f, 0.1f, 1.5f});
    post.physics = BoxShape(0.2f, 0.2f, 3.0f, -1);
    post.shapes.push_back(BoxShape(0.2f, 0.2f, 3.0f, -1));
    post.children.push_back(std::move(arm));

    P3dFile file{0, {std::move(post)}, std::vector<NamedTransform>{}};
    NamedTransform lampPoint;
    lampPoint.name = "lamp_point";
    lampPoint.columns[3] = 1.2f;  // x of the lamp at the arm's end
    lampPoint.columns[11] = 3.0f; // z
    file.transforms->push_back(lampPoint);
    return file;
}

// The lamp seen from afar: the post alone.
P3dFile LamppostFar()
{
    P3dObject post;
    post.name = "post";
    post.mesh = CannedBox({0, 0, 1.5f}, {0.1f, 0.1f, 1.5f});
    post.physics = BoxShape(0.2f, 0.2f, 3.0f, -1);
    return {0, {std::move(post)}, std::nullopt};
}

// The sample car "hawk": a body 2 wide, 4 long and 1 high centred on its origin (mass 1500; the nose along -Y), with
// its four wheels and the windscreen "glass" as its children. The body is the file's one object, so it becomes the
// racer itself and its rigid body the one the car drives.
// The wheels hang where the suspension leaves them at rest; the car moves them at its first step.
P3dFile Hawk()
{
    P3dObject body;
    body.name = "body";
    body.mesh = CannedBox({0, 0, 0}, {1, 2, 0.5f});
    body.physics = BoxShape(2, 4, 1, 1500);
    ShapeRecord shape = BoxShape(2, 4, 1, 1500);
    shape.position = {0, 0, -0.5f}; // shapes stand on their base
    body.shapes.push_back(shape);

    const Vector3 wheels[4] = {{0.8f, -1.3f, -0.75f}, {-0.8f, -1.3f, -0.75f}, {0.8f, 1.3f, -0.75f}, {-0.8f, 1.3f, -0.75f}};
    for (int i = 0; i < 4; ++i) {
        P3dObject wheel;
        wheel.name = "w" + std::to_string(i);
        wheel.position = wheels[i];
        wheel.mesh = CannedBox({0, 0, 0}, {0.15f, 0.5f, 0.5f});
        body.children.push_back(std::move(wheel));
    }
    P3dObject glass;
    glass.name = "glass";
    glass.position = {0, -0.6f, 0.5f};
    glass.mesh = CannedBox({0, 0, 0.15f}, {0.9f, 0.5f, 0.15f});
    body.children.push_back(std::move(glass));

    // A mount on the roof for every weapon the game can fit, each a small box that the description hides until the
    // weapon is in hand; the heavy gun carries its spinning barrel "stvol". Their muzzle flares are sprites.
    const char* weapons[] = {"lgun",    "mgun",        "mgun2x", "lgun2x", "hmgun", "ssrlauncher",
                             "rlauncher", "plasma",    "shotgun", "autoshotgun", "gauss", "firethrower"};
    for (const char* name : weapons) {
        P3dObject mount;
        mount.name = name;
        mount.position = {0, -0.2f, 0.65f};
        mount.mesh = CannedBox({0, 0, 0}, {0.08f, 0.3f, 0.08f});
        if (std::string(name) == "hmgun") {
            P3dObject barrel;
            barrel.name = "stvol";
            barrel.position = {0, -0.3f, 0};
            barrel.mesh = CannedBox({0, 0, 0}, {0.05f, 0.15f, 0.05f});
            mount.children.push_back(std::move(barrel));
        }
        body.children.push_back(std::move(mount));
    }
    return {0, {std::move(body)}, std::nullopt};
}

bool SameBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const Bytes old((std::istreambuf_iterator<char>(in)), {});
    return old == bytes;
}

} // namespace

bool WriteSampleMeshes(const std::filesystem::path& gameFolder, std::string& error)
{
    const std::pair<const char*, P3dFile> meshes[] = {
        {"wrong.p3d", Wrong()},
        {"shadow.p3d", Shadow()},
        {"lamppost.p3d", Lamppost()},
        {"lamppost_far.p3d", LamppostFar()},
        {"hawk.p3d", Hawk()},
    };
    const std::filesystem::path folder = gameFolder / "Data" / "Meshes";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::vector<std::pair<std::string, P3dFile>> all(std::begin(meshes), std::end(meshes));
    for (auto& level : SampleLevelMeshes())
        all.push_back(std::move(level));
    for (auto& pickup : SamplePickupMeshes())
        all.push_back(std::move(pickup));
    for (const auto& [name, mesh] : all) {
        const Bytes bytes = WriteP3d(mesh).bytes;
        const std::filesystem::path target = folder / name;
        if (SameBytes(target, bytes))
            continue;
        if (!WriteFileAtomic(target, bytes.data(), bytes.size())) {
            error = "cannot write " + target.string();
            return false;
        }
    }
    return true;
}

} // namespace scenewriters
