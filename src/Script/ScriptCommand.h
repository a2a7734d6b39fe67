#pragma once
// One command queued on a script: a name and the parameters split from its comma-separated text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptCommand {
    std::string name;
    std::vector<std::string> params;

    /// What the command holds in a queue: its texts and their bookkeeping.
    size_t Bytes() const
    {
        size_t bytes = sizeof(ScriptCommand) + name.size();
        for (const std::string& param : params)
            bytes += sizeof(std::string) + param.size();
        return bytes;
    }
};

/// What one sent command may carry, far more than any command of the game: a queue lives outside the script's
/// memory limit, and a text of commas would otherwise make one string per comma there.
constexpr size_t kMaxCommandParams = 1024;
constexpr size_t kMaxCommandText = size_t(64) << 10; ///< bytes of the parameter text before it is split

/// Splits a parameter text at every comma, keeping double-quoted runs whole; fields are trimmed, consecutive
/// commas give empty parameters and an empty text gives none. Nothing when the text holds more than `maxParams`
/// fields; the split stops there.
std::optional<std::vector<std::string>> SplitParameters(std::string_view text,
                                                        size_t maxParams = kMaxCommandParams);
