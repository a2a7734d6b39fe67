/*
 * Byte-level helpers that trim tab, line feed, carriage return and blank, check whether a text
 * holds only number characters, and change ASCII letter case in place, all without consulting a
 * locale.
 */
#include "Core/StringUtil.h"

bool IsSpaceChar(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string_view TrimmedView(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpaceChar(text[begin]))
        ++begin;
    while (end > begin && IsSpaceChar(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

void TrimString(std::string& text)
{
    // The tail is cut first, so the leading scan only walks the part that is kept. A text of only
    // spaces is emptied by the resize, and begin then stays 0.
    size_t end = text.size();
    while (end > 0 && IsSpaceChar(text[end - 1]))
        --end;
    text.resize(end);
    size_t begin = 0;
    while (begin < end && IsSpaceChar(text[begin]))
        ++begin;
    text.erase(0, begin);
}

bool IsNumber(std::string_view text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    }
    return true;
}

bool IsInteger(std::string_view text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

void ToLower(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

void ToUpper(std::string& text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
}
