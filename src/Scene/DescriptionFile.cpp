#include "Scene/DescriptionFile.h"

#include "Core/StringUtil.h"
#include "Core/TextReader.h"

namespace {

void FileKey(DescriptionFile& out, DescriptionSection* section, const std::string& key, std::string value)
{
    // The listed keys are entries of the whole description, wherever they stand.
    if (key == "sprite")
        out.sprites.push_back(std::move(value));
    else if (key == "lod")
        out.lods.push_back(std::move(value));
    else if (key == "light")
        out.lights.push_back(std::move(value));
    else if (key == "linekeypoint")
        out.keyPoints.push_back(std::move(value));
    else if (key == "psystem")
        out.particleSystems.push_back(std::move(value));
    else if (key == "linecolor")
        out.lineColour = std::move(value);
    else if (key == "description")
        out.description = std::move(value);
    else if (key == "shadowtextures")
        out.shadowTextures = std::move(value);
    else if (section) // before the first section header other keys have no place to go
        (*section)[key] = std::move(value);
}

} // namespace

std::vector<std::string> SplitFields(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> fields;
    StringTokenizer tokenizer(text, delimiter, true);
    std::string field;
    while (tokenizer.NextToken(field))
        fields.push_back(field);
    return fields;
}

const std::string& FieldAt(const std::vector<std::string>& fields, size_t i)
{
    static const std::string empty;
    return i < fields.size() ? fields[i] : empty;
}

void ParseDescription(const void* text, int32_t size, DescriptionFile& out)
{
    out = {};
    TextReader reader(text, size);
    std::string line;
    if (!reader.ReadLine(line))
        return;
    // The first line names the geometry whatever its key; the value keeps its case (file names, "anim", "empty").
    out.firstValue = FieldAt(SplitFields(line, "="), 1);

    DescriptionSection* section = nullptr;
    while (reader.ReadLine(line)) {
        ToLower(line);
        if (reader.GetLineKind() == 0) {
            section = &out.Section(line);
            continue;
        }
        // A second "=" and what follows it are dropped.
        const std::vector<std::string> fields = SplitFields(line, "=");
        FileKey(out, section, FieldAt(fields, 0), FieldAt(fields, 1));
    }
}
