/*
 * Loads bitmap fonts and builds text meshes from them. LoadFonts reads fonts.dat one line per font
 * (name, spacing, layer), checks the numbers and passes each to LoadFont, which reads the font
 * file's four header lines and then one line per glyph cell into an SPFont's texture rectangles
 * and advances before storing it by name. BuildTextQuads looks a font up by name and rewrites a
 * mesh object's vertex and index arrays with one quad per glyph, and TextQuadBytes gives the size
 * of those arrays for the same font and text.
 */
#include "Interface/FontManager.h"

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/TextReader.h"
#include "Interface/InterfaceNumbers.h"
#include "Render/RenderLayer.h"
#include "Scene/RenderObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Set and cleared by FontManager's registration member.
FontManager* g_fontManager = nullptr;

// Together 160 glyph lines per font, read row by row.
constexpr int kRows = 10;
constexpr int kColumns = 16;
// Vertex indices are 16 bits: past this many quads they would wrap around.
constexpr size_t kMaxQuads = 16383;

// The pen steps back by this much after every glyph, so that neighbouring quads overlap by the spacing.
constexpr float kPenOverlap = 2.0f;

// A font's material goes to the render layer of its fonts.dat layer plus this, just above the screens of the
// same layer; fonts.dat layers outside the screen layers are refused.
constexpr int32_t kFontLayerBase = 201;
// The lowest layer puts a font exactly at kScreenLayer once kFontLayerBase is added.
constexpr int32_t kLowestFontLayer = kScreenLayer - kFontLayerBase;
// Keeps layer plus kFontLayerBase within int32_t.
constexpr int32_t kHighestFontLayer = std::numeric_limits<int32_t>::max() - kFontLayerBase;
// Texture sides and spacings beyond this many pixels come only from a broken line.
constexpr int32_t kMaxTextureSide = 16384;
constexpr double kMaxSpacing = 1024;

struct HeaderValue {
    int32_t value = 0;
    int32_t line = 0; ///< in the font file
};

// Reads one "key<TAB>number" line; false at end of text or when the name differs, so the four
// header lines must come in the order width, height, x, y.
bool ReadHeader(TextReader& reader, const char* key, HeaderValue& header)
{
    std::string line;
    if (!reader.ReadLine(line))
        return false;
    StringTokenizer fields(line, "\t", true);
    std::string name, number;
    fields.NextToken(name);
    fields.NextToken(number);
    if (name != key)
        return false;
    header = {ReadInteger(number), reader.GetLineNumber()};
    return true;
}

/// Whether a header value lies in [1, limit]; logs the line that gives it otherwise.
bool HeaderInRange(const std::string& path, const char* key, const HeaderValue& header, int32_t limit)
{
    // Cells are held within the texture (x up to width, y up to height), so cu and cv lie in (0,
    // 1].
    if (header.value >= 1 && header.value <= limit)
        return true;
    LogError("Fonts: %s line %d: %s %d is outside 1..%d; the font is skipped\n", path.c_str(), header.line, key,
             header.value, limit);
    return false;
}

/// The glyphs of a text: every character but the line breaks.
size_t QuadCount(const std::string& text)
{
    // Example: "AB^C" gives 4 characters minus 1 break, 3 quads.
    return text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), '^'));
}

} // namespace

FontManager::FontManager() : m_registration(&g_fontManager, this, "FontManager") {}

FontManager::~FontManager() = default;

FontManager* GetFontManager()
{
    return g_fontManager;
}

SPFont* FontManager::FindFont(const std::string& name) const
{
    const auto found = m_fonts.find(name);
    return found == m_fonts.end() ? nullptr : found->second.get();
}

