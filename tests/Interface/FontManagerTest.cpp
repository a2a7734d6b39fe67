// Bitmap fonts: fonts.dat, the glyph files and the text quads.

#include "InterfaceTestSupport.h"

#include "Scene/RenderObject.h"

namespace {

/// A font file: the header, then 69 glyph lines: 'x' in cells 0-64, 'A' (width 10) in row 4 column 1, the blank,
/// 'B', a word standing for its first letter, and byte 201.
std::string SmallFont(const char* widthKey = "width")
{
    // The header gives a 256 by 160 texture cut into 16 by 16 cells, which makes 16 cells per row
    // and 10 rows, 160 cells in all. Passing a key other than "width" spoils the first header
    // line.
    std::string text = std::string(widthKey) + "\t256\nheight\t160\nx\t16\ny\t16\n";
    // 65 filler glyphs take cells 0 to 64, so 'A' lands in cell 65: row 65 / 16 = 4, column 65 %
    // 16 = 1.
    for (int k = 0; k < 65; ++k)
        text += "x\t5\n";
    text += "A\t10\nspace\t6\nB\t7\nword\t9\n\xC9\t11\n";
    return text;
}

class Fonts : public InterfaceTest {
protected:
    void SetUp() override
    {
        InterfaceTest::SetUp();
        // Each fonts.dat line is name, spacing and layer: "small" adds 2 pixels to every glyph
        // width and has layer 3.
        Write("Data/Fonts/fonts.dat", "small\t2\t3\n");
        Write("Data/Fonts/small.fnt", SmallFont());
        m_object = std::make_unique<CPGameObject>("text");
        m_mesh = std::make_unique<CPRenderObject>(m_object.get());
        m_object->SetKind(GameObjectKind::Mesh);
        // BuildTextQuads writes into the object's render part, so the object must be a mesh
        // holding m_mesh; other tests change either one to see it refuse.
        m_object->SetRenderPart(CountedPtr<IPObject>(m_mesh.get()));
    }
    void TearDown() override
    {
        // The object, which refers to m_mesh as its render part, is released before the mesh.
        m_object.reset();
        m_mesh.reset();
        InterfaceTest::TearDown();
    }

    CPRenderObject* Build(const std::string& text, const std::string& font = "small")
    {
        // Every text starts with the pen at (100, 50).
        return m_fonts->BuildTextQuads(CountedPtr<CPGameObject>(m_object.get()), 100, 50, font, text).Get();
    }

    std::unique_ptr<CPGameObject> m_object;
    std::unique_ptr<CPRenderObject> m_mesh;
};

} // namespace

TEST_F(Fonts, AGlyphLineGivesItsCellAndAdvance)
{
    m_fonts->LoadFonts();
    const SPFont* font = m_fonts->FindFont("small");
    ASSERT_NE(font, nullptr);
    const float cv = 16.0f / 160.0f;
    const SPFont::Rect& a = font->rects['A'];
    // Column 1 of 16-pixel cells in a 256-pixel texture gives left = 16 / 256 = 0.0625. The right
    // edge adds the advance, 10 + 2 = 12 pixels, not the cell width.
    EXPECT_FLOAT_EQ(a.left, 0.0625f);
    EXPECT_FLOAT_EQ(a.top, 4 * cv);
    EXPECT_FLOAT_EQ(a.right, 0.0625f + 12.0f / 256.0f);
    EXPECT_FLOAT_EQ(a.bottom, 5 * cv);
    EXPECT_FLOAT_EQ(font->advances['A'], 12);
    EXPECT_FLOAT_EQ(font->advances[' '], 8) << "\"space\" defines the blank";
    EXPECT_FLOAT_EQ(font->advances['w'], 11) << "a word defines its first character";
    EXPECT_FLOAT_EQ(font->advances[0xC9], 13);
    EXPECT_FLOAT_EQ(font->advances['Z'], 0) << "a glyph the file does not give stays 0";
    EXPECT_FLOAT_EQ(font->lineHeight, 16);
    ASSERT_TRUE(font->material);
    // The material's layer is the fonts.dat layer, 3, plus 201.
    EXPECT_EQ(font->material->Layer(), 3 + 201);
    EXPECT_EQ(font->material->TypeName(), "CPMaterial - interface.fx");
}

