#pragma once
// Writes a synthesized sound file only when what it holds changed: an unchanged file keeps its time, and a changed
// synthesis reaches a game folder that an older build wrote.

#include "Platform/Audio/SoundFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace soundwriters {

/// Writes `data` to `target` through a temporary file and keeps an unchanged target as it is. Two Ogg files that
/// differ only in their stream's serial number count as equal: every encoding draws a new one.
bool WriteIfChanged(const std::filesystem::path& target, SoundFileFormat format, const SoundData& data,
                    std::string& error);

/// The bytes of an Ogg file with each page's serial number and checksum zeroed; other bytes (or a file that is no
/// sequence of Ogg pages) as they are.
std::vector<char> WithoutOggSerial(std::vector<char> bytes);

} // namespace soundwriters
