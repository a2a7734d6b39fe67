// A pass stands the game still for a few seconds at most, whatever it runs: the watch ends it at the deadline
// wherever it is (in its first instructions, inside a coroutine, in engine calls or in a library function that runs
// for a long time per call), comparisons are charged before the next count, sorting is n log n whatever the order,
// and long engine work stops the clock up to its allowance and pays for the files it read. Each time, the other
// scripts go on.
//
// The watch's time is the test's (HeldPassClock): the slow calls move it on as far as they stand for, and a test of
// the budget holds it still, so that each case meets the bound it tests whatever the machine's speed. The scripts of
// one frame share one deadline too: a frame of runaway scripts ends within it and a slice for each.

#include "ScriptTestSupport.h"

#include "Platform/FileSystem/PathResolver.h"
#include "Platform/FileSystem/ReadOnlyFile.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptSandbox.h"

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace {

using PassBoundTest = ScriptTest;

/// What a pass may take: the deadline, the watch's look period and what one slow call takes after it.
constexpr std::chrono::nanoseconds kAtMost = kScriptPassDeadline + std::chrono::seconds(2);

/// An engine call that takes a tenth of the deadline on the held clock.
int SlowEngineCall(lua_State*)
{
    HeldPassClock::Advance(kScriptPassDeadline / 10);
    return 0;
}

/// Long work that takes the milliseconds its argument gives on the held clock and reads nothing.
int SlowLongWork(lua_State* L)
{
    const std::chrono::milliseconds took{int64_t(ArgRequiredNumber(L, 1))};
    RunLongWork(L, "SlowLongWork", [&] { HeldPassClock::Advance(took); });
    return 0;
}

/// Long work that reads the game file its argument names whole, or tries to.
int ReadingLongWork(lua_State* L)
{
    const std::string_view path = ArgRequiredText(L, 1);
    RunLongWork(L, "ReadingLongWork", [&] {
        if (const auto disk = GetPathResolver().Resolve(path))
            ReadRegularFile(*disk, UINT64_MAX);
    });
    return 0;
}

/// A script of `code` beside a steady one, with the test's engine functions, run for two passes; how long they took
/// on the held clock.
struct Outcome {
    CPLuaScript* script = nullptr;
    CPLuaScript* steady = nullptr;
    std::chrono::nanoseconds took{};
};

class BoundedPasses : public PassBoundTest {
protected:
    HeldPassClock m_clock;

    Outcome RunBeside(const std::string& code)
    {
        Outcome outcome;
        outcome.steady = StartScript("steady", "n = 0 while true do n = n + 1 Update() end", 1);
        outcome.script = StartScript("bounded", code);
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"SlowEngineCall", SlowEngineCall}, {"SlowLongWork", SlowLongWork}, {"ReadingLongWork", ReadingLongWork}};
        for (const auto& [name, function] : functions)
            lua_register(outcome.script->GetState(), name, function);
        const std::chrono::nanoseconds start = HeldPassClock::Now();
        RunPasses(2);
        outcome.took = HeldPassClock::Now() - start;
        return outcome;
    }
};

TEST_F(BoundedPasses, APassEndsAtTheDeadlineWhateverItRuns)
{
    // Each row: the code, and whether its time passes in the test's engine calls or only as the watch looks (a
    // library call that nothing counts: the budget would take hours to end these, so only the deadline can).
    const std::pair<const char*, bool> rows[] = {
        // Fewer than a hundred instructions, all in engine calls.
        {"for i = 1, 12 do SlowEngineCall() end", false},
        {"while true do SlowEngineCall() end", false},
        // The watch stops the coroutine that runs, not the one the pass began with.
        {"coroutine.wrap(function() while true do SlowEngineCall() end end)()", false},
        {"local co = coroutine.create(function() while true do SlowEngineCall() end end) "
         "while true do coroutine.resume(co) end",
         false},
        // One library call a turn that scans half a million empty slots: no count sees its work.
        {"local t = {} for i = 1, 2^19 do t[i] = i end for i = 1, 2^19 do t[i] = nil end "
         "local nxt = pairs(t) while true do nxt(t) end",
         true},
        // Concatenations whose result exists already: each copies and compares 8 MB and allocates nothing.
        {"local s = ('x'):rep(2^23) local kept = s .. 'a' while true do local c = s .. 'a' end", true},
    };
    for (const auto& [row, ticks] : rows) {
        const Watchdog watchdog(row);
        LogCapture log;
        std::optional<PassClockTicker> ticker;
        if (ticks)
            ticker.emplace(std::chrono::milliseconds(50), kAtMost - std::chrono::milliseconds(500));
        const Outcome outcome = RunBeside(std::string(row) + " finished = true");
        ticker.reset();
        EXPECT_TRUE(outcome.script->IsKilled()) << row;
        EXPECT_EQ(Global(outcome.script, "finished"), "nil") << row;
        EXPECT_LT(outcome.took, kAtMost) << row;
        EXPECT_EQ(Global(outcome.steady, "n"), "2") << row;
        EXPECT_TRUE(log.Contains("without yielding")) << row << "\n" << log.Text();
    }
}

