#pragma once
// One command queued on a script: a name and the parameters split from its comma-separated text.

#include <string>
#include <string_view>
#include <vector>

struct ScriptCommand {
    std::string name;
    std::vector<std::string> params;
};

/// Splits a parameter text at every comma, keeping double-quoted runs whole; fields are trimmed, consecutive
/// commas give empty parameters and an empty text gives none.
std::vector<std::string> SplitParameters(std::string_view text);
