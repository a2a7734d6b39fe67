// The lens flare: its file, where its sprites go along the axis through the screen's centre, and the fade.

#include "InterfaceTestSupport.h"

#include "Interface/LensFlare.h"
#include "Scene/RenderObject.h"

namespace {

// Each test writes the flare's description to Data/Interface/flare.int and builds a flare whose
// clock returns m_now, so a test sets the time by assigning m_now before calling UpdateFlare.
class Flare : public InterfaceTest {
protected:
    LensFlareInterface* Load(const std::string& lines)
    {
        Write("Data/Interface/flare.int", lines);
        // Assigning a new flare destroys the previous one here. A flare that was in view logs its
        // frame count when it is destroyed.
        m_flare = std::make_unique<LensFlareInterface>([this] { return m_now; });
        m_flare->Load("flare", 198);
        return m_flare.get();
    }
    void TearDown() override
    {
        // The flare is destroyed first: its destruction can write to the log, and its clock reads
        // a member of this fixture.
        m_flare.reset();
        InterfaceTest::TearDown();
    }

    /// The top-left corner of sprite i's quad on the screen.
    std::pair<float, float> Corner(size_t i) const
    {
        // Each sprite is one quad of four vertices, so sprite i starts at vertex i * 4.
        const MeshVertex& v = m_flare->GetMesh()->LocalVertices()[i * 4];
        return {v.position.x, v.position.y};
    }

    // At this reading a single in-view update brings the fade to 255, as the fade test shows.
    uint32_t m_now = 60000;
    std::unique_ptr<LensFlareInterface> m_flare;
};

} // namespace

TEST_F(Flare, SpritesLieOnTheAxisThroughTheCentre)
{
    // 40x40 sprites at 1024x768: 40 / 2.4 = 16.6667 texture pixels wide, 40 / 2.4 high.
    LensFlareInterface* flare = Load("flare.tga\t0\t1\t1\t16777215\t50\t50\t0\t0\n"
                                     "b\t50\t1\t1\t255\t50\t50\t0\t0\n"
                                     "c\t100\t1\t1\t255\t50\t50\t0\t0\n"
                                     "d\t25\t0.8\t0.8\t255\t50\t50\t0\t0\n");
    // Each line is one sprite: texture, position along the axis, x and y scale, colour, width and
    // height in texture pixels, then the texture corner.
    ASSERT_EQ(flare->FlareElements().size(), 4u);
    // 50 texture pixels at 2.4 screen pixels each give 120. Sprite d's scale of 0.8 makes 96, so
    // its half width is 48.
    EXPECT_EQ(flare->FlareElements()[0].width, 120);
    EXPECT_EQ(flare->FlareElements()[3].halfWidth, 48);
    flare->SetInView(true);
    flare->SetSource(312, 184);
    flare->UpdateFlare();
    // The axis runs from the source (312,184) through the centre (512,384) of the 1024x768 screen.
    // Position 50 lands on the centre and 100 lands as far past it. Each corner is the sprite's
    // point less half its width of 120.
    EXPECT_EQ(Corner(0), std::make_pair(312.0f - 60, 184.0f - 60)) << "axis 0: on the source";
    EXPECT_EQ(Corner(1), std::make_pair(512.0f - 60, 384.0f - 60)) << "axis 50: on the centre";
    EXPECT_EQ(Corner(2), std::make_pair(712.0f - 60, 584.0f - 60)) << "axis 100: mirrored";
    // Position 25 is half way to the centre: 312 + 200 * 25/50 = 412 and 184 + 200 * 25/50 = 284,
    // less the half width of 48.
    EXPECT_EQ(Corner(3), std::make_pair(412.0f - 48, 284.0f - 48));
    CountedPtr<CPMaterial> material;
    flare->GetMesh()->GetMaterial(material);
    EXPECT_EQ(material->Layer(), 398);
    EXPECT_EQ(material->TypeName(), "CPMaterial - lensflare.fx");
}

TEST_F(Flare, TheWorkedExampleOfA40PixelSprite)
{
    // 16.66667 texture pixels give 40 at 1024 wide (2.4 per pixel).
    LensFlareInterface* flare = Load("flare.tga\t25\t1\t1\t255\t16.66667\t16.66667\t0\t0\n");
    // 16.66667 * 2.4 = 40.000008, which the width holds as 40.
    EXPECT_EQ(flare->FlareElements()[0].width, 40);
    flare->SetSource(312, 184);
    flare->UpdateFlare();
    // At position 25 the sprite's point is (412,284), and half of 40 back from it gives (392,264).
    // No SetInView call is made, yet the quad is still placed.
    EXPECT_EQ(Corner(0), std::make_pair(392.0f, 264.0f));
}

