#pragma once
// The sample game's scripts read as they stand, for tests that run them with the game's functions or stubs.

#include <fstream>
#include <sstream>
#include <string>

/// The source of a script of sample/Data/Scripts; empty when it cannot be read.
inline std::string SampleScript(const char* name)
{
    std::ifstream file(std::string(VX_SOURCE_DIR) + "/sample/Data/Scripts/" + name, std::ios::binary);
    std::stringstream source;
    source << file.rdbuf();
    return source.str();
}
