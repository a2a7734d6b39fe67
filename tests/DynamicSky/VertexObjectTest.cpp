/*
 * Exercises a vertex object that keeps a source list of mesh vertices and a separately
 * transformable drawn copy. It fills its buffers from the drawn copy and draws the indexed list,
 * either directly or inside the passes of a loaded effect. Each test builds its own object on the
 * fixture's null device and clears the device's recorded calls just before drawing, so only that
 * draw's calls are counted. Uploads are checked against the vertex and index limits, and textures
 * are checked against a texture manager's budget.
 */
#include "DynamicSky/VertexObject.h"

#include "Render/RenderDevice.h"
#include "Render/TgaWriter.h"
#include "SkyTestSupport.h"

#include <cstring>

namespace {

class VertexObjectTest : public SkyTest {
protected:
    // The three vertices lie on the x axis at x, x+1 and x+2, so Triangle(10) starts at 10.
    static std::vector<MeshVertex> Triangle(float x)
    {
        std::vector<MeshVertex> v(3);
        for (size_t i = 0; i < 3; ++i)
            v[i].position = {x + static_cast<float>(i), 0, 0};
        return v;
    }
};

TEST_F(VertexObjectTest, WithoutAFirstEffectThePlainListIsDrawn)
{
    VertexObject object;
    ASSERT_TRUE(object.Upload(Triangle(0), {0, 1, 2}, false));
    m_device->ClearCalls();
    EXPECT_FALSE(Failed(object.Draw(0.0f)));
    EXPECT_EQ(m_device->CountCalls("DrawIndexedPrimitive"), 1u);
    // No Begin call shows that no effect pass wrapped the draw.
    EXPECT_FALSE(m_device->HasCall("Begin"));
}

TEST_F(VertexObjectTest, EffectPassesWithTheTexture)
{
    VertexObject object;
    ASSERT_TRUE(object.LoadEffect("Data\\Effects\\sky.fx"));
    ASSERT_TRUE(object.Upload(Triangle(0), {0, 1, 2}, false));
    m_device->ClearCalls();
    EXPECT_FALSE(Failed(object.Draw(0.0f)));
    const int begin = m_device->FindCall("Begin");
    ASSERT_GE(begin, 0);
    // The search starts at Begin's index, so the draw has to come after Begin, inside the pass.
    EXPECT_GE(m_device->FindCall("DrawIndexedPrimitive", "", static_cast<size_t>(begin)), 0);
    EXPECT_TRUE(m_device->HasCall("End"));
}

TEST_F(VertexObjectTest, TheSecondEffectFlagWithoutOneDrawsNothing)
{
    VertexObject object;
    object.LoadEffect("Data\\Effects\\sky.fx");
    ASSERT_TRUE(object.Upload(Triangle(0), {0, 1, 2}, false));
    object.SetUseSecondEffect(true);
    m_device->ClearCalls();
    // With the flag set and no second effect, the draw reports failure and issues no draw call;
    // once the second effect is loaded, the same draw succeeds.
    EXPECT_TRUE(Failed(object.Draw(0.0f)));
    EXPECT_EQ(m_device->CountCalls("DrawIndexedPrimitive"), 0u);
    object.LoadSecondEffect("Data\\Effects\\skyscape_light.fx");
    EXPECT_FALSE(Failed(object.Draw(0.0f)));

    SkyDevice::Set(nullptr);
    EXPECT_TRUE(Failed(object.Draw(0.0f))) << "no device";
}

TEST_F(VertexObjectTest, KeepDrawnUploadAndLimits)
{
    VertexObject object;
    ASSERT_TRUE(object.Upload(Triangle(0), {0, 1, 2}, false));
    // Only the drawn copy moves: vertex 1 at (1,0,0) becomes (1,5,0).
    object.TransformVertices(MatrixTranslation(0, 5, 0));
    EXPECT_EQ(object.DrawnVertices()[1].position, (Vector3{1, 5, 0}));
    // The true flag replaces the source, which now starts at x 10, but keeps the moved drawn
    // vertices, and the vertex buffer's bytes hold those.
    ASSERT_TRUE(object.Upload(Triangle(10), {0, 1, 2}, true));
    EXPECT_EQ(object.SourceVertices()[0].position.x, 10.0f);
    EXPECT_EQ(object.DrawnVertices()[0].position, (Vector3{0, 5, 0}));
    MeshVertex inBuffer;
    std::memcpy(&inBuffer, object.VertexBuffer()->Bytes(), sizeof inBuffer);
    EXPECT_EQ(inBuffer.position, (Vector3{0, 5, 0})) << "the buffers receive the drawn vertices";

    // A longer source extends the drawn vertices from it.
    std::vector<MeshVertex> four = Triangle(20);
    four.push_back(four[0]);
    // There are four source vertices against three drawn ones, so the fourth drawn vertex is
    // copied from the source at x 20.
    ASSERT_TRUE(object.Upload(four, {0, 1, 2, 0, 2, 3}, true));
    EXPECT_EQ(object.DrawnVertices().size(), 4u);
    EXPECT_EQ(object.DrawnVertices()[3].position.x, 20.0f);

    // Past the limits, or naming no vertex: refused, old geometry kept.
    EXPECT_FALSE(object.Upload(std::vector<MeshVertex>(VertexObject::kMaxVertices + 1), {0, 1, 2}, false));
    EXPECT_FALSE(object.Upload(Triangle(0), std::vector<uint16_t>(VertexObject::kMaxIndices + 3, 0), false));
    // Index 3 names no vertex of a three-vertex triangle. The size checks after this line show
    // that the four-vertex, six-index upload outlasts all three refused uploads.
    EXPECT_FALSE(object.Upload(Triangle(0), {0, 1, 3}, false));
    EXPECT_EQ(object.SourceVertices().size(), 4u);
    EXPECT_EQ(object.Indices().size(), 6u);
}

TEST_F(VertexObjectTest, MissingFilesAreSilentBrokenOnesReported)
{
    VertexObject object;
    EXPECT_FALSE(object.LoadTexture("Data\\Textures\\none.tga"));
    EXPECT_FALSE(object.LoadEffect("Data\\Effects\\none.fx"));
    Write("Data/Effects/broken.fx", "not an effect");
    EXPECT_FALSE(object.LoadEffect("Data\\Effects\\broken.fx"));
    // A failed effect or texture load leaves the getter returning null.
    EXPECT_EQ(object.Effect(), nullptr);
    Write("Data/Textures/broken.tga", "not a picture");
    EXPECT_FALSE(object.LoadTexture("Data\\Textures\\broken.tga"));
    EXPECT_EQ(object.Texture(), nullptr);
}

TEST_F(VertexObjectTest, ThePictureTheSkyShowsIsNotFreedForAnother)
{
    const std::vector<uint8_t> pixels(64 * 64 * 4, 0x80);
    const std::vector<uint8_t> tga = EncodeTga(64, 64, pixels.data());
    for (const char* name : {"one.tga", "two.tga"})
        Write(std::string("Data/Textures/") + name, std::string(tga.begin(), tga.end()));
    GfxDevice* const saved = RenderDevice();
    SetRenderDevice(m_device);
    {
        // Room for one of the two pictures, with its levels.
        TextureManager manager(7 * 4 * uint64_t(64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) / 2);
        VertexObject object;
        ASSERT_TRUE(object.LoadTexture("Data\\Textures\\one.tga"));
        EXPECT_FALSE(manager.GetPicture("Data\\Textures\\two.tga")) << "the sky's picture still takes the room";
        EXPECT_EQ(object.Texture(), manager.GetPicture("Data\\Textures\\one.tga")->Texture());
    }
    // The manager and the object are destroyed at the end of the inner block, before the saved
    // render device is put back.
    SetRenderDevice(saved);
}

} // namespace
