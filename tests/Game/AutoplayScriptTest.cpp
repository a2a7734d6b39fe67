// The tests' autoplay script (tests/Game/autoplay/autoplay.lua), run as it stands with every game function stubbed
// and a car of a few lines in the game's place: a continued profile's race, whose car stops after the first gate
// and waits there while the gate's time runs out, whatever the length of the passes.

#include "GameTestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class AutoplayScript : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        std::ifstream file(std::string(VX_SOURCE_DIR) + "/tests/Game/autoplay/autoplay.lua", std::ios::binary);
        std::stringstream source;
        source << file.rdbuf();
        const std::string text = source.str();
        ASSERT_FALSE(text.empty());
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "autoplaySource");
    }
};

// Every function the script calls and the harness does not give is a stub that answers nothing. A saved profile is
// there, so the script continues it; the shop offers nothing to buy. `drive(pass)` plays passes of `pass` seconds
// through the menus into a lap race, and once the script pressed Race, drives the car: a car on a straight road
// along +x that accelerates while "up" is held, brakes while "down" is held and it rolls forward (and is left
// rolling back by the stop: its springs rock it back, and a long pass carries the brake on past the stop), reverses
// while "down" is held and it rolls back, and otherwise rolls out. The first gate stands at x 100; once the car is through it the gate's clock
// runs. It returns where the car was and how fast it rolled (backwards below 0) when the clock had run 30 seconds,
// and where it stopped after the gate.
const char* kHarness = R"(
    local env = { string = string, table = table, math = math, ipairs = ipairs, pairs = pairs, unpack = unpack,
        tostring = tostring, tonumber = tonumber, type = type, next = next,
        io = { stdout = { write = function() end, flush = function() end } } }
    setmetatable(env, { __index = function() return function() end end })
    local pass, keys, buttons = 0, {}, {}
    local car = { x = 0, v = 0 }
    local gateClock = nil
    env.Game = { racing = false, rivals = {}, pickups = {}, taken = {}, kind = "lap", races = 0, hits = 0,
        minesDropped = 0, over = false }
    function env.GetDeltaTime() return pass end
    function env.GetTemp() return 1 end
    function env.SendCommandByCategory(group, command, params)
        local action, on = params:match("^(%w+),(%d)$")
        if command == "key_action" and action then keys[action] = on == "1" end
    end
    function env.SendCommandByName(script, command, params)
        if command == "button" then buttons[params] = true end
    end
    function env.GetSaves() return 1, { "DEMO" } end
    function env.GetCarInfo() return "gun", "", "", "", "", "", "", "", "", 1 end
    function env.GetWeaponNames() return 0 end
    function env.GetMoney() return 0 end
    function env.GetActionNames() return 0, {}, {} end
    function env.GetPlayerPosition() return car.x, 0, 0.5 end
    function env.GetPlayerDirection() return 1, 0, 0 end
    function env.GetPlayerSpeed() return math.abs(car.v) end
    function env.GetClosestLineCenter(x, y) return x + 20, 0 end
    function env.GetCheckpointTime()
        if gateClock and gateClock > 0 then return 0, math.floor(gateClock), 0 end
        return 0, 0, 0
    end
    local chunk = assert(loadstring(autoplaySource, "autoplay"))
    setfenv(chunk, env)
    chunk()

    local function Step(h)
        if keys.up then
            car.v = math.min(car.v + 20 * h, 44)
        elseif keys.down then
            if car.v > 0 then
                -- A hard stop rocks the car back on its springs: it leaves it rolling back.
                car.v = car.v - 60 * h
                if car.v <= 0 then car.v = math.min(car.v, -1.5) end
            else
                car.v = math.max(car.v - 10 * h, -15)
            end
        else
            car.v = car.v > 0 and math.max(car.v - 2 * h, 0) or math.min(car.v + 2 * h, 0)
        end
        car.x = car.x + car.v * h
    end

    function drive(length)
        pass = length
        local stopped = nil
        for n = 1, math.ceil(600 / length) do
            env.Game.racing = buttons.race == true
            env.Autoplay()
            if env.Game.racing then
                Step(length)
                if car.x >= 100 and gateClock == nil then gateClock = 45 end
                if gateClock then
                    gateClock = gateClock - length
                    if stopped == nil and math.abs(car.v) < 0.5 then stopped = car.x end
                    if gateClock <= 15 then return car.x, car.v, stopped end
                end
            end
        end
        error("the race never came to its first gate")
    end
)";

} // namespace

// The speed the game reports has no sign, and the braking car is left rolling back by its stop, faster than the
// speed at which the brake lets go when a long pass carries it on past the stop. The brake, which reverses a car
// rolling back, is let go then, and the car stays where it stopped until the gate's time runs out instead of driving
// off backwards, through the gates behind it and over the finish line.
TEST_F(AutoplayScript, AContinuedRaceStaysStoppedAfterTheFirstGateWhateverThePasses)
{
    for (const double pass : {0.016, 0.04, 0.07, 0.1, 0.15, 0.2, 0.3}) {
        SCOPED_TRACE("passes of " + std::to_string(pass) + " s");
        ASSERT_EQ(Run(kHarness), "");
        ASSERT_EQ(Run("x, v, stopped = drive(" + std::to_string(pass) + ")"), "");
        const double x = std::stod(Global("x")), v = std::stod(Global("v"));
        if (Global("stopped") == "nil") {
            ADD_FAILURE() << "the car never stopped after the gate: it is at " << x << ", rolling at " << v;
            continue;
        }
        const double stopped = std::stod(Global("stopped"));
        EXPECT_GE(stopped, 100) << "the car stops after the gate";
        EXPECT_LT(stopped, 140);
        EXPECT_NEAR(x, stopped, 5) << "the car drove off after it stopped";
        EXPECT_LT(std::fabs(v), 0.5);
    }
}
