#pragma once
// The sky's text files (skyscape, weather list, cloud types and layers): each significant line is a label word and
// then its values separated by single blanks, taken strictly in order. Numbers follow the C locale's prefix rule:
// the longest leading number counts, a text without one reads 0, values past a type's range saturate.

#include "Core/DataFile.h"
#include "Core/Math.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SkyFile {
public:
    /// Reads "Data\Clouds\" + name; false when it cannot be read (not reported: a missing file is no error).
    bool Open(const std::string& name);
    /// The next line's values (its label dropped); false, with no values, once the text is exhausted.
    bool Next();

    int32_t Int(size_t i = 0) const { return TextToInt(Text(i)); }
    float Float(size_t i = 0) const { return TextToFloat(Text(i)); }
    Vector3 Vec3() const { return {Float(0), Float(1), Float(2)}; }
    /// The value at `i`, or "" when the line has fewer.
    const std::string& Text(size_t i = 0) const;

    const std::string& Path() const { return m_path; }
    /// The 1-based number in the file of the last line taken (comments and blank lines counted), for messages
    /// that point an author at it; 0 before the first.
    int32_t Line() const { return m_line; }

private:
    std::string m_path;
    std::unique_ptr<DataFile> m_file;
    std::unique_ptr<TextReader> m_reader;
    std::vector<std::string> m_values;
    int32_t m_line = 0;
};
