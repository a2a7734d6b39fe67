#include "Interface/FontManager.h"

#include "Base/Log.h"
#include "Core/DataFile.h"
#include "Core/TextReader.h"
#include "Interface/InterfaceNumbers.h"
#include "Scene/RenderObject.h"

namespace {

FontManager* g_fontManager = nullptr;

constexpr int kRows = 10;
constexpr int kColumns = 16;
// Vertex indices are 16 bits: past this many quads they would wrap around.
constexpr size_t kMaxQuads = 16383;

// The pen steps back by this much after every glyph, so that neighbouring quads overlap by the spacing.
constexpr float kPenOverlap = 2.0f;

bool ReadHeader(TextReader& reader, const char* key, int32_t& value)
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
    value = ReadInteger(number);
    return true;
}

} // namespace

FontManager::FontManager()
{
    g_fontManager = this;
}

FontManager::~FontManager()
{
    if (g_fontManager == this)
        g_fontManager = nullptr;
}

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
    DataFile list("Data\\Fonts\\fonts.dat");
    if (Failed(list.Load())) {
        LogError("Fonts: Data\\Fonts\\fonts.dat cannot be read; there are no fonts\n");
        return;
    }
    TextReader reader(list.GetData(), list.GetLength());
    std::string line;
    while (reader.ReadLine(line)) {
        StringTokenizer fields(line, "\t", true);
        std::string name, spacingText, layerText;
        fields.NextToken(name);
        // A missing spacing is 2 pixels; one that is present but empty reads 0.
        const bool hasSpacing = fields.NextToken(spacingText);
        fields.NextToken(layerText);
        const float spacing = hasSpacing ? static_cast<float>(ReadReal(spacingText)) : 2.0f;
        if (!LoadFont(name, spacing, ReadInteger(layerText)))
            return;
    }
}

bool FontManager::LoadFont(const std::string& name, float spacing, int32_t layer)
{
    const std::string path = "Data\\Fonts\\" + name + ".fnt";
    DataFile file(path);
    if (Failed(file.Load())) {
        LogError("Fonts: %s cannot be read; the font \"%s\" is skipped\n", path.c_str(), name.c_str());
        return true;
    }
    TextReader reader(file.GetData(), file.GetLength());
    int32_t width = 0, height = 0, cellWidth = 0, cellHeight = 0;
    if (!ReadHeader(reader, "width", width) || !ReadHeader(reader, "height", height) ||
        !ReadHeader(reader, "x", cellWidth) || !ReadHeader(reader, "y", cellHeight)) {
        LogError("Fonts: %s lacks its width, height, x and y lines; no further font is loaded\n", path.c_str());
        return false;
    }

    auto font = std::make_unique<SPFont>();
    const float w = static_cast<float>(width);
    const float cu = static_cast<float>(cellWidth) / w;
    const float cv = static_cast<float>(cellHeight) / static_cast<float>(height);
    font->lineHeight = static_cast<float>(cellHeight);
    std::string line;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            if (!reader.ReadLine(line))
                break;
            StringTokenizer fields(line, "\t", false);
            std::string character, glyphWidth;
            fields.NextToken(character);
            fields.NextToken(glyphWidth);
            const uint8_t glyph = character == "space" ? 32
                                  : character.empty()  ? 0
                                                       : static_cast<uint8_t>(character[0]);
            const float advance = static_cast<float>(ReadReal(glyphWidth)) + spacing;
            const float left = static_cast<float>(column) * cu;
            const float top = static_cast<float>(row) * cv;
            font->rects[glyph] = {left, top, left + advance / w, top + cv};
            font->advances[glyph] = advance;
        }
    }
    if (MaterialManager* materials = GetMaterialManager())
        font->material = materials->GetMaterial(layer + 201, "interface.fx", {name + ".tga"});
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
    std::vector<MeshVertex>& vertices = mesh->LocalVertices();
    std::vector<uint16_t>& indices = mesh->Indices();
    vertices.clear();
    indices.clear();
    mesh->WorldVertices().clear();

    const SPFont* font = FindFont(fontName);
    if (!font)
        return CountedPtr<CPRenderObject>(mesh);
    mesh->SetMaterial(font->material);

    size_t quads = 0;
    for (char c : text)
        quads += c != '^';
    if (quads > kMaxQuads) {
        static bool logged = false;
        if (!logged)
            LogError("Fonts: a text of %zu glyphs is too long to draw\n", quads);
        logged = true;
        return CountedPtr<CPRenderObject>(mesh);
    }
    vertices.reserve(quads * 4);
    indices.reserve(quads * 6);

    float penX = x;
    float penY = y;
    for (char c : text) {
        const auto glyph = static_cast<uint8_t>(c);
        if (glyph == '^') {
            penY += font->lineHeight;
            penX = x;
            continue;
        }
        const SPFont::Rect& rect = font->rects[glyph];
        const float advance = font->advances[glyph];
        const float h = font->lineHeight;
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
        for (uint16_t offset : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(base + offset));
        penX += advance - kPenOverlap;
    }
    mesh->WorldVertices() = vertices;
    return CountedPtr<CPRenderObject>(mesh);
}
