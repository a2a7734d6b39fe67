/*
 * Reads the numbers of description text without the C library's locale-dependent parsers. Each
 * reader takes the longest numeric prefix after the leading blanks (SkipSign also takes one sign)
 * and clamps the result into its type instead of overflowing. TextToFloat only finds the prefix
 * itself and hands it to std::from_chars in the general format.
 */
#include "Scene/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The six characters isspace accepts in the "C" locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -1 marks a character that is not a hexadecimal digit; callers test for >= 0.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Skips blanks and a sign; returns the index of the first character after them.
size_t SkipSign(std::string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

} // namespace

int32_t TextToInt(std::string_view text)
{
    bool negative = false;
    size_t i = SkipSign(text, negative);
    int64_t magnitude = 0;
    // The magnitude stops growing once it passes 2^31, so the int64 never overflows. "-2147483648"
    // still gives the int32 minimum, while "99999999999" saturates to the maximum.
    constexpr int64_t limit = int64_t{1} << 31;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (negative)
        return magnitude >= limit ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    return magnitude >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

float TextToFloat(std::string_view text)
{
    bool negative = false;
    const size_t start = SkipSign(text, negative);
    // The prefix that forms a number: digits, a point, digits, and an exponent only when digits follow it.
    size_t i = start;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    // Text without digits, such as ".", "-" or "e5", reads as 0.
    if (digits == 0)
        return 0.0f;
    // An exponent without digits is left out: "2e" and "2e+" read as 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    double value = 0.0;
    // The sign was already skipped, so from_chars reads only the magnitude.
    const auto [stop, error] = std::from_chars(text.data() + start, text.data() + i, value,
                                               std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Either far too large or far too small: tell them apart by the exponent's sign.
        const std::string_view number = text.substr(start, i - start);
        // "1e-999" becomes 0; "1e999" becomes the largest double and is clamped to the float
        // maximum below.
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
    }
    // Clamping before the cast keeps doubles between the float and double maxima from turning into
    // infinity.
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        value = largest;
    const float result = static_cast<float>(value);
    return negative ? -result : result;
}

uint32_t TextToHex(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // The prefix counts only when a hexadecimal digit follows it, so "0x" alone reads the 0 and
    // stops at the x.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        HexValue(text[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    for (; i < text.size() && HexValue(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<uint64_t>(HexValue(text[i]));
        // Checked after every digit, so the value stays under 2^36 and the multiplication cannot
        // overflow.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

int32_t FloatToIntSaturated(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483648.0f is exactly 2^31; every float of smaller magnitude fits int32 once truncated.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t SaturatingAdd(int32_t a, int32_t b)
{
    // Widening to int64 makes the sum exact before it is clamped.
    const int64_t sum = int64_t{a} + b;
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}
