/*
 * Tests the renderer's per-frame services against the recording device that FrameFixture provides:
 * fade, queued lights, the mesh buffer cache, the ground decal built from terrain triangles,
 * screen projection, the loading screen, the sky, ambient light and debug lines. Each test calls
 * Start, drives the renderer directly or through Frame, and then reads back the device's recorded
 * calls and states or the renderer's own members. Some tests set the global camera and the render
 * hooks, and the fixture puts both back afterwards.
 */
#include "Render/Render.h"

#include "Core/GameObject.h"
#include "Base/Log.h"
#include "FrameFixture.h"
#include "Platform/Gfx/GfxResource.h"
#include "Render/GroundQuad.h"
#include "Render/LevelView.h"
#include "Render/PerspectiveCamera.h"
#include "Render/RenderHooks.h"
#include "Render/TgaWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

class RenderServicesTest : public FrameFixture {
protected:
    // Hooks capture test locals by reference, so they are replaced with empty ones before the base
    // teardown, and the global camera is cleared so no later test draws through a camera that no
    // longer exists.
    void TearDown() override
    {
        g_currentCamera = nullptr;
        GetRenderHooks() = RenderHooks();
        FrameFixture::TearDown();
    }
};

TEST_F(RenderServicesTest, FadeIsClampedAndItsQuadDrawnOnlyBelowTheMaximum)
{
    Start();
    struct Case {
        float v;
        float fade;
        bool quad;
        uint32_t alpha;
    };
    // The cases show the fade is the value times 256, clamped to 0..256, and the alpha is 255
    // minus the fade, floored at 0: 0.5 gives 128 and 127, and 2 gives 256 and 0. The NaN case
    // depends on the case before it having left 255.5.
    const Case cases[] = {
        {-1, 0, true, 255},
        {2, 256, false, 0},
        {0.5f, 128, true, 127},
        {255.5f / 256, 255.5f, true, 0},
        {std::numeric_limits<float>::quiet_NaN(), 255.5f, true, 0}, // NaN leaves the fade as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        m_render->SetFade(c.v);
        EXPECT_EQ(c.fade, m_render->Fade());
        EXPECT_EQ(c.alpha, FadeAlpha(m_render->Fade()));
        // Calls are cleared before each frame so HasCall sees only that frame's draw, which is
        // skipped only at the maximum fade of 256.
        m_device->ClearCalls();
        Frame({});
        EXPECT_EQ(c.quad, m_device->HasCall("DrawPrimitiveUP"));
    }
    // The quad leaves the frame's usual states behind it.
    EXPECT_EQ(FVF_MESHVERTEX, [&] {
        // The last case drew the quad, so these read the FVF and states it left behind.
        DWORD fvf = 0;
        m_device->GetFVF(&fvf);
        return fvf;
    }());
    EXPECT_EQ(0u, m_device->RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(D3DCULL_CCW, m_device->RenderState(D3DRS_CULLMODE));
}

TEST_F(RenderServicesTest, LightsBeyondThirtyAreDroppedAndApplyingDisablesTheRest)
{
    Start();
    D3DLIGHT9 point, sun, moon;
    point.Type = D3DLIGHT_POINT;
    sun.Type = moon.Type = D3DLIGHT_DIRECTIONAL;
    sun.Range = 1;
    moon.Range = 2;
    // Point, sun, then moon: two directional lights, and the moon is queued last.
    for (const D3DLIGHT9& l : {point, sun, moon})
        m_render->QueueLight(l);
    m_device->ClearCalls();
    m_render->ApplyLights();
    // There is one SetLight per queued light, and every one of the 30 slots gets a LightEnable, on
    // for the three used and off for the rest.
    EXPECT_EQ(3u, m_device->CountCalls("SetLight"));
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(m_device->HasCall("LightEnable", std::to_string(i) + ", " + (i < 3 ? "1" : "0"))) << i;
    EXPECT_EQ(2.0f, m_render->m_lights.Sun().Range) << "the last directional light is the sun";
    // Applying the lights also empties the queue.
    EXPECT_EQ(0, m_render->m_lights.Count());

    // 31 lights with ranges 0 to 30 are queued; the last one, range 30, finds the queue full and
    // is dropped.
    for (int i = 0; i < 31; ++i) {
        D3DLIGHT9 l;
        l.Range = float(i);
        m_render->QueueLight(l);
    }
    EXPECT_EQ(30, m_render->m_lights.Count());
    EXPECT_EQ(29.0f, m_render->m_lights.Light(29).Range);
    Frame({});
    EXPECT_EQ(0, m_render->m_lights.Count()) << "a frame keeps only its own lights";
}

TEST_F(RenderServicesTest, MeshBuffersAreSharedByNameAndOutliveTheCache)
{
    Start();
    std::vector<MeshVertex> vertices(4);
    vertices[2].position = {1, 2, 3};
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 3, 0};
    const size_t before = m_device->LiveResourceCount();
    // Two device resources are made, a vertex buffer and an index buffer, and 6 indices make 2
    // triangles.
    auto rock = m_render->GetMeshBuffers("Meshes\\Rock.p3d", vertices.data(), indices.data(), 4, 6);
    ASSERT_TRUE(rock);
    EXPECT_EQ(4, rock->m_vertexCount);
    EXPECT_EQ(2, rock->m_primitiveCount);
    EXPECT_EQ(0, std::memcmp(rock->m_vertexBuffer->Bytes(), vertices.data(), 4 * sizeof(MeshVertex)));
    EXPECT_EQ(D3DPOOL_MANAGED, rock->m_indexBuffer->Pool());
    // The lookup ignores case, and the cached entry is returned even though null data and zero
    // counts are passed.
    EXPECT_EQ(rock, m_render->GetMeshBuffers("meshes\\ROCK.P3D", nullptr, nullptr, 0, 0))
        << "a known name returns its first buffers whatever is passed";
    EXPECT_EQ(before + 2, m_device->LiveResourceCount());

    // Releasing empties the cache but only drops its own references.
    m_render->ReleaseMeshBuffers();
    EXPECT_EQ(0u, m_render->MeshBufferCount());
    EXPECT_EQ(before + 2, m_device->LiveResourceCount()) << "an object still holding them keeps them";
    // The buffers are still readable through the handle; vertex 2's x of 1 is the value written
    // above.
    EXPECT_EQ(1.0f, reinterpret_cast<const MeshVertex*>(rock->m_vertexBuffer->Bytes())[2].position.x);
    rock.reset();
    EXPECT_EQ(before, m_device->LiveResourceCount());

    // Each call below must fail without caching its name: zero vertices, zero indices, an index of
    // 9 with only 4 vertices, and a failure injected into each device step in turn.
    LogCapture log;
    const std::vector<uint16_t> stray = {0, 1, 9};
    EXPECT_FALSE(m_render->GetMeshBuffers("empty", vertices.data(), indices.data(), 0, 6));
    EXPECT_FALSE(m_render->GetMeshBuffers("noindices", vertices.data(), indices.data(), 4, 0));
    EXPECT_FALSE(m_render->GetMeshBuffers("stray", vertices.data(), stray.data(), 4, 3));
    for (const char* call : {"CreateVertexBuffer", "CreateIndexBuffer", "VertexBuffer::Lock", "IndexBuffer::Lock"}) {
        SCOPED_TRACE(call);
        m_device->FailNext(call);
        EXPECT_FALSE(m_render->GetMeshBuffers("failing", vertices.data(), indices.data(), 4, 6));
    }
    EXPECT_TRUE(log.Contains("DXError"));
    // Buffers made before a later step failed were released again.
    EXPECT_EQ(before, m_device->LiveResourceCount()) << "nothing half-made is kept";
    EXPECT_EQ(0u, m_render->MeshBufferCount());
    // The failed name was not cached, so the same call now builds it.
    EXPECT_TRUE(m_render->GetMeshBuffers("failing", vertices.data(), indices.data(), 4, 6)) << "tried again";
}

