#include "DynamicSky/SkyFile.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view SkipBlanks(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return text.substr(i);
}

} // namespace

int32_t SkyTextToInt(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    for (size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{1} << 32)
            break;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float SkyTextToFloat(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Only a digit, or a point before a digit, starts a number: "inf", "nan" and hexadecimal forms read 0.
    const bool starts = !text.empty() && (IsDigit(text[0]) || (text[0] == '.' && text.size() > 1 && IsDigit(text[1])));
    if (!starts)
        return 0.0f;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too small reads 0; too large saturates below.
        value = 0.0;
        for (char c : text) {
            if (c == 'e' || c == 'E') {
                value = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos
                            ? 0.0
                            : std::numeric_limits<double>::max();
                break;
            }
            if (!IsDigit(c) && c != '.')
                break;
        }
    }
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax)
        value = kMax;
    return static_cast<float>(negative ? -value : value);
}

bool SkyFile::Open(const std::string& name)
{
    m_path = "Data\\Clouds\\" + name;
    m_file = std::make_unique<DataFile>(m_path);
    m_reader.reset();
    m_values.clear();
    m_line = 0;
    if (Failed(m_file->Load()))
        return false;
    m_reader = std::make_unique<TextReader>(m_file->GetData(), m_file->GetLength());
    return true;
}

bool SkyFile::Next()
{
    m_values.clear();
    std::string line;
    if (!m_reader || !m_reader->ReadLine(line))
        return false;
    ++m_line;
    StringTokenizer tokens(line, " ", true);
    std::string token;
    bool label = true;
    while (tokens.NextToken(token)) {
        if (!label)
            m_values.push_back(token);
        label = false;
    }
    return true;
}

const std::string& SkyFile::Text(size_t i) const
{
    static const std::string kEmpty;
    return i < m_values.size() ? m_values[i] : kEmpty;
}
