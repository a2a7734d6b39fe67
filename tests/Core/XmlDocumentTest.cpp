/*
 * Loads game object descriptions through CPGameObject and checks the XML document the object
 * keeps. Names are looked up under Data/Descriptions in any letter case, either on disk or in a
 * pack archive built in the test, and every load replaces what the object held before. The fixture
 * points the path resolver at a fresh temporary folder and empties the pack list before and after
 * each test, so no archive outlives its test. Failed loads return false and leave the parser's
 * error text. Size, depth and attribute limits are enforced before any parsing starts.
 */
#include "Core/XmlDocument.h"

#include "Core/DataFileLimits.h"
#include "Core/GameObject.h"
#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Core/PackWriter.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
    }
    void TearDown() override { ClearPackArchives(); }

    /// A game object whose description is the file of that name under Data/Descriptions.
    bool Load(CPGameObject& object, const std::string& name)
    {
        object.SetDescriptionName(name);
        return object.LoadDescription();
    }

    TempDir m_dir;
};

// Builds depth nested empty e elements, all opened before any closes, so the depth counted for the
// result equals depth.
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

TEST_F(XmlDocumentTest, ADescriptionLoadsFromDiskAndASecondLoadReplacesTheFirst)
{
    m_dir.Write("Data/Descriptions/jeep.xml", "<?xml version=\"1.0\"?>\n<car><wheel radius=\"0.4\"/></car>\n");
    m_dir.Write("Data/Descriptions/camera.xml", "<camera distance=\"7\"/>");
    CPGameObject object("jeep");
    ASSERT_TRUE(Load(object, "Jeep.XML")) << "names match in any case";
    TiXmlElement* car = object.GetDescription().RootElement();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->ValueStr(), "car");
    EXPECT_STREQ(car->FirstChildElement("wheel")->Attribute("radius"), "0.4");
    // The document's value is the path built from the requested name, with backslashes and the
    // name's own case rather than the case of the file on disk.
    EXPECT_EQ(object.GetDescription().ValueStr(), "Data\\Descriptions\\Jeep.XML");

    ASSERT_TRUE(Load(object, "camera.xml"));
    EXPECT_EQ(object.GetDescription().RootElement()->ValueStr(), "camera");
    EXPECT_EQ(object.GetDescription().RootElement()->NextSiblingElement(), nullptr);
    EXPECT_EQ(object.GetDescription().FirstChild("car"), nullptr) << "nothing of the first document is left";
}

TEST_F(XmlDocumentTest, ADescriptionOnlyInAPackLoads)
{
    PackNode file{"tank.xml", false, {}, {}};
    const std::string text = "<tank armour=\"3\"/>";
    file.data.assign(text.begin(), text.end());
    // The image mirrors the disk layout Data/Descriptions/tank.xml and is written as
    // Data/game1.dat, where LoadPackArchives finds it; no tank.xml exists on disk.
    PackNode root{"Data", true, {}, {PackNode{"Descriptions", true, {}, {file}}}};
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildPackImage(root, image, error)) << error;
    m_dir.Write("Data/game1.dat", std::string(image.begin(), image.end()));
    ASSERT_EQ(LoadPackArchives(), S_OK);

    CPGameObject object("tank");
    ASSERT_TRUE(Load(object, "tank.xml"));
    EXPECT_STREQ(object.GetDescription().RootElement()->Attribute("armour"), "3");
}