/// A terrain of 16-byte vertices and 24-byte triangles, as the physics world keeps it.
struct Terrain {
    std::vector<uint8_t> vertices, triangles;
    // Each vertex is x, y, z and a zero pad, 16 bytes.
    void Vertex(float x, float y, float z)
    {
        const float v[4] = {x, y, z, 0};
        vertices.insert(vertices.end(), reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v) + 16);
    }
    void Triangle(int32_t a, int32_t b, int32_t c)
    {
        // Each triangle is three vertex indices followed by three zero ints, 24 bytes.
        const int32_t t[6] = {a, b, c, 0, 0, 0};
        triangles.insert(triangles.end(), reinterpret_cast<const uint8_t*>(t),
                         reinterpret_cast<const uint8_t*>(t) + 24);
    }
    TerrainView View() const
    {
        // The counts come from the byte sizes, 16 bytes per vertex and 24 per triangle.
        return {vertices.data(), int32_t(vertices.size() / 16), triangles.data(), int32_t(triangles.size() / 24)};
    }
};

TEST_F(RenderServicesTest, GroundQuadLiesOnTheTerrainUnderTheFootprint)
{
    Terrain terrain;
    terrain.Vertex(-1.1f, -1.1f, 2); // 0: the footprint's first corner
    terrain.Vertex(1.1f, -1.1f, 2);  // 1
    terrain.Vertex(-1.1f, 1.1f, 2);  // 2
    terrain.Vertex(0, 0, 5);         // 3
    terrain.Triangle(0, 1, 2);       // 0
    terrain.Triangle(2, 0, 1);       // 1: triangle 0 again, in another order
    terrain.Triangle(0, 1, 7);       // 2: names no vertex
    terrain.Triangle(1, 3, 2);       // 3
    const Vector3 half = {1, 1, 0.5f};
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;

    // Of these, -4 and 99 name no triangle, 1 repeats triangle 0 with its vertices reordered, and
    // 2 names vertex 7 of only 4. That leaves triangles 0 and 3, six vertices.
    const std::vector<int32_t> candidates = {0, 1, 2, -4, 99, 3};
    ASSERT_TRUE(BuildGroundQuad(half, MatrixIdentity(), candidates, terrain.View(), vertices, indices));
    ASSERT_EQ(6u, vertices.size()) << "one copy of the repeated triangle, none of the bad ones";
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5}), indices);
    // The decal sits 0.03 above the terrain's height of 2.
    EXPECT_FLOAT_EQ(2.03f, vertices[0].position.z);
    EXPECT_EQ((Vector3{0, 0, 1}), vertices[0].normal);
    EXPECT_EQ(0xFFFFFFFFu, vertices[0].diffuse);
    struct Expected {
        size_t vertex;
        float u, v;
    };
    // The footprint's corners are (0, 0), (1, 0) and (0, 1) of the quad; coordinates are (u - 1, v).
    for (const Expected& e : {Expected{0, -1, 0}, Expected{1, 0, 0}, Expected{2, -1, 1}, Expected{4, -0.5f, 0.5f}}) {
        EXPECT_NEAR(e.u, vertices[e.vertex].uv0.x, 1e-5f) << e.vertex;
        EXPECT_NEAR(e.v, vertices[e.vertex].uv0.y, 1e-5f) << e.vertex;
    }

    // Moved along with the car: the same terrain point gets the coordinates of its place under the car.
    ASSERT_TRUE(BuildGroundQuad(half, MatrixTranslation(1.1f, 0, 0), {{3}}, terrain.View(), vertices, indices));
    EXPECT_NEAR(-1.0f, vertices[1].uv0.x, 1e-5f) << "vertex 3 now lies on the footprint's left edge";

    // A car on its side has no footprint from above: nothing is built and the old decal stays.
    std::vector<MeshVertex> old = vertices;
    // A quarter turn about x stands the car on its side; the call returns false and leaves the
    // arrays as they were.
    EXPECT_FALSE(BuildGroundQuad(half, MatrixRotationX(1.5707964f), candidates, terrain.View(), vertices, indices));
    EXPECT_EQ(old.size(), vertices.size());

    // At most 1000 candidates are read.
    std::vector<int32_t> many(1500, 3);
    many[1200] = 0;
    ASSERT_TRUE(BuildGroundQuad(half, MatrixIdentity(), many, terrain.View(), vertices, indices));
    EXPECT_EQ(3u, vertices.size());
}

