#include "Core/XmlDocument.h"

#include "Core/DataFile.h"
#include "Base/Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// Character classes as the parser sees them: every byte from 127 up may start or continue a name.
bool IsBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 127 && std::isspace(byte);
}

bool IsNameStart(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 127 || std::isalpha(byte) || c == '_';
}

bool IsNameChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 127 || std::isalnum(byte) || c == '_' || c == '-' || c == '.' || c == ':';
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (size_t k = 0; k < prefix.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != prefix[k])
            return false;
    }
    return true;
}

/// The position just behind the next `end` from `from`, or the end of the text.
size_t After(std::string_view text, size_t from, std::string_view end)
{
    const size_t at = text.find(end, from);
    return at == std::string_view::npos ? text.size() : at + end.size();
}

/// Skips an attribute value that starts at `at` (after '=' and blanks): quoted values may hold '<', '>' and '/'.
size_t SkipValue(std::string_view text, size_t at)
{
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const size_t close = text.find(text[at], at + 1);
        return close == std::string_view::npos ? text.size() : close + 1;
    }
    while (at < text.size() && !IsBlank(text[at]) && text[at] != '/' && text[at] != '>')
        ++at;
    return at;
}

/// From the name of a start tag to behind its '>'. `empty` tells a tag closed by "/>", which holds no children;
/// `attributes` counts its values, which is at least as many attributes as the parser will read.
size_t SkipStartTag(std::string_view text, size_t at, bool& empty, int& attributes)
{
    empty = false;
    attributes = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '=') {
            ++attributes;
            ++at;
            while (at < text.size() && IsBlank(text[at]))
                ++at;
            at = SkipValue(text, at);
        } else if (c == '>') {
            empty = text[at - 1] == '/';
            return at + 1;
        } else {
            ++at;
        }
    }
    return text.size();
}

/// Behind an "<?xml" declaration. Its parser reads only version, encoding and standalone as attributes (whose
/// quoted values may hold '>'); anything else is read over up to a blank or '>'.
size_t SkipDeclaration(std::string_view text, size_t at)
{
    while (at < text.size()) {
        if (text[at] == '>')
            return at + 1;
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (StartsWithNoCase(text, at, "version") || StartsWithNoCase(text, at, "encoding") ||
            StartsWithNoCase(text, at, "standalone")) {
            while (at < text.size() && IsNameChar(text[at]))
                ++at;
            while (at < text.size() && IsBlank(text[at]))
                ++at;
            if (at >= text.size() || text[at] != '=')
                return at; // the parser gives up here; scanning on can only find more depth
            ++at;
            while (at < text.size() && IsBlank(text[at]))
                ++at;
            at = SkipValue(text, at);
        } else {
            while (at < text.size() && text[at] != '>' && !IsBlank(text[at]))
                ++at;
        }
    }
    return text.size();
}

} // namespace

int XmlNestingDepth(const char* data, size_t length, int* mostAttributes)
{
    // Follows the parser's own way of cutting the text into comments, character data, declarations, unknown
    // tags, start and end tags; where it would stop with an error, the scan goes on, which can only overstate.
    const std::string_view text(data, length);
    int depth = 0;
    int deepest = 0;
    int most = 0;
    size_t at = 0;
    while (at < text.size()) {
        at = text.find('<', at);
        if (at == std::string_view::npos)
            break;
        if (text.compare(at, 4, "<!--") == 0) {
            at = After(text, at + 4, "-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = After(text, at + 9, "]]>");
        } else if (text.compare(at, 2, "</") == 0) {
            depth = std::max(depth - 1, 0);
            at = After(text, at + 2, ">");
        } else if (StartsWithNoCase(text, at, "<?xml")) {
            at = SkipDeclaration(text, at + 5);
        } else if (at + 1 < text.size() && IsNameStart(text[at + 1])) {
            bool empty = false;
            int attributes = 0;
            at = SkipStartTag(text, at + 1, empty, attributes);
            most = std::max(most, attributes);
            if (!empty)
                deepest = std::max(deepest, ++depth);
        } else {
            at = After(text, at + 1, ">");
        }
    }
    if (mostAttributes)
        *mostAttributes = most;
    return deepest;
}

bool LoadXmlDocument(TiXmlDocument& document, const std::string& fileName, TiXmlEncoding encoding)
{
    document.Clear();
    document.ClearError();
    document.SetValue(fileName);

    // A name that ends in a separator names a folder, which never opens as a file.
    const bool folderName = fileName.empty() || fileName.back() == '\\' || fileName.back() == '/';
    DataFile file(fileName, kXmlDescriptionFileLimit);
    if (folderName || Failed(file.Load())) {
        if (folderName)
            LogError("XML document \"%s\": no file name", Excerpt(fileName).c_str());
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    const size_t size = static_cast<size_t>(file.GetLength());
    if (size == 0)
        return false;
    // The parser reads a zero-terminated text, so a zero byte in the file ends it there.
    const char* bytes = reinterpret_cast<const char*>(file.GetData());
    const std::string text(bytes, strnlen(bytes, size));
    int attributes = 0;
    if (XmlNestingDepth(text.data(), text.size(), &attributes) > kXmlMaxDepth) {
        LogError("XML document \"%s\": elements nest deeper than %d; not parsed", fileName.c_str(), kXmlMaxDepth);
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    if (attributes > kXmlMaxAttributes) {
        LogError("XML document \"%s\": an element holds more than %d attributes; not parsed", fileName.c_str(),
                 kXmlMaxAttributes);
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    document.Parse(text.c_str(), nullptr, encoding);
    if (document.Error()) {
        LogError("XML document \"%s\": %s at row %d, column %d", fileName.c_str(), document.ErrorDesc(),
                 document.ErrorRow(), document.ErrorCol());
        return false;
    }
    return true;
}
