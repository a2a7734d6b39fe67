/*
 * Turns layout text into numbers and fields. Both readers first pass the text through SkipBlanks
 * and then parse it with std::from_chars. Every parse failure maps to 0 or to a saturated bound,
 * never to an error.
 */
#include "Interface/InterfaceNumbers.h"

#include "Core/TextReader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Only spaces and tabs count as blanks. A '+' is dropped unless it is the last character or is
// followed by '-', so "+-5" stays unparsable and reads 0.
std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // from_chars takes no leading '+'.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

} // namespace

double ReadReal(std::string_view text)
{
    text = SkipBlanks(text);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // The sign is the first character after the blanks, and "e-" is searched for anywhere in
        // the rest of the text: "1e-400" reads 0 and "-1e400" reads the most negative double.
        const bool negative = !text.empty() && text.front() == '-';
        // Out of range either way: tiny numbers are 0, huge ones the largest of their sign.
        const bool tiny = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos;
        if (tiny)
            return 0;
        return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    if (result.ec != std::errc() || std::isnan(value))
        return 0;
    return value;
}

int32_t ReadInteger(std::string_view text)
{
    text = SkipBlanks(text);
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing into 64 bits overflows only beyond int64 range, such as "99999999999999999999".
    // Values that fit 64 bits but not 32 bits are clamped below, so "3000000000" reads 2147483647.
    if (result.ec == std::errc::result_out_of_range)
        return !text.empty() && text.front() == '-' ? std::numeric_limits<int32_t>::min()
                                                    : std::numeric_limits<int32_t>::max();
    if (result.ec != std::errc())
        return 0;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // The two bounds keep the cast below defined: 3e9 gives 2147483647, while -2.7 reaches the
    // cast and truncates to -2.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

std::vector<std::string> SplitFields(const std::string& text, const char* delimiter, size_t atMost)
{
    std::vector<std::string> fields;
    StringTokenizer tokens(text, delimiter, true);
    std::string field;
    // Reading stops after atMost fields, so any text beyond them is never tokenized.
    while (fields.size() < atMost && tokens.NextToken(field))
        fields.push_back(field);
    return fields;
}