// Triangles listed by several cells come round again and again: each is taken once, where it first appears.
TEST_F(RenderServicesTest, GroundQuadTakesEachOfManyRepeatedTrianglesOnce)
{
    Terrain terrain;
    constexpr int32_t kTriangles = 330;
    for (int32_t t = 0; t < kTriangles; ++t) {
        // Each triangle has its own three vertices, and its first vertex has x equal to the
        // triangle's number, so a built vertex's x tells which triangle it came from.
        terrain.Vertex(float(t), 0, 0);
        terrain.Vertex(float(t), 1, 0);
        terrain.Vertex(float(t) + 1, 0, 0);
        terrain.Triangle(3 * t, 3 * t + 1, 3 * t + 2);
    }
    std::vector<int32_t> candidates;
    for (int32_t round = 0; round < 3; ++round)
        for (int32_t t = 0; t < kTriangles; ++t)
            candidates.push_back((t * 7 + round) % kTriangles);
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(BuildGroundQuad({1, 1, 0.5f}, MatrixIdentity(), candidates, terrain.View(), vertices, indices));
    ASSERT_EQ(size_t(3 * kTriangles), vertices.size());
    // The k-th triangle built is (7k) mod 330, its place in round one: k = 50 gives 350 mod 330 =
    // 20.
    for (int32_t k = 0; k < kTriangles; ++k)
        EXPECT_EQ(float((k * 7) % kTriangles), vertices[size_t(3 * k)].position.x) << k;

    // Built again into the same arrays, the decal is the same and the arrays keep their storage.
    const MeshVertex* storage = vertices.data();
    const std::vector<MeshVertex> first = vertices;
    ASSERT_TRUE(BuildGroundQuad({1, 1, 0.5f}, MatrixIdentity(), candidates, terrain.View(), vertices, indices));
    // The same data pointer shows the builder refills the vectors in place instead of giving them
    // new storage.
    EXPECT_EQ(storage, vertices.data());
    EXPECT_EQ(0, std::memcmp(first.data(), vertices.data(), first.size() * sizeof(MeshVertex)));
}

