/*
 * Runs whole frames through the renderer on a recording device and checks the device's call log.
 * The checks cover where post passes and multisampling switches fall among layers, draw arguments
 * and per-object matrices, how material entries age out, lost devices and failed resets, clearing
 * of debug lines, skipped layers, and shared effect parameters. Each layer's effect file is named
 * after the layer, so a Begin call's arguments show which layer started. Sequence turns the log
 * into a line of words for the tests to compare. Camera sets a fixed camera as the global current
 * one, and TearDown clears that pointer before freeing the camera.
 */
#include "Render/Render.h"

#include "Base/Log.h"
#include "FrameFixture.h"
#include "Render/Effect.h"
#include "Render/PerspectiveCamera.h"
#include "Render/PostEffects.h"
#include "Render/RenderBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

/// Post passes that leave a mark in the device's call log where they run.
class MarkingPostEffects : public PostEffects {
public:
    // Replaces the post passes with marks in the call log, so Sequence can place them among the
    // layers.
    explicit MarkingPostEffects(GfxDevice* device) : m_device(device) {}
    void SpeedBlur() override { m_device->NoteEffectCall("SpeedBlur", ""); }
    void Bloom() override { m_device->NoteEffectCall("Bloom", ""); }
    GfxDevice* m_device;
};

class RenderFrameTest : public FrameFixture {
protected:
    void TearDown() override
    {
        // The global pointer is cleared before the camera it points at is destroyed.
        g_currentCamera = nullptr;
        m_camera.reset();
        FrameFixture::TearDown();
    }
    /// Effects named after their layer ("l20.fx"), so the log shows which layer begins where.
    void WriteLayerEffects(std::initializer_list<int> layers)
    {
        for (int layer : layers)
            m_dir.Write("Data/Effects/l" + std::to_string(layer) + ".fx", FixedEffect());
    }
    /// The layer number N of arguments that start with "lN.fx ", or nothing.
    static std::string LayerOfEffect(const std::string& args)
    {
        // For example "l20.fx ..." yields "20" and "l-5.fx ..." yields "-5". "other.fx ..." yields
        // nothing because it does not start with l. "lit.fx ..." yields nothing because "it" is
        // not a number.
        const size_t end = args.find(".fx ");
        if (args.rfind('l', 0) != 0 || end == std::string::npos)
            return {};
        const std::string number = args.substr(1, end - 1);
        // One leading minus sign is allowed, so negative layers are read too.
        const size_t digits = number.rfind('-', 0) == 0 ? 1 : 0;
        if (number.size() == digits || number.find_first_not_of("0123456789", digits) != std::string::npos)
            return {};
        return number;
    }
    /// The frame as a line of words: layer numbers where their effects begin, the post passes, multisampling
    /// switched on and off.
    std::string Sequence() const
    {
        std::string out;
        for (const GfxCall& c : m_device->Calls()) {
            std::string word;
            // Begin calls whose arguments are not a layer effect give an empty word and are left
            // out.
            if (c.name == "Begin")
                word = LayerOfEffect(c.args);
            else if (c.name == "SpeedBlur" || c.name == "Bloom")
                word = c.name;
            else if (c.name == "SetRenderState" && c.args.rfind("MULTISAMPLEANTIALIAS=", 0) == 0)
                word = c.args.find("TRUE") != std::string::npos ? "on" : "off";
            if (!word.empty())
                out += (out.empty() ? "" : " ") + word;
        }
        return out;
    }
    /// A camera looking down the x axis from (-10, 0, 0), made current.
    CPPerspectiveCamera* Camera()
    {
        m_camera = std::make_unique<CPPerspectiveCamera>();
        m_camera->m_eye = {-10, 0, 0};
        m_camera->m_target = {0, 0, 0};
        m_camera->m_up = {0, 0, 1};
        m_camera->m_fov = 1.0f;
        m_camera->m_near = 1;
        m_camera->m_far = 100;
        // Both flags are set so UpdateMatrices works out the view and the projection.
        m_camera->m_viewDirty = m_camera->m_projectionDirty = true;
        m_camera->UpdateMatrices();
        g_currentCamera = m_camera.get();
        return m_camera.get();
    }

