/*
 * Checks the sky bodies drawn on the dome. A body circles an axis at its orbit radius and draws as
 * a quad centred on its position. It also steps through its textures and picks one of two effects.
 * SetUp writes three 2×2 white TGA files, four bytes a pixel, for the texture tests. The weather
 * list test at the end reads from its own temporary root and then restores the old one.
 */
#include "DynamicSky/SkyBody.h"

#include "Render/ImageLoader.h"
#include "Render/TgaWriter.h"
#include "SkyTestSupport.h"

#include <cmath>
#include <memory>

namespace {

class SkyBodyTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        std::vector<uint8_t> pixels(4 * 4, 0xFF);
        const std::vector<uint8_t> tga = EncodeTga(2, 2, pixels.data());
        for (const char* name : {"a.tga", "b.tga", "c.tga"})
            Write(std::string("Data/Textures/") + name, std::string(tga.begin(), tga.end()));
    }
};

TEST_F(SkyBodyTest, OrbitPosition)
{
    SkyBody body;
    body.SetOrbitAxis({0, 2, 0});
    // Axis (0, 2, 0) with radius 100 and angle 0 puts the body at (-100, 0, 0); the axis length
    // does not change the radius.
    body.SetOrbit(100, 0);
    body.SetEffectNames("Data\\Effects\\body1.fx", "Data\\Effects\\body2.fx");
    body.Build(5);
    EXPECT_EQ(body.EffectChoice(), 1);
    ASSERT_NE(body.Effect(), nullptr);
    body.Draw(0.016f);
    EXPECT_NEAR(body.Position().x, -100.0f, 1e-3f);
    EXPECT_NEAR(body.Position().y, 0.0f, 1e-3f);
    EXPECT_NEAR(body.Position().z, 0.0f, 1e-3f);
    // The quad is centred on the position.
    Vector3 centre;
    for (const MeshVertex& v : body.DrawnVertices())
        centre += v.position * 0.25f;
    EXPECT_NEAR(centre.x, -100.0f, 1e-3f);
}

TEST_F(SkyBodyTest, AxesAlongZAreHarmless)
{
    // Axes along z in either direction, and the zero axis, must still give a body at the orbit
    // radius with finite vertices.
    for (Vector3 axis : {Vector3{0, 0, 1}, Vector3{0, 0, -1}, Vector3{0, 0, 0}}) {
        SkyBody body;
        body.SetOrbitAxis(axis);
        body.SetOrbit(50, 0.5f);
        body.Build(1);
        body.Draw(0.016f);
        EXPECT_NEAR(Vec3Length(body.Position()), 50.0f, 1e-3f);
        for (const MeshVertex& v : body.DrawnVertices())
            EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    }
}

TEST_F(SkyBodyTest, TexturesStepAndWrap)
{
    SkyBody body;
    for (const char* name : {"Data\\Textures\\a.tga", "Data\\Textures\\b.tga", "Data\\Textures\\c.tga"})
        body.AddTexture(name);
    body.Build(1);
    EXPECT_NE(body.Texture(), nullptr);
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        body.NextTexture();
        seen.push_back(body.TextureIndex());
    }
    // With three textures, each NextTexture adds one to the index and wraps back to 0 after 2.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0, 1}));

    SkyBody bare;
    bare.Build(1);
    bare.NextTexture();
    // With no textures, NextTexture leaves the index at 0.
    EXPECT_EQ(bare.TextureIndex(), 0);
    EXPECT_EQ(bare.Texture(), nullptr);
}

TEST_F(SkyBodyTest, EffectChoicesAndVertexAlpha)
{
    SkyBody body;
    body.SetEffectNames("Data\\Effects\\body1.fx", "Data\\Effects\\nothing.fx");
    body.Build(1);
    // The second effect is the one chosen after Build, so when it fails to load there is no effect
    // even though the first one loaded.
    EXPECT_EQ(body.Effect(), nullptr) << "a missing second effect leaves none";
    body.SelectEffect(0);
    FxEffect* first = body.Effect();
    ASSERT_NE(first, nullptr);
    // An out-of-range index such as 7 is ignored and the current choice is kept.
    body.SelectEffect(7);
    EXPECT_EQ(body.Effect(), first);
    EXPECT_EQ(body.EffectChoice(), 0);

    body.SetVertexAlpha(128);
    for (const MeshVertex& v : body.SourceVertices())
        EXPECT_EQ(v.diffuse, 0x80000014u);
}

TEST(WeatherList, EntriesInOrderAndShortFiles)
{
    TempDir dir;
    const auto saved = GetPathResolver().Root();
    GetPathResolver().SetRoot(dir.Path());
    dir.Write("Data/Clouds/w.txt", "count 2\n" + WeatherEntryText(3, 60, 0.2f, "a.txt", 1, 0.5f) +
                                       WeatherEntryText(4, 30, 0, "b.txt", 0, 1));
    // A count of 5 with one full entry and a partial one keeps only the full entry.
    dir.Write("Data/Clouds/short.txt", "count 5\n" + WeatherEntryText(3, 60, 0.2f, "a.txt", 1, 0.5f) + "fade 1\n");
    WeatherList list;
    list.Load("w.txt");
    ASSERT_EQ(list.m_entries.size(), 2u);
    EXPECT_EQ(list.m_entries[0].fadeTime, 3.0f);
    EXPECT_EQ(list.m_entries[0].cloudType, "a.txt");
    EXPECT_EQ(list.m_entries[0].overcast, 1);
    EXPECT_FLOAT_EQ(list.m_entries[0].probability, 0.5f);
    EXPECT_EQ(list.m_entries[1].duration, 30.0f);
    list.Load("short.txt");
    EXPECT_EQ(list.m_entries.size(), 1u);
    // A missing file leaves the list empty.
    list.Load("none.txt");
    EXPECT_TRUE(list.m_entries.empty());
    GetPathResolver().SetRoot(saved);
}

} // namespace
