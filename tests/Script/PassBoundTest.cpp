// A pass stands the game still for a few seconds at most, whatever it runs: the watch ends it at the deadline
// wherever it is (in its first instructions, inside a coroutine, in engine calls or in a library function that runs
// for a long time per call), comparisons are charged before the next count, sorting is n log n whatever the order,
// and long engine work stops the clock up to its allowance and pays for the files it read. Each time, the other
// scripts go on.

#include "ScriptTestSupport.h"

#include "Platform/FileSystem/PathResolver.h"
#include "Platform/FileSystem/ReadOnlyFile.h"
#include "Script/ScriptArgs.h"
#include "Script/ScriptSandbox.h"

#include <cstdint>
#include <thread>

namespace {

using PassBoundTest = ScriptTest;
using Clock = std::chrono::steady_clock;

/// What a pass may take: the deadline, the watch's look period and what one slow call takes after it.
constexpr auto kAtMost = kScriptPassDeadline + std::chrono::seconds(2);

int SlowEngineCall(lua_State*)
{
    std::this_thread::sleep_for(kScriptPassDeadline / 10);
    return 0;
}

/// Long work that takes the milliseconds its argument gives and reads nothing.
int SlowLongWork(lua_State* L)
{
    const std::chrono::milliseconds took{int64_t(ArgRequiredNumber(L, 1))};
    RunLongWork(L, "SlowLongWork", [&] { std::this_thread::sleep_for(took); });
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

/// A script of `code` beside a steady one, with the test's engine functions, run for two passes; how long they took.
struct Outcome {
    CPLuaScript* script = nullptr;
    CPLuaScript* steady = nullptr;
    Clock::duration took{};
};

class BoundedPasses : public PassBoundTest {
protected:
    Outcome RunBeside(const std::string& code)
    {
        Outcome outcome;
        outcome.steady = StartScript("steady", "n = 0 while true do n = n + 1 Update() end", 1);
        outcome.script = StartScript("bounded", code);
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"SlowEngineCall", SlowEngineCall}, {"SlowLongWork", SlowLongWork}, {"ReadingLongWork", ReadingLongWork}};
        for (const auto& [name, function] : functions)
            lua_register(outcome.script->GetState(), name, function);
        const Clock::time_point start = Clock::now();
        RunPasses(2);
        outcome.took = Clock::now() - start;
        return outcome;
    }
};

TEST_F(BoundedPasses, APassEndsAtTheDeadlineWhateverItRuns)
{
    const char* rows[] = {
        // Fewer than a hundred instructions, all in engine calls.
        "for i = 1, 12 do SlowEngineCall() end",
        "while true do SlowEngineCall() end",
        // The watch stops the coroutine that runs, not the one the pass began with.
        "coroutine.wrap(function() while true do SlowEngineCall() end end)()",
        "local co = coroutine.create(function() while true do SlowEngineCall() end end) "
        "while true do coroutine.resume(co) end",
        // One library call a turn that scans half a million empty slots: no count sees its work.
        "local t = {} for i = 1, 2^19 do t[i] = i end for i = 1, 2^19 do t[i] = nil end "
        "local nxt = pairs(t) while true do nxt(t) end",
        // Concatenations whose result exists already: each copies and compares 8 MB and allocates nothing.
        "local s = ('x'):rep(2^23) local kept = s .. 'a' while true do local c = s .. 'a' end",
    };
    for (const char* row : rows) {
        const Watchdog watchdog(row);
        LogCapture log;
        const Outcome outcome = RunBeside(std::string(row) + " finished = true");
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

TEST_F(BoundedPasses, ComparisonsAreChargedAsTheyRead)
{
    // Each `<` reads 16 MB without an instruction between: ten of them spend the budget.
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
