// The race HUD of the built sample game: every window of its screen shows a picture from the HUD's texture (a shape
// with clear space round it, not a filled square), and the parts a player can fit are told apart by their pictures.

#include "Render/ImageLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rect {
    int u = 0, v = 0, w = 0, h = 0;
};

class SampleHudIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path game = VX_GAME_FOLDER;
        std::ifstream layout(game / "Data" / "Interface" / "hud1024.int", std::ios::binary);
        ASSERT_TRUE(layout);
        std::string line, texture;
        std::getline(layout, line); // the screen's name
        std::getline(layout, texture);
        while (!texture.empty() && texture.back() == '\r')
            texture.pop_back();
        ASSERT_EQ(texture.substr(0, texture.find(',')), "hud.tga");
        // A window's line: name x,y,w,h,u,v,du,dv[,visible[,placement]].
        for (bool window = false; std::getline(layout, line); window = line.starts_with("window")) {
            if (!window)
                continue;
            std::istringstream fields(line.substr(line.find(' ') + 1));
            std::vector<int> numbers;
            for (std::string field; numbers.size() < 8 && std::getline(fields, field, ',');)
                numbers.push_back(std::stoi(field));
            ASSERT_EQ(numbers.size(), 8u) << line;
            m_windows[line.substr(0, line.find(' '))] = {numbers[4], numbers[5], numbers[6], numbers[7]};
        }

        std::ifstream in(game / "Data" / "Textures" / "hud.tga", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::string error;
        ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), 4096, m_image, &error)) << error;
    }

    /// The window's picture, row by row, 4 bytes a pixel (B, G, R, A).
    std::vector<uint8_t> Picture(const std::string& name) const
    {
        const Rect& r = m_windows.at(name);
        std::vector<uint8_t> picture;
        for (int y = r.v; y < r.v + r.h; ++y) {
            const uint8_t* row = &m_image.pixels[0][(size_t(y) * m_image.width + r.u) * 4];
            picture.insert(picture.end(), row, row + size_t(r.w) * 4);
        }
        return picture;
    }

    std::map<std::string, Rect> m_windows;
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
