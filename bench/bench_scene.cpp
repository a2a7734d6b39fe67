// Scene objects: loading must never be slower than the disk (a 4 MB mesh at 300 MB/s or more), a level holds
// thousands of props (15 us or less per small object), and every frame fills the batches: an unmoved mesh is two
// block operations (4 GB/s or more of vertex data), a moved one refreshes at 4 ns or less per vertex, and a sprite's
// two counts and fill with a cone take 200 ns or less.

#include "Core/GameObject.h"
#include "Core/PackArchive.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/Material.h"
#include "Render/PerspectiveCamera.h"
#include "Scene/DescriptionManager.h"
#include "Scene/RenderObject.h"
#include "Scene/SceneServices.h"
#include "Scene/Sprite.h"
#include "scenewriters/SceneWriters.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using namespace scenewriters;

namespace {

/// Materials are not what these loads measure: every request gets none.
class NoMaterials : public SceneMaterialSource {
public:
    CountedPtr<CPMaterial> GetMaterial(int32_t, const std::string&, const std::vector<std::string>&) override
    {
        return {};
    }
    CountedPtr<CPMaterial> GetShadowMaterial() override { return {}; }
};

/// A game folder in memory-backed storage where there is some, holding one description of one mesh file.
class MeshFolder {
public:
    MeshFolder(int objects, int vertices)
    {
        // Memory-backed /dev/shm is used when it exists, so the reads the load times come from
        // memory where the system has it; otherwise the system temporary directory is used.
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "vortaxa-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the created directory;
        // without a folder no load can run, hence the abort.
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        P3dFile file;
        for (int i = 0; i < objects; ++i) {
            P3dObject object;
            object.name = "part" + std::to_string(i);
            for (int v = 0; v < vertices; ++v) {
                // Vertices lie on a grid 100 wide: v = 250 gives x = 50, y = 2, z = 5 and uv (0.5,
                // 0.02).
                const float x = static_cast<float>(v % 100), y = static_cast<float>(v / 100);
                object.mesh.vertices.push_back(VertexBuilder().Position(x, y, 0.1f * x).Uv(x / 100, y / 100));
            }
            // Overlapping triples t, t+1, t+2 give n − 2 triangles for n vertices: 5000 vertices
            // give 4998 triangles and 14994 indices, all below the uint16_t limit.
            for (int t = 0; t + 2 < vertices; ++t) {
                for (int k = 0; k < 3; ++k)
                    object.mesh.indices.push_back(static_cast<uint16_t>(t + k));
            }
            object.physics.size1 = object.physics.size2 = object.physics.size3 = 1;
            file.objects.push_back(std::move(object));
        }
        const Bytes bytes = WriteP3d(file).bytes;
        // The written size feeds Load's bytes-processed figure, so the rate is reported against
        // the file actually on disk.
        m_bytes = bytes.size();
        SaveFile(m_root / "Data" / "Meshes" / "bench.p3d", bytes);
        SaveFile(m_root / "Data" / "Meshes" / "bench.rdf", RdfWriter("bench.p3d").Text());
        // The resolver root and the cleared pack archives are set only after both files exist, so
        // the first load sees the finished folder.
        GetPathResolver().SetRoot(m_root);
        ClearPackArchives();
    }
    ~MeshFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    size_t Size() const { return m_bytes; }

private:
    fs::path m_root;
    size_t m_bytes = 0;
};

// Each iteration loads the description with its mesh tree; deleting the tree runs with timing
// paused, so only loading is charged. Bytes are iterations times file size, and items are
// iterations times objects.
void Load(benchmark::State& state, int objects, int vertices)
{
    MeshFolder folder(objects, vertices);
    NoMaterials materials;
    InstallSceneServices();
    DescriptionManager manager;
    manager.SetMaterialSource(&materials);
    for (auto _ : state) {
        CountedPtr<CPGameObject> root = manager.Load("bench.rdf", 0);
        if (!root)
            state.SkipWithError("the mesh did not load");
        state.PauseTiming();
        manager.DeleteTree(root);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * folder.Size()));
    state.SetItemsProcessed(state.iterations() * objects);
}

void BM_LoadLargeMesh(benchmark::State& state)
{
    // 16 objects of 5000 vertices give 80000 vertices in one file of about 4 MB.
    Load(state, 16, 5000);
}
BENCHMARK(BM_LoadLargeMesh)->Unit(benchmark::kMillisecond);

