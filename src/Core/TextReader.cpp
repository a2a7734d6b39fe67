#include "Core/TextReader.h"

#include "Core/StringUtil.h"

#include <cstring>

TextReader::TextReader(const void* text, int32_t size)
    : m_text(static_cast<const char*>(text)), m_size(text && size > 0 ? size : 0)
{
}

std::string_view TextReader::ScanLine()
{
    const char* start = m_text + m_position;
    const size_t left = static_cast<size_t>(m_size - m_position);
    // A zero byte ends a line just as a line feed does; both are dropped. One pass finds whichever comes first, so
    // that no byte is looked at twice however the text is split: a search for the line feed alone would walk the
    // whole rest of a text without line feeds at every zero byte.
    size_t length = 0;
    while (length < left && start[length] != '\n' && start[length] != '\0')
        ++length;
    const bool ended = length < left;
    m_position += static_cast<int32_t>(length + (ended ? 1 : 0));
    ++m_lineNumber;
    return {start, length};
}

bool TextReader::ReadLine(std::string& line)
{
    while (m_position < m_size) {
        std::string_view text = ScanLine();
        // Every comment marker contains a slash; most lines hold none, so test that first.
        if (std::memchr(text.data(), '/', text.size())) {
            // A "//" anywhere drops the whole line, even what stands before it.
            if (text.find("//") != std::string_view::npos)
                text = {};
            if (text.find("/*") != std::string_view::npos)
                m_inComment = true;
            if (text.find("*/") != std::string_view::npos) {
                m_inComment = false;
                text = {};
            }
        }
        if (m_inComment)
            continue;
        text = TrimmedView(text);
        if (text.empty())
            continue;
        m_lineKind = 1;
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            text = text.substr(1, text.size() - 2);
            // "[]" names no section: skip it like a blank line rather than end the whole file here.
            if (text.empty())
                continue;
            m_lineKind = 0;
        }
        line.assign(text);
        return true;
    }
    m_lineKind = 1;
    line.clear();
    return false;
}

StringTokenizer::StringTokenizer(std::string_view text, std::string_view delimiter, bool quotes)
    : m_text(TrimmedView(text)), m_delimiter(delimiter), m_quotes(quotes)
{
}

bool StringTokenizer::NextToken(std::string& token)
{
    token.clear();
    const size_t size = m_text.size();
    if (m_position >= size)
        return false;

    const char* text = m_text.data();
    const size_t delimiterLength = m_delimiter.size();
    bool inQuotes = false;
    size_t matched = 0; // characters of the delimiter matched so far and held back from the field
    size_t i = m_position;
    while (i < size) {
        const char c = text[i];
        if (m_quotes && c == '"') {
            if (inQuotes) {
                if (i + 1 < size && text[i + 1] == '"') { // a doubled quote stands for one
                    token.push_back('"');
                    i += 2;
                } else {
                    inQuotes = false;
                    ++i;
                }
                continue;
            }
            // Held-back delimiter characters belong to the field; they go in before the quoted run.
            token.append(m_delimiter, 0, matched);
            matched = 0;
            inQuotes = true;
            ++i;
            continue;
        }
        if (inQuotes) {
            const void* close = std::memchr(text + i, '"', size - i);
            const size_t end = close ? static_cast<size_t>(static_cast<const char*>(close) - text) : size;
            token.append(text + i, end - i);
            i = end;
            continue;
        }
        if (matched < delimiterLength && c == m_delimiter[matched]) {
            ++i;
            if (++matched == delimiterLength)
                break;
            continue;
        }
        // A broken partial match goes into the field; the breaking character is not tried as a new match start.
        token.append(m_delimiter, 0, matched);
        matched = 0;
        size_t end = i + 1;
        const char first = delimiterLength ? m_delimiter[0] : '\0';
        while (end < size && (delimiterLength == 0 || text[end] != first) && (!m_quotes || text[end] != '"'))
            ++end;
        token.append(text + i, end - i);
        i = end;
    }
    // A partial delimiter still held back at the end of the text is dropped.
    m_position = i;
    if (token != " ")
        TrimString(token);
    return true;
}
