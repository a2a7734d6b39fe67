// The race map of the built sample game: its screen shows a picture of the lap from its own texture, which the
// sample builder draws from the level's race line, with the dots and health bars in colours of their own.

#include "SampleLayoutPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

class SampleRaceMap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ReadLayoutPicture("racemap1024.int", "racemap.tga", m_windows, m_image)); }

    /// B, G, R, A of a texel.
    const uint8_t* Texel(int x, int y) const { return &m_image.pixels[0][(size_t(y) * m_image.width + x) * 4]; }

    /// The lap's road and its start bar: light and opaque, unlike the dark glass round them.
    bool OnLap(int x, int y) const
    {
        const uint8_t* p = Texel(x, y);
        return p[0] > 0x80 && p[1] > 0x80 && p[2] > 0x80 && p[3] > 0xC0;
    }

    std::map<std::string, LayoutRect> m_windows;
    DecodedImage m_image;
};

TEST_F(SampleRaceMap, TheMapShowsTheLapAsARingRoundItsMiddle)
{
    ASSERT_TRUE(m_windows.count("map"));
    const LayoutRect map = m_windows.at("map");
    ASSERT_TRUE(map.u >= 0 && map.v >= 0 && map.u + map.w <= int(m_image.width) && map.v + map.h <= int(m_image.height));
    const int cx = map.u + map.w / 2, cy = map.v + map.h / 2;
    EXPECT_FALSE(OnLap(cx, cy)) << "the middle of the lap is the infield";
    // From the middle outwards, every way crosses the road once at least: a ring, not an empty square.
    const auto crosses = [&](int dx, int dy) {
        for (int x = cx, y = cy; x >= map.u && x < map.u + map.w && y >= map.v && y < map.v + map.h; x += dx, y += dy)
            if (OnLap(x, y))
                return true;
        return false;
    };
    EXPECT_TRUE(crosses(1, 0) && crosses(-1, 0)) << "the lap left and right of its middle";
    EXPECT_TRUE(crosses(0, 1) && crosses(0, -1)) << "the lap above and below its middle";
    int road = 0, glass = 0;
    for (int y = map.v; y < map.v + map.h; ++y)
        for (int x = map.u; x < map.u + map.w; ++x) {
            road += OnLap(x, y);
            glass += Texel(x, y)[3] > 0x40 && !OnLap(x, y);
        }
    EXPECT_GT(road, map.w * map.h / 50) << "a line, not a few dots";
    EXPECT_LT(road, map.w * map.h / 4) << "a line, not a filled square";
    EXPECT_GT(glass, map.w * map.h / 2) << "the map's ground is a dark glass";
}

TEST_F(SampleRaceMap, TheDotsAndTheBarsWearColoursOfTheirOwn)
{
    std::set<std::vector<uint8_t>> looks;
    for (const char* name : {"dot0", "dot1", "bar1", "barback1"}) {
        ASSERT_TRUE(m_windows.count(name)) << name;
        const LayoutRect r = m_windows.at(name);
        const uint8_t* first = Texel(r.u, r.v);
        for (int y = r.v; y < r.v + r.h; ++y)
            for (int x = r.u; x < r.u + r.w; ++x)
                ASSERT_TRUE(std::equal(first, first + 4, Texel(x, y))) << name << " is one solid colour";
        EXPECT_EQ(first[3], 0xFF) << name;
        EXPECT_TRUE(looks.insert({first, first + 4}).second) << name << " looks like another";
    }
    for (int i = 2; i <= 5; ++i) {
        const LayoutRect a = m_windows.at("dot1"), b = m_windows.at("dot" + std::to_string(i));
        EXPECT_TRUE(a.u == b.u && a.v == b.v) << "every opponent's dot looks alike";
    }
}

} // namespace