    std::unique_ptr<CPPerspectiveCamera> m_camera;
};

TEST_F(RenderFrameTest, PostPassesRunAtTheFirstLayersAtOrAboveTheirBoundaries)
{
    struct Case {
        std::vector<int> layers;
        int worldOnly; ///< a key given only a world matrix, or 0
        const char* expected;
    };
    // From the expected strings: multisampling goes off before each pass and back on after it. A
    // layer takes at most one pass, so when both boundaries come before the same layer, Bloom
    // waits for the next layer. With no later layer, as in the third case, Bloom never runs.
    const Case cases[] = {
        {{16, 17, 120, 195, 205}, 0, "on 16 17 off SpeedBlur on 120 off Bloom on 195 205"},
        {{16, 195, 205}, 0, "on 16 off SpeedBlur on 195 off Bloom on 205"},
        {{16, 195}, 0, "on 16 off SpeedBlur on 195"},
        {{16, 195, 205}, 150, "on 16 off SpeedBlur on 195 off Bloom on 205"},
    };
    // Set before any Start so that multisampling is on in every case.
    Config::fullScreen = 1; // multisampling needs full screen and the contrast setting
    Config::contrast = 1;
    for (int bloom : {1, 0}) {
        for (const Case& c : cases) {
            std::ostringstream what;
            for (int l : c.layers)
                what << l << " ";
            what << "world-only " << c.worldOnly << " bloom " << bloom;
            SCOPED_TRACE(what.str());
            Config::bloom = bloom;
            // The effect files are written before Start, which runs again for every case.
            for (int l : c.layers)
                WriteLayerEffects({l});
            Start();
            ASSERT_TRUE(m_render->IsMultisampling());
            m_render->SetPostEffects(std::make_unique<MarkingPostEffects>(m_device));
            std::vector<FakeRenderObject*> objects;
            for (int l : c.layers)
                objects.push_back(Object(Material(l, std::string("l").append(std::to_string(l)) + ".fx")));
            // In the last case, key 150 gets only a world matrix and no objects; the expected line
            // is the same as the second case's, so it moves no pass.
            if (c.worldOnly)
                m_render->SetLayerWorldMatrix(MatrixIdentity(), c.worldOnly);
            m_device->ClearCalls();
            Frame(objects);
            std::string expected = c.expected;
            if (!bloom) // the passes do not run, but multisampling is switched the same way
                for (const std::string pass : {" SpeedBlur", " Bloom"})
                    if (auto at = expected.find(pass); at != std::string::npos)
                        expected.erase(at, pass.size());
            EXPECT_EQ(expected, Sequence());
        }
    }
}

TEST_F(RenderFrameTest, AMaterialEntryGoesOnTheEleventhFrameWithoutBatchesAndComesBack)
{
    Start();
    CPMaterial* material = Material(20);
    FakeRenderObject* o = Object(material);
    // The first frame registers the material with layer 20's effect entry and counts one user on
    // both.
    Frame({o});
    const RenderLayer* layer = m_render->Layers().Find(20);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(material->m_registered);
    EXPECT_EQ(1, layer->users);
    ASSERT_EQ(1u, layer->effects.size());
    const EffectEntry& entry = layer->effects.begin()->second;
    EXPECT_EQ(1, entry.users);
    EXPECT_EQ(1u, m_device->CountCalls("DrawIndexedPrimitive"));

    for (int frame = 1; frame <= 10; ++frame)
        Frame({});
    EXPECT_TRUE(material->m_registered) << "ten frames without batches keep the entry";
    EXPECT_EQ(1u, entry.materials.size());
    // The eleventh frame in a row without a batch drops the material and brings both user counts
    // to zero.
    Frame({});
    EXPECT_FALSE(material->m_registered);
    EXPECT_TRUE(entry.materials.empty());
    EXPECT_EQ(0, entry.users);
    EXPECT_EQ(0, layer->users);

    m_device->ClearCalls();
    // A new batch registers the material again and draws it.
    Frame({o});
    EXPECT_TRUE(material->m_registered) << "the next batch registers it again";
    EXPECT_EQ(1, layer->users);
    EXPECT_EQ(1u, m_device->CountCalls("DrawIndexedPrimitive"));
}

