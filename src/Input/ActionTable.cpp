#include "Input/ActionTable.h"

#include "Base/Log.h"
#include "Core/TextNumbers.h"
#include "Core/DataFile.h"
#include "Core/TextReader.h"
#include "Input/KeyNames.h"
#include "Platform/FileSystem/PathResolver.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// A numeric key keeps only its low 8 bits (300 reads as 44), as the key code it stands for is a byte.
uint8_t NumericCode(const std::string& text)
{
    return static_cast<uint8_t>(ReadInt64Prefix(text).value & 0xFF);
}

// One significant line of a bindings file: its four fields (missing ones empty), how many it had, and where it
// stands, for the reports.
struct BindingLine {
    std::string text;
    int32_t number = 0;
    size_t fieldCount = 0;
    std::string action, display, key, numericFlag;

    bool Numeric() const { return numericFlag == "true"; }

    // Whether the line binds an action to a key the game knows: a key name (the options menu's "undefined key"
    // included), or for a numeric binding a number. A file with at least one such line is a bindings file and
    // every other line of it is kept as the player wrote it; a file with none is something else (a settings or
    // strings file given by mistake).
    bool BindsAKey() const
    {
        if (action.empty())
            return false;
        return Numeric() ? ReadInt64Prefix(key).length > 0 : FindKeyCode(key).has_value();
    }
};

BindingLine SplitLine(const std::string& text, int32_t number)
{
    BindingLine line;
    line.text = text;
    line.number = number;
    std::string* const slots[] = {&line.action, &line.display, &line.key, &line.numericFlag};
    StringTokenizer tokens(text, ";", true);
    for (std::string field; tokens.NextToken(field); ++line.fieldCount)
        if (line.fieldCount < std::size(slots))
            *slots[line.fieldCount] = field;
    return line;
}

// Logs what is odd about a line that is kept: fields missing or left over, no action name, a numeric key that is
// no plain number, a key text that names no key.
void ReportOddities(const std::string& path, const BindingLine& line)
{
    const std::string shownPath = Excerpt(path);
    const std::string shownText = Excerpt(line.text);
    const char* file = shownPath.c_str();
    const char* text = shownText.c_str();
    if (line.fieldCount < 4)
        LogError("Actions: %s line %d: \"%s\" has %zu of the four fields \"action;text;key;true|false\"; the "
                 "missing ones read as empty\n",
                 file, line.number, text, line.fieldCount);
    else if (line.fieldCount > 4)
        LogError("Actions: %s line %d: \"%s\" has %zu fields; those after the fourth are not read\n", file,
                 line.number, text, line.fieldCount);
    if (line.action.empty())
        LogError("Actions: %s line %d: \"%s\" names no action\n", file, line.number, text);
    if (line.Numeric()) {
        const NumberPrefix<int64_t> number = ReadInt64Prefix(line.key);
        if (number.length != line.key.size() || !number.inRange)
            LogError("Actions: %s line %d: the numeric key \"%s\" is no plain number; it reads as %d\n", file,
                     line.number, Excerpt(line.key).c_str(), NumericCode(line.key));
    } else if (!FindKeyCode(line.key)) {
        LogError("Actions: %s line %d: \"%s\" names no key; no key triggers \"%s\"\n", file, line.number,
                 Excerpt(line.key).c_str(), Excerpt(line.action).c_str());
    }
}

// Whether the file holds anything at all (a missing file holds nothing): even a comment is the player's, and so is
// a file that is there but cannot be taken (too large to be read, say).
bool HoldsAnything(const std::string& path)
{
    DataFile file(path, kActionsFileLimit);
    if (Failed(file.Load()))
        return GetPathResolver().Resolve(path).has_value();
    return file.GetLength() > 0;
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
    DataFile file(path, kActionsFileLimit);
    if (Failed(file.Load())) {
        LogError("Actions: cannot read %s\n", Excerpt(path).c_str());
        return E_FAIL;
    }
    std::vector<BindingLine> lines;
    TextReader reader(file.GetData(), file.GetLength());
    for (std::string text; reader.ReadLine(text);)
        lines.push_back(SplitLine(text, reader.GetLineNumber()));
    if (std::none_of(lines.begin(), lines.end(), [](const BindingLine& line) { return line.BindsAKey(); })) {
        LogError("Actions: %s binds no action to a key (a line \"action;text;key;true|false\" naming a key); it is "
                 "not taken; the bindings stay as they were (%zu actions)\n",
                 Excerpt(path).c_str(), table.names.size());
        return kActionFileRefused;
    }

    ActionTable read;
    std::unordered_map<std::string, int32_t> firstLine;
    for (const BindingLine& line : lines) {
        ReportOddities(path, line);
        if (const auto [first, fresh] = firstLine.emplace(line.action, line.number); !fresh)
            LogError("Actions: %s line %d: \"%s\" is bound again (line %d before); the later binding counts\n",
                     Excerpt(path).c_str(), line.number, Excerpt(line.action).c_str(), first->second);
        if (!line.Numeric()) {
            // A key that is no key name lands on code 0, which no key reports.
            ActionBinding key;
            key.Bind(line.key, line.action);
            read.keys[key.code] = key;
        }
        read.bindings[line.action] = ActionBinding(line.key, line.display, line.Numeric());
        read.names.push_back(line.action);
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
    // With nothing held (a file refused at start, say), an empty file would wipe what the player had.
    if (table.names.empty() && HoldsAnything(path)) {
        LogError("Actions: no binding is held; %s is left as it was rather than emptied\n", Excerpt(path).c_str());
        return kActionFileRefused;
    }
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
