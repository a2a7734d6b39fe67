// The sample's conductor script ("main"), run as it stands with every game function stubbed and a command queue of
// its own: how a race ended decides what the results screen says and whether its lap enters the best times.

#include "GameTestSupport.h"
#include "SampleScripts.h"

using SampleMainScript = GameTest;

namespace {

// Every function the script calls and the harness (with the command queue of kCommandQueueStubs) does not give
// is a stub that answers 0. `race(commands, round)`
// starts a lap race, lets the cars go, then feeds the commands and runs passes of half a second with the lap
// counter at `round` until the results show; it returns the outcome the results screen was sent and whether the
// lap was entered in the best times.
const char* kHarness = R"(
    local round, recorded, shown = 1, false, nil
    -- The script runs in a table of its own, where the game's real functions are not seen.
    local env = { string = string, table = table, math = math, ipairs = ipairs, pairs = pairs, unpack = unpack,
        tostring = tostring, tonumber = tonumber, type = type, globalObject = nil }
    setmetatable(env, { __index = function(_, name) return function() return 0 end end })
    env.SetNextCommand, env.GetCurrentCommand, env.GetCurrentParams = SetNextCommand, GetCurrentCommand,
        GetCurrentParams
    function env.SendCommandByName(script, command, params)
        if script == "results" and command == "show" then shown = params end
    end
    function env.IsFileExists() return false end
    function env.dofile() env.CheckpointRun = {} end
    function env.IsPlayerDead() return false end
    function env.GetDeltaTime() return 0.5 end
    function env.GetCurrentRound() return round end
    function env.GetRoundsNumber() return 1 end
    function env.GetTime() return 0, 0, 0 end
    function env.UpdateRoundsTime() return 40, { 1, 2, 3 } end
    function env.CheckPlayerRecords() recorded = true end
    env.Update = Update
    local chunk = assert(loadstring(mainSource, "main"))
    setfenv(chunk, env)
    local main = coroutine.create(chunk)
    local function Pass(commands)
        for _, c in ipairs(commands or {}) do table.insert(commandQueue, c) end
        local ok, message = coroutine.resume(main)
        assert(ok, message)
    end
    function race(commands, lapRound)
        round, recorded, shown = 1, false, nil
        Pass({ { "start_race", "lap" } })
        for i = 1, 8 do Pass() end          -- the countdown
        round = lapRound
        Pass(commands)
        for i = 1, 10 do
            if shown then break end
            Pass()
        end
        assert(shown, "the results never showed")
        return shown:match("([^,]*)$"), recorded
    end
    Pass()
)";

} // namespace

TEST_F(SampleMainScript, TheResultsSayHowTheRaceEndedAndOnlyAFinishEntersItsLap)
{
    ASSERT_TRUE(SetSampleScriptGlobal(L, "main.lua", "mainSource"));
    ASSERT_EQ(Run(kCommandQueueStubs), "");
    ASSERT_EQ(Run(kHarness), "");
    // Each case: what the race was told, the lap counter then (2: the line was crossed), the outcome the results
    // show, and whether the lap enters the best times.
    EXPECT_EQ(Run(R"(
        local cases = {
            { { { "place", "2nd" }, { "race_over" } }, 2, "finish!", true },
            -- Three cars finished first; the player crossed the line after the loss.
            { { { "race_over" } }, 2, "lost_places", false },
            { { { "checkpoint_timeout" }, { "race_over" } }, 2, "lost_checkpoint", false },
            { { { "level_failed" } }, 1, "lost_time", false },
            { { { "abort" } }, 1, "given_up", false },
        }
        for i, c in ipairs(cases) do
            local outcome, recorded = race(c[1], c[2])
            assert(outcome == c[3], "case " .. i .. ": the results say " .. tostring(outcome))
            assert(recorded == c[4], "case " .. i .. ": the lap entered: " .. tostring(recorded))
        end
    )"),
              "");
}