TEST_F(RenderFrameTest, DrawArgumentsBindingsAndPerObjectMatrices)
{
    m_dir.Write("Data/Effects/other.fx", FixedEffect());
    Start();
    const CPPerspectiveCamera* camera = Camera();
    CPMaterial* a = Material(20);
    // a and b share layer 20 but use different effects, so they form two batches in one ring pair.
    CPMaterial* b = Material(20, "other.fx");
    CPMaterial* statics = Material(21);
    FakeRenderObject* first = Object(a, 4, 6);
    FakeRenderObject* second = Object(b, 3, 3);
    std::vector<MeshVertex> vertices(5);
    std::vector<uint16_t> indices = {0, 1, 2, 2, 3, 4};
    FakeRenderObject* rocks[3];
    for (int i = 0; i < 3; ++i) {
        rocks[i] = Object(statics);
        rocks[i]->m_static = true;
        rocks[i]->m_buffers = m_render->GetMeshBuffers(i == 1 ? "tree" : "rock", vertices.data(), indices.data(),
                                                       i == 1 ? 3 : 5, i == 1 ? 3 : 6);
        // Rock i is translated by (i, 2, 3), so a set world matrix has 2 in m[3][1].
        rocks[i]->m_world = MatrixTranslation(float(i), 2, 3);
    }
    m_device->ClearCalls();
    Frame({first, second, rocks[0], rocks[1], rocks[2]});

    std::vector<std::string> draws;
    for (const GfxCall& c : m_device->Calls())
        if (c.name == "DrawIndexedPrimitive")
            draws.push_back(c.args);
    // Type, base vertex 0, first vertex, vertex count, first index, triangles; the two batches of layer 20 draw
    // in the order their effects happen to lie in.
    std::vector<std::string> expected = {"4, 0, 0, 4, 0, 2", "4, 0, 4, 3, 6, 1", "4, 0, 0, 5, 0, 2",
                                         "4, 0, 0, 5, 0, 2", "4, 0, 0, 3, 0, 1"};
    // Each group is sorted before comparing, because the order of draws inside the group is not
    // fixed.
    std::vector<std::string> batched(draws.begin(), draws.begin() + std::min<size_t>(2, draws.size()));
    std::sort(batched.begin(), batched.end());
    EXPECT_EQ((std::vector<std::string>{expected[0], expected[1]}), batched);
    std::vector<std::string> perObject(draws.begin() + std::min<size_t>(2, draws.size()), draws.end());
    std::sort(perObject.begin(), perObject.end());
    EXPECT_EQ((std::vector<std::string>{expected[4], expected[2], expected[3]}), perObject);
    // Both batches lie in the ring's one pair; the two rocks sharing buffers are drawn one after the other.
    EXPECT_EQ(3u, m_device->CountCalls("SetStreamSource"));
    EXPECT_EQ(3u, m_device->CountCalls("CommitChanges"));
    // Each CommitChanges must be followed by a draw before the next commit.
    for (size_t i = 0; i < m_device->Calls().size(); ++i) {
        if (m_device->Calls()[i].name != "CommitChanges")
            continue;
        const int draw = m_device->FindCall("DrawIndexedPrimitive", "", i);
        const int nextCommit = m_device->FindCall("CommitChanges", "", i + 1);
        EXPECT_TRUE(draw >= 0 && (nextCommit < 0 || draw < nextCommit)) << "a commit before every per-object draw";
    }

    // The last object drawn one by one leaves its world x view x projection on the effect.
    FxEffect* fx = statics->Effect()->Effect();
    const FxValue* wvp = fx->Value(fx->GetParameterByName(nullptr, "g_mWorldViewProjection"));
    const FxValue* world = fx->Value(fx->GetParameterByName(nullptr, "g_mWorld"));
    Matrix last;
    std::memcpy(last.m, world->floats, sizeof last.m);
    EXPECT_NE(0.0f, last.m[3][1]) << "a world matrix was set";
    // Checks world × view × projection, multiplied in that order.
    const Matrix expectedWvp = last * camera->m_view * camera->m_projection;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expectedWvp.m[r][c], wvp->floats[r * 4 + c], 1e-4f) << r << "," << c;
}

