#pragma once
// Numbers in text, read one way by every text reader: the longest valid prefix counts, always in the "C" locale,
// never hexadecimal floats, "inf" or "nan", and never undefined: values past a type's range saturate and say so.
// Readers differ only in what they make of a text without a number or a number out of range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

/// The number at the start of a text. `length` counts the characters read, blanks and sign included; 0 (and a
/// value of 0) when the text starts with no number. An out-of-range number keeps the nearest value it can hold.
template <class T>
struct NumberPrefix {
    T value{};
    size_t length = 0;
    bool inRange = true;
};

/// Leading blanks, an optional sign and decimal digits ("1e3" is 1, "12abc" is 12).
NumberPrefix<int32_t> ReadIntPrefix(std::string_view text);
NumberPrefix<int64_t> ReadInt64Prefix(std::string_view text);
/// Leading blanks, an optional sign, digits with an optional point and an exponent only when digits follow it;
/// far too large saturates at the float limits, far too small gives 0.
NumberPrefix<float> ReadFloatPrefix(std::string_view text);

/// The prefix's value, 0 without one; out of range saturates (description files, pack names).
int32_t TextToInt(std::string_view text);
float TextToFloat(std::string_view text);
/// Leading blanks, an optional "0x" and hexadecimal digits; saturates at 0xFFFFFFFF.
uint32_t TextToHex(std::string_view text);
/// The whole text as one decimal number in the float's range: an optional '-' only, nothing around it.
std::optional<float> WholeTextToFloat(std::string_view text);

/// Truncates toward zero, saturating at the int32 limits; NaN gives 0.
int32_t FloatToIntSaturated(double value);
/// a + b without overflow: the sum saturates at the int32 limits.
int32_t SaturatingAdd(int32_t a, int64_t b);
