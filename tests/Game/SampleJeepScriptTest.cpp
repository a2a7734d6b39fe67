// The sample's player-car script, run as it stands with the game's functions and a command queue of its own: a car
// that is still firing when its race has gone stops aiming instead of failing.

#include "GameTestSupport.h"

#include <fstream>
#include <sstream>

using SampleJeepScript = GameTest;

TEST_F(SampleJeepScript, FiringAfterTheRaceIsGoneStopsQuietly)
{
    std::ifstream file(std::string(VX_SOURCE_DIR) + "/sample/Data/Scripts/jeep.lua", std::ios::binary);
    std::stringstream source;
    source << file.rdbuf();
    ASSERT_FALSE(source.str().empty());
    lua_pushstring(L, source.str().c_str());
    lua_setglobal(L, "jeepSource");
    // No level is loaded: the player has a position of 0 but no direction, as once a race has stopped.
    EXPECT_EQ(Run(R"(
        local queue = { { "add_object", "12345" }, { "key_action", "fire", "1" } }
        local current = nil
        globalObject = nil
        function SetNextCommand() current = table.remove(queue, 1) return current ~= nil end
        function GetCurrentCommand() return current[1] end
        function GetCurrentParams() return unpack(current, 2) end
        Update = coroutine.yield
        local jeep = coroutine.create(assert(loadstring(jeepSource, "jeep")))
        for pass = 1, 3 do
            local ok, message = coroutine.resume(jeep)
            assert(ok, message)
        end
    )"),
              "");
}
