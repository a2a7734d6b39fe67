/*
 * Tests the parser that turns description text into a DescriptionFile. The result holds the value
 * of the first line, named sections of lower-cased keys and values, and lists of sprite,
 * level-of-detail, light, key point and particle system entries gathered from anywhere in the
 * file. The texts are built with RdfWriter, whose first argument becomes the first line's value.
 */
#include "Scene/DescriptionFile.h"

#include "scenewriters/SceneWriters.h"

#include <gtest/gtest.h>

using scenewriters::RdfWriter;

namespace {

// Parses the whole text into a fresh DescriptionFile and returns it; the empty text in FirstLine
// gives a file with nothing set.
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
    // A sprite before any section is still collected and lower-cased, while an ordinary key there,
    // such as visible, is dropped.
    EXPECT_EQ(file.sprites[0], "glow,1,2,3,0.5,,0,0,1,0.3");
    EXPECT_EQ(file.sprites[1], "inside,0,0,0,1");
    // Body and body are one section after lower-casing, so only body and other exist.
    EXPECT_EQ(file.sections.size(), 2u);
    const DescriptionSection& body = file.sections.at("body");
    EXPECT_EQ(body.at("effectfile"), "second.fx") << "a reopened section merges; the later line wins";
    EXPECT_FALSE(body.count("texturefile1"));
    EXPECT_FALSE(body.count("visible"));
    EXPECT_EQ(body.at("unknown"), "kept") << "an empty [] line does not end the file";
    EXPECT_EQ(body.at("param"), "a") << "text after a second = is dropped";
    EXPECT_EQ(file.sections.at("other").at("type"), "3");
    // Entries such as lod, light, linekeypoint and psystem are gathered at file level rather than
    // stored under their section.
    EXPECT_EQ(file.lods, std::vector<std::string>{"far.rdf,50"});
    EXPECT_EQ(file.lights, std::vector<std::string>{"l,p"});
    EXPECT_EQ(file.keyPoints, std::vector<std::string>{"1,2,3"});
    EXPECT_EQ(file.particleSystems, std::vector<std::string>{"smoke,p,0,0,0,1,a"});
    // linecolor appears twice; the later value wins and is lower-cased.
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
    // Comment and blank lines are skipped before the first line is taken; its value after = loses
    // surrounding spaces, the carriage return and the quotes, and a line without = gives an empty
    // value.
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
    // Leading spaces are trimmed from each field, and an empty field between two commas is kept.
    const auto fields = SplitFields("a, b,,c", ",");
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(FieldAt(fields, 3), "c");
    // An index past the end yields an empty string.
    EXPECT_EQ(FieldAt(fields, 9), "");
}

} // namespace
