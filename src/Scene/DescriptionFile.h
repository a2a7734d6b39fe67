#pragma once
// A .rdf description as read, before anything is built: the first line's value (its case kept), the bracketed
// material sections with their keys, and the entry lists of sprites, LOD variants, lights, key points and
// particle systems. Keys, values and section names are lower-cased when read.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using DescriptionSection = std::unordered_map<std::string, std::string>;

struct DescriptionFile {
    std::string firstValue;
    std::unordered_map<std::string, DescriptionSection> sections;
    std::vector<std::string> sprites;
    std::vector<std::string> lods;
    std::vector<std::string> lights;
    std::vector<std::string> keyPoints;
    std::vector<std::string> particleSystems;
    std::string lineColour;     ///< the last `linecolor` value
    std::string description;    ///< the last `description` value
    std::string shadowTextures; ///< the last `shadowtextures` value

    /// The section of that name; one that does not exist is created empty.
    DescriptionSection& Section(const std::string& name) { return sections[name]; }
};

/// Reads the text of a description (comments, blank lines and "[]" lines are skipped by the text reader).
void ParseDescription(const void* text, int32_t size, DescriptionFile& out);

/// The fields of an entry split at `delimiter` (double quotes group, fields are trimmed, consecutive delimiters give
/// empty fields). Fields that an entry does not supply read as empty text through FieldAt.
std::vector<std::string> SplitFields(std::string_view text, std::string_view delimiter);
/// The field at index i, or an empty text when there is none.
const std::string& FieldAt(const std::vector<std::string>& fields, size_t i);