TEST_F(RenderFrameTest, ALostFrameDrawsNothingAndTheNextDrawsEachBatchOnce)
{
    Start();
    FakeRenderObject* objects[] = {Object(Material(20)), Object(Material(21))};
    D3DLIGHT9 light;
    // The queued light must also be dropped by the lost frame.
    m_render->QueueLight(light);
    m_device->LoseDevice();
    m_device->ClearCalls();
    Frame({objects[0], objects[1]});
    // A lost frame starts no scene and draws nothing. It empties the block's batches, the
    // material's batches and the light queue.
    EXPECT_FALSE(m_device->HasCall("BeginScene"));
    EXPECT_FALSE(m_device->HasCall("DrawIndexedPrimitive"));
    EXPECT_TRUE(Block().FrameBatches().empty());
    EXPECT_TRUE(Material(20)->m_batches.empty());
    EXPECT_EQ(0, m_render->m_lights.Count());

    m_render->ResetDevice();
    ASSERT_EQ(D3D_OK, m_device->TestCooperativeLevel());
    m_device->ClearCalls();
    // After the reset, each of the two batches is drawn exactly once.
    Frame({objects[0], objects[1]});
    EXPECT_EQ(2u, m_device->CountCalls("DrawIndexedPrimitive"));
}

TEST_F(RenderFrameTest, AFailedResetEmptiesTheFramesBatchesAndLights)
{
    Start();
    CPMaterial* material = Material(20);
    Block().AddParticleObject(Object(material));
    // The block is flushed and the renderer's list of flushed blocks is cleared, so only the
    // block's own batches and the queued light are left for the failed reset to empty.
    Block().Flush();
    m_render->m_flushedBlocks.clear();
    m_render->QueueLight(D3DLIGHT9());
    LogCapture log;
    // A failed reset logs a DXError and empties the same batches and lights as a lost frame.
    m_device->FailNext("Reset");
    m_render->ResetDevice();
    EXPECT_TRUE(log.Contains("DXError"));
    EXPECT_TRUE(Block().FrameBatches().empty());
    EXPECT_TRUE(material->m_batches.empty());
    EXPECT_EQ(0, m_render->m_lights.Count());
}