void FontManager::LoadFonts()
{
    const std::string listPath = "Data\\Fonts\\fonts.dat";
    DataFile list(listPath, kFontListFileLimit);
    if (Failed(list.Load())) {
        LogError("Fonts: %s cannot be read; there are no fonts\n", listPath.c_str());
        return;
    }
    TextReader reader(list.GetData(), list.GetLength());
    std::string line;
    // True after any line, even an empty one.
    bool listed = false;
    while (reader.ReadLine(line)) {
        listed = true;
        const int32_t lineNumber = reader.GetLineNumber();
        StringTokenizer fields(line, "\t", true);
        std::string name, spacingText, layerText;
        fields.NextToken(name);
        // A missing spacing is 2 pixels; one that is present but empty reads 0.
        const bool hasSpacing = fields.NextToken(spacingText);
        fields.NextToken(layerText);
        double spacing = hasSpacing ? ReadReal(spacingText) : 2.0;
        // Written as a negated test so that a NaN spacing also falls back to 2.
        if (!(std::fabs(spacing) <= kMaxSpacing)) {
            LogError("Fonts: %s line %d: the spacing %s of \"%s\" is outside -%g..%g pixels; it is 2\n",
                     listPath.c_str(), lineNumber, Excerpt(spacingText).c_str(), Excerpt(name).c_str(), kMaxSpacing,
                     kMaxSpacing);
            spacing = 2.0;
        }
        int32_t layer = ReadInteger(layerText);
        if (layer < kLowestFontLayer || layer > kHighestFontLayer) {
            LogError("Fonts: %s line %d: the layer %s of \"%s\" is outside %d..%d; it is 0\n", listPath.c_str(),
                     lineNumber, Excerpt(layerText).c_str(), Excerpt(name).c_str(), kLowestFontLayer,
                     kHighestFontLayer);
            layer = 0;
        }
        // False only for a broken header: the fonts before it stay loaded and the rest are not
        // read.
        if (!LoadFont(name, static_cast<float>(spacing), layer))
            return;
    }
    if (!listed)
        LogError("Fonts: %s lists no fonts; no text is drawn\n", listPath.c_str());
}

bool FontManager::LoadFont(const std::string& name, float spacing, int32_t layer)
{
    const std::string path = "Data\\Fonts\\" + name + ".fnt";
    DataFile file(path, kFontFileLimit);
    if (Failed(file.Load())) {
        LogError("Fonts: %s cannot be read; the font \"%s\" is skipped\n", Excerpt(path).c_str(),
                 Excerpt(name).c_str());
        // An unreadable file skips only this font.
        return true;
    }
    TextReader reader(file.GetData(), file.GetLength());
    HeaderValue width, height, cellWidth, cellHeight;
    if (!ReadHeader(reader, "width", width) || !ReadHeader(reader, "height", height) ||
        !ReadHeader(reader, "x", cellWidth) || !ReadHeader(reader, "y", cellHeight)) {
        LogError("Fonts: %s lacks its width, height, x and y lines (line %d); no further font is loaded\n",
                 path.c_str(), reader.GetLineNumber());
        return false;
    }
    // The header's numbers divide and scale every glyph: a zero or absurd one would make no usable font.
    if (!HeaderInRange(path, "width", width, kMaxTextureSide) ||
        !HeaderInRange(path, "height", height, kMaxTextureSide) ||
        !HeaderInRange(path, "x", cellWidth, width.value) || !HeaderInRange(path, "y", cellHeight, height.value))
        return true;

    auto font = std::make_unique<SPFont>();
    const float w = static_cast<float>(width.value);
    // Cell size as a fraction of the texture: a 256-wide texture with 16-pixel cells gives cu
    // 0.0625.
    const float cu = static_cast<float>(cellWidth.value) / w;
    const float cv = static_cast<float>(cellHeight.value) / static_cast<float>(height.value);
    font->lineHeight = static_cast<float>(cellHeight.value);
    std::string line;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // At end of file each remaining row breaks at once, leaving its glyphs empty.
            if (!reader.ReadLine(line))
                break;
            StringTokenizer fields(line, "\t", false);
            std::string character, glyphWidth;
            fields.NextToken(character);
            fields.NextToken(glyphWidth);
            // The glyph byte: "space" gives 32, an empty field 0, anything else its first byte; a
            // later line for the same byte overwrites the earlier one.
            const uint8_t glyph = character == "space" ? 32
                                  : character.empty()  ? 0
                                                       : static_cast<uint8_t>(character[0]);
            const double widthValue = ReadReal(glyphWidth);
            // The same negated test keeps out NaN; a rejected line still uses up its cell.
            if (!(std::fabs(widthValue) <= width.value)) {
                LogError("Fonts: %s line %d: the glyph width %s is outside -%d..%d; the glyph stays empty\n",
                         path.c_str(), reader.GetLineNumber(), Excerpt(glyphWidth).c_str(), width.value, width.value);
                continue;
            }
            const float advance = static_cast<float>(widthValue) + spacing;
            const float left = static_cast<float>(column) * cu;
            const float top = static_cast<float>(row) * cv;
            // The quad's texture width follows the advance, spacing included: a 256-wide texture,
            // glyph width 10 and spacing 2 give an advance of 12 and right = left + 12/256.
            font->rects[glyph] = {left, top, left + advance / w, top + cv};
            font->advances[glyph] = advance;
        }
    }
    // Without a material manager the font is stored without a material.
    if (MaterialManager* materials = GetMaterialManager())
        font->material = materials->GetMaterial(layer + kFontLayerBase, "interface.fx", {name + ".tga"});
    // A repeated name replaces the earlier font.
    m_fonts[name] = std::move(font);
    return true;
}

