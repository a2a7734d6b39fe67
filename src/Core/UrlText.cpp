/*
 * Finds the first "url=" line in a shortcut file's text and returns it only when it is an http or
 * https link of at most 2048 bytes with no blank or control byte. ReadShortcutFile supplies the
 * raw file text.
 */
#include "Core/UrlText.h"

#include "Platform/FileSystem/ReadOnlyFile.h"

namespace {

constexpr size_t kMaxUrlBytes = 2048;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only the text is lowered, so the prefix must already be lowercase.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsOpenableUrl(std::string_view url)
{
    if (url.size() > kMaxUrlBytes)
        return false;
    size_t schemeLength = 0;
    if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else
        return false;
    // A scheme with nothing after it is refused.
    if (url.size() == schemeLength)
        return false;
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes up to 0x20 cover blanks and control characters, and 0x7F is delete; bytes above
        // 127 pass.
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> PlayUrlFromText(std::string_view fileText)
{
    while (!fileText.empty()) {
        const size_t end = fileText.find('\n');
        std::string_view line = fileText.substr(0, end);
        fileText = end == std::string_view::npos ? std::string_view{} : fileText.substr(end + 1);
        // Lines ending in carriage return and line feed would otherwise keep a trailing carriage
        // return that the byte check refuses.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (StartsWithNoCase(line, "url=")) {
            const std::string_view url = line.substr(4);
            if (IsOpenableUrl(url))
                return std::string(url);
            return std::nullopt; // only the first URL line counts
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadShortcutFile(const std::filesystem::path& diskPath)
{
    // When ReadRegularFile returns no bytes, no text results.
    const auto bytes = ReadRegularFile(diskPath, kMaxShortcutBytes);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}
