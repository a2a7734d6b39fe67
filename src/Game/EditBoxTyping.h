#pragma once
// Typing into an interface edit box: the characters a profile name may hold, and what one key does to the box.
// Characters are Latin-1 bytes; the caret "_" is drawn after the text but never stored in it.

#include <cstdint>
#include <optional>
#include <string>

class CPEditBox;

/// Letters and digits of Latin-1: A-Z, a-z, 0-9, the ordinal and micro signs, and 0xC0-0xFF but for the
/// multiplication and division signs.
bool IsLatin1AlphaNumeric(uint8_t ch);

/// Applies one typed character code to the box: a letter or digit is appended upper-cased (a-z only), a space is
/// appended, 8 removes the last character; a full box takes neither letters nor spaces. Only the code's low byte
/// counts. Returns whether the box changed its text or was asked to (then its glyph quads are rebuilt with the
/// caret); any other character leaves the box and its quads alone.
bool EditBoxTypeKey(CPEditBox& box, double code);
/// The text the box would hold after EditBoxTypeKey(box, code); none when the key would leave it alone.
std::optional<std::string> EditBoxTextAfterKey(const CPEditBox& box, double code);
/// The first characters of `text` that the box's limit allows (a negative limit allows none).
std::string EditBoxLimitedText(const CPEditBox& box, const std::string& text);

/// Sets the box's text to the first characters of `text` that its limit allows (a negative limit allows none)
/// and rebuilds its glyph quads with the caret.
void EditBoxSetText(CPEditBox& box, const std::string& text);
