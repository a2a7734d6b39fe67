/*
 * Points the path resolver at a temporary folder and installs a null render device as the sky's
 * device, with a scene already begun. BasicSky and SkyStateLines build label and value pairs that
 * a test edits before SkyText joins them, and WriteSky saves the result under Data/Clouds. SetUp
 * must run before any file is written or loaded, because it moves the root and writes the effect
 * files. TearDown ends the scene, removes the device and restores the root and the sun and light
 * globals.
 */
#pragma once
// A game folder and an in-memory device for the sky's tests, with a writer of skyscape files whose every line can
// be changed by its label.

#include "Core/PackArchive.h"
#include "Core/Random.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/LevelLight.h"
#include "TestSupport/NullDeviceSupport.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

/// One line of a sky file: a label and its value text.
using SkyLine = std::pair<std::string, std::string>;

/// The lines of a skyscape file with one state and no bodies or clouds; tests edit, insert and cut them.
inline std::vector<SkyLine> BasicSky(int segments = 16)
{
    // The counts match the lines below: "keys 2" goes with the two key lines and "states 1" with
    // the one block after the comment. With "bodies 0" and "clouds 0" no body or cloud lines
    // follow, though both body effect paths are still given.
    return {
        {"timescale", "4"},
        {"start", "0"},
        {"radius", "500"},
        {"height", "1"},
        {"segments", std::to_string(segments)},
        {"centre", "0 0 0"},
        {"texture", "Data\\Textures\\sky.tga"},
        {"effect", "Data\\Effects\\sky.fx"},
        {"keys", "2"},
        {"states", "1"},
        {"bodies", "0"},
        {"bodyeffect1", "Data\\Effects\\body1.fx"},
        {"bodyeffect2", "Data\\Effects\\body2.fx"},
        {"clouds", "0"},
        {"weather", "weather.txt"},
        // state 0
        {"duration", "100"},
        {"alpha", "255"},
        {"rotation", "0"},
        {"channel", "3"},
        {"key", "255 0 0"},
        {"key", "0 0 255"},
        {"sun", "255 255 255"},
        {"ambient", "50 60 70"},
        {"spare2", "0 0 0"},
        {"spare1", "0 0 0"},
        {"fog", "10 20 30"},
        {"fogvalue", "0"},
        {"fogvalue", "0"},
        {"fogvalue", "0"},
        {"brighten", "0"},
    };
}

// Each pair is written as the label, one space, the value and a newline, in vector order, so
// repeated labels such as "key" keep their places; {"radius","500"} becomes "radius 500\n".
inline std::string SkyText(const std::vector<SkyLine>& lines)
{
    std::string text;
    for (const auto& [label, value] : lines)
        text += label + " " + value + "\n";
    return text;
}

/// The lines of one state block (without bodies) for `keys` (each "r g b").
inline std::vector<SkyLine> SkyStateLines(float duration, const std::vector<std::string>& keys, int channel = 3)
{
    // std::to_string on a float prints six decimals, so a duration of 100 is written "100.000000".
    // The lines follow BasicSky's state order: four header lines, one line per key, five colours,
    // three fogvalue lines, then brighten.
    std::vector<SkyLine> lines = {{"duration", std::to_string(duration)},
                                  {"alpha", "255"},
                                  {"rotation", "0"},
                                  {"channel", std::to_string(channel)}};
    for (const std::string& key : keys)
        lines.push_back({"key", key});
    for (const char* label : {"sun", "ambient", "spare2", "spare1", "fog"})
        lines.push_back({label, "100 100 100"});
    for (int i = 0; i < 3; ++i)
        lines.push_back({"fogvalue", "0"});
    lines.push_back({"brighten", "0"});
    return lines;
}

/// A weather entry's fifteen lines.
inline std::string WeatherEntryText(float fade, float duration, float variation, const std::string& cloud,
                                    int overcast, float probability)
{
    // The fifteen lines are fade, duration, variation and cloud, then v1 to v8, then overcast,
    // probability and v9; floats print with six decimals.
    std::string text = "fade " + std::to_string(fade) + "\nduration " + std::to_string(duration) + "\nvariation " +
                       std::to_string(variation) + "\ncloud " + cloud + "\n";
    for (int i = 1; i <= 8; ++i)
        text += "v" + std::to_string(i) + " 0\n";
    text += "overcast " + std::to_string(overcast) + "\nprobability " + std::to_string(probability) + "\nv9 0\n";
    return text;
}

class SkyTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The old root is kept for TearDown, and from here every relative path the test writes or
        // loads resolves inside the temporary folder.
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
        D3DPRESENT_PARAMETERS p;
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        m_device = InstallNullDevice(p);
        // A failed ASSERT returns from SetUp early and leaves m_device null, which is why TearDown
        // checks it before ending the scene.
        ASSERT_TRUE(m_device);
        SkyDevice::Set(m_device);
        // One minimal effect text, with one texture parameter and a single fixed pass, is written
        // under all five effect names the sky files use.
        const char* effect = "fx 1\nparam texture tex0\ntechnique t\n  pass p\n    fixed\n";
        for (const char* name : {"sky.fx", "body1.fx", "body2.fx", "skyscape_light.fx", "volume_cloud.fx"})
            m_dir.Write(std::string("Data/Effects/") + name, effect);
        // The sky draws inside the renderer's frame.
        m_device->BeginScene();
        // The fixed seed and the reset globals keep each test's results apart from those of tests
        // that ran before it.
        RandomSeed(1);
        g_sunPosition = {};
        g_levelLight = DefaultLevelLight();
    }
    void TearDown() override
    {
        if (m_device)
            m_device->EndScene();
        // The sky's device is cleared before the null device is removed, so it never points at a
        // removed device.
        SkyDevice::Set(nullptr);
        RemoveNullDevice(m_device);
        GetPathResolver().SetRoot(m_savedRoot);
        g_sunPosition = {};
        g_levelLight = DefaultLevelLight();
    }
    void Write(const std::string& relative, const std::string& text) { m_dir.Write(relative, text); }
    void WriteSky(const std::vector<SkyLine>& lines, const std::string& name = "skyscape0.txt")
    {
        Write("Data/Clouds/" + name, SkyText(lines));
    }

    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    NullDevice* m_device = nullptr;
};
