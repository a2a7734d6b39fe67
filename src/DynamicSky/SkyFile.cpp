/*
 * Reads one data file line by line: Open loads it and starts a reader, Next splits each line into
 * tokens and keeps all but the first, and the typed getters read those kept values.
 */
#include "DynamicSky/SkyFile.h"

bool SkyFile::Open(const std::string& name)
{
    m_path = "Data\\Clouds\\" + name;
    m_file = std::make_unique<DataFile>(m_path, kSkyFileLimit);
    // Cleared before loading, so a failed Open leaves Next returning false instead of reading an
    // earlier file.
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
    m_line = m_reader->GetLineNumber();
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