TEST_F(Fonts, TextQuadsStepByTheAdvanceLessTwoAndCaretStartsALine)
{
    m_fonts->LoadFonts();
    CPRenderObject* mesh = Build("AB^C");
    ASSERT_EQ(mesh, m_mesh.get());
    const auto& v = mesh->LocalVertices();
    ASSERT_EQ(v.size(), 12u);
    // 'A' spans x 100 to 112 and y 50 to 66, one line height of 16.
    EXPECT_FLOAT_EQ(v[0].position.x, 100);
    EXPECT_FLOAT_EQ(v[0].position.y, 50);
    EXPECT_FLOAT_EQ(v[1].position.x, 112) << "the quad is as wide as the advance";
    EXPECT_FLOAT_EQ(v[2].position.y, 66);
    EXPECT_FLOAT_EQ(v[4].position.x, 110) << "B starts at x0 + advance(A) - 2";
    EXPECT_FLOAT_EQ(v[8].position.x, 100) << "C starts a new line";
    EXPECT_FLOAT_EQ(v[8].position.y, 66);
    EXPECT_FLOAT_EQ(v[0].uv0.x, 0.0625f);
    EXPECT_EQ(v[0].diffuse, 0u);
    // Each quad is two triangles over its four vertices, (0,1,2) and (0,2,3), offset by 4 per
    // glyph; the caret makes no quad, so four characters give three quads.
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(mesh->Indices(), indices);
    EXPECT_EQ(mesh->WorldVertices().size(), 12u) << "the second vertex list is a copy";
}

TEST_F(Fonts, MissingGlyphsAreZeroSizeQuadsThatMoveThePenBack)
{
    m_fonts->LoadFonts();
    const auto& v = Build("ZA")->LocalVertices();
    ASSERT_EQ(v.size(), 8u);
    // 'Z' has advance 0, so its quad has no width and the pen moves to 100 + 0 - 2 = 98 before
    // 'A'.
    EXPECT_FLOAT_EQ(v[0].position.x, v[1].position.x);
    EXPECT_FLOAT_EQ(v[4].position.x, 98);
    // Width 11 plus spacing 2 puts the right edge at 100 + 13.
    EXPECT_FLOAT_EQ(Build("\xC9")->LocalVertices()[1].position.x, 113) << "bytes past 127 index their own glyphs";
}

TEST_F(Fonts, AnEmptyTextEmptiesTheMeshAndSetsTheFontsMaterial)
{
    m_fonts->LoadFonts();
    // A first build fills the mesh, so the empty text must visibly clear it.
    Build("AB");
    CPRenderObject* mesh = Build("");
    EXPECT_TRUE(mesh->LocalVertices().empty());
    EXPECT_TRUE(mesh->Indices().empty());
    CountedPtr<CPMaterial> material;
    mesh->GetMaterial(material);
    EXPECT_EQ(material.Get(), m_fonts->FindFont("small")->material.Get());

    EXPECT_EQ(Build("AB", "nosuchfont"), m_mesh.get());
    EXPECT_TRUE(m_mesh->LocalVertices().empty()) << "an unknown font leaves the mesh empty";
}

TEST_F(Fonts, OnlyMeshObjectsTakeText)
{
    m_fonts->LoadFonts();
    Build("A");
    // A sprite object refuses the text and keeps the four vertices of the "A" built just before.
    m_object->SetKind(GameObjectKind::Sprite);
    EXPECT_EQ(Build("AB"), nullptr);
    EXPECT_EQ(m_mesh->LocalVertices().size(), 4u) << "nothing changed";
    m_object->SetKind(GameObjectKind::Mesh);
    m_object->SetRenderPart({});
    EXPECT_EQ(Build("AB"), nullptr) << "a mesh object without a render object";
    // A null object is refused as well.
    EXPECT_EQ(m_fonts->BuildTextQuads({}, 0, 0, "small", "A").Get(), nullptr);
}

TEST_F(Fonts, FontsDatFieldsAndFailures)
{
    // Fonts load in list order: "missing" has no .fnt file, "plain" has no spacing or layer,
    // "tight" has an empty spacing and layer 1, and "broken" has a bad header key and comes before
    // "late".
    Write("Data/Fonts/fonts.dat", "missing\t2\nplain\ntight\t\t1\nsmall\t2\nbroken\t2\nlate\t2\n");
    Write("Data/Fonts/plain.fnt", SmallFont());
    Write("Data/Fonts/tight.fnt", SmallFont());
    Write("Data/Fonts/broken.fnt", SmallFont("wide"));
    Write("Data/Fonts/late.fnt", SmallFont());
    LogCapture log;
    m_fonts->LoadFonts();
    EXPECT_EQ(m_fonts->FindFont("missing"), nullptr);
    EXPECT_TRUE(log.Contains("missing.fnt")) << "a missing font file skips only that font";
    ASSERT_NE(m_fonts->FindFont("plain"), nullptr);
    EXPECT_FLOAT_EQ(m_fonts->FindFont("plain")->advances['A'], 12) << "no spacing field: 2 pixels";
    // Without a layer field the layer reads 0, so the material sits at 201; the layer 1 of "tight"
    // gives 202.
    EXPECT_EQ(m_fonts->FindFont("plain")->material->Layer(), 201);
    ASSERT_NE(m_fonts->FindFont("tight"), nullptr);
    EXPECT_FLOAT_EQ(m_fonts->FindFont("tight")->advances['A'], 10) << "an empty spacing field reads 0";
    EXPECT_EQ(m_fonts->FindFont("tight")->material->Layer(), 202);
    // "small" comes before "broken" in the list, so it still loads.
    EXPECT_NE(m_fonts->FindFont("small"), nullptr);
    EXPECT_EQ(m_fonts->FindFont("broken"), nullptr);
    EXPECT_EQ(m_fonts->FindFont("late"), nullptr) << "a bad header stops every later font";
    EXPECT_TRUE(log.Contains("broken.fnt"));
}

