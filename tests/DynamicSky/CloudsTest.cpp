/*
 * Loads cloud layers and cloud types from text files under Data/Clouds and checks the values they
 * end up with. A layer scales and turns each puff's shape point and points the puff away from it.
 * A type places its layers at its offset plus their local position and sets their show, hide and
 * fade state. Short or malformed files keep the values read so far, drop an incomplete puff, and
 * log the last line read using the file's own line count.
 */
#include "DynamicSky/Clouds.h"

#include "Base/Log.h"
#include "SkyTestSupport.h"

namespace {

class CloudsTest : public SkyTest {};

void ExpectNear(Vector3 a, Vector3 b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Builds one puff block in file order: its position, two ints, a float, the index of its shape
// point and two sizes.
std::string Puff(const char* position, const char* shape, const char* sizes)
{
    return std::string("pos ") + position + "\nints 1 2\nf 0.5\nshape " + shape + "\nsizes " + sizes + "\n";
}

// Holds the closing values of a layer file: value2, value1, then six c values, the sixth of which
// ends up in colour2.z.
const char* kClosing = "v2 7\nv1 8\nc 1\nc 2\nc 3\nc 4\nc 5\nc 6\n";

TEST_F(CloudsTest, LayerPlacementDirectionsAndBounds)
{
    Write("Data/Clouds/turned.txt", "points 1\np 1 0 0\npuffs 1\n" + Puff("0 0 0", "0", "1 1") + kClosing);
    CloudLayer turned;
    turned.Load("turned.txt", 2.0f, 1.5707964f);
    ASSERT_EQ(turned.m_puffs.size(), 1u);
    // The shape point (1, 0, 0) lies at (0, 2, 0): the puff at the origin looks away from it.
    ExpectNear(turned.m_puffs[0].direction, {0, -1, 0});
    // Sizes are multiplied by the layer scale, so 1 × 2 = 2.
    EXPECT_EQ(turned.m_puffs[0].size1, 2.0f);
    EXPECT_EQ(turned.m_value2, 7.0f);
    EXPECT_EQ(turned.m_value1, 8.0f);
    EXPECT_EQ(turned.m_colour2.z, 6.0f);

    Write("Data/Clouds/bounds.txt",
          "points 2\np 3 0 4\np 0 0 0\npuffs 2\n" + Puff("0 0 0", "0", "0 0") + Puff("10 0 0", "1", "3 4") + kClosing);
    CloudLayer bounds;
    bounds.Load("bounds.txt", 1.0f, 0.0f);
    ASSERT_EQ(bounds.m_puffs.size(), 2u);
    // The direction is minus the normalised shape point: (3, 0, 4) has length 5, which gives
    // (-0.6, 0, -0.8).
    ExpectNear(bounds.m_puffs[0].direction, {-0.6f, 0, -0.8f});
    EXPECT_FLOAT_EQ(bounds.m_halfHeight, 2.5f);
    EXPECT_FLOAT_EQ(bounds.m_radius, 15.0f);
    EXPECT_EQ(bounds.m_puffs[1].layer, &bounds);
}

TEST_F(CloudsTest, BadShapeIndicesAndShortFiles)
{
    Write("Data/Clouds/odd.txt", "points 2\np 1 0 0\np 0 1 0\npuffs 3\n" + Puff("5 0 0", "99", "1 1") +
                                     Puff("5 0 0", "-1", "1 1") + "pos 1 1 1\n");
    CloudLayer odd;
    odd.Load("odd.txt", 1.0f, 0.0f);
    ASSERT_EQ(odd.m_puffs.size(), 2u) << "the puff cut short is dropped";
    // Shape indices 99 and -1 lie outside the two points, so these puffs get a zero direction.
    EXPECT_EQ(odd.m_puffs[0].direction, (Vector3{0, 0, 0}));
    EXPECT_EQ(odd.m_puffs[1].direction, (Vector3{0, 0, 0}));
    EXPECT_EQ(odd.m_value1, 20.0f) << "closing values stay at their defaults";

    Write("Data/Clouds/huge.txt", "points 2147483647\np 1 0 0\n");
    CloudLayer huge;
    // A point count of 2147483647 with only one point present ends the load with no puffs.
    huge.Load("huge.txt", 1.0f, 0.0f);
    EXPECT_TRUE(huge.m_puffs.empty());

    CloudLayer missing;
    missing.Load("missing.txt", 3.0f, 0.0f);
    // A missing file still keeps the scale passed in and the default colour.
    EXPECT_EQ(missing.m_scale, 3.0f);
    EXPECT_EQ(missing.m_colour1.x, 128.0f);
}

TEST_F(CloudsTest, ShortFilesNameTheLineOfTheFile)
{
    // The last line read, counted as the file counts it: comments and blank lines included.
    Write("Data/Clouds/layer_short.txt", "// a layer cut short\npoints 1\n\np 1 0 0\npuffs 1\npos 0 0 0\n");
    Write("Data/Clouds/type_short.txt", "/* a type\n   cut short */\noffset 1 2 3\n\nv1 0.5\n// no more\n");
    LogCapture log;
    CloudLayer layer;
    layer.Load("layer_short.txt", 1.0f, 0.0f);
    EXPECT_TRUE(log.Contains("layer_short.txt: the text ends in a puff (line 6)")) << log.Text();
    CloudType type;
    type.Load("type_short.txt");
    EXPECT_TRUE(log.Contains("type_short.txt: the text ends early (line 5)")) << log.Text();
}

TEST_F(CloudsTest, TypesLoadLayersAndShowOrHideThem)
{
    Write("Data/Clouds/layer.txt", "points 0\npuffs 0\n" + std::string(kClosing));
    Write("Data/Clouds/type.txt", "offset 1 2 3\nv1 0.5\nv2 4\nvector 1 1 1\nv3 2\nlayers 2\n"
                                  "file layer.txt\nlocal 10 0 0\nscale 1\nangle 0\nvalue 9\n"
                                  "file layer.txt\nlocal 0 10 0\nscale 2\nangle 0\nvalue 8\n");
    CloudType type;
    type.Load("type.txt");
    ASSERT_EQ(type.m_layers.size(), 2u);
    EXPECT_EQ(type.m_layers[1].second, 8.0f);
    // The world position is offset plus local: (1, 2, 3) + (10, 0, 0) = (11, 2, 3).
    EXPECT_EQ(type.m_layerList[0]->m_worldPosition, (Vector3{11, 2, 3}));
    EXPECT_EQ(type.m_layerList[1]->m_localPosition, (Vector3{0, 10, 0}));
    EXPECT_EQ(type.m_value2, 4);

    type.Activate();
    EXPECT_FALSE(type.m_pending);
    EXPECT_TRUE(type.m_visible);
    EXPECT_FALSE(type.m_leaving);
    EXPECT_TRUE(type.m_layerList[0]->m_show);
    EXPECT_EQ(type.m_layerList[0]->m_fade1, 255.0f);
    EXPECT_EQ(type.m_layerList[0]->m_fade2, 0.0f);
    // Hiding without a reset marks each layer as hide, changed and refresh, but keeps the fade
    // values that Activate set.
    type.SetVisible(false, false);
    EXPECT_TRUE(type.m_leaving);
    EXPECT_TRUE(type.m_layerList[1]->m_hide);
    EXPECT_EQ(type.m_layerList[1]->m_fade1, 255.0f) << "no reset: the fade values stay";
    EXPECT_TRUE(type.m_layerList[1]->m_changed && type.m_layerList[1]->m_refresh);

    Write("Data/Clouds/empty.txt", "offset 0 0 0\nv1 0\nv2 0\nvector 0 0 0\nv3 0\nlayers 0\n");
    CloudType empty;
    empty.Load("empty.txt");
    // A type with no layers can still be shown.
    empty.SetVisible(true, true);
    EXPECT_TRUE(empty.m_visible);
    EXPECT_TRUE(empty.m_layers.empty());
}

TEST_F(CloudsTest, VolumeCloudLoadsItsEffect)
{
    VolumeCloud cloud;
    EXPECT_NE(cloud.Effect(), nullptr);
    EXPECT_EQ(cloud.Texture(), nullptr) << "no cloud texture in this folder";
}

} // namespace