void BM_LoadManySmallObjects(benchmark::State& state)
{
    // 500 objects of 24 vertices, 22 triangles each, weigh per-object overhead rather than vertex
    // volume.
    Load(state, 500, 24);
}
BENCHMARK(BM_LoadManySmallObjects)->Unit(benchmark::kMicrosecond);

/// A mesh object of `count` vertices owned by a game object.
struct OwnedMesh {
    // Unlike the file mesh, triples here are disjoint: 1000 vertices give i = 0, 3 … 996, so 333
    // triangles and 999 indices. The output buffers are sized to match the vertex and index
    // counts.
    explicit OwnedMesh(int count)
    {
        owner.SetKind(GameObjectKind::Mesh);
        owner.SetRenderPart(mesh.get());
        for (int i = 0; i < count; ++i)
            mesh->LocalVertices().push_back(VertexBuilder().Position(static_cast<float>(i), 1, 2).Normal(0, 1, 0));
        mesh->WorldVertices() = mesh->LocalVertices();
        for (int i = 0; i + 2 < count; i += 3) {
            for (int k = 0; k < 3; ++k)
                mesh->Indices().push_back(static_cast<uint16_t>(i + k));
        }
        // A non-identity position and rotation make any vertex transform do real arithmetic.
        owner.SetPosition({1, 2, 3});
        owner.SetRotation(QuaternionRotationYawPitchRoll(0.3f, 0.2f, 0.1f));
        owner.UpdateTransform();
        vertices.resize(static_cast<size_t>(count));
        indices.resize(mesh->Indices().size());
    }
    // Members are destroyed in reverse order, so owner goes before mesh; detaching the render part
    // first stops owner from holding a pointer to mesh during its teardown.
    ~OwnedMesh() { owner.SetRenderPart(nullptr); }

    // Declared before owner, mesh is built first and only takes owner's address.
    std::unique_ptr<CPRenderObject> mesh = std::make_unique<CPRenderObject>(&owner);
    CPGameObject owner{"mesh"};
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

void BM_FillUnmoved(benchmark::State& state)
{
    OwnedMesh object(static_cast<int>(state.range(0)));
    // The flag is cleared once, outside the loop, so every iteration fills from a mesh whose owner
    // has not moved.
    object.owner.SetTransformChanged(false);
    for (auto _ : state) {
        object.mesh->FillBuffers(object.vertices.data(), object.indices.data(), 100, 0);
        benchmark::ClobberMemory();
    }
    // Only vertex bytes count toward the rate, not indices: 20000 vertices per iteration times
    // sizeof(MeshVertex).
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(sizeof(MeshVertex)));
}
BENCHMARK(BM_FillUnmoved)->Arg(1000)->Arg(20000);

void BM_FillAfterMove(benchmark::State& state)
{
    OwnedMesh object(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The flag is set again before each fill, so every iteration sees a moved owner.
        object.owner.SetTransformChanged(true);
        object.mesh->FillBuffers(object.vertices.data(), object.indices.data(), 100, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillAfterMove)->Arg(1000)->Arg(20000);

void BM_SpriteWithCone(benchmark::State& state)
{
    CPGameObject car("car");
    CPGameObject lamp("lamp");
    car.AddChild(&lamp);
    lamp.SetPosition({1, 2, 0.5f});
    // The lamp inherits the car's rotation, so the sprite's world position comes through a parent
    // transform.
    car.SetRotation(QuaternionRotationYawPitchRoll(0, 0, 0.7f));
    car.UpdateTransform();
    CPSprite sprite(0.5f);
    sprite.SetOwner(&lamp);
    sprite.m_direction = {1, 0, 0};
    sprite.m_cone = 1.2f;
    auto camera = std::make_unique<CPPerspectiveCamera>();
    camera->m_eye = {20, 10, 3};
    camera->m_viewInverse = MatrixTranslation(20, 10, 3);
    g_currentCamera = camera.get();
    // One quad: four vertices and six indices for two triangles.
    MeshVertex vertices[4];
    uint16_t indices[6];
    for (auto _ : state) {
        const int32_t indexCount = sprite.GetIndexCount();
        const int32_t vertexCount = sprite.GetVertexCount();
        sprite.FillBuffers(vertices, indices, 8, 0);
        benchmark::DoNotOptimize(indexCount + vertexCount);
        benchmark::ClobberMemory();
    }
    // Visibility is checked after the loop so the check is not timed.
    if (!sprite.m_visible)
        state.SkipWithError("the sprite should be visible");
    // The global is cleared before the camera it points to is destroyed at the end of the
    // function.
    g_currentCamera = nullptr;
}
BENCHMARK(BM_SpriteWithCone);

} // namespace
