#include "Scene/DescriptionFile.h"
#include "Scene/TextNumbers.h"

#include "scenewriters/SceneWriters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

using scenewriters::RdfWriter;

namespace {

DescriptionFile Parse(const std::string& text)
{
    DescriptionFile file;
    ParseDescription(text.data(), static_cast<int32_t>(text.size()), file);
    return file;
}

TEST(DescriptionFile, Grammar)
{
    const DescriptionFile file = Parse(RdfWriter("Car.P3D")
                                           .Key("visible", "0") // before any section: no place to go
                                           .Key("Sprite", "Glow,1,2,3,0.5,,0,0,1,0.3")
                                           .Section("Body")
                                           .Key("EffectFile", "First.fx")
                                           .Line("texturefile1 = skip.tga // commented out, value and all")
                                           .Key("sprite", "inside,0,0,0,1")
                                           .Line("[]")
                                           .Key("Unknown", "Kept")
                                           .Line("param = a=b")
                                           .Section("other")
                                           .Key("type", "3")
                                           .Section("body")
                                           .Key("effectfile", "Second.FX")
                                           .Key("lod", "far.rdf,50")
                                           .Key("light", "l,p")
                                           .Key("linekeypoint", "1,2,3")
                                           .Key("psystem", "smoke,p,0,0,0,1,a")
                                           .Key("linecolor", "ff00ff00")
                                           .Key("linecolor", "FF112233")
                                           .Key("description", "Car.xml")
                                           .Key("shadowtextures", "shadows,_s,_sh.fx")
                                           .Text());
    EXPECT_EQ(file.firstValue, "Car.P3D"); // the first line keeps its case
    ASSERT_EQ(file.sprites.size(), 2u);
    EXPECT_EQ(file.sprites[0], "glow,1,2,3,0.5,,0,0,1,0.3");
    EXPECT_EQ(file.sprites[1], "inside,0,0,0,1");
    EXPECT_EQ(file.sections.size(), 2u);
    const DescriptionSection& body = file.sections.at("body");
    EXPECT_EQ(body.at("effectfile"), "second.fx") << "a reopened section merges; the later line wins";
    EXPECT_FALSE(body.count("texturefile1"));
    EXPECT_FALSE(body.count("visible"));
    EXPECT_EQ(body.at("unknown"), "kept") << "an empty [] line does not end the file";
    EXPECT_EQ(body.at("param"), "a") << "text after a second = is dropped";
    EXPECT_EQ(file.sections.at("other").at("type"), "3");
    EXPECT_EQ(file.lods, std::vector<std::string>{"far.rdf,50"});
    EXPECT_EQ(file.lights, std::vector<std::string>{"l,p"});
    EXPECT_EQ(file.keyPoints, std::vector<std::string>{"1,2,3"});
    EXPECT_EQ(file.particleSystems, std::vector<std::string>{"smoke,p,0,0,0,1,a"});
    EXPECT_EQ(file.lineColour, "ff112233");
    EXPECT_EQ(file.description, "car.xml");
    EXPECT_EQ(file.shadowTextures, "shadows,_s,_sh.fx");
}

TEST(DescriptionFile, FirstLine)
{
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"mesh = Anim;idle,x.anm\n", "Anim;idle,x.anm"},
        {"anything=empty\n", "empty"},
        {"[Box.p3d]\n", ""},                  // a header as first line has no "="
        {"name only\n[s]\n", ""},
        {"// comment\n\n  mesh = \"a b.p3d\"  \r\n", "a b.p3d"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text).firstValue, c.value) << c.text;
}

TEST(DescriptionFile, FieldsOfEntries)
{
    const auto fields = SplitFields("a, b,,c", ",");
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(FieldAt(fields, 3), "c");
    EXPECT_EQ(FieldAt(fields, 9), "");
}

TEST(TextNumbers, LongestValidPrefixSaturating)
{
    struct IntCase {
        const char* text;
        int32_t value;
    };
    for (const IntCase& c : std::initializer_list<IntCase>{{"3", 3},
                                                           {" -17x", -17},
                                                           {"+4", 4},
                                                           {"1e3", 1},
                                                           {"", 0},
                                                           {"abc", 0},
                                                           {"0x10", 0},
                                                           {"99999999999", INT_MAX},
                                                           {"-99999999999999999999", INT_MIN},
                                                           {"2147483647", INT_MAX},
                                                           {"-2147483648", INT_MIN}})
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;

    struct FloatCase {
        const char* text;
        float value;
    };
    for (const FloatCase& c : std::initializer_list<FloatCase>{{"0.5", 0.5f},
                                                               {" -2.25abc", -2.25f},
                                                               {"1e3", 1000.0f},
                                                               {"1e", 1.0f},
                                                               {".5", 0.5f},
                                                               {"5.", 5.0f},
                                                               {".", 0.0f},
                                                               {"inf", 0.0f},
                                                               {"nan", 0.0f},
                                                               {"0x1p3", 0.0f},
                                                               {"1e999", FLT_MAX},
                                                               {"-1e999", -FLT_MAX},
                                                               {"1e-999", 0.0f},
                                                               {"3.5e38", FLT_MAX}})
        EXPECT_EQ(TextToFloat(c.text), c.value) << c.text;

    EXPECT_EQ(TextToHex("ff00ff00"), 0xFF00FF00u);
    EXPECT_EQ(TextToHex("0x1A"), 0x1Au);
    EXPECT_EQ(TextToHex("123456789abc"), 0xFFFFFFFFu);
    EXPECT_EQ(TextToHex("zz"), 0u);

    EXPECT_EQ(FloatToIntSaturated(2.9f), 2);
    EXPECT_EQ(FloatToIntSaturated(-2.9f), -2);
    EXPECT_EQ(FloatToIntSaturated(1e20f), INT_MAX);
    EXPECT_EQ(FloatToIntSaturated(-1e20f), INT_MIN);
    EXPECT_EQ(FloatToIntSaturated(std::nanf("")), 0);
    EXPECT_EQ(SaturatingAdd(INT_MAX, 3), INT_MAX);
    EXPECT_EQ(SaturatingAdd(INT_MIN, -3), INT_MIN);
    EXPECT_EQ(SaturatingAdd(17, 3), 20);
}

} // namespace
