// The work of library calls is charged to the budget: a loop of calls that each do an honest amount of work ends as
// a script error like a loop of instructions, counts and positions the library cannot honour are script errors
// instead of crashes or loops of billions of turns, and the charged functions still give the library's results.
// So is the work of ordering strings and of the engine's functions on the texts they are handed, and what nothing
// counts meets the pass's deadline.

#include "ScriptTestSupport.h"

#include "Script/ScriptFunctions.h"
#include "Script/ScriptSandbox.h"

#include <thread>
#include <utility>

namespace {

using LibraryChargeTest = ScriptTest;

TEST_F(LibraryChargeTest, LoopsOfLibraryCallsEndAsAScriptError)
{
    // Each loop does honest work per call (a few megabytes at most), and without the charges it would run for
    // minutes to hours in one pass.
    const std::string data = "local s = ('x'):rep(2^20) local text = ('word '):rep(20000) "
                             "local class = ('b'):rep(100000) local t = {} ";
    const char* loops[] = {
        "for i = 1, 2e6 do s:find('%d') end",
        "for i = 1, 2e6 do s:gsub('%d', '') end",
        "for i = 1, 2e6 do s:match('%d') end",
        "local small = 'abc' for i = 1, 1e9 do small:find('%d') end",
        "for i = 1, 1e9 do local u = s:upper() end",
        "for i = 1, 1e9 do local c = s .. i end",
        // A bracket class is read member by member at every place.
        "text:find('[' .. class .. ']')",
        "for w in text:gmatch('[' .. class .. ']') do end",
        "text:find('%f[' .. class .. ']')",
        "for i = 1, 2000 do local r = ('x'):rep(8 * 2^20) end",
        "local r = string.rep('', 2^31 - 1)",
        "table.concat({}, '', 1, 2^31 - 1)",
        "while true do pcall(error) end",
        "while true do pcall(string.rep, 'x', 10) end",
        "while true do coroutine.resume(coroutine.create(function() end)) end",
        "for i = 1, 1000 do t[i] = s end table.sort(t)",
        "for i = 1, 1e5 do t[i] = i end while true do table.maxn(t) end",
        "for i = 1, 1e5 do t[i] = i end while true do table.insert(t, 1, i) table.remove(t, 1) end",
        "for i = 1, 7000 do t[i] = i end while true do unpack(t) end",
        "for i = 1, 1000 do t[i] = ('y'):rep(1000) end while true do table.concat(t) end",
        "for i = 1, 1e5 do t[i] = {} end while true do collectgarbage() end",
        "local digits = ('1'):rep(2^20) while true do tonumber(digits) end",
        // A concatenation whose result exists already allocates nothing: the pass's deadline ends these, host
        // calls between them or not.
        "for i = 1, 1e9 do local c = s .. 'a' end",
        "while true do local c = s .. 'a' GetDeltaTime() type(c) end",
        // The engine's functions do work that grows with the texts handed to them, and with the results they give.
        "while true do SplitString(s, ',') end",
        "local list = ('x,'):rep(7000) while true do SplitString(list, ',') end",
    };
    for (const char* loop : loops) {
        const Watchdog watchdog(loop);
        LogCapture log;
        CPLuaScript* steady = StartScript("steady", "n = 0 while true do n = n + 1 Update() end", 1);
        CPLuaScript* script = StartScript("loop", data + loop + " finished = true");
        RunPasses(2);
        EXPECT_TRUE(script->IsKilled()) << loop;
        EXPECT_EQ(Global(script, "finished"), "nil") << loop;
        EXPECT_EQ(Global(steady, "n"), "2") << loop;
        EXPECT_TRUE(log.Contains("without yielding") || log.Contains("budget of matching steps"))
            << loop << "\n" << log.Text();
        Discard(script);
        Discard(steady);
    }
}

TEST_F(LibraryChargeTest, LoopsOverALargeTextEndByTheBudgetNotTheDeadline)
{
    // Each call reads the whole of an 8 MB text, and a result that exists already allocates nothing (strings are
    // kept once; the text has no letters, so that its upper and lower case are the text itself), so only a charge
    // by the bytes read ends these loops by the budget: without it they run until the pass's deadline, some hundreds
    // to thousands of calls. Each row: the loop, and the most calls it may make.
    const std::pair<const char*, int> loops[] = {
        {"while true do text:find('y', 1, true) n = n + 1 end", 400},
        {"while true do text:find('yz') n = n + 1 end", 400},
        {"while true do text:upper() n = n + 1 end", 40},
        {"while true do text:lower() n = n + 1 end", 40},
        {"while true do text:reverse() n = n + 1 end", 40},
        {"while true do string.format('(%s)', text) n = n + 1 end", 40},
        {"while true do text:sub(2) n = n + 1 end", 40},
        {"while true do table.concat({ text, text }) n = n + 1 end", 40},
        {"local piece = text:sub(1, 2^20) while true do piece:rep(8) n = n + 1 end", 40},
        {"while true do local f = io.open('Data/text.txt') f:read('*a') f:close() n = n + 1 end", 40},
        {"while true do local f = io.open('Data/text.txt') f:read(2^23) f:close() n = n + 1 end", 40},
    };
    m_folder.Write("Data/text.txt", std::string(size_t(8) << 20, 'x'));
    // The watch's time stands still: only the budget can end these, however slow the machine.
    const HeldPassClock clock;
    for (const auto& [loop, most] : loops) {
        const Watchdog watchdog(loop);
        LogCapture log;
        // The text is made in a pass of its own, so that the loop starts with a whole budget.
        CPLuaScript* script =
            StartScript("text", std::string("text = ('-'):rep(2^20):rep(8) n = 0 Update() ") + loop);
        RunPasses(2);
        EXPECT_TRUE(script->IsKilled()) << loop;
        EXPECT_FALSE(log.Contains("ms without yielding")) << loop << "\n" << log.Text();
        EXPECT_TRUE(log.Contains("instructions without yielding") || log.Contains("budget of"))
            << loop << "\n" << log.Text();
        const int calls = std::stoi(Global(script, "n"));
        EXPECT_GT(calls, 0) << loop;
        EXPECT_LT(calls, most) << loop;
        // The row's heap goes (the scripts' heaps are bounded together), so that each row starts with the same room.
        script->LoadCode("text", "");
    }
}

TEST_F(LibraryChargeTest, OrderingStringsIsChargedByTheBytesCompared)
{
    // Each case: the strings ordered, and the most and the fewest turns the loop may run before the budget ends it.
    // Strings that start alike for a megabyte (or hold a megabyte of zeros, which the interpreter compares piece by
    // piece) read a megabyte a comparison: without the charge, millions of turns and a minute of one pass. The watch's
    // time stands still, so the budget ends each loop however slow the machine (a megabyte of zeros is a million
    // comparisons of pieces).
    const struct {
        const char* strings;
        int most;
        int fewest;
    } cases[] = {
        {"local s = ('x'):rep(2^20) a, b = s .. 'a', s .. 'b'", 2000, 100},
        {"local s = ('\\0'):rep(2^20) a, b = s .. 'a', s .. 'b'", 2000, 100},
        {"a, b = 'abc', 'abd'", 10000000, 1000000}, // short strings cost about their instructions
    };
    const HeldPassClock clock;
    for (const auto& c : cases) {
        const Watchdog watchdog(c.strings);
        LogCapture log;
        CPLuaScript* script =
            StartScript("order", std::string(c.strings) + " n = 0 while true do n = n + 1 local less = a < b end");
        RunPasses(1);
        EXPECT_TRUE(script->IsKilled()) << c.strings;
        const int turns = std::stoi(Global(script, "n"));
        EXPECT_LT(turns, c.most) << c.strings;
        if (!log.Contains("ms without yielding")) {
            EXPECT_GT(turns, c.fewest) << c.strings;
        }
    }
}

TEST_F(LibraryChargeTest, EveryHostCallCostsABaseAmount)
{
    // Without a charge per call, a loop of cheap calls runs about four instructions a turn: 2.5 million turns. The
    // watch's time stands still, so the budget ends the loops however slow the machine.
    const HeldPassClock clock;
    for (const char* call : {"GetDeltaTime()", "type(1)", "math.abs(1)", "('x'):len()"}) {
        CPLuaScript* script = StartScript("calls", std::string("n = 0 while true do ") + call + " n = n + 1 end");
        RunPasses(1);
        EXPECT_TRUE(script->IsKilled()) << call;
        const int turns = std::stoi(Global(script, "n"));
        EXPECT_GT(turns, 100000) << call;
        EXPECT_LT(turns, int(kScriptInstructionBudget / kHostCallCost)) << call;
    }
    // The call hook charges the engine's functions, so they stay bound to their own routines.
    CPLuaScript* script = NewScript("bindings", "");
    for (const ScriptFunction& function : ScriptFunctionsInOrder()) {
        lua_getglobal(script->GetState(), function.name);
        EXPECT_EQ(lua_tocfunction(script->GetState(), -1), FindScriptFunction(function.name)) << function.name;
        lua_pop(script->GetState(), 1);
    }
}

TEST_F(LibraryChargeTest, CountsAndPositionsTheLibraryCannotHonourAreScriptErrors)
{
    const std::pair<const char*, const char*> calls[] = {
        // The library's unpack overflows its count of these and writes past the stack.
        {"unpack({}, -1, 2^31 - 1)", "too many results to unpack"},
        {"unpack({1, 2}, 0, 2^31 - 1)", "too many results to unpack"},
        {"unpack({1, 2}, -2^31, 2^31 - 1)", "too many results to unpack"},
        {"unpack({}, 1, 8000)", "too many results to unpack"},
        // Positions the library would wrap to another int.
        {"unpack({}, 1, 2^32 + 1)", "unpack: 4294967297 is out of the range of positions and counts"},
        {"table.remove({1, 2}, 2^32 + 1)", "remove: 4294967297 is out of the range"},
        {"table.concat({}, '', -2^40, 1)", "concat: -1099511627776 is out of the range"},
        {"string.rep('x', 2^32 + 1)", "rep: 4294967297 is out of the range"},
        // insert moves every element between the position and the end: only 1..n+1.
        {"table.insert({1, 2}, -2^31, 'v')", "insert: position -2147483648 is outside 1..3"},
        {"table.insert({1, 2}, 0, 'v')", "insert: position 0 is outside 1..3"},
        {"table.insert({1, 2}, 4, 'v')", "insert: position 4 is outside 1..3"},
        {"table.insert({}, 2^31 - 1, 'v')", "insert: position 2147483647 is outside 1..1"},
        {"table.insert({}, 0 / 0, 'v')", "is outside 1..1"},
        {"string.rep('x', 2^30)", "rep: a result of 1073741824 bytes would pass the script's memory limit"},
        // What the library refuses itself stays its error.
        {"string.byte(('x'):rep(100000), 1, -1)", "string slice too long"},
        {"select(-2^31, 1)", "index out of range"},
        {"string.format('%0999d', 1)", "invalid format"},
        {"string.char(256)", "invalid value"},
    };
    for (const auto& [call, expected] : calls) {
        LogCapture log;
        CPLuaScript* script = StartScript("counts", std::string("caught, message = pcall(function() ") + call +
                                                        " end) " + call + " after = true");
        RunPasses(1);
        EXPECT_TRUE(script->IsKilled()) << call;
        EXPECT_EQ(Global(script, "caught"), "false") << call;
        EXPECT_NE(Global(script, "message").find(expected), std::string::npos)
            << call << ": " << Global(script, "message");
        EXPECT_EQ(Global(script, "after"), "nil") << call;
        EXPECT_TRUE(log.Contains(expected)) << call << "\n" << log.Text();
    }
}

TEST_F(LibraryChargeTest, ChargedFunctionsGiveTheLibrarysResults)
{
    // The charged functions run in the original's place: the same upvalues (ipairs, pairs, gmatch), yields
    // through them, errors naming the script's line and the function, and honest counts and positions.
    ExpectTheLibrarysResults(R"(
        local function list(t) return '{' .. show(unpack(t, 1, table.maxn(t))) .. '}' end
        local t = { 'a', 'b', 'c' }
        table.insert(t, 4, 'd') table.insert(t, 1, 'z') table.insert(t, 'e') table.insert(t, 2.5, 'y')
        local inserted = list(t)
        local removed = show(table.remove(t), table.remove(t, 1), table.remove(t, #t + 1), table.remove({}),
                             table.remove(t, 0), table.remove(t, -1))
        local sum = 0
        for i, v in ipairs({ 1, 2, 3 }) do sum = sum + i * v end
        for k, v in pairs({ x = 10 }) do sum = sum + v end
        local words = {}
        for w in ('one two'):gmatch('%a+') do words[#words + 1] = w end
        local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
        local sorted = { 5, 3, 9, 1 }
        table.sort(sorted, function(a, b) return a > b end)
        return table.concat({
            inserted, removed, sum, table.concat(words, '+'), show(co(1)), show(co(21)),
            show(unpack({ 1, 2, 3 }, 2)), show(unpack({ 1, 2, 3 }, -1, 1)), show(unpack({}, 1, 0)),
            show(unpack({ 1, 2 }, 2^31 - 1, 2^31 - 2)), select('#', unpack({}, 1, 7000)),
            string.rep('ab', 3), string.rep('x', 0), string.rep('x', -1), string.rep('x', 0 / 0), ('7'):rep(2.9),
            string.rep(12, 2), table.concat({ 1, 2, 3 }, ',', 2, 3), table.concat({ 1, 2 }, ',', 3, 2),
            string.sub('abc', -2^40, 2^40), string.sub('abc', 2^40), string.char(unpack({ 72, 105 })),
            list(sorted), table.maxn({ 1, nil, 3, [10] = 1 }), show(string.byte('abc', -2^40, 2^40)),
            show(select(2, 'a', 'b', 'c')), show(select(-1, 'a', 'b')), show(select('#')),
            show(pcall(function() string.rep() end)),
            show(pcall(function() table.insert({}, 1, 2, 3) end)),
            show(pcall(function() unpack(nil) end)),
            show(pcall(function() table.concat({ {} }) end)),
            show(pcall(function() error('plain') end)),
            show(pcall(function() error('level two', 2) end)),
            show(pcall(function() ('x'):bad() end)),
            show(pcall(function() return coroutine.yield() end)),
            show(pcall(string.rep, 'x', 'y')),
            type(collectgarbage('count')), show(table.foreachi({ 'p' }, function(i, v) return v .. i end)),
        }, '\n')
    )");
}

} // namespace
