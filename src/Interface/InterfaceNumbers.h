#pragma once
// Numbers in the interface's text files (fonts, layouts, the flare file), read in the "C" locale: a missing or
// unreadable number is 0, and integers saturate instead of overflowing.

#include <cstdint>
#include <string_view>

/// The leading decimal real of the text (blanks skipped); 0 when there is none. NaN reads 0.
double ReadReal(std::string_view text);
/// The leading decimal integer of the text, saturated to 32 bits; 0 when there is none.
int32_t ReadInteger(std::string_view text);
/// A real truncated toward zero and saturated to 32 bits; NaN gives 0.
int32_t TruncateToInt32(double value);