TEST_F(Flare, TheFadeFollowsTheClockReadingAndOnlyTheTopByteChanges)
{
    LensFlareInterface* flare = Load("flare.tga\t0\t1\t1\t16777215\t50\t50\t0\t0\n");
    flare->SetInView(true);
    flare->UpdateFlare();
    EXPECT_FLOAT_EQ(flare->Alpha(), 255);
    // The colour 16777215 fills the low three bytes, and the fade is the top byte, 0xFF here.
    EXPECT_EQ(flare->GetMesh()->LocalVertices()[0].diffuse, 0xFFFFFFFFu);
    flare->SetInView(false);
    flare->UpdateFlare();
    EXPECT_FLOAT_EQ(flare->Alpha(), 0);
    // Out of view, the fade drops to 0 in one update while the colour bytes stay.
    EXPECT_EQ(flare->GetMesh()->LocalVertices()[0].diffuse, 0x00FFFFFFu);
    EXPECT_EQ(flare->GetMesh()->LocalVertices().size(), 4u) << "a faded sprite is still drawn";
    // With the clock reading 1000, one in-view update starting from 0 reaches only 50.
    m_now = 1000;
    flare->SetInView(true);
    flare->UpdateFlare();
    EXPECT_FLOAT_EQ(flare->Alpha(), 50);
    EXPECT_EQ(flare->GetMesh()->LocalVertices()[0].diffuse >> 24, 50u);
}

TEST_F(Flare, TextureCoordinatesArePixelsOfA512Texture)
{
    struct Case {
        int32_t width, height;
        float scale;
        float tolerance;
    };
    // At 800x600 the sizes are truncated to whole screen pixels, twice: the coordinates are close, not exact.
    const Case cases[] = {{1024, 768, 1, 1e-6f}, {1024, 768, 0.5f, 1e-6f}, {1024, 768, 0.25f, 1e-6f},
                          {800, 600, 1, 2.0f / 800}};
    for (const Case& c : cases) {
        Config::screenWidth = c.width;
        Config::screenHeight = c.height;
        const std::string scale = std::to_string(c.scale);
        // The line gives a 100x50 region at (200,150) of the texture. Whatever the scale, the
        // corners must read as those pixels over 512.
        LensFlareInterface* flare = Load("flare.tga\t0\t" + scale + "\t" + scale + "\t255\t100\t50\t200\t150\n");
        const auto& v = flare->GetMesh()->LocalVertices();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_NEAR(v[0].uv0.x, 200.0f / 512, c.tolerance) << c.width << " " << c.scale;
        EXPECT_NEAR(v[0].uv0.y, 150.0f / 512, c.tolerance) << c.width << " " << c.scale;
        // The opposite corner is (200 + 100, 150 + 50) over 512.
        EXPECT_NEAR(v[2].uv0.x, 300.0f / 512, c.tolerance) << c.width << " " << c.scale;
        EXPECT_NEAR(v[2].uv0.y, 200.0f / 512, c.tolerance) << c.width << " " << c.scale;
    }
}

TEST_F(Flare, MissingFieldsReadZeroAndHugeNumbersSaturate)
{
    // The line stops after the width, so the height, u and v read as 0. The width of 1e300 texture
    // pixels, far past the int32 range, is held at INT32_MAX.
    LensFlareInterface* flare = Load("flare.tga\t2147483647\t1e30\t1\t255\t1e300\n");
    ASSERT_EQ(flare->FlareElements().size(), 1u);
    EXPECT_EQ(flare->FlareElements()[0].width, INT32_MAX);
    EXPECT_EQ(flare->FlareElements()[0].height, 0);
    // A source near the int32 limits pushes the placement arithmetic to extremes, and the sprite
    // is still placed as one quad.
    flare->SetSource(-2000000000, 2000000000);
    flare->UpdateFlare();
    EXPECT_EQ(flare->GetMesh()->LocalVertices().size(), 4u);
}

TEST_F(Flare, AMissingFileGivesAFlareWithoutSprites)
{
    LogCapture log;
    m_flare = std::make_unique<LensFlareInterface>([this] { return m_now; });
    m_flare->Load("nothing", 198);
    EXPECT_TRUE(m_flare->FlareElements().empty());
    m_flare->SetInView(true);
    m_flare->UpdateFlare();
    // With no sprites the fade still runs: one in-view update at 60000 reaches 255, with nothing
    // to draw.
    EXPECT_FLOAT_EQ(m_flare->Alpha(), 255);
    EXPECT_TRUE(m_flare->GetMesh()->LocalVertices().empty());
}

TEST_F(Flare, TheFramesWithTheSourceInViewAreCountedAndToldWhenTheFlareGoes)
{
    LensFlareInterface* flare = Load("flare.tga\t0\t1\t1\t255\t50\t50\t0\t0\n");
    LogCapture log;
    // The source is not yet in view, so this update counts nothing.
    flare->UpdateFlare();
    EXPECT_EQ(flare->FramesShown(), 0);
    flare->SetInView(true);
    flare->UpdateFlare();
    flare->UpdateFlare();
    flare->SetInView(false);
    flare->UpdateFlare();
    flare->SetInView(true);
    flare->UpdateFlare();
    // Two in-view frames, one out of view, then one more in view make 3.
    EXPECT_EQ(flare->FramesShown(), 3);
    EXPECT_EQ(log.Text(), "");
    // The count reaches the log only when the flare is destroyed.
    m_flare.reset();
    EXPECT_EQ(log.Text(), "Lens flare: the light source was in view in 3 frames\n");

    Load("flare.tga\t0\t1\t1\t255\t50\t50\t0\t0\n")->UpdateFlare();
    // Clear drops whatever loading logged, so only the destruction's output is checked.
    log.Clear();
    m_flare.reset();
    EXPECT_EQ(log.Text(), "") << "a flare never in view tells nothing";
}
