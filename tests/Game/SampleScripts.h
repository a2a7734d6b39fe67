#pragma once
// The sample game's scripts read as they stand, for tests that run them with the game's functions or stubs.

#include <lua.hpp>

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

/// Sets the global `global` of `L` to the source of a sample script; false when it cannot be read.
inline bool SetSampleScriptGlobal(lua_State* L, const char* name, const char* global)
{
    const std::string source = SampleScript(name);
    lua_pushlstring(L, source.data(), source.size());
    lua_setglobal(L, global);
    return !source.empty();
}

/// Lua that feeds a script under test its commands as the game would: `commandQueue` holds them oldest first, each
/// { name, parameters... }, and SetNextCommand, GetCurrentCommand and GetCurrentParams read it. Update is a plain
/// yield, so the test resumes the script's coroutine one pass at a time.
inline constexpr const char* kCommandQueueStubs = R"(
    commandQueue, globalObject = {}, nil
    local current = nil
    function SetNextCommand() current = table.remove(commandQueue, 1) return current ~= nil end
    function GetCurrentCommand() return current[1] end
    function GetCurrentParams() return unpack(current, 2) end
    Update = coroutine.yield
)";
