// The built sample game folder against the sample's descriptions: every texture a description names is there and decodes,
// and the race's objects wear textures of their own, the error stand-in being left to what cannot be loaded.

#include "Render/ImageLoader.h"
#include "Render/TgaWriter.h"
#include "Scene/DescriptionFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Every texture each section of each sample description names: file -> section -> names. The descriptions are
/// read where they are kept, since a built game folder also keeps those the sample no longer has.
std::map<std::string, std::map<std::string, std::vector<std::string>>> NamedTextures()
{
    std::map<std::string, std::map<std::string, std::vector<std::string>>> named;
    for (const auto& entry : fs::directory_iterator(fs::path(VX_SOURCE_DIR) / "sample" / "Data" / "Meshes")) {
        if (entry.path().extension() != ".rdf")
            continue;
        const std::vector<uint8_t> text = ReadBytes(entry.path());
        DescriptionFile description;
        ParseDescription(text.data(), static_cast<int32_t>(text.size()), description);
        auto& sections = named[entry.path().filename().string()];
        for (const auto& [section, keys] : description.sections)
            for (const char* key : {"texturefile1", "texturefile2", "texturefile3", "texturefile4"})
                if (const auto it = keys.find(key); it != keys.end() && !it->second.empty())
                    sections[section].push_back(it->second);
    }
    return named;
}

TEST(SampleTextures, EveryTextureADescriptionNamesIsInTheGameFolderAndDecodes)
{
    const auto named = NamedTextures();
    ASSERT_GE(named.size(), 20u);
    const fs::path textures = fs::path(VX_GAME_FOLDER) / "Data" / "Textures";
    std::set<std::string> checked;
    for (const auto& [file, sections] : named)
        for (const auto& [section, names] : sections)
            for (const std::string& name : names) {
                if (!checked.insert(name).second)
                    continue;
                const std::vector<uint8_t> bytes = ReadBytes(textures / name);
                ASSERT_FALSE(bytes.empty()) << file << " [" << section << "] names " << name << ", not in "
                                            << textures;
                DecodedImage image;
                std::string error;
                EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), 4096, image, &error)) << name << ": " << error;
            }
}

TEST(SampleTextures, OnlyTheFallbackDescriptionWearsTheErrorTexture)
{
    const std::vector<uint8_t> errorTexture = MakeErrorTexture();
    const fs::path textures = fs::path(VX_GAME_FOLDER) / "Data" / "Textures";
    std::map<std::string, bool> isError; // by name: the error texture under its own name or a copy of it
    for (const auto& [file, sections] : NamedTextures())
        for (const auto& [section, names] : sections)
            for (const std::string& name : names) {
                if (!isError.count(name))
                    isError[name] = name == "error.tga" || ReadBytes(textures / name) == errorTexture;
                const bool error = isError[name];
                EXPECT_EQ(error, file == "wrong.rdf") << file << " [" << section << "] names " << name;
            }
}

// The player's car and each opponent have a paint of their own, so that they are told apart on the track.
TEST(SampleTextures, EachCarHasItsOwnPaint)
{
    const auto named = NamedTextures();
    std::set<std::string> paints;
    int cars = 0;
    for (const char* car : {"hawk.rdf", "hawk1_enemy.rdf", "hawk2_enemy.rdf", "hawk3_enemy.rdf", "hawk4_enemy.rdf",
                            "hawk5_enemy.rdf"}) {
        const auto file = named.find(car);
        ASSERT_NE(file, named.end()) << car;
        const auto body = file->second.find("body");
        ASSERT_NE(body, file->second.end()) << car;
        ASSERT_EQ(body->second.size(), 1u) << car;
        paints.insert(body->second[0]);
        ++cars;
    }
    EXPECT_EQ(paints.size(), size_t(cars));
}

} // namespace
