/*
 * Turns a typed character code, or a whole string, into an edit box's new text and redraws the
 * box. EditBoxTextAfterKey works out the new text without touching the box; EditBoxTypeKey and
 * EditBoxSetText store a result and then call Rebuild, which regenerates the glyph quads with the
 * caret appended. The box's maxLength, clamped at zero, bounds every append and every set.
 */
#include "Game/EditBoxTyping.h"

#include "Base/Log.h"
#include "Interface/FontManager.h"
#include "Interface/Screen.h"
#include "Scene/RenderObject.h"

#include <algorithm>
#include <cmath>

namespace {

// A negative maxLength clamps to 0, so such a box takes no letters or spaces and EditBoxSetText
// stores an empty text.
size_t Limit(const CPEditBox& box) { return static_cast<size_t>(std::max<int32_t>(box.maxLength, 0)); }

// The text is kept at its exact size, so that a shorter one gives back what a longer one took.
void Rebuild(CPEditBox& box)
{
    box.text.shrink_to_fit();
    // Without a font manager the text still changes, but the quads keep their old glyphs.
    if (FontManager* fonts = GetFontManager())
        fonts->BuildTextQuads(box.object, box.x, box.y, box.font, box.text + "_");
}

} // namespace

bool IsLatin1AlphaNumeric(uint8_t ch)
{
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return true;
    if (ch == 0xAA || ch == 0xB5 || ch == 0xBA)
        return true;
    return ch >= 0xC0 && ch != 0xD7 && ch != 0xF7;
}

std::optional<std::string> EditBoxTextAfterKey(const CPEditBox& box, double code)
{
    if (!std::isfinite(code))
        return std::nullopt;
    // The low byte of the integer, as two's complement gives it for negative codes too.
    double low = std::fmod(std::trunc(code), 256.0);
    // Example: -191 has fmod -191, plus 256 gives 65 ('A'); 321.9 truncates to 321 and also gives
    // 65.
    if (low < 0)
        low += 256.0;
    const auto ch = static_cast<uint8_t>(low);
    const bool room = box.text.size() < Limit(box);
    std::string text = box.text;
    // Only a-z are upper-cased; Latin-1 letters from 0xC0 up are appended as typed.
    if (IsLatin1AlphaNumeric(ch) && room)
        text.push_back(static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch));
    else if (ch == ' ' && room)
        text.push_back(' ');
    else if (ch == 8) {
        // Backspace on an empty text still returns an (empty) text, so EditBoxTypeKey reports a
        // change and rebuilds.
        if (!text.empty())
            text.pop_back();
    } else
        return std::nullopt;
    return text;
}

bool EditBoxTypeKey(CPEditBox& box, double code)
{
    if (!std::isfinite(code)) {
        // Checked here as well so a non-finite code is logged; EditBoxTextAfterKey only refuses it
        // silently.
        LogError("EditBoxProcessKey: %g is no character code; the box stays as it is", code);
        return false;
    }
    std::optional<std::string> text = EditBoxTextAfterKey(box, code);
    if (!text)
        return false;
    box.text = std::move(*text);
    Rebuild(box);
    return true;
}

std::string EditBoxLimitedText(const CPEditBox& box, const std::string& text)
{
    return text.substr(0, std::min(text.size(), Limit(box)));
}

void EditBoxSetText(CPEditBox& box, const std::string& text)
{
    box.text = EditBoxLimitedText(box, text);
    Rebuild(box);
}