TEST_F(RenderServicesTest, DrawGroundQuadHandsTheDecalToTheObject)
{
    Start();
    Terrain terrain;
    terrain.Vertex(0, 0, 0);
    terrain.Vertex(1, 0, 0);
    terrain.Vertex(0, 1, 0);
    terrain.Triangle(0, 1, 2);
    const std::vector<int32_t> candidates = {0};
    std::vector<MeshVertex> got;
    IPObject* target = nullptr;
    RenderHooks& hooks = GetRenderHooks();
    // The renderer gets the terrain and the candidate list only through these hooks and hands its
    // result to setGeometry.
    hooks.terrain = [&] { return terrain.View(); };
    hooks.terrainCandidates = [&](CPPhysicData&) { return std::span<const int32_t>(candidates); };
    hooks.setGeometry = [&](IPObject& part, std::span<const MeshVertex> v, std::span<const uint16_t>) {
        target = &part;
        got.assign(v.begin(), v.end());
    };
    CPGameObject shadow("shadow");
    FakeRenderObject* part = Object(nullptr);
    shadow.SetRenderPart(part);
    shadow.SetBoundingVolume(BoundingVolume({0, 0, 0}, {1, 2, 0.5f}));
    // The physics data is only handed back to the hook, which the physics library fills.
    auto* physics = reinterpret_cast<CPPhysicData*>(&terrain);
    m_render->DrawGroundQuad(&shadow, MatrixIdentity(), physics);
    // The geometry goes to the object's render part, here with the one triangle's three vertices.
    EXPECT_EQ(part, target);
    EXPECT_EQ(3u, got.size());
    m_render->DrawGroundQuad(nullptr, MatrixIdentity(), physics); // nothing to place
    shadow.SetRenderPart(nullptr);
}

