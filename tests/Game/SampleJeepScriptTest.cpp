// The sample's player-car script, run as it stands with the game's functions and a command queue of its own: a car
// that is still firing when its race has gone stops aiming instead of failing.

#include "GameTestSupport.h"
#include "SampleScripts.h"

/// The car's script and its helper as globals `jeepSource` and `minesSource`, under a command queue of its own.
class SampleJeepScript : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(SetSampleScriptGlobal(L, "jeep.lua", "jeepSource"));
        ASSERT_TRUE(SetSampleScriptGlobal(L, "mines.lua", "minesSource"));
        ASSERT_EQ(Run(kCommandQueueStubs), "");
    }
};

TEST_F(SampleJeepScript, FiringAfterTheRaceIsGoneStopsQuietly)
{
    // No level is loaded: the player has a position of 0 but no direction, as once a race has stopped.
    EXPECT_EQ(Run(R"(
        commandQueue = { { "add_object", "12345" }, { "key_action", "fire", "1" } }
        -- The car's only helper script, mines.lua, comes from the sample beside it.
        function dofile(path) assert(loadstring(minesSource, "mines"))() end
        local jeep = coroutine.create(assert(loadstring(jeepSource, "jeep")))
        for pass = 1, 3 do
            local ok, message = coroutine.resume(jeep)
            assert(ok, message)
        end
    )"),
              "");
}

TEST_F(SampleJeepScript, TheHudFollowsEveryWeaponChangeAtOnce)
{
    // The weapon key (pressed, then released), the wheel both ways: each change is followed by the HUD's redraw,
    // before any shot; the key's release changes nothing.
    EXPECT_EQ(Run(R"(
        commandQueue = { { "add_object", "12345" } }
        calls = {}
        function SetNextWeapon() table.insert(calls, "next") end
        function SetPrevWeapon() table.insert(calls, "prev") end
        function SendCommandByName(script, command) table.insert(calls, script .. " " .. command) end
        function dofile(path) assert(loadstring(minesSource, "mines"))() end
        local jeep = coroutine.create(assert(loadstring(jeepSource, "jeep")))
        assert(coroutine.resume(jeep))
        calls = {}
        for _, command in ipairs({ { "key_action", "next", "1" }, { "key_action", "next", "0" },
                                   { "key_action", "next_weapon", "0" }, { "key_action", "prev_weapon", "0" } }) do
            table.insert(commandQueue, command)
        end
        assert(coroutine.resume(jeep))
        heard = table.concat(calls, ";")
    )"),
              "");
    EXPECT_EQ(Global("heard"), "next;gamemenu update_game_interface;next;gamemenu update_game_interface;prev;"
                               "gamemenu update_game_interface");
}
