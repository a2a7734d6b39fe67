#pragma once
// Texture and effect files are named relative to their data folder; a name that climbs out of it ("..") or is an
// absolute path is treated as missing, whatever the disk holds.

#include <string_view>

/// Whether a file name may be looked up under its data folder.
bool IsPlainResourceName(std::string_view file);
