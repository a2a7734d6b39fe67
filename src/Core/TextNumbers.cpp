/*
 * Reads decimal integers, decimal floats and hexadecimal values from the start of a text, and
 * saturates conversions and sums at the int32 limits. ReadIntegerPrefix and ReadFloatPrefix do the
 * scanning. The TextTo wrappers keep only the value, and WholeTextToFloat also requires the prefix
 * to cover the whole text. A value out of range is replaced by the nearest one the type holds, and
 * inRange is cleared.
 */
#include "Core/TextNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

bool IsBlank(char c)
{
    // Unlike IsSpaceChar, this also counts vertical tab and form feed as blanks.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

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

template <class T>
NumberPrefix<T> ReadIntegerPrefix(std::string_view text)
{
    using Magnitude = std::make_unsigned_t<T>;
    bool negative = false;
    const size_t start = SkipSign(text, negative);
    // The unsigned type can hold the magnitude of the minimum, so the limit depends on the sign:
    // for int32 it is 2147483647 when positive and 2147483648 when negative.
    const Magnitude limit = Magnitude(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    Magnitude magnitude = 0;
    NumberPrefix<T> number;
    size_t i = start;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const auto digit = static_cast<Magnitude>(text[i] - '0');
        // Testing against (limit - digit) / 10 before multiplying keeps the magnitude from ever
        // passing the limit. For "2147483648", the last digit finds 214748364 > (2147483647 - 8) /
        // 10 = 214748363, so the value stays at 2147483647. Later digits are still consumed and
        // counted in length.
        if (magnitude > (limit - digit) / 10) {
            number.inRange = false;
            magnitude = limit;
        } else {
            magnitude = static_cast<Magnitude>(magnitude * 10 + digit);
        }
    }
    // Blanks or a lone sign with no digit after them read as no number, so "-" gives length 0 and
    // value 0.
    if (i == start)
        return {};
    number.length = i;
    if (!negative)
        number.value = static_cast<T>(magnitude);
    else
        number.value = magnitude == limit ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(magnitude));
    return number;
}

} // namespace

NumberPrefix<int32_t> ReadIntPrefix(std::string_view text)
{
    return ReadIntegerPrefix<int32_t>(text);
}

NumberPrefix<int64_t> ReadInt64Prefix(std::string_view text)
{
    return ReadIntegerPrefix<int64_t>(text);
}

NumberPrefix<float> ReadFloatPrefix(std::string_view text)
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
    // A point with no digit on either side is not a number, but "5." and ".5" are.
    if (digits == 0)
        return {};
    // The exponent is taken only when a digit follows the e and its optional sign. "2e" and "2e+"
    // therefore stop after the 2.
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
    NumberPrefix<float> number;
    number.length = i;
    const char* first = text.data() + start;
    const char* last = text.data() + i;
    // from_chars starts after the sign because it does not accept a leading '+'; the sign is
    // applied at the end.
    const auto [stop, error] = std::from_chars(first, last, number.value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Either far too large or far too small: a wider type tells them apart, and past its range the exponent's
        // sign does.
        number.inRange = false;
        double wide = 0.0;
        bool tiny = false;
        // "1e39" overflows float but fits in double with a magnitude of at least 1, so it becomes
        // the float maximum. "1e-50" fits in double below 1, so it becomes 0. "1e400" fits
        // neither, and the minus after the e decides.
        if (std::from_chars(first, last, wide, std::chars_format::general).ec == std::errc()) {
            tiny = std::fabs(wide) < 1.0;
        } else {
            const std::string_view digitsAndExponent(first, static_cast<size_t>(last - first));
            const size_t e = digitsAndExponent.find_first_of("eE");
            tiny = e != std::string_view::npos && e + 1 < digitsAndExponent.size() && digitsAndExponent[e + 1] == '-';
        }
        number.value = tiny ? 0.0f : std::numeric_limits<float>::max();
    }
    // Negating after saturation gives the negative float maximum, or -0 for a negative value that
    // is too small.
    if (negative)
        number.value = -number.value;
    return number;
}

int32_t TextToInt(std::string_view text)
{
    return ReadIntPrefix(text).value;
}

float TextToFloat(std::string_view text)
{
    return ReadFloatPrefix(text).value;
}

uint32_t TextToHex(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // The "0x" is skipped only when a hex digit follows it, so "0x" or "0xg" reads just the
    // leading 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        HexValue(text[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    for (; i < text.size() && HexValue(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<uint64_t>(HexValue(text[i]));
        // The 64-bit sum is checked after every digit, so it never grows past 0xFFFFFFFF * 16 +
        // 15. Nine hex digits such as "100000000" return 0xFFFFFFFF.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

std::optional<float> WholeTextToFloat(std::string_view text)
{
    // ReadFloatPrefix would accept a leading '+' or blanks, so they are rejected here. The length
    // check below rejects anything that trails the number.
    if (text.empty() || text.front() == '+' || IsBlank(text.front()))
        return std::nullopt;
    const NumberPrefix<float> number = ReadFloatPrefix(text);
    if (number.length != text.size() || !number.inRange)
        return std::nullopt;
    return number.value;
}

int32_t FloatToIntSaturated(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // The comparisons use the truncated double, so infinities also land on the limits.
    if (truncated <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (truncated >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(truncated);
}

int32_t SaturatingAdd(int32_t a, int64_t b)
{
    // Any b beyond 2^32 either way saturates the sum just as 2^32 does, and keeps the wide sum from overflowing.
    constexpr int64_t kFar = int64_t{1} << 32;
    const int64_t sum = int64_t{a} + std::clamp(b, -kFar, kFar);
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}
