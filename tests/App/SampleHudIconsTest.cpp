// The race HUD of the built sample game: every window of its screen shows a picture from the HUD's texture (a shape
// with clear space round it, not a filled square), and the parts a player can fit are told apart by their pictures.

#include "SampleLayoutPicture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

class SampleHudIcons : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ReadLayoutPicture("hud1024.int", "hud.tga", m_windows, m_image)); }

    /// The window's picture, row by row, 4 bytes a pixel (B, G, R, A).
    std::vector<uint8_t> Picture(const std::string& name) const
    {
        const LayoutRect& r = m_windows.at(name);
        std::vector<uint8_t> picture;
        for (int y = r.v; y < r.v + r.h; ++y) {
            const uint8_t* row = &m_image.pixels[0][(size_t(y) * m_image.width + r.u) * 4];
            picture.insert(picture.end(), row, row + size_t(r.w) * 4);
        }
        return picture;
    }

    std::map<std::string, LayoutRect> m_windows;
    DecodedImage m_image;
};

TEST_F(SampleHudIcons, EveryWindowShowsAShapeOfItsOwn)
{
    ASSERT_GE(m_windows.size(), 60u) << "the screen's windows were read";
    for (const auto& [name, r] : m_windows) {
        ASSERT_TRUE(r.u >= 0 && r.v >= 0 && r.w > 0 && r.h > 0 && r.u + r.w <= int(m_image.width) &&
                    r.v + r.h <= int(m_image.height))
            << name << " reaches outside the texture";
        const std::vector<uint8_t> picture = Picture(name);
        int clear = 0;
        std::set<uint32_t> colours; // of the solid pixels
        for (size_t i = 0; i < picture.size(); i += 4) {
            if (picture[i + 3] < 16)
                ++clear;
            else if (picture[i + 3] > 200)
                colours.insert(uint32_t(picture[i]) | uint32_t(picture[i + 1]) << 8 | uint32_t(picture[i + 2]) << 16);
        }
        EXPECT_GT(clear, 0) << name << ": a filled rectangle";
        EXPECT_GE(colours.size(), 2u) << name << ": one flat colour";
    }
}

TEST_F(SampleHudIcons, ThePartsAndTheirDimmedLooksAreToldApart)
{
    const char* const groups[][16] = {
        {"lgun", "mgun", "shotgun", "rlauncher", "plasma", "firethrower", "slot1"},
        {"lgun", "lgun_off"},
        {"mgun", "mgun_off"},
        {"plasma", "plasma_off"},
        {"no_mina", "contact", "timer"},
        {"krest", "steel", "titan"},
        {"engine1", "engine2", "engine3"},
        {"analyzer", "repair", "noequipment1"},
        {"super1", "nosuper1"},
        {"cursor_bullet", "cursor_rocket", "cursor_plazma", "cursor_shotgun"},
        {"bullet1", "overheat1", "mines"},
    };
    for (const auto& group : groups) {
        std::map<std::vector<uint8_t>, std::string> seen;
        for (const char* name : group) {
            if (!name)
                break;
            ASSERT_TRUE(m_windows.count(name)) << name;
            const auto [other, fresh] = seen.emplace(Picture(name), name);
            EXPECT_TRUE(fresh) << name << " looks like " << other->second;
        }
    }
    // The same part in another place wears the same picture.
    for (const auto& [a, b] : {std::pair{"slot1", "slot3"}, {"analyzer", "analyzer2"}, {"bullet1", "bullet17"}})
        EXPECT_EQ(Picture(a), Picture(b)) << a << " and " << b;
}

} // namespace
