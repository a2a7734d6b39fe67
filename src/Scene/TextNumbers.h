#pragma once
// Numbers in description files, read the way the data was written for: the longest valid prefix counts and a text
// without one reads as 0 ("1e3" is the integer 1, "12abc" is 12). Always in the "C" locale, never hexadecimal floats,
// "inf" or "nan", and never undefined: values past a type's range saturate.

#include <cstdint>
#include <string_view>

/// Leading blanks, an optional sign and decimal digits; saturates at the int32 limits.
int32_t TextToInt(std::string_view text);
/// Leading blanks, an optional sign, digits with an optional point and exponent; saturates at the float limits.
float TextToFloat(std::string_view text);
/// Leading blanks, an optional "0x" and hexadecimal digits; saturates at 0xFFFFFFFF.
uint32_t TextToHex(std::string_view text);
/// Truncates toward zero, saturating at the int32 limits; NaN gives 0.
int32_t FloatToIntSaturated(float value);
/// a + b without overflow: the sum saturates at the int32 limits.
int32_t SaturatingAdd(int32_t a, int32_t b);