TEST_F(BoundedPasses, LongEngineWorkPaysForWhatItReadAndStopsTheClockUpToItsAllowance)
{
    constexpr size_t kMiB = size_t(1) << 20;
    m_folder.Write("big.dat", std::string(kMiB, 'x'));
    // What one read of the file costs, its open included.
    const uint64_t read = kMiB / kBytesPerInstruction + kFileOpenCost;
    struct Case {
        const char* code;
        const char* killedBy; ///< nullptr: the script finishes its pass
        int atLeast, atMost;  ///< the calls made before the end
    } cases[] = {
        // A miss costs an open, so a script falls back from many of them to a real load in one pass.
        {"for i = 1, 1000 do ReadingLongWork('none.dat') end ReadingLongWork('big.dat')", nullptr, 0, 0},
        // A load longer than the deadline and a few short ones, with work of its own before and after: the pass
        // goes on.
        {"local function Work() for i = 1, 3000 do local x = i end end "
         "Work() SlowLongWork(6000) for i = 1, 4 do SlowLongWork(100) end Work()",
         nullptr, 0, 0},
        // A loop of reads ends when they have read the budget's worth.
        {"while true do ReadingLongWork('big.dat') n = n + 1 end", "ReadingLongWork: the call needs more than",
         int(kScriptInstructionBudget / read) - 1, int(kScriptInstructionBudget / read)},
        // A loop of long work that reads nothing ends at the deadline, its allowance spent.
        {"while true do SlowLongWork(500) n = n + 1 end", "without yielding", 1,
         int((kScriptPassDeadline + kLongWorkAllowance) / std::chrono::milliseconds(500)) + 2},
    };
    for (const Case& c : cases) {
        const Watchdog watchdog(c.code);
        LogCapture log;
        const Outcome outcome = RunBeside(std::string("n = 0 ") + c.code + " done = true");
        EXPECT_EQ(Global(outcome.steady, "n"), "2") << c.code;
        if (!c.killedBy) {
            EXPECT_FALSE(outcome.script->IsKilled()) << c.code << "\n" << log.Text();
            EXPECT_EQ(Global(outcome.script, "done"), "true") << c.code;
            continue;
        }
        EXPECT_TRUE(outcome.script->IsKilled()) << c.code;
        EXPECT_LE(std::stoi(Global(outcome.script, "n")), c.atMost) << c.code;
        EXPECT_GE(std::stoi(Global(outcome.script, "n")), c.atLeast) << c.code;
        // Its longest call and the one under way at the end come on top.
        EXPECT_LT(outcome.took, kAtMost + kLongWorkAllowance + std::chrono::seconds(1)) << c.code;
        EXPECT_TRUE(log.Contains(c.killedBy)) << c.code << "\n" << log.Text();
    }
}