TEST_F(RenderServicesTest, WorldToScreenProjectsDirectionsThroughTheCameraRotation)
{
    Start();
    // The eye looks along +y with z up, and UpdateMatrices rebuilds both matrices only because
    // both dirty flags are set.
    CPPerspectiveCamera camera;
    camera.m_eye = {100, 50, 7};
    camera.m_target = {100, 60, 7};
    camera.m_up = {0, 0, 1};
    camera.m_fov = 1;
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.UpdateMatrices();
    g_currentCamera = &camera;
    // A frame with the camera set lets the renderer pick up its matrices; the camera is cleared
    // right after because it is a local.
    Frame({});
    g_currentCamera = nullptr;
    Vector3 out;
    // The eye is at (100, 50, 7), yet +y still lands on the 640x480 centre, so the input is taken
    // as a direction and the eye's position plays no part.
    m_render->WorldToScreen(out, {0, 25, 0});
    EXPECT_NEAR(320.0f, out.x, 1e-3f) << "the view direction falls on the screen's centre";
    EXPECT_NEAR(240.0f, out.y, 1e-3f);
    m_render->WorldToScreen(out, {0, 10, 3});
    EXPECT_NEAR(320.0f, out.x, 1e-3f);
    EXPECT_LT(out.y, 240.0f) << "a direction above the view lies above the centre";
    // A direction square to the view gives w = 0, and the result must be a finite point far off
    // screen rather than an infinity or NaN.
    m_render->WorldToScreen(out, {0, 0, 10}); // square to the view: w = 0, no screen position
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
    EXPECT_TRUE(out.x < -10000 || out.y < -10000);
}

TEST_F(RenderServicesTest, LoadingScreenShowsItsPicturesAndRetriesMissingOnes)
{
    // These are set before Start so the bar's size is worked out against a 1024-wide screen.
    Config::screenWidth = 1024;
    Config::screenHeight = 768;
    Start();
    for (int p : {0, 50, 100}) {
        ScreenVertex bar[4];
        LoadingBarQuad(p, bar);
        // The bar's right edge is p percent of 1024: 50 gives 512.
        EXPECT_FLOAT_EQ(10.24f * p, std::max(bar[0].x, bar[2].x)) << p;
        EXPECT_FLOAT_EQ(float(p), bar[0].u) << "the bar's texture repeats once per percent";
    }

    LogCapture log;
    m_device->ClearCalls();
    // No picture files exist yet, so the load errors are logged and the two quads are still drawn,
    // untextured, and presented.
    m_render->DrawLoadingScreen(10);
    EXPECT_TRUE(log.Contains("DXError"));
    EXPECT_EQ(2u, m_device->CountCalls("DrawPrimitiveUP")) << "drawn untextured";
    EXPECT_TRUE(m_device->HasCall("Present"));

    const std::vector<uint8_t> red(4 * 4 * 4, 0xFF);
    const auto tga = EncodeTga(4, 4, red.data());
    // The background is corrupt and the bar picture is a valid 4x4 TGA; both are written after the
    // first call, so they are found only because missing pictures are looked for again.
    m_dir.Write("Data/Textures/back2.jpg", "corrupt");
    m_dir.Write("Data/Textures/load.tga", std::string(tga.begin(), tga.end()));
    log.Clear();
    m_render->DrawLoadingScreen(20);
    EXPECT_TRUE(log.Contains("DXError")) << "the corrupt picture is reported";
    m_device->ClearCalls();
    m_render->DrawLoadingScreen(30);
    // A stage-0 SetTexture whose pointer argument starts with 0x marks a non-null texture bound
    // for the bar.
    const int bar = m_device->FindCall("SetTexture", "0, 0x");
    EXPECT_GE(bar, 0) << "the bar's picture was found on the second call";
    EXPECT_EQ(0u, m_device->RenderState(D3DRS_ZENABLE));
    EXPECT_EQ(D3DTOP_SELECTARG1, m_device->StageState(0, D3DTSS_COLOROP));
}

