// The sample's race HUD script, run as it stands with its game functions stubbed and a command queue of its own: the
// time left to reach the next checkpoint gate shows while it runs, and a race lost at a gate says so.

#include "GameTestSupport.h"
#include "SampleScripts.h"

namespace {

// Stubs for the functions the HUD calls besides those of its command queue (kCommandQueueStubs); `texts` keeps
// what each text item shows last (a key as "key:<name>"), `sent` the commands to other scripts, `absent` the text
// items the screen lacks; `feed(commands)` queues commands and runs one pass with the gate's clock at `gate`
// (minutes, seconds, hundredths).
const char* kHarness = R"(
    texts, sent, gate, absent = {}, {}, { 0, 0, 0 }, {}
    function StringToPointer(text) return text end
    function GetTextPosition(hud, name) if absent[name] then return -1, -1 end return 0, 0 end
    function SetText(hud, name, text) texts[name] = tostring(text) end
    function SetTextString(hud, name, key) texts[name] = "key:" .. key end
    function SendCommandByName(script, command, params) table.insert(sent, script .. " " .. command) end
    function GetDeltaTime() return 0.1 end
    function GetCheckpointTime() return unpack(gate) end
    function GetRoundsNumber() return 1 end
    function GetCurrentRound() return 1 end
    function GetPoints() return 0 end
    function GetPlayerSpeed() return 0 end
    function UpdateTime() end
    function UpdateScore() end
    function UpdateInterface() end
    local hud = coroutine.create(assert(loadstring(hudSource, "game_interface")))
    function feed(commands)
        for _, c in ipairs(commands) do table.insert(commandQueue, c) end
        local ok, message = coroutine.resume(hud)
        assert(ok, message)
    end
    feed({ { "add_object", "hud" } })
)";

/// The HUD script started on its screen under the harness.
class SampleHudScript : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(SetSampleScriptGlobal(L, "game_interface.lua", "hudSource"));
        ASSERT_EQ(Run(kCommandQueueStubs), "");
        ASSERT_EQ(Run(kHarness), "");
    }
};

} // namespace

TEST_F(SampleHudScript, TheGateClockShowsWhileItRuns)
{
    // Each case: the gate's clock this pass, a command before it, and the gate text then ("" hidden).
    EXPECT_EQ(Run(R"(
        local cases = {
            { { 0, 0, 0 }, nil, "" },                       -- before the first gate
            { { 0, 29, 90 }, { "checkpoint", "checkpoint!", "0" }, "00:29" },
            { { 0, 0, 40 }, nil, "00:00" },                 -- still running, under a second
            { { 1, 5, 0 }, nil, "01:05" },
            { { 0, 12, 0 }, { "show_message", "finish!" }, "" },    -- the race is decided: the clock stops
        }
        for i, c in ipairs(cases) do
            gate = c[1]
            feed(c[2] and { c[2] } or {})
            assert(texts.gate == c[3], "case " .. i .. ": gate shows '" .. tostring(texts.gate) .. "'")
            assert((texts.gate_label == "key:hud_gate") == (c[3] ~= ""), "case " .. i .. ": the label")
        end
    )"),
              "");
}

TEST_F(SampleHudScript, ARaceLostAtAGateSaysWhy)
{
    // The level tells the time-out, then the loss, in one frame.
    EXPECT_EQ(Run(R"(
        gate = { 0, 0, 0 }
        feed({ { "checkpoint", "timeout!", "1" }, { "show_message", "lost!" } })
        assert(texts.message_lost_checkpoint == "key:lost_checkpoint", "the HUD shows "
            .. tostring(texts.message_lost_checkpoint))
        assert(texts.gate == "", "the gate clock is hidden")
        assert(table.concat(sent, ";") == "main checkpoint_timeout", "sent: " .. table.concat(sent, ";"))
    )"),
              "");
}

TEST_F(SampleHudScript, EachMessageShowsInItsOwnItemAndTheLastOneGoes)
{
    // Each case: a message, then the item that shows it and the item of the message before, cleared.
    EXPECT_EQ(Run(R"(
        absent["message_unknown!"] = true
        local cases = {
            { "count3", "message_count3" },
            { "go!", "message_go!", "message_count3" },
            { "unknown!", "message", "message_go!" },       -- a message the layout has no item for
            { "lost!", "message_lost!", "message" },
        }
        for i, c in ipairs(cases) do
            feed({ { "show_message", c[1] } })
            assert(texts[c[2]] == "key:" .. c[1], "case " .. i .. ": " .. c[2] .. " shows " .. tostring(texts[c[2]]))
            assert(c[3] == nil or texts[c[3]] == "", "case " .. i .. ": " .. tostring(c[3]) .. " still shows")
        end
        -- Three seconds on the message goes.
        for i = 1, 30 do feed({}) end
        assert(texts["message_lost!"] == "", "the message stays")
    )"),
              "");
}
