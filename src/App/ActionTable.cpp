/*
 * Reads and writes the key-bindings file. ReadActionFile loads the whole file, splits each line on
 * ';' into four fields and builds a fresh table, which replaces the caller's only once every line
 * has been read. FormatActionFile turns a table back into CR LF lines, quoting any field that
 * holds ';' or '"'. WriteActionFile hands those bytes to a file writer in one piece.
 */
#include "App/ActionTable.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/TextNumbers.h"
#include "Core/TextReader.h"

namespace {

// A numeric key keeps only its low 8 bits (300 reads as 44), as the key code it stands for is a byte.
uint8_t NumericCode(const std::string& text)
{
    return static_cast<uint8_t>(ReadInt64Prefix(text).value & 0xFF);
}

std::string Field(const std::string& text)
{
    // A field with neither ';' nor '"' is returned unchanged.
    if (text.find_first_of(";\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Each quote is doubled inside the surrounding quotes, so a"b is written as "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace

HRESULT ReadActionFile(const std::string& path, ActionTable& table)
{
    DataFile file(path);
    if (Failed(file.Load())) {
        LogError("Actions: cannot read %s\n", path.c_str());
        return E_FAIL;
    }
    ActionTable read;
    TextReader reader(file.GetData(), file.GetLength());
    std::string line;
    while (reader.ReadLine(line)) {
        StringTokenizer tokens(line, ";", true);
        std::string action, text, key, numeric;
        tokens.NextToken(action);
        tokens.NextToken(text);
        tokens.NextToken(key);
        tokens.NextToken(numeric);

        ActionBinding binding;
        binding.keyText = key;
        binding.text = text;
        binding.bound = true;
        // Only the exact text "true" makes a binding numeric; anything else, including an empty
        // field, means a key name.
        binding.numeric = numeric == "true";
        // A key binding's scan code belongs to the input task's key-name table; nothing here reads it.
        binding.code = binding.numeric ? NumericCode(key) : 0;
        // A repeated action name overwrites its map entry but is pushed to names again, so the
        // later binding is written twice.
        read.bindings[action] = binding;
        read.names.push_back(action);
    }
    // The caller's table is replaced only here, after a successful load.
    table = std::move(read);
    return S_OK;
}

std::string FormatActionFile(const ActionTable& table)
{
    std::string out;
    for (const std::string& name : table.names) {
        const auto it = table.bindings.find(name);
        // A name with no map entry is written as a default binding: empty text and key, and
        // "false".
        const ActionBinding binding = it == table.bindings.end() ? ActionBinding{} : it->second;
        // A numeric binding writes its cut code, not the text it was read from, so "300" is
        // written back as "44".
        const std::string key = binding.numeric ? std::to_string(binding.code) : binding.keyText;
        out += Field(name) + ';' + Field(binding.text) + ';' + Field(key) + ';' +
               (binding.numeric ? "true" : "false") + "\r\n";
    }
    return out;
}

HRESULT WriteActionFile(const std::string& path, const ActionTable& table)
{
    const std::string bytes = FormatActionFile(table);
    DataFileWriter writer(path);
    writer.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return writer.Save();
}