TEST_F(XmlDocumentTest, FailedLoadsReportFalseWithTheParsersErrors)
{
    m_dir.Write("Data/Descriptions/empty.xml", "");
    m_dir.Write("Data/Descriptions/broken.xml", "<car>\n  <wheel></car>");
    m_dir.Write("Data/Descriptions/good.xml", "<good/>");
    struct Case {
        const char* name;
        bool error;
        const char* description; ///< the document's error text
        const char* logged;      ///< what the log says, or null when nothing is logged here
    };
    // An empty file is no parser error and has no error text, yet Load still reports false. The
    // broken file's log line is matched by the tail of its message after the quoted name.
    const Case cases[] = {
        {"missing.xml", true, "Failed to open file", nullptr},
        {"", true, "Failed to open file", "no file name"},
        {"empty.xml", false, "", nullptr},
        {"broken.xml", true, "Error reading end tag.", "broken.xml\": Error reading end tag."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPGameObject object("car");
        // Loading a good document first shows whether each failed load throws the earlier one
        // away.
        ASSERT_TRUE(Load(object, "good.xml")) << "a document is there before the failed load";
        LogCapture log;
        EXPECT_FALSE(Load(object, c.name));
        EXPECT_EQ(object.GetDescription().Error(), c.error);
        EXPECT_STREQ(object.GetDescription().ErrorDesc(), c.description);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        if (std::string(c.name) != "broken.xml") {
            EXPECT_EQ(object.GetDescription().FirstChild(), nullptr) << "the earlier document is gone";
        }
    }
}

// Builds one self-closing element e with count attributes named a0 up to a(count-1), each set to
// 1.
std::string Attributed(int count)
{
    std::string text = "<e";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text + "/>";
}

TEST_F(XmlDocumentTest, OversizedDeepOrAttributeHeavyFilesAreRefusedBeforeParsing)
{
    m_dir.Write("Data/Descriptions/deep.xml", Nested(10000));
    m_dir.Write("Data/Descriptions/limit.xml", Nested(kXmlMaxDepth));
    m_dir.Write("Data/Descriptions/over.xml", Nested(kXmlMaxDepth + 1));
    m_dir.Write("Data/Descriptions/attributes.xml", Attributed(kXmlMaxAttributes));
    m_dir.Write("Data/Descriptions/crowded.xml", Attributed(kXmlMaxAttributes + 1));
    // Far past the attribute limit, as one element filling the file: the parser would compare every pair.
    m_dir.Write("Data/Descriptions/packed.xml", Attributed(80000));
    // The 3 bytes of <a>, the 4 of </a> and limit − 6 spaces make limit + 1 bytes, one byte over
    // the limit.
    m_dir.Write("Data/Descriptions/huge.xml",
                "<a>" + std::string(size_t(kXmlDescriptionFileLimit.bytes) - 6, ' ') + "</a>");

    CPGameObject object("object");
    LogCapture log;
    // A file exactly at the depth limit or the attribute limit still loads; one more of either is
    // refused.
    EXPECT_TRUE(Load(object, "limit.xml"));
    EXPECT_TRUE(Load(object, "attributes.xml"));
    const struct {
        const char* name;
        const char* logged;
    } refused[] = {
        {"deep.xml", "not parsed"},
        {"over.xml", "not parsed"},
        {"crowded.xml", "not parsed"},
        {"packed.xml", "not parsed"},
        {"huge.xml", "over the 1048576 bytes a file of its kind (XML description) may hold"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_FALSE(Load(object, c.name));
        EXPECT_TRUE(object.GetDescription().Error());
        EXPECT_EQ(object.GetDescription().FirstChild(), nullptr);
        // Structural refusals log "not parsed"; the size refusal names the limit of 1048576 bytes
        // and the kind of file.
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
}

TEST(XmlNestingDepth, CountsOnlyWhatTheParserDescendsInto)
{
    struct Case {
        const char* text;
        int depth;
    };
    // The depth is the most elements open at once, and self-closing ones add nothing. For example,
    // in <a><b></a></a></a><c><d> the elements a and b reach 2, the three closes stop at 0, and
    // then c and d reach 2 again.
    const Case cases[] = {
        {"", 0},
        {"<a/>", 0},
        {"<a></a><b></b>", 1},
        {"<a><b><c/></b></a>", 2},
        {"<a x=\"<b><c>\" y='/>'><b/></a>", 1},              // quoted values hide tags
        {"<a x = \"<b>\"><b>", 2},                           // blanks around '='
        {"<a><!-- <b><c><d> --><![CDATA[<e><f>]]></a>", 1},  // comments and character data
        {"<?xml version=\"1.0 > <q\"?><a><b></b></a>", 2},   // a quoted version may hold '>'
        {"<?xml foo=\"a><b><c><d>", 3},                      // other declaration words end at '>'
        {"<!DOCTYPE a><a>< b><c>", 2},                       // unknown tags end at '>'
        {"<a><b></a></a></a><c><d>", 2},                     // surplus end tags never go below zero
        {"<\xC3\xA9l><\xC3\xA9l>", 2},                       // names may start with any byte from 127 up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The length is passed separately, so exactly that many bytes are read.
        EXPECT_EQ(XmlNestingDepth(c.text, std::char_traits<char>::length(c.text)), c.depth);
    }
}

} // namespace
