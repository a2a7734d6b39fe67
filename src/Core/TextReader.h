#pragma once
// Line and field readers for the game's text files: a TextReader walks a loaded file's bytes line by line
// (dropping comments and blank lines, recognising "[section]" headers); a StringTokenizer splits one line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TextReader {
public:
    /// Reads `size` bytes at `text`; the bytes are not copied and must outlive the reader.
    TextReader(const void* text, int32_t size);
    virtual ~TextReader() = default;

    /// The next significant line, trimmed; false (and "") once the text is exhausted.
    bool ReadLine(std::string& line);
    /// 0 when the last line read was a section header (its brackets removed), 1 otherwise.
    int32_t GetLineKind() const { return m_lineKind; }
    /// The 1-based number in the file of the last line read, counting the lines skipped before it (comments and
    /// blank lines), so that a message can point an author at it; 0 before the first line.
    int32_t GetLineNumber() const { return m_lineNumber; }

private:
    std::string_view ScanLine();

    const char* m_text;          ///< not owned
    int32_t m_size;
    int32_t m_position = 0;      ///< index of the next byte to scan
    bool m_inComment = false;    ///< a "/*" block stays open across lines
    int32_t m_lineKind = 1;
    int32_t m_lineNumber = 0;    ///< lines scanned so far
};

class StringTokenizer {
public:
    /// Splits a copy of `text` (trimmed) at every whole `delimiter`; with `quotes`, double quotes group characters.
    StringTokenizer(std::string_view text, std::string_view delimiter, bool quotes);
    virtual ~StringTokenizer() = default;

    /// The next field, trimmed unless it is a single blank; false (and "") when the text is exhausted.
    bool NextToken(std::string& token);

private:
    std::string m_text;
    std::string m_delimiter;
    bool m_quotes;
    size_t m_position = 0;
};
