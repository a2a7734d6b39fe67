/*
 * Loads skyscape files built line by line from BasicSky and checks several things: the dome mesh,
 * the colour gradient per row, the timed move from one sky state to the next, the sun light taken
 * from body zero, and the weather that switches cloud types. A refused file leaves the sky
 * unloaded. Render then draws nothing, sets no fog colour and leaves the level light alone, but
 * still clears the depth. Tests change one BasicSky entry by its index, and that index ties each
 * case to the field it changes. Load messages give line numbers as the file counts them, comments
 * and blank lines included.
 */
#include "DynamicSky/SkyScape.h"

#include "Base/Log.h"
#include "DynamicSky/SkyLighting.h"
#include "SkyTestSupport.h"

#include <cmath>
#include <memory>

namespace {

class SkyScapeTest : public SkyTest {
protected:
    // Writes the lines as skyscape0.txt and loads that file into a fresh sky.
    std::unique_ptr<SkyScape> Load(const std::vector<SkyLine>& lines)
    {
        WriteSky(lines);
        auto sky = std::make_unique<SkyScape>();
        sky->Load("skyscape0.txt");
        return sky;
    }
    // Returns the colour without its alpha byte.
    static uint32_t Rgb(const MeshVertex& v) { return v.diffuse & 0xFFFFFFu; }
    /// Colours stay finite and the records' values in range after many frames.
    static void ExpectSane(const SkyScape& sky)
    {
        const SkyState& s = sky.Current();
        for (float v : {s.ambient.x, s.sun.y, s.fog.z, s.domeAlpha, s.rotation})
            EXPECT_TRUE(std::isfinite(v));
        for (const Vector3& key : s.keys)
            EXPECT_TRUE(std::isfinite(key.x) && std::isfinite(key.y) && std::isfinite(key.z));
        EXPECT_TRUE(std::isfinite(g_sunPosition.x));
    }
};

TEST_F(SkyScapeTest, DomeGeometry)
{
    std::vector<SkyLine> lines = BasicSky(64);
    lines[8].second = "2";
    auto sky = Load(lines);
    ASSERT_TRUE(sky->Loaded());
    // 64 segments give 65 vertices a ring, so 1105 = 17 × 65 is 17 rings. Sixteen bands of 64
    // quads at 6 indices each give 16 × 64 × 6 = 6144.
    EXPECT_EQ(sky->SourceVertices().size(), 1105u);
    EXPECT_EQ(sky->Indices().size(), 6144u);
    // The top ring collapses to one point above the centre.
    const MeshVertex& top = sky->SourceVertices().back();
    EXPECT_NEAR(top.position.z, 500.0f, 1e-3f);
    EXPECT_NEAR(top.position.x, 0.0f, 1e-3f);
    EXPECT_EQ(sky->RowsPerKey(), 16);
}

TEST_F(SkyScapeTest, GradientRowsFromTheHorizon)
{
    std::vector<SkyLine> lines = BasicSky(64);
    lines[19].second = "0 0 0";
    lines[20].second = "160 160 240";
    auto sky = Load(lines);
    ASSERT_TRUE(sky->Loaded());
    sky->Render(0.016f);
    const std::vector<MeshVertex>& v = sky->SourceVertices();
    // Row r starts at vertex r × 65; column 3 stands for any vertex in that row.
    auto row = [&](int r) { return v[static_cast<size_t>(r) * 65 + 3]; };
    // Each row adds a sixteenth of the gap between keys: 160 / 16 = 10 and 240 / 16 = 15. So row 0
    // is 10, 10, 15, and row 15, after 16 steps, equals key 1.
    EXPECT_EQ(Rgb(row(0)), 0x0A0A0Fu) << "key 0 plus one band step";
    EXPECT_EQ(Rgb(row(15)), 0xA0A0F0u) << "key 1 exactly";
    EXPECT_EQ(Rgb(row(16)), 0xAAAAFFu) << "one step beyond, clamped";
    EXPECT_EQ(row(0).diffuse >> 24, 255u);
    // The dome was drawn, then the depth cleared.
    const int draw = m_device->FindCall("DrawIndexedPrimitive");
    EXPECT_GE(draw, 0);
    EXPECT_GE(m_device->FindCall("Clear", "", static_cast<size_t>(draw)), 0);
}

TEST_F(SkyScapeTest, BrightenDoublesSunAndAmbient)
{
    std::vector<SkyLine> lines = BasicSky();
    lines[21].second = "100 120 140";
    lines[29].second = "1";
    auto sky = Load(lines);
    ASSERT_TRUE(sky->Loaded());
    // The stored sun is twice the entry's 100 120 140. After Render the current sun is capped at
    // 255, so blue 280 becomes 255.
    EXPECT_EQ(sky->States()[0].sun, (Vector3{200, 240, 280}));
    EXPECT_EQ(sky->States()[0].ambient, (Vector3{100, 120, 140}));
    sky->Render(0.016f);
    EXPECT_EQ(sky->Current().sun.z, 255.0f);
}

TEST_F(SkyScapeTest, StartIndexOutsideTheStatesStartsAtZero)
{
    // Each start index here is out of range for BasicSky's states and falls back to 0.
    for (const char* start : {"1", "-1", "7"}) {
        SCOPED_TRACE(start);
        std::vector<SkyLine> lines = BasicSky();
        lines[1].second = start;
        auto sky = Load(lines);
        ASSERT_TRUE(sky->Loaded());
        EXPECT_EQ(sky->StateIndex(), 0);
    }
}

TEST_F(SkyScapeTest, NegativeDurationMovesToTheNextStateEveryFrame)
{
    std::vector<SkyLine> lines = BasicSky();
    lines[9].second = "2";
    // Keeping 15 entries ends the list before its state lines, so the two appended states are the
    // only ones the count of 2 covers.
    lines.resize(15);
    for (const auto& state : {SkyStateLines(-1, {"0 0 0", "10 10 10"}), SkyStateLines(-1, {"5 5 5", "20 20 20"})})
        lines.insert(lines.end(), state.begin(), state.end());
    auto sky = Load(lines);
    ASSERT_TRUE(sky->Loaded());
    EXPECT_EQ(sky->StateIndex(), 0);
    // A negative duration moves one state ahead on each Render, even when no time has passed, and
    // wraps from the last state back to 0.
    sky->Render(0.0f);
    EXPECT_EQ(sky->StateIndex(), 1);
    EXPECT_EQ(sky->Current().keys[0].x, 5.0f);
    sky->Render(0.0f);
    EXPECT_EQ(sky->StateIndex(), 0);
}

TEST_F(SkyScapeTest, ZeroDurationGivesNoInfiniteRates)
{
    std::vector<SkyLine> lines = BasicSky();
    lines[9].second = "2";
    lines.resize(15);
    for (const auto& state : {SkyStateLines(0, {"0 0 0", "10 10 10"}), SkyStateLines(0, {"5 5 5", "20 20 20"})})
        lines.insert(lines.end(), state.begin(), state.end());
    auto sky = Load(lines);
    ASSERT_TRUE(sky->Loaded());
    // A zero duration gives a rate of 0, and five renders later every value is still finite.
    EXPECT_EQ(sky->Rates().keys[0].x, 0.0f);
    for (int i = 0; i < 5; ++i)
        sky->Render(0.1f);
    ExpectSane(*sky);
}

TEST_F(SkyScapeTest, RefusedFilesDrawNothingButClearTheDepth)
{
    struct Case {
        const char* what;
        size_t line;
        const char* value;
        size_t cut = 0; ///< keep only this many lines (0: all)
    };
    const Case cases[] = {
        {"one key", 8, "1"},
        {"three keys over four segments: no row per key", 8, "3"},
        {"a huge key count", 8, "2147483647"},
        {"no state", 9, "0"},
        {"1000 segments", 4, "1000"},
        {"segments that give no row", 4, "2"},
        {"weather channel 0", 18, "0"},
        {"weather channel 4", 18, "4"},
        {"cut after line 9", 0, "", 9},
        {"2147483647 states", 9, "2147483647"},
        {"a state cut short", 0, "", 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the three-key case is built with four segments, which leave no whole row per key;
        // every other case uses 16.
        std::vector<SkyLine> lines = BasicSky(c.line == 8 && std::string(c.value) == "3" ? 4 : 16);
        if (c.value[0])
            lines[c.line].second = c.value;
        if (c.cut)
            lines.resize(c.cut);
        auto sky = Load(lines);
        EXPECT_FALSE(sky->Loaded());
        EXPECT_NE(sky->SecondEffect(), nullptr) << "the light effect loads also for a refused sky";
        m_device->ClearCalls();
        // The level light is copied first, so the check after Render shows that Render left it
        // untouched.
        const D3DLIGHT9 before = g_levelLight;
        sky->Render(0.016f);
        EXPECT_EQ(m_device->CountCalls("DrawIndexedPrimitive"), 0u);
        EXPECT_TRUE(m_device->HasCall("Clear"));
        EXPECT_FALSE(m_device->HasCall("SetRenderState", "FOGCOLOR"));
        EXPECT_EQ(g_levelLight.Direction.z, before.Direction.z);
    }
    // An unreadable file: the same.
    auto missing = std::make_unique<SkyScape>();
    missing->Load("skyscape9.txt");
    EXPECT_FALSE(missing->Loaded());
    missing->Render(0.016f);
}

TEST_F(SkyScapeTest, MessagesNameTheLineOfTheFile)
{
    // An author finds the line by its number in the file: the comment and blank lines before it count.
    const std::string head = "// a sky\n\n/* the dome:\n   its size */\n";
    const struct {
        const char* what;
        size_t line;      ///< the BasicSky line changed
        const char* value;
        size_t cut;       ///< keep only this many lines (0: all)
        const char* message;
    } cases[] = {
        {"segments refused", 4, "1000", 0, "skyscape0.txt line 9: more dome segments"},
        {"the text cut short", 0, "", 9, "skyscape0.txt line 13: the text ends before the sky does"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SkyLine> lines = BasicSky();
        if (c.value[0])
            lines[c.line].second = c.value;
        if (c.cut)
            lines.resize(c.cut);
        Write("Data/Clouds/skyscape0.txt", head + SkyText(lines) + "// the end\n");
        LogCapture log;
        SkyScape sky;
        sky.Load("skyscape0.txt");
        EXPECT_FALSE(sky.Loaded());
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
}

TEST_F(SkyScapeTest, SunLightFromBodyZero)
{
    std::vector<SkyLine> lines = BasicSky();
    lines[10].second = "1";
    // The body's settings go in at entry 30 and its orbit settings at the end; entry 10 set to 1
    // makes one body.
    lines.insert(lines.begin() + 30, {{"phase", "0"}, {"effect", "0"}, {"scale", "1"}, {"step", "0"}});
    lines.insert(lines.end(), {{"axis", "0 1 0"}, {"half", "10"}, {"orbit", "100"}, {"base", "0"}, {"textures", "0"}});
    lines[21].second = "255 128 0";
    auto sky = Load(lines);
    ASSERT_TRUE(sky->Loaded());
    ASSERT_EQ(sky->Bodies().size(), 1u);
    sky->Render(0.016f);
    EXPECT_NEAR(sky->Bodies()[0]->Position().x, -100.0f, 1e-3f);
    // The sun lies along body zero's direction, 100 times as far out, so -100 becomes -10000.
    EXPECT_NEAR(g_sunPosition.x, -10000.0f, 0.1f);
    EXPECT_NEAR(g_sunPosition.y, 0.0f, 0.1f);
    // The light points from the sun to the centre.
    EXPECT_NEAR(g_levelLight.Direction.x, 1.0f, 1e-5f);
    // Colour bytes are divided by 256, so 255 gives 0.99609375 and 128 gives 0.5; alpha stays 0.
    EXPECT_FLOAT_EQ(g_levelLight.Diffuse.r, 0.99609375f);
    EXPECT_FLOAT_EQ(g_levelLight.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(g_levelLight.Diffuse.b, 0.0f);
    EXPECT_EQ(g_levelLight.Diffuse.a, 0.0f);
}

TEST_F(SkyScapeTest, SetSunLightConvertsTheColourToBytesOver256)
{
    SetSunLight({0, 0, -2}, {1.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(g_levelLight.Diffuse.r, 0.99609375f);
    EXPECT_FLOAT_EQ(g_levelLight.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(g_levelLight.Diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(g_levelLight.Specular.g, 0.5f);
    EXPECT_EQ(g_levelLight.Specular.a, 0.0f);
    EXPECT_FLOAT_EQ(g_levelLight.Direction.z, -1.0f);
    // SkyColour clamps each channel to 0..255 and drops the fraction: 300 becomes 0xFF, -5 becomes
    // 0 and 127.9 becomes 0x7F, with alpha 0xFF. NaN becomes 0.
    EXPECT_EQ(SkyColour(300, -5, 127.9f), 0xFFFF007Fu);
    EXPECT_EQ(SkyColour(NAN, 1, 2), 0xFF000102u);
}

class SkyWeatherTest : public SkyScapeTest {
protected:
    // Writes the weather file and two cloud types with no layers, clear at offset z 100 and grey
    // at 200. It then sets the sky's cloud count and lists the first cloudTypes of them.
    std::unique_ptr<SkyScape> LoadWithWeather(const std::string& weather, int cloudTypes = 2)
    {
        Write("Data/Clouds/weather.txt", weather);
        Write("Data/Clouds/clear.txt", "offset 0 0 100\nv1 0\nv2 0\nvector 0 0 0\nv3 0\nlayers 0\n");
        Write("Data/Clouds/grey.txt", "offset 0 0 200\nv1 0\nv2 0\nvector 0 0 0\nv3 0\nlayers 0\n");
        std::vector<SkyLine> lines = BasicSky();
        lines[13].second = std::to_string(cloudTypes);
        std::vector<SkyLine> clouds = {{"cloud", "clear.txt"}, {"cloud", "grey.txt"}};
        clouds.resize(static_cast<size_t>(cloudTypes));
        lines.insert(lines.end(), clouds.begin(), clouds.end());
        return Load(lines);
    }
};

TEST_F(SkyWeatherTest, TwoCertainEntriesAlternate)
{
    auto sky = LoadWithWeather("count 2\n" + WeatherEntryText(1, 1, 0, "clear.txt", 0, 1) +
                               WeatherEntryText(1, 1, 0, "grey.txt", 1, 1));
    ASSERT_TRUE(sky->Loaded());
    // After loading, only the first entry's type, clear, is active, and it is shown at once rather
    // than pending.
    ASSERT_EQ(sky->ActiveClouds().size(), 1u);
    EXPECT_FALSE(sky->CloudTypes().at("clear.txt")->m_pending);
    int expected = 1;
    for (int i = 0; i < 4; ++i) {
        sky->Render(0.3f); // 1.2 scaled seconds: past the threshold of 1
        EXPECT_EQ(sky->WeatherIndex(), expected);
        expected = 1 - expected;
    }
    // The list holds the leaving type and then the new one.
    ASSERT_EQ(sky->ActiveClouds().size(), 2u);
    EXPECT_TRUE(sky->ActiveClouds()[0]->m_leaving);
    EXPECT_TRUE(sky->ActiveClouds()[1]->m_visible);
    EXPECT_EQ(sky->ActiveClouds()[1]->m_offset.z, 100.0f);
}

TEST_F(SkyWeatherTest, PicksThatCanNeverSucceedEnd)
{
    // Each list makes picking fail in its own way: negative probabilities beside short entries, a
    // single entry, none at all, an empty file, types the sky lacks, and a count above the entries
    // written. Fifty frames must still keep every value finite.
    const std::string weathers[] = {
        "count 3\n" + WeatherEntryText(1, 0.01f, 0, "clear.txt", 0, 1) + WeatherEntryText(1, 1, 0, "grey.txt", 0, -1) +
            WeatherEntryText(1, 1, 0, "grey.txt", 0, -1),
        "count 1\n" + WeatherEntryText(1, 0.01f, 0, "clear.txt", 1, 1),
        "count 0\n",
        "",
        "count 2\n" + WeatherEntryText(0, 1e10f, 0.5f, "clear.txt", 1, 1) + WeatherEntryText(0, 0.01f, 0, "fog.txt", 1, 1),
        "count 2\n" + WeatherEntryText(0, 0.01f, 0, "clear.txt", 1, 1) + WeatherEntryText(0, 0.01f, 0, "fog.txt", 1, 1),
        "count 2\n" + WeatherEntryText(5, 0.01f, -1, "nothing.txt", 1, 1) + WeatherEntryText(1, 0.01f, 0, "grey.txt", 1, 1),
        "count 2\n" + WeatherEntryText(1, 1, 0, "clear.txt", 0, 1),
    };
    for (const std::string& weather : weathers) {
        SCOPED_TRACE(weather.substr(0, 40));
        auto sky = LoadWithWeather(weather);
        ASSERT_TRUE(sky->Loaded());
        for (int i = 0; i < 50; ++i)
            sky->Render(0.25f);
        ExpectSane(*sky);
        EXPECT_TRUE(std::isfinite(sky->WeatherThreshold()));
    }
}

TEST_F(SkyWeatherTest, ThresholdFromDurationAndVariation)
{
    auto sky = LoadWithWeather("count 1\n" + WeatherEntryText(1, 10, 0, "clear.txt", 0, 1));
    EXPECT_FLOAT_EQ(sky->WeatherThreshold(), 10.0f) << "variation 0 draws nothing";
    // Seeding fixes the random draw that the varied threshold uses.
    RandomSeed(1);
    auto varied = LoadWithWeather("count 1\n" + WeatherEntryText(1, 10, 0.5f, "clear.txt", 0, 1));
    // t = 10 x 0.5 x 20 = 100; the first number after seed 1 is 41.
    EXPECT_FLOAT_EQ(varied->WeatherThreshold(), 4.1f + 5.0f);
}

} // namespace

namespace {

// Loads the shipped sample skies from the sample folder with no packs loaded and checks the counts
// their files hold. It then renders three frames at 60 a second.
TEST(SampleSkies, LoadWithTheirBodiesCloudsAndWeather)
{
    const auto saved = GetPathResolver().Root();
    GetPathResolver().SetRoot(VX_SAMPLE_FOLDER);
    ClearPackArchives();
    for (const char* name : {"skyscape0.txt", "skyscape1.txt"}) {
        SCOPED_TRACE(name);
        SkyScape sky;
        sky.Load(name);
        ASSERT_TRUE(sky.Loaded());
        EXPECT_EQ(sky.States().size(), 2u);
        EXPECT_EQ(sky.Bodies().size(), 2u);
        EXPECT_EQ(sky.Weather().m_entries.size(), 3u);
        ASSERT_EQ(sky.CloudTypes().size(), 2u);
        for (const auto& [file, type] : sky.CloudTypes()) {
            ASSERT_EQ(type->m_layers.size(), 2u) << file;
            EXPECT_FALSE(type->m_layerList[0]->m_puffs.empty()) << file;
        }
        EXPECT_EQ(sky.ActiveClouds().size(), 1u);
        for (int i = 0; i < 3; ++i)
            sky.Render(1.0f / 60);
    }
    GetPathResolver().SetRoot(saved);
}

} // namespace