TEST_F(BoundedPasses, TheScriptsOfOneFrameShareOneDeadlineAndTheLaterOnesStillRun)
{
    // Five scripts that loop in one frame, in engine calls or in long work of a tenth of a second each, and an honest
    // script after them: the frame ends within its deadline and a slice for each later script, the honest script's
    // pass runs whole in its slice, and the next frame comes.
    const char* loops[] = {"while true do SlowEngineCall(100) end", "while true do SlowLongWork(100) end"};
    for (const char* loop : loops) {
        const Watchdog watchdog(loop);
        LogCapture log;
        std::vector<CPLuaScript*> scripts;
        for (int i = 0; i < 5; ++i)
            scripts.push_back(StartScript("loop" + std::to_string(i), loop));
        scripts.push_back(StartScript("honest", "n = 0 while true do SlowEngineCall(1) n = n + 1 Update() end"));
        for (CPLuaScript* script : scripts) {
            lua_register(script->GetState(), "SlowEngineCall", HeldPassClock::Tick);
            lua_register(script->GetState(), "SlowLongWork", SlowLongWork);
        }
        const std::chrono::nanoseconds start = HeldPassClock::Now();
        RunPasses(1);
        const std::chrono::nanoseconds took = HeldPassClock::Now() - start;
        EXPECT_LT(took, std::chrono::seconds(8)) << loop << "\n" << log.Text();
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(scripts[size_t(i)]->IsKilled()) << loop << " " << i;
        EXPECT_TRUE(log.Contains("slice without yielding")) << loop << "\n" << log.Text();
        CPLuaScript* honest = scripts.back();
        EXPECT_FALSE(honest->IsKilled()) << loop << "\n" << log.Text();
        EXPECT_EQ(Global(honest, "n"), "1") << loop;
        RunPasses(1);
        EXPECT_EQ(Global(honest, "n"), "2") << loop;
        for (CPLuaScript* script : scripts)
            m_kernel->RemoveTask(script);
    }
}

TEST_F(BoundedPasses, ALoopOfLoadsBehindOneSlowLoadEndsSoonAfterTheFrameDeadline)
{
    // A picture at the decoded-size cap takes seconds on a busy machine; the cached loads after it take nothing.
    // Most of the slow load counts toward the frame, so the loop ends a second or so past the frame deadline. (The
    // first call lets the watch see the pass begin, as it would within its look period on a running clock.)
    const Watchdog watchdog("loads behind a slow one");
    LogCapture log;
    CPLuaScript* loads =
        StartScript("loads", "SlowEngineCall(0) SlowLongWork(5000) while true do for i = 1, 10 do SlowLongWork(10) "
                             "end SlowEngineCall(1) end");
    lua_register(loads->GetState(), "SlowEngineCall", HeldPassClock::Tick);
    lua_register(loads->GetState(), "SlowLongWork", SlowLongWork);
    const std::chrono::nanoseconds start = HeldPassClock::Now();
    RunPasses(1);
    EXPECT_TRUE(loads->IsKilled()) << log.Text();
    EXPECT_LT(HeldPassClock::Now() - start, kScriptFrameDeadline + std::chrono::milliseconds(1500)) << log.Text();
    m_kernel->RemoveTask(loads);
}

TEST_F(BoundedPasses, InASpentFrameACallPastWhatASliceHoldsIsRefusedBeforeItRuns)
{
    // A script spends the frame's time in engine calls; the next asks for a 16 MB string a turn, a call that no
    // slice could hold (the held clock never ends the slice: only the refusal can stop it before it runs); the
    // honest script after them still runs its pass. In the next frame, whose time is whole, a pass makes such a
    // string as ever.
    const Watchdog watchdog("spent frame");
    LogCapture log;
    CPLuaScript* spender = StartScript("spender", "while true do SlowEngineCall(100) end");
    CPLuaScript* hog = StartScript("hog", "n = 0 while true do local s = ('x'):rep(2^24) n = n + 1 end");
    CPLuaScript* honest = StartScript("honest", "n = 0 while true do n = n + 1 Update() end");
    // Many short steps, more than one call may cost in a slice (a screen script working through the commands that
    // a runaway one queued for it): its slice of processor time bounds them, not the cost of one call.
    CPLuaScript* busy = StartScript("busy", "n = 0 while true do for i = 1, 300000 do end n = n + 1 Update() end");
    lua_register(spender->GetState(), "SlowEngineCall", HeldPassClock::Tick);
    RunPasses(1);
    EXPECT_TRUE(spender->IsKilled());
    EXPECT_TRUE(hog->IsKilled());
    EXPECT_EQ(Global(hog, "n"), "0");
    EXPECT_TRUE(log.Contains("rep: the call needs more than the " + std::to_string(kScriptFrameSliceBudget) +
                             " instructions that one call may take in the script's slice"))
        << log.Text();
    EXPECT_FALSE(honest->IsKilled()) << log.Text();
    EXPECT_EQ(Global(honest, "n"), "1");
    EXPECT_FALSE(busy->IsKilled()) << log.Text();
    EXPECT_EQ(Global(busy, "n"), "1");

    CPLuaScript* later = StartScript("later", "local s = ('x'):rep(2^24) done = true while true do Update() end");
    RunPasses(1);
    EXPECT_EQ(Global(later, "done"), "true") << log.Text();
    EXPECT_EQ(Global(honest, "n"), "2");
}