TEST_F(Fonts, WithoutFontsDatThereAreNoFonts)
{
    // The resolver caches lookups, so the cache is cleared once the file is gone.
    std::filesystem::remove(m_folder.Path() / "Data/Fonts/fonts.dat");
    GetPathResolver().ClearCache();
    m_fonts->LoadFonts();
    EXPECT_EQ(m_fonts->FindFont("small"), nullptr);
    EXPECT_EQ(Build("A"), m_mesh.get());
    EXPECT_TRUE(m_mesh->LocalVertices().empty());
}

TEST_F(Fonts, GlyphLinesPastTheLastCellAreIgnored)
{
    std::string text = "width\t256\nheight\t160\nx\t16\ny\t16\n";
    // 160 filler lines fill all 10 rows of 16 cells, leaving no cell for 'A', so its line is
    // dropped and its advance stays 0.
    for (int k = 0; k < 160; ++k)
        text += "x\t5\n";
    text += "A\t10\n";
    Write("Data/Fonts/small.fnt", text);
    m_fonts->LoadFonts();
    EXPECT_FLOAT_EQ(m_fonts->FindFont("small")->advances['A'], 0);
}

TEST_F(Fonts, ATextTooLongForSixteenBitIndicesIsNotDrawn)
{
    m_fonts->LoadFonts();
    // 16383 glyphs need 65532 vertices. 16384 need 65536, one past the largest 16-bit value, so
    // that text is refused and logged.
    EXPECT_EQ(Build(std::string(16383, 'A'))->LocalVertices().size(), 16383u * 4);
    LogCapture log;
    EXPECT_EQ(Build(std::string(16384, 'A')), m_mesh.get());
    EXPECT_TRUE(m_mesh->LocalVertices().empty()) << "its indices would wrap around";
    EXPECT_TRUE(log.Contains("too long"));
}

TEST_F(Fonts, OutOfRangeNumbersAreRefusedWithTheirLine)
{
    // The layer is added to the font's render layer and the header divides every glyph: values that would
    // overflow or divide by zero are refused, naming the line that gives them.
    const std::string header = "// glyph table\nwidth\t256\nheight\t160\nx\t16\ny\t16\n";
    const struct {
        const char* name;
        std::string fontsDat;
        std::string fontFile;
        const char* message;
        int layer; ///< of the font's material, -1 when the font is skipped
    } cases[] = {
        {"huge layer", "// fonts\nsmall\t2\t2147483647\n", SmallFont(), "fonts.dat line 2: the layer 2147483647", 201},
        {"layer below the screens", "small\t2\t-7\n", SmallFont(), "fonts.dat line 1: the layer -7", 201},
        {"lowest screen layer", "small\t2\t-6\n", SmallFont(), nullptr, 195},
        {"infinite spacing", "\nsmall\tinf\n", SmallFont(), "fonts.dat line 2: the spacing inf", 201},
        {"zero width", "small\n", "width\t0\nheight\t160\nx\t16\ny\t16\n", "small.fnt line 1: width 0", -1},
        {"cell wider than the texture", "small\n", header.substr(0, header.find("x\t")) + "x\t300\ny\t16\n",
         "small.fnt line 4: x 300 is outside 1..256", -1},
        {"absurd glyph width", "small\n", header + "A\t1e300\nB\t7\n", "small.fnt line 6: the glyph width 1e300", 201},
    };
    for (const auto& c : cases) {
        Write("Data/Fonts/fonts.dat", c.fontsDat);
        Write("Data/Fonts/small.fnt", c.fontFile);
        FontManager fonts;
        LogCapture log;
        fonts.LoadFonts();
        // A case without a message must log nothing. -6 + 201 = 195 is the lowest accepted layer,
        // and a refused layer leaves the layer at 201.
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        else
            EXPECT_EQ(log.Text(), "") << c.name;
        const SPFont* font = fonts.FindFont("small");
        if (c.layer < 0) {
            EXPECT_EQ(font, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->material->Layer(), c.layer) << c.name;
        // B's line follows the refused value, and its width 7 plus a spacing of 2 gives 9, even
        // when the spacing field itself was refused.
        EXPECT_FLOAT_EQ(font->advances['B'], 9) << c.name << ": the lines after a refused value still count";
    }
}

TEST_F(Fonts, AnEmptyFontListIsReported)
{
    // A file holding only a comment and a blank line counts as listing no fonts.
    Write("Data/Fonts/fonts.dat", "// no fonts yet\n\n");
    LogCapture log;
    m_fonts->LoadFonts();
    EXPECT_TRUE(log.Contains("fonts.dat lists no fonts")) << log.Text();
}
