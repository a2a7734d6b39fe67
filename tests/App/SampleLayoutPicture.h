// A layout of the built sample game read with the texture its windows show: each window's rectangle on the texture
// and the decoded texture, for tests that look at what a screen's pictures hold.
#pragma once

#include "Render/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct LayoutRect {
    int u = 0, v = 0, w = 0, h = 0;
};

/// Reads `layout` (in the sample's Data/Interface) and the texture it names, which must be `texture`.
inline ::testing::AssertionResult ReadLayoutPicture(const std::string& layout, const std::string& texture,
                                                    std::map<std::string, LayoutRect>& windows, DecodedImage& image)
{
    const std::filesystem::path game = VX_GAME_FOLDER;
    std::ifstream in(game / "Data" / "Interface" / layout, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << layout << " is missing";
    std::string line, named;
    std::getline(in, line); // the screen's script
    std::getline(in, named);
    named = named.substr(0, named.find(','));
    while (!named.empty() && named.back() == '\r')
        named.pop_back();
    if (named != texture)
        return ::testing::AssertionFailure() << layout << " shows " << named << ", not " << texture;
    // A window's line: name x,y,w,h,u,v,du,dv[,visible[,placement]]; the picture's rectangle is u,v,du,dv.
    for (bool window = false; std::getline(in, line); window = line.starts_with("window")) {
        if (!window)
            continue;
        std::istringstream fields(line.substr(line.find(' ') + 1));
        std::vector<int> numbers;
        for (std::string field; numbers.size() < 8 && std::getline(fields, field, ',');)
            numbers.push_back(std::stoi(field));
        if (numbers.size() != 8)
            return ::testing::AssertionFailure() << "a window line of " << layout << " is short: " << line;
        windows[line.substr(0, line.find(' '))] = {numbers[4], numbers[5], numbers[6], numbers[7]};
    }
    std::ifstream picture(game / "Data" / "Textures" / texture, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(picture), {}};
    std::string error;
    if (!DecodeImage(bytes.data(), bytes.size(), 4096, image, &error))
        return ::testing::AssertionFailure() << texture << ": " << error;
    return ::testing::AssertionSuccess();
}