TEST_F(BoundedPasses, ComparisonsAreChargedAsTheyRead)
{
    // Each `<` reads 16 MB without an instruction between: ten of them spend the budget (the held clock never
    // moves, so no deadline comes first).
    const std::string strings = "local a = ('x'):rep(2^24) ";
    Outcome outcome = RunBeside(strings + "n = 0 while true do local less = a < a n = n + 1 end");
    EXPECT_TRUE(outcome.script->IsKilled());
    EXPECT_LE(std::stoi(Global(outcome.script, "n")), 11);

    // Two dozen a pass, from the pass's first instruction on: the first pass fails, the steady script goes on.
    // `passes` is set before the string is built, so the count reads 0 wherever in the first pass a loaded
    // machine meets the deadline.
    outcome = RunBeside("passes = 0 " + strings + "while true do for i = 1, 24 do local less = a < a end "
                                                  "passes = passes + 1 Update() end");
    EXPECT_TRUE(outcome.script->IsKilled());
    EXPECT_EQ(Global(outcome.script, "passes"), "0");
    EXPECT_EQ(Global(outcome.steady, "n"), "2");
}

TEST_F(PassBoundTest, SortingIsNLogNWhateverTheOrder)
{
    // An adversary fixes each value only when a comparison needs it, as late as it can (McIlroy's "killer"
    // against quicksorts): a quicksort makes about n^2/4 comparisons, a heapsort stays under 2 n log n + n.
    CPLuaScript* script = StartScript("sorts", R"(
        local n, gas, solid, candidate = 2000, 1e9, 0, nil
        local value, items = {}, {}
        for i = 1, n do value[i] = gas items[i] = i end
        local function freeze(x) solid = solid + 1 value[x] = solid end
        comparisons = 0
        table.sort(items, function(x, y)
            comparisons = comparisons + 1
            if value[x] == gas and value[y] == gas then if x == candidate then freeze(x) else freeze(y) end end
            if value[x] == gas then candidate = x elseif value[y] == gas then candidate = y end
            return value[x] < value[y]
        end)
        ordered = true
        for i = 2, n do ordered = ordered and value[items[i - 1]] < value[items[i]] end

        local plain = { 5, 3, 9, 1, 3 }
        table.sort(plain)
        local words = { 'pear', 'apple', 'fig' }
        table.sort(words, function(a, b) return a > b end)
        sorted = table.concat(plain, ',') .. ' ' .. table.concat(words, ',')
        -- An order that contradicts itself is an error; so is an order between values that have none.
        always = select(2, pcall(table.sort, { 3, 1, 2, 5, 4 }, function() return true end))
        local coin = {} for i = 1, 100 do coin[i] = i end
        random = select(2, pcall(table.sort, coin, function() return math.random() < 0.5 end))
        mixed = select(2, pcall(table.sort, { 1, 'x', 2 }))
    )");
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    EXPECT_LT(std::stoi(Global(script, "comparisons")), 2 * 2000 * 11 + 2000);
    EXPECT_EQ(Global(script, "ordered"), "true");
    EXPECT_EQ(Global(script, "sorted"), "1,3,3,5,9 pear,fig,apple");
    EXPECT_NE(Global(script, "always").find("invalid order function for sorting"), std::string::npos);
    EXPECT_NE(Global(script, "random").find("invalid order function for sorting"), std::string::npos);
    EXPECT_NE(Global(script, "mixed").find("attempt to compare"), std::string::npos);
}

} // namespace
