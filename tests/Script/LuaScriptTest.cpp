// The script task: one resumption per pass, how a resumption's outcome finishes or kills the script, and the
// guards against scripts that never yield or eat all memory.

#include "ScriptTestSupport.h"

namespace {

using LuaScriptTest = ScriptTest;

TEST_F(LuaScriptTest, ALoopCallingUpdateRunsOnceEachPass)
{
    CPLuaScript* script = StartScript("loop", "n = 0 while true do n = n + 1 Update() end");
    RunPasses(3);
    EXPECT_EQ(Global(script, "n"), "3");
    EXPECT_FALSE(script->IsFinished());
    EXPECT_FALSE(script->IsKilled());
}

struct OutcomeCase {
    const char* name;
    const char* code;   ///< counts its resumptions in n
    const char* n;      ///< after three passes
    bool finished;
    bool killed;
    bool listed;        ///< still in the kernel's running list after three passes
};

class ResumptionOutcome : public ScriptTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ResumptionOutcome, FinishesOrKillsAsTheYieldedValueSays)
{
    const OutcomeCase& c = GetParam();
    LogCapture log;
    CPLuaScript* script = StartScript(c.name, c.code);
    RunPasses(3);
    EXPECT_EQ(Global(script, "n"), c.n);
    EXPECT_EQ(script->IsFinished(), c.finished);
    EXPECT_EQ(script->IsKilled(), c.killed);
    EXPECT_EQ(InKernel(script), c.listed);
    if (c.killed) {
        EXPECT_TRUE(log.Contains(std::string("Script ") + c.name)) << log.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Yields, ResumptionOutcome,
    ::testing::Values(
        OutcomeCase{"yield7", "n = 0 while true do n = n + 1 coroutine.yield(7) end", "3", false, false, true},
        OutcomeCase{"yield7_9", "n = 0 while true do n = n + 1 coroutine.yield(7.9) end", "3", false, false, true},
        OutcomeCase{"yieldnone", "n = 0 while true do n = n + 1 coroutine.yield() end", "1", true, false, true},
        OutcomeCase{"yield8", "n = 0 while true do n = n + 1 coroutine.yield(8) end", "1", true, false, true},
        OutcomeCase{"yieldtext", "n = 0 while true do n = n + 1 coroutine.yield('x') end", "1", true, false, true},
        // The edges of "truncates to 7": numeric text counts as its number; just below 7 and -7.5 do not.
        OutcomeCase{"yieldtext7", "n = 0 while true do n = n + 1 coroutine.yield('7.5') end", "3", false, false, true},
        OutcomeCase{"yield6_99", "n = 0 while true do n = n + 1 coroutine.yield(6.99) end", "1", true, false, true},
        OutcomeCase{"yieldminus7_5", "n = 0 while true do n = n + 1 coroutine.yield(-7.5) end", "1", true, false, true},
        // Neither may reach an integer conversion (UBSan checks it).
        OutcomeCase{"yieldhuge", "n = 0 while true do n = n + 1 coroutine.yield(1e300) end", "1", true, false, true},
        OutcomeCase{"yieldnan", "n = 0 while true do n = n + 1 coroutine.yield(0/0) end", "1", true, false, true},
        OutcomeCase{"update", "n = 0 while true do n = n + 1 Update() end", "3", false, false, true},
        // Update in a coroutine of the script's own hands 7 to the script, and a refused one (inside a protected
        // call) yields nothing: neither lets the body's bare yield after it count as Update.
        OutcomeCase{"updateinner",
                    "n = 0 local co = coroutine.wrap(function() while true do Update() end end) "
                    "while true do n = n + co() - 6 coroutine.yield() end",
                    "1", true, false, true},
        OutcomeCase{"updateprotected", "n = 0 while true do n = n + 1 pcall(Update) coroutine.yield() end", "1", true,
                    false, true},
        OutcomeCase{"returns", "n = (n or 0) + 1", "1", true, false, true},
        // A body that returns 7 is not finished by its value, but its coroutine is dead: the next pass kills it
        // without resuming, and the pass after drops it.
        OutcomeCase{"returns7", "n = (n or 0) + 1 return 7", "1", true, true, false},
        OutcomeCase{"errortext", "n = 1 error('broken')", "1", true, true, false},
        OutcomeCase{"errortable", "n = 1 error({})", "1", true, false, true},
        OutcomeCase{"errornil", "n = 1 error()", "1", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LuaScriptTest, AReturnedBodyIsKilledWithoutResumptionAfterARestart)
{
    CPLuaScript* script = StartScript("once", "n = (n or 0) + 1");
    RunPasses(2);
    EXPECT_TRUE(script->IsFinished());
    EXPECT_TRUE(InKernel(script));

    LogCapture log;
    script->Stop();
    EXPECT_TRUE(script->Start());
    RunPasses(1);
    EXPECT_EQ(Global(script, "n"), "1");
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(log.Contains("cannot resume dead coroutine")) << log.Text();
    RunPasses(1);
    EXPECT_FALSE(InKernel(script));
}

TEST_F(LuaScriptTest, ASyntaxErrorKillsInTheFirstPassAndIsDroppedInTheSecond)
{
    LogCapture log;
    CPLuaScript* script = StartScript("broken", "while do end");
    EXPECT_TRUE(script->HasThread());
    RunPasses(1);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(InKernel(script));
    EXPECT_TRUE(log.Contains("broken did not compile")) << log.Text();
    RunPasses(1);
    EXPECT_FALSE(InKernel(script));
}

TEST_F(LuaScriptTest, AnErrorWithAHugeMessageIsLoggedByItsStart)
{
    LogCapture log;
    CPLuaScript* script = StartScript("loud", "error(('x'):rep(2^20))");
    RunPasses(1);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(log.Contains("Script loud failed: [string \"loud\"]:1: xxx")) << log.Text().substr(0, 300);
    EXPECT_TRUE(log.Contains("bytes)")) << log.Text().substr(0, 300);
    EXPECT_LT(log.Text().size(), 1000u);
}

TEST_F(LuaScriptTest, APrecompiledScriptIsRefusedAtItsFirstPass)
{
    LogCapture log;
    CPLuaScript* script = StartScript("binary", std::string("\x1bLuaQ\0\1\4\x08\4\x08\0", 12) + "garbage");
    RunPasses(1);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(log.Contains("precompiled")) << log.Text();
}

TEST_F(LuaScriptTest, RunawayScriptsAreKilledAndTheOthersGoOn)
{
    const char* runaways[] = {
        "while true do end",
        // Update fails inside pcall; the loop would otherwise spin for ever.
        "while true do pcall(Update) end",
        "while true do pcall(function() while true do end end) end",
        "local co = coroutine.wrap(function() while true do end end) while true do pcall(co) end",
    };
    // The watch's time stands still: each loop meets its budget, however slow the machine.
    const HeldPassClock clock;
    LogCapture log;
    CPLuaScript* steady = StartScript("steady", "n = 0 while true do n = n + 1 Update() end", 1);
    std::vector<CPLuaScript*> loops;
    for (const char* code : runaways)
        loops.push_back(StartScript("runaway", code));
    RunPasses(3);
    for (size_t i = 0; i < loops.size(); ++i) {
        EXPECT_TRUE(loops[i]->IsKilled()) << runaways[i];
        EXPECT_FALSE(InKernel(loops[i])) << runaways[i];
    }
    EXPECT_EQ(Global(steady, "n"), "3");
    EXPECT_TRUE(log.Contains("without yielding")) << log.Text();
}

TEST_F(LuaScriptTest, TheInstructionBudgetIsPerResumption)
{
    // 2 million instructions a pass, far more than 10 million in total.
    CPLuaScript* script =
        StartScript("busy", "n = 0 while true do for i = 1, 1000000 do end n = n + 1 Update() end");
    RunPasses(8);
    EXPECT_EQ(Global(script, "n"), "8");
    EXPECT_FALSE(script->IsKilled());
}

TEST_F(LuaScriptTest, ThePassIsChargedTheSystemCallsOfItsLargeBlocks)
{
    // The same number of distinct strings kept, just under and just over the size that makes each a mapping of its
    // own: the bytes cost about the same, the mappings far more.
    const auto keep = [](int length) {
        return "local kept = {} for i = 1, 2000 do kept[i] = ('x'):rep(" + std::to_string(length - 8) +
               ") .. string.format('%08d', i) end Update()";
    };
    CPLuaScript* small = StartScript("small", keep(4000));
    CPLuaScript* large = StartScript("large", keep(4200));
    RunPasses(1);
    const uint64_t smallCharge = GetScriptStateInfo(small->GetState())->instructions;
    const uint64_t largeCharge = GetScriptStateInfo(large->GetState())->instructions;
    EXPECT_GE(largeCharge, smallCharge + 2000 * kSystemCallCost);
    EXPECT_FALSE(large->IsKilled());
}

TEST_F(LuaScriptTest, MemoryExhaustionKillsOnlyThatScript)
{
    LogCapture log;
    CPLuaScript* steady = StartScript("steady", "n = 0 while true do n = n + 1 Update() end", 1);
    // The hog keeps what it makes over the passes, as allocating costs budget: it fills memory, not a pass.
    CPLuaScript* hog = StartScript("hog", "local s, t = string.rep('x', 1000000), {} while true do t[#t + 1] = s .. #t "
                                          "if #t % 4 == 0 then Update() end end");
    CPLuaScript* rep = StartScript("rep", "local s = string.rep('x', 200 * 1024 * 1024)");
    RunPasses(20);
    EXPECT_TRUE(hog->IsKilled());
    EXPECT_TRUE(rep->IsKilled());
    EXPECT_EQ(Global(steady, "n"), "20");
    EXPECT_TRUE(log.Contains("Script hog failed") && log.Contains("not enough memory")) << log.Text();
    EXPECT_TRUE(log.Contains("rep: a result of 209715200 bytes would pass the script's memory limit")) << log.Text();
}

TEST_F(LuaScriptTest, TheHeapsOfAllScriptsAreBoundedTogetherAndMainKeepsItsOwn)
{
    // Each hoarder keeps 60 MB, a megabyte a turn, within its own cap: six of them would hold more than the heaps may
    // hold together, so those that grow past it meet a memory error, said in their names. The clock is held, so that only
    // memory ends a pass. "main" then makes as much in a heap of its own.
    const HeldPassClock clock;
    LogCapture log;
    const std::string hoard = "local s, t = string.rep('x', 2^20), {} "
                              "for i = 1, 60 do t[i] = s .. i if i % 8 == 0 then Update() end end "
                              "done = true while true do Update() end";
    std::vector<CPLuaScript*> hoarders;
    for (int i = 0; i < 6; ++i)
        hoarders.push_back(StartScript("hoard" + std::to_string(i), hoard));
    RunPasses(10);
    int done = 0;
    for (CPLuaScript* hoarder : hoarders)
        done += Global(hoarder, "done") == "true";
    EXPECT_LT(done, 6) << log.Text();
    EXPECT_LE(SharedScriptHeapBytes(), kScriptHeapsLimit);
    EXPECT_TRUE(log.Contains("the scripts' heaps hold")) << log.Text();
    EXPECT_TRUE(log.Contains("not enough memory")) << log.Text();

    CPLuaScript* main = StartScript("main", hoard);
    RunPasses(10);
    EXPECT_EQ(Global(main, "done"), "true") << log.Text();
    EXPECT_FALSE(main->IsKilled());
}

TEST_F(LuaScriptTest, HoardersLeaveEveryOtherScriptItsFloorOfTheSharedHeaps)
{
    // Six hoarders grow their heaps a megabyte at a time under pcall until refused, more than the heaps may hold
    // together; an honest script that started before them, and one that starts once they are full, then each grow
    // to nearly their floor in kilobyte steps. The clock is held, so that only memory ends a pass.
    const HeldPassClock clock;
    LogCapture log;
    const size_t setAsideBefore = SetAsideScriptHeapBytes();
    const std::string honest = "for i = 1, 20 do Update() end "
                               "local s, kept, n = ('x'):rep(1000), {}, 0 "
                               "local function grow() "
                               "  while HeapHeld() < " +
                               std::to_string(kScriptHeapFloor - (size_t(256) << 10)) +
                               " do n = n + 1 kept[n] = s .. n end "
                               "end "
                               "done = pcall(grow) while true do Update() end";
    const std::string hoard = "local big, kept, n = ('x'):rep(2^20), {}, 0 "
                              "local function grow() for i = 1, 8 do n = n + 1 kept[n] = big .. n end end "
                              "while true do if not pcall(grow) then full = true end Update() end";
    // The honest scripts measure their heap as the cap counts it, in whole pages (ScriptHeapArena.h): the
    // interpreter's own count leaves out what the pages hold beyond its blocks.
    const lua_CFunction heapHeld = [](lua_State* L) {
        lua_pushnumber(L, double(GetScriptStateInfo(L)->used));
        return 1;
    };
    CPLuaScript* early = StartScript("early", honest);
    lua_register(early->GetState(), "HeapHeld", heapHeld);
    // The late script is loaded now and started once the hoarders are full: its floor is kept from its start, and
    // what its load takes would otherwise depend on what room the hoarders' last blocks happen to leave.
    CPLuaScript* late = NewScript("late", honest);
    lua_register(late->GetState(), "HeapHeld", heapHeld);
    std::vector<CPLuaScript*> hoarders;
    for (int i = 0; i < 6; ++i)
        hoarders.push_back(StartScript("hoard" + std::to_string(i), hoard));
    auto hoarded = [&hoarders] {
        size_t bytes = 0;
        for (CPLuaScript* hoarder : hoarders)
            bytes += GetScriptStateInfo(hoarder->GetState())->used;
        return bytes;
    };
    RunPasses(12);
    for (CPLuaScript* hoarder : hoarders)
        EXPECT_EQ(Global(hoarder, "full"), "true") << hoarder->GetName() << "\n" << log.Text();
    // The hoarders fill what the early script's floor leaves, within a few blocks.
    EXPECT_LE(hoarded(), kScriptHeapsLimit - setAsideBefore - kScriptHeapFloor);
    EXPECT_GT(hoarded(), kScriptHeapsLimit - setAsideBefore - kScriptHeapFloor - (size_t(8) << 20));
    EXPECT_TRUE(log.Contains("the scripts' heaps hold")) << log.Text();

    late->SetPriority(5000);
    EXPECT_TRUE(m_kernel->AddTask(late));
    RunPasses(24);
    for (CPLuaScript* script : {early, late}) {
        EXPECT_EQ(Global(script, "done"), "true") << script->GetName() << "\n" << log.Text();
        EXPECT_FALSE(script->IsKilled()) << script->GetName();
        // What it keeps live: the collection between its passes took its garbage.
        EXPECT_GE(GetScriptStateInfo(script->GetState())->used, kScriptHeapFloor - (size_t(512) << 10));
    }
    // The hoarders grew no further while the honest scripts took what they keep.
    EXPECT_LE(hoarded(), kScriptHeapsLimit - setAsideBefore - kScriptHeapFloor);
    for (CPLuaScript* hoarder : hoarders)
        EXPECT_FALSE(hoarder->IsKilled()) << hoarder->GetName();
}

/// A hoarder that grows its heap in ever smaller pieces, each step under pcall, until not a kilobyte more is given:
/// a list of small nodes, so that no large block (a table's doubling) is refused while smaller ones would still fit.
/// Each pass grows it by 8 MB at most, within the instruction budget.
constexpr const char* kFillingHoarder = R"(
    local head, n = nil, 0
    local function grow(size, count)
        local s = ('x'):rep(size)
        for i = 1, count do n = n + 1 head = { s .. n, head } end
    end
    for _, size in ipairs({ 2^20, 2^14, 2^10 }) do
        while pcall(grow, size, 2^23 / size) do Update() end
    end
    full = true
    while true do Update() end
)";

TEST_F(LuaScriptTest, HonestScriptsBesideFullHeapsLiveOnTheirGarbage)
{
    // Each honest script keeps a good part of its floor live and makes garbage every pass, which the collector alone
    // would let grow to twice the live data, past the floor; the hoarders take every byte past the floors. "steady"
    // makes 64 KB a pass in small steps; "joiner" makes a megabyte a pass in one long pass, lines joined into one
    // text in a single call. The clock is held, so that only memory ends a pass.
    const HeldPassClock clock;
    LogCapture log;
    const std::string steady = "local live, n = {}, 0 "
                               "while collectgarbage('count') * 1024 < " +
                               std::to_string(kScriptHeapFloor / 2 + (size_t(64) << 10)) +
                               " do n = n + 1 live[n] = ('x'):rep(1000) .. n end "
                               "passes = 0 "
                               "while true do "
                               "  for i = 1, 64 do n = n + 1 local garbage = ('y'):rep(1000) .. n end "
                               "  passes = passes + 1 Update() "
                               "end";
    const std::string joiner = "local names = {} "
                               "for i = 1, 3000 do names[i] = 'driver ' .. i .. ' of the season table' end "
                               "passes = 0 "
                               "while true do "
                               "  local lines = {} "
                               "  for i = 1, 8000 do lines[i] = names[(passes + i) % 3000 + 1] .. ' lap ' .. passes end "
                               "  local report = table.concat(lines, '\\n') "
                               "  passes = passes + 1 Update() "
                               "end";
    std::vector<CPLuaScript*> honest = {StartScript("steady", steady), StartScript("joiner", joiner)};
    std::vector<CPLuaScript*> hoarders;
    for (int i = 0; i < 4; ++i)
        hoarders.push_back(StartScript("hoard" + std::to_string(i), kFillingHoarder));
    RunPasses(40);
    for (CPLuaScript* hoarder : hoarders)
        ASSERT_EQ(Global(hoarder, "full"), "true") << hoarder->GetName() << "\n" << log.Text();
    RunPasses(200);
    for (CPLuaScript* script : honest) {
        // Checked first: a state whose heap is full cannot even look up a global.
        ASSERT_FALSE(script->IsKilled()) << script->GetName() << "\n" << log.Text();
        EXPECT_EQ(Global(script, "passes"), "240") << script->GetName() << "\n" << log.Text();
    }
}

TEST_F(LuaScriptTest, AScriptThatEndsGivesItsFloorAndItsHeapBack)
{
    CPLuaScript::SetKeepEndedStates(false); // as the game runs
    const size_t setAsideBefore = SetAsideScriptHeapBytes(), sharedBefore = SharedScriptHeapBytes();
    CPLuaScript* ends = StartScript("ends", "Update()");
    CPLuaScript* fails = StartScript("fails", "Update() error('stop')");
    CPLuaScript* broken = StartScript("broken", "Update(");
    CPLuaScript* stays = StartScript("stays", "while true do Update() end");
    EXPECT_EQ(SetAsideScriptHeapBytes(), setAsideBefore + 4 * kScriptHeapFloor);
    RunPasses(3);
    EXPECT_TRUE(ends->IsFinished());
    EXPECT_TRUE(fails->IsKilled());
    EXPECT_TRUE(broken->IsKilled());
    EXPECT_FALSE(stays->IsFinished());
    EXPECT_EQ(SetAsideScriptHeapBytes(), setAsideBefore + kScriptHeapFloor);
    EXPECT_EQ(SharedScriptHeapBytes(), sharedBefore + GetScriptStateInfo(stays->GetState())->used);
    for (CPLuaScript* script : {ends, fails, broken})
        EXPECT_EQ(script->GetState(), nullptr) << script->GetName();
    // "main" keeps a heap of its own and takes nothing of the shared one.
    CPLuaScript* main = StartScript("main", "while true do Update() end");
    RunPasses(1);
    EXPECT_FALSE(main->IsFinished());
    EXPECT_EQ(SetAsideScriptHeapBytes(), setAsideBefore + kScriptHeapFloor);
    // A new start of a script whose body ended kills it again, and a new load runs anew.
    LogCapture log;
    for (CPLuaScript* script : {ends, broken}) {
        script->Stop();
        EXPECT_TRUE(script->Start());
        script->Update();
        EXPECT_TRUE(script->IsKilled());
    }
    EXPECT_TRUE(log.Contains("Script ends cannot resume dead coroutine")) << log.Text();
    EXPECT_TRUE(log.Contains("Script broken did not compile")) << log.Text();
    ends->Stop();
    ASSERT_EQ(ends->LoadCode("ends", "while true do Update() end"), S_OK);
    EXPECT_TRUE(ends->Start());
    ends->Update();
    EXPECT_FALSE(ends->IsFinished());
    EXPECT_EQ(SetAsideScriptHeapBytes(), setAsideBefore + 2 * kScriptHeapFloor);
}

TEST_F(LuaScriptTest, HoardersThatEndGiveTheirHeapsToTheScriptsAfterThem)
{
    // Hoarders keep 8 MB more each pass until they meet a memory error, of the shared heaps or of their own cap; one
    // returns and one fails while they hold what they made. Their script objects live on, as those of a game's
    // screens do. Scripts started after them then grow together to at least what the hoarders held at most.
    CPLuaScript::SetKeepEndedStates(false); // as the game runs
    const HeldPassClock clock;
    LogCapture log;
    const size_t sharedBefore = SharedScriptHeapBytes();
    const std::string grow = "local s, n = ('x'):rep(2^20), 0 kept = {} "
                             "local function grow() for i = 1, 8 do n = n + 1 kept[n] = s .. n end Update() end ";
    std::vector<CPLuaScript*> hoarders;
    for (int i = 0; i < 6; ++i)
        hoarders.push_back(StartScript("hoard" + std::to_string(i), grow + "while true do grow() end"));
    hoarders.push_back(StartScript("returns", grow + "for i = 1, 3 do grow() end"));
    hoarders.push_back(StartScript("fails", grow + "for i = 1, 3 do grow() end error('stop')"));
    size_t held = 0;
    for (int pass = 0; pass < 12; ++pass) {
        RunPasses(1);
        held = std::max(held, SharedScriptHeapBytes() - sharedBefore);
    }
    for (CPLuaScript* hoarder : hoarders) {
        EXPECT_TRUE(hoarder->IsFinished()) << hoarder->GetName() << "\n" << log.Text();
        EXPECT_EQ(hoarder->GetState(), nullptr) << hoarder->GetName();
    }
    EXPECT_GT(held, kScriptHeapsLimit / 2);
    EXPECT_EQ(SharedScriptHeapBytes(), sharedBefore);

    std::vector<CPLuaScript*> laters;
    for (int i = 0; i < 4; ++i)
        laters.push_back(StartScript("later" + std::to_string(i), kFillingHoarder));
    RunPasses(40);
    for (CPLuaScript* script : laters) {
        ASSERT_FALSE(script->IsKilled()) << script->GetName() << "\n" << log.Text();
        EXPECT_EQ(Global(script, "full"), "true") << script->GetName();
    }
    EXPECT_GE(SharedScriptHeapBytes() - sharedBefore, held);
}

TEST_F(LuaScriptTest, StartIsRefusedWhileRunningAndClearsFinishedOtherwise)
{
    CPLuaScript* script = NewScript("task", "Update()");
    EXPECT_TRUE(script->IsFinished());
    EXPECT_EQ(script->TypeName(), "CPLuaScript-task");
    EXPECT_TRUE(script->Start());
    EXPECT_FALSE(script->IsFinished());
    EXPECT_FALSE(script->Start());
    script->Stop();
    EXPECT_TRUE(script->IsKilled());
    EXPECT_FALSE(script->IsRunning());
}

TEST_F(LuaScriptTest, CommandsAreTakenOldestFirstAndTheQueueIsBounded)
{
    CPLuaScript* script = NewScript("queue", "");
    script->PushCommand({"first", {}});
    script->PushCommand({"second", {}});
    ASSERT_TRUE(script->NextCommand());
    EXPECT_EQ(script->GetCurrentCommand()->name, "first");

    LogCapture log;
    for (size_t i = 0; i < CPLuaScript::kMaxQueuedCommands + 10; ++i)
        script->PushCommand({"flood" + std::to_string(i), {}});
    EXPECT_EQ(script->QueuedCommands(), CPLuaScript::kMaxQueuedCommands);
    // The command being read stays; the oldest unread ones went.
    EXPECT_EQ(script->GetCurrentCommand()->name, "first");
    ASSERT_TRUE(script->NextCommand());
    EXPECT_EQ(script->GetCurrentCommand()->name, "flood11");
    EXPECT_EQ(log.Text().find("commands queued"), log.Text().rfind("commands queued")) << "logged once";
}

struct PanicCase {
    bool textValue;
    const char* expected;
};

class PanicTest : public ScriptTest, public ::testing::WithParamInterface<PanicCase> {};

TEST_P(PanicTest, AnErrorOutsideTheCoroutineIsLoggedAndEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CPLuaScript* script = NewScript("panic", "");
    EXPECT_EXIT(
        {
            // The child ends without a teardown: the folder its fixture made goes first.
            std::error_code ignored;
            std::filesystem::remove_all(m_folder.Path(), ignored);
            lua_State* L = script->GetState();
            if (GetParam().textValue)
                lua_pushstring(L, "the state broke");
            else
                lua_newtable(L);
            lua_error(L);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ErrorValues, PanicTest,
                         ::testing::Values(PanicCase{true, "Script Error!\nthe state broke"},
                                           PanicCase{false, "Script Error!\n\\(the error value is not a text\\)"}));

} // namespace