CountedPtr<CPRenderObject> FontManager::BuildTextQuads(const CountedPtr<CPGameObject>& object, float x, float y,
                                                       const std::string& fontName, const std::string& text)
{
    if (!object || object->GetKind() != GameObjectKind::Mesh)
        return {};
    auto* mesh = dynamic_cast<CPRenderObject*>(object->GetRenderPart().Get());
    if (!mesh)
        return {};
    // The arrays are made anew at their exact size, so that what a mesh holds follows its text down as well as up
    // (TextQuadBytes tells it before).
    std::vector<MeshVertex>().swap(mesh->LocalVertices());
    std::vector<MeshVertex>().swap(mesh->WorldVertices());
    std::vector<uint16_t>().swap(mesh->Indices());

    const SPFont* font = FindFont(fontName);
    // An unknown font leaves the mesh empty but still returns it.
    if (!font)
        return CountedPtr<CPRenderObject>(mesh);
    mesh->SetMaterial(font->material);

    const size_t quads = QuadCount(text);
    if (quads > kMaxQuads) {
        // Logged once per process, not once per text.
        static bool logged = false;
        if (!logged)
            LogError("Fonts: a text of %zu glyphs is too long to draw\n", quads);
        logged = true;
        return CountedPtr<CPRenderObject>(mesh);
    }
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(quads * 4);
    indices.reserve(quads * 6);

    float penX = x;
    float penY = y;
    for (char c : text) {
        const auto glyph = static_cast<uint8_t>(c);
        // A break moves down one line height and back to the starting x, and makes no quad.
        if (glyph == '^') {
            penY += font->lineHeight;
            penX = x;
            continue;
        }
        // A byte the font lacks has a zero rectangle and advance: its quad is degenerate and the
        // pen still steps back 2.
        const SPFont::Rect& rect = font->rects[glyph];
        const float advance = font->advances[glyph];
        const float h = font->lineHeight;
        // At most 16383 quads means at most 65532 vertices, so every base fits in 16 bits.
        const auto base = static_cast<uint16_t>(vertices.size());
        const struct {
            float x, y, u, v;
        } corners[4] = {
            {penX, penY, rect.left, rect.top},
            {penX + advance, penY, rect.right, rect.top},
            {penX + advance, penY + h, rect.right, rect.bottom},
            {penX, penY + h, rect.left, rect.bottom},
        };
        for (const auto& corner : corners) {
            MeshVertex vertex;
            vertex.position = {corner.x, corner.y, 0};
            vertex.uv0 = {corner.u, corner.v};
            vertices.push_back(vertex);
        }
        // Two triangles, corners 0-1-2 and 0-2-3.
        for (uint16_t offset : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(base + offset));
        // Example: an advance of 12 moves the pen 10 pixels.
        penX += advance - kPenOverlap;
    }
    // The world vertices take a copy before the local ones are moved in.
    mesh->WorldVertices() = std::vector<MeshVertex>(vertices);
    mesh->LocalVertices() = std::move(vertices);
    mesh->Indices() = std::move(indices);
    return CountedPtr<CPRenderObject>(mesh);
}

size_t FontManager::TextQuadBytes(const std::string& fontName, const std::string& text) const
{
    const size_t quads = QuadCount(text);
    // Zero whenever BuildTextQuads leaves the arrays empty for an unknown font or a text that is
    // too long; 3 quads give 24 MeshVertex sizes plus 36 bytes.
    if (!FindFont(fontName) || quads > kMaxQuads)
        return 0;
    // The local and the world vertices, and the indices.
    return quads * (8 * sizeof(MeshVertex) + 6 * sizeof(uint16_t));
}
