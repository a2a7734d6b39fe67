#include "Input/ActionTable.h"

#include "Base/Log.h"
#include "Core/TextNumbers.h"
#include "Core/DataFile.h"
#include "Core/TextReader.h"
#include "Input/KeyNames.h"

namespace {

// A numeric key keeps only its low 8 bits (300 reads as 44), as the key code it stands for is a byte.
uint8_t NumericCode(const std::string& text)
{
    return static_cast<uint8_t>(ReadInt64Prefix(text).value & 0xFF);
}

std::string Field(const std::string& text)
{
    if (text.find_first_of(";\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace

ActionBinding::ActionBinding(std::string keyText, std::string text, bool numeric)
    : keyText(std::move(keyText)), text(std::move(text)), bound(true), numeric(numeric)
{
    code = numeric ? NumericCode(this->keyText) : FindKeyCode(this->keyText).value_or(0);
}

void ActionBinding::Bind(const std::string& key, const std::string& action)
{
    keyText = key;
    text = action;
    bound = true;
    if (const auto found = FindKeyCode(key))
        code = *found;
}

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
        std::string action, text, keyText, numeric;
        tokens.NextToken(action);
        tokens.NextToken(text);
        tokens.NextToken(keyText);
        tokens.NextToken(numeric);

        const bool numericBinding = numeric == "true";
        if (!numericBinding) {
            // A key that is no key name lands on code 0, which no key reports.
            ActionBinding key;
            key.Bind(keyText, action);
            read.keys[key.code] = key;
        }
        read.bindings[action] = ActionBinding(keyText, text, numericBinding);
        read.names.push_back(action);
    }
    table = std::move(read);
    return S_OK;
}

std::string FormatActionFile(const ActionTable& table)
{
    std::string out;
    for (const std::string& name : table.names) {
        const auto it = table.bindings.find(name);
        const ActionBinding binding = it == table.bindings.end() ? ActionBinding{} : it->second;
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

void SetAction(ActionTable& table, const std::string& text, const std::string& key)
{
    for (const std::string& name : table.names) {
        ActionBinding& binding = table.bindings[name];
        if (binding.keyText == key) {
            binding.code = 0;
            binding.keyText = KeyName(0);
            binding.bound = true;
            binding.numeric = false;
            break;
        }
    }
    const auto code = FindKeyCode(key);
    if (!code)
        return;
    for (const std::string& name : table.names) {
        ActionBinding& binding = table.bindings[name];
        if (binding.text == text) {
            binding.keyText = key;
            binding.code = *code;
            break;
        }
    }
}