TEST_F(RenderFrameTest, DebugLinesAreEmptiedAfterLayer20OnlyBehindExactlyOneCameraLayer)
{
    struct Case {
        const char* what;
        std::vector<int> cameraLayers;
        bool emptied;
    };
    // The lines are emptied only when exactly one layer has a camera, whether on layer 16 or on
    // layer 20 itself.
    const Case cases[] = {
        {"main camera on 16", {16}, true},
        {"cameras on 16 and 19", {16, 19}, false},
        {"layer 20's own camera", {20}, true},
        {"no camera layer", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        std::vector<std::unique_ptr<CPBaseCamera>> cameras;
        for (int layer : c.cameraLayers) {
            cameras.push_back(std::make_unique<CPBaseCamera>());
            m_render->SetLayerCamera(layer, cameras.back().get());
        }
        m_render->AddDebugLine(0xFFFF0000, {0, 0, 0}, {1, 1, 1});
        Frame({Object(Material(20))});
        EXPECT_EQ(c.emptied, m_render->m_debugLines.empty());
        // The renderer holds camera pointers, so it goes before this iteration's cameras are
        // destroyed.
        m_render.reset(); // before the cameras go
    }
}

TEST_F(RenderFrameTest, NegativeLayersAndEffectsThatCompiledNothingAreSkipped)
{
    m_dir.Write("Data/Effects/simple.fx", "not an effect");
    m_dir.Write("Data/Effects/good.fx", FixedEffect());
    LogCapture log;
    Start();
    CPMaterial* negative = Material(-5, "good.fx");
    // broken.fx is never written, so this material gets no compiled effect.
    CPMaterial* broken = Material(20, "broken.fx");
    CPMaterial* good = Material(20, "good.fx");
    ASSERT_EQ(nullptr, broken->Effect()->Effect()) << "nothing to fall back on";
    for (int frame = 0; frame < 3; ++frame) {
        m_device->ClearCalls();
        // Only good is drawn, and across three frames neither the negative layer nor the broken
        // effect keeps any batches.
        Frame({Object(negative), Object(broken), Object(good)});
        EXPECT_EQ(1u, m_device->CountCalls("DrawIndexedPrimitive"));
        EXPECT_TRUE(negative->m_batches.empty()) << "no growth from a layer that is never drawn";
        EXPECT_TRUE(broken->m_batches.empty());
    }
}

TEST_F(RenderFrameTest, SharedEffectsSeeTheCameraTheSunAndTheAmbientLight)
{
    m_dir.Write("Data/Effects/lit.fx",
                "fx 1\nparam shared float4x4 g_mViewInv\nparam shared float4 g_vLight\n"
                "param shared float4 g_vLightColor\nparam shared float4 g_vAmbient\nparam shared float4 g_vCameraPos\n"
                "technique t\n  pass p\n    fixed\n");
    Start();
    Material(20, "lit.fx,shared");
    const CPPerspectiveCamera* camera = Camera();
    D3DLIGHT9 sun;
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Direction = {0, 0, -1};
    sun.Diffuse = {0.5f, 0.25f, 1, 1};
    m_render->QueueLight(sun);
    m_render->ApplyLights();
    m_render->SetAmbient(0xFF102030, 0.1f, 0.2f, 0.3f);
    // The coefficient of 2 scales the light colour: diffuse (0.5, 0.25, 1, 1) becomes (1, 0.5, 2,
    // 2).
    m_render->m_lightCoefficient = 2;
    Frame({});

    FxEffect* shared = GetEffectManager()->SharedEffect();
    ASSERT_TRUE(shared);
    auto value = [&](const char* name) {
        const float* f = shared->Value(shared->GetParameterByName(nullptr, name))->floats;
        return Vector4{f[0], f[1], f[2], f[3]};
    };
    // The light direction is passed with w = 1.
    EXPECT_EQ((Vector4{0, 0, -1, 1}), value("g_vLight"));
    EXPECT_EQ((Vector4{1, 0.5f, 2, 2}), value("g_vLightColor"));
    const Vector4 ambient = value("g_vAmbient");
    EXPECT_FLOAT_EQ(0.2f, ambient.x);
    // With the coefficient at 2, ambient x is 0.2 and w is 2.0.
    EXPECT_FLOAT_EQ(2.0f, ambient.w);
    // The camera position is the camera's eye (-10, 0, 0) with w = 1.
    EXPECT_EQ((Vector4{-10, 0, 0, 1}), value("g_vCameraPos"));
    // Float 12 is row 3, column 0 of the inverse view, read row by row.
    EXPECT_EQ(camera->m_viewInverse.m[3][0],
              shared->Value(shared->GetParameterByName(nullptr, "g_mViewInv"))->floats[12]);
}

} // namespace