/// A sky that records what the renderer asks of it.
struct SkyLog {
    // The log is kept outside the sky so it can still be read, and written to, after the renderer
    // deletes the sky.
    std::vector<std::string> calls;
};
class FakeSky : public RenderSky {
public:
    explicit FakeSky(SkyLog& log) : m_log(log) {}
    ~FakeSky() override { m_log.calls.push_back("deleted"); }
    void Load(const std::string& file) override { m_log.calls.push_back("load " + file); }
    void Render(float) override { m_log.calls.push_back("render"); }
    SkyLog& m_log;
};
// Only the level's presence matters to the sky test, so every answer is fixed.
class FakeLevel : public LevelView {
public:
    Vector3 CarDirection() const override { return {1, 0, 0}; }
    bool FollowsPath() const override { return false; }
    float PathHeading() const override { return 0; }
    float PlayerSteering() const override { return 0; }
};

TEST_F(RenderServicesTest, TheSkyIsReplacedAndDrawnOnlyWhileALevelAndACameraExist)
{
    Start();
    SkyLog sky;
    LogCapture log;
    // With no createSky hook, no sky can be made and SetSky only logs.
    m_render->SetSky(1);
    EXPECT_TRUE(log.Contains("SetSky")) << "no sky can be made yet";
    GetRenderHooks().createSky = [&] { return std::make_unique<FakeSky>(sky); };
    m_render->SetSky(3);
    m_render->SetSky(4);
    // Number 3 loads skyscape3.txt; switching to 4 deletes the old sky before the new one's load
    // is logged.
    EXPECT_EQ((std::vector<std::string>{"load skyscape3.txt", "deleted", "load skyscape4.txt"}), sky.calls);

    sky.calls.clear();
    // Three frames: with no camera, with a camera but no level, and with both; only the last draws
    // the sky.
    Frame({});
    CPPerspectiveCamera camera;
    g_currentCamera = &camera;
    Frame({});
    FakeLevel level;
    SetLevelView(&level);
    Frame({});
    SetLevelView(nullptr);
    g_currentCamera = nullptr;
    EXPECT_EQ((std::vector<std::string>{"render"}), sky.calls);
    m_render.reset(); // the sky goes with it, while its log still exists
}

TEST_F(RenderServicesTest, AmbientAndDebugLinesAreKeptWithinBounds)
{
    Start();
    // The colour goes to the ambient render state and the three floats are kept with a w of 1.
    m_render->SetAmbient(0xFF336699, 0.2f, 0.4f, 0.6f);
    EXPECT_EQ(0xFF336699u, m_device->RenderState(D3DRS_AMBIENT));
    EXPECT_EQ((Vector4{0.2f, 0.4f, 0.6f, 1}), m_render->m_ambient);

    m_render->AddDebugLine(0xFF00FF00, {1, 2, 3}, {4, 5, 6});
    // A line adds two vertices, start then end, both in the line's colour.
    ASSERT_EQ(2u, m_render->m_debugLines.size());
    EXPECT_EQ(0xFF00FF00u, m_render->m_debugLines[1].diffuse);
    EXPECT_EQ((Vector3{4, 5, 6}), m_render->m_debugLines[1].position);
    EXPECT_TRUE(m_render->m_debugPending);
    for (int i = 0; i < 40000; ++i)
        m_render->AddDebugLine(0, {}, {});
    // 40001 lines would be 80002 vertices; the store stops at 65536, or 32768 lines, and the rest
    // are dropped.
    EXPECT_EQ(65536u, m_render->m_debugLines.size());
}

} // namespace
