#pragma once
// Fields and numbers in the interface's text files (fonts, layouts, the flare file), read in the "C" locale: a missing or
// unreadable number is 0, and integers saturate instead of overflowing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The leading decimal real of the text (blanks skipped); 0 when there is none. NaN reads 0.
double ReadReal(std::string_view text);
/// The leading decimal integer of the text, saturated to 32 bits; 0 when there is none.
int32_t ReadInteger(std::string_view text);
/// A real truncated toward zero and saturated to 32 bits; NaN gives 0.
int32_t TruncateToInt32(double value);
/// The fields of a layout line split at `delimiter` (double quotes group), at most `atMost` of them.
std::vector<std::string> SplitFields(const std::string& text, const char* delimiter, size_t atMost = 64);
