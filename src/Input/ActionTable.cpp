#include "Input/ActionTable.h"

#include "Base/Log.h"
#include "Core/TextNumbers.h"
#include "Core/DataFile.h"
#include "Core/TextReader.h"
#include "Input/KeyNames.h"

#include <vector>

namespace {

// A numeric key keeps only its low 8 bits (300 reads as 44), as the key code it stands for is a byte.
uint8_t NumericCode(const std::string& text)
{
    return static_cast<uint8_t>(ReadInt64Prefix(text).value & 0xFF);
}

// Why a line's fields make no binding, or null when they do: a line needs an action name and a key, and a
// numeric binding a number; a missing fourth field is a key binding.
const char* UnreadableBinding(const std::vector<std::string>& fields)
{
    if (fields.size() < 3 || fields.size() > 4)
        return "a binding is four fields \"action;text;key;true|false\"";
    if (fields[0].empty())
        return "the action name is empty";
    if (fields.size() == 4 && fields[3] == "true") {
        const NumberPrefix<int64_t> number = ReadInt64Prefix(fields[2]);
        if (number.length == 0 || number.length != fields[2].size())
            return "a numeric binding's key is no whole number";
    }
    return nullptr;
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
        std::vector<std::string> fields;
        for (std::string field; tokens.NextToken(field);)
            fields.push_back(field);
        const char* fault = UnreadableBinding(fields);
        if (fault) {
            // Left out of the table, the line is not written back either; the log keeps it for the player.
            LogError("Actions: %s line %d: %s; the line \"%s\" is dropped\n", path.c_str(), reader.GetLineNumber(),
                     fault, line.c_str());
            continue;
        }
        fields.resize(4);
        const std::string& action = fields[0];
        const std::string& text = fields[1];
        const std::string& keyText = fields[2];
        const bool numericBinding = fields[3] == "true";
        if (!numericBinding) {
            if (!FindKeyCode(keyText))
                LogError("Actions: %s line %d: \"%s\" names no key; no key triggers \"%s\"\n", path.c_str(),
                         reader.GetLineNumber(), keyText.c_str(), action.c_str());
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
