#pragma once
// Bitmap fonts: every font of "Data\Fonts\fonts.dat" (a texture of 10 rows of 16 glyph cells and a file of glyph
// widths) and the builder that turns a text into glyph quads in a game object's mesh. One instance, reached
// through GetFontManager().

#include "Base/ScopedRegistration.h"
#include "Core/GameObject.h"
#include "Render/Material.h"

#include <array>
#include <string>
#include <unordered_map>

class CPRenderObject;

class SPFont : public IPObject {
public:
    struct Rect {
        float left = 0, top = 0, right = 0, bottom = 0; ///< texture coordinates
    };

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "SPFont"; }

    CountedPtr<CPMaterial> material;
    std::array<Rect, 256> rects{};     ///< by character byte; all 0 for characters the font does not give
    std::array<float, 256> advances{}; ///< pixels, spacing included
    float lineHeight = 0;
};

class FontManager {
public:
    FontManager();
    virtual ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    /// Loads every font of fonts.dat. A font file whose header is wrong stops the loading there (logged).
    void LoadFonts();
    /// Replaces the mesh of a mesh object (kind 0) by the quads of the text, from (x, y) in screen pixels; '^'
    /// starts a new line. Returns the object's render object, or null (nothing changed) for another kind of
    /// object or one without a mesh.
    CountedPtr<CPRenderObject> BuildTextQuads(const CountedPtr<CPGameObject>& object, float x, float y,
                                              const std::string& font, const std::string& text);

    /// The bytes of the arrays BuildTextQuads makes for `text` in `font`: what a text's mesh holds beside itself.
    size_t TextQuadBytes(const std::string& font, const std::string& text) const;

    /// The font of that name, or null.
    SPFont* FindFont(const std::string& name) const;

private:
    bool LoadFont(const std::string& name, float spacing, int32_t layer);

    std::unordered_map<std::string, std::unique_ptr<SPFont>> m_fonts;
    ScopedRegistration<FontManager> m_registration; ///< last: set after the other members, cleared before
};

/// The font manager, or null when none exists.
FontManager* GetFontManager();
