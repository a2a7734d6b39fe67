// The sample's scripts keep what other scripts' commands tell them only as far as the game means it: a flood of
// commands that each name something new (a key, a kind, a live object) grows none of their tables, nor the bonus
// list, past a small bound. Before, 60 "fx" commands a pass with new keys ran "main" out of memory.

#include "GameTestSupport.h"
#include "SampleScripts.h"

#include "Core/GameObject.h"
#include "Core/ScriptCommandSink.h"

#include <memory>
#include <vector>

namespace {

/// Live objects whose handles the commands name, more than any of the scripts' bounds.
constexpr int kObjects = 1000;
constexpr int kCommands = 5000;
/// What a script's tables may grow by over the flood, in KB: a few dozen entries of each kind.
constexpr double kGrowthKb = 32;
constexpr size_t kBonusEntries = 64;

// Runs a script of the sample with the game's functions and a command queue of its own, feeds it `count`
// commands `command` with the parameters `params(i)` a hundred a pass, and gives what its state grew by, in KB.
// Each object's marker is "remont" (a repair pickup), and dofile loads the car's mines.lua or stands in for the
// checkpoint run.
const char* kFlood = R"(
    function FindObject(object, name) if name == "remont" then return object end return nil end
    function dofile(path)
        if path:find("mines") then assert(loadstring(minesSource, "mines"))() else CheckpointRun = {} end
    end
    function Flood(source, name, command, params, count)
        local script = coroutine.create(assert(loadstring(source, name)))
        assert(coroutine.resume(script))
        collectgarbage("collect")
        local before = collectgarbage("count")
        for i = 1, count do
            table.insert(commandQueue, { command, params(i) })
            if i % 100 == 0 then
                local ok, message = coroutine.resume(script)
                assert(ok, message)
            end
        end
        collectgarbage("collect")
        return collectgarbage("count") - before
    end
)";

class SampleScriptCommands : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(SetSampleScriptGlobal(L, "mines.lua", "minesSource"));
        ASSERT_EQ(Run(kCommandQueueStubs), "");
        ASSERT_EQ(Run(kFlood), "");
        lua_newtable(L);
        for (int i = 1; i <= kObjects; ++i) {
            m_objects.push_back(std::make_unique<CPGameObject>("object"));
            lua_pushstring(L, ObjectHandleText(m_objects.back().get()).c_str());
            lua_rawseti(L, -2, i);
        }
        lua_setglobal(L, "handles");
    }

    std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

TEST_F(SampleScriptCommands, AFloodOfCommandsNamingNewThingsGrowsNoTable)
{
    struct Case {
        const char* script;
        const char* command;
        const char* params; ///< the body of a function of i that returns the command's parameters
    };
    const Case cases[] = {
        {"main.lua", "fx", "return 'effect' .. i, '1'"},
        {"main.lua", "pickup_placed", "return handles[i % 1000 + 1], 'repair'"},
        {"main.lua", "pickup_placed", "return '12345' .. i, 'repair'"},
        {"main.lua", "pickup_taken", "return handles[1], 'kind' .. i, 'player'"},
        {"main.lua", "rival", "return handles[i % 1000 + 1]"},
        {"main.lua", "rival", "return handles[1]"},
        {"rival.lua", "add_object", "return handles[i % 1000 + 1]"},
        {"rival.lua", "add_object", "return '12345' .. i"},
        {"race_fx.lua", "rival", "return handles[i % 1000 + 1]"},
        {"fuel.lua", "add_object", "return handles[i % 1000 + 1]"},
        {"fuel.lua", "add_object", "return handles[1]"},
        {"jeep.lua", "rival", "return handles[i % 1000 + 1]"},
        {"jeep.lua", "mine_dropped", "return '1', '2', '3', 'contact'"},
        {"race_bonus.lua", "add_object", "return handles[i % 1000 + 1]"},
        {"race_bonus.lua", "add_object", "return handles[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.command + ": " + c.params);
        ASSERT_TRUE(SetSampleScriptGlobal(L, c.script, "source"));
        EXPECT_EQ(Run(std::string("commandQueue = {} grown = Flood(source, '") + c.script + "', '" + c.command +
                      "', function(i) " + c.params + " end, " + std::to_string(kCommands) + ")"),
                  "");
        EXPECT_LT(std::stod(Global("grown")), kGrowthKb);
        EXPECT_LE(Data().bonusList.size(), kBonusEntries);
        Data().bonusList.clear();
    }
}

} // namespace
