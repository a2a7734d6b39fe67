// Scripts that make the engine hold more in every pass (new screens, long texts on them): once what the engine
// holds for such a script reaches its share the making fails as a script error, the engine stops growing for it, and
// the other scripts go on making what they need, new screens included.

#include "GameInterfaceSupport.h"
#include "RaceScriptFixture.h"

#include "Core/DataFileLimits.h"
#include "Game/ClonedObjects.h"
#include "Game/RaceScriptSupport.h"
#include "Script/LuaScript.h"
#include "Script/ScriptHeldMemory.h"
#include "TestSupport/KeptEndedScriptStates.h"
#include "Vehicles/Shot.h"
#include "Vehicles/ShotPool.h"

#include <string>

namespace {

constexpr int kTexts = 20;

// A results screen: a panel, a button and twenty labels of 32 glyphs each.
std::string ResultsLayout()
{
    std::string layout = "results\nmenu.tga,256,16\nlight,off\nwindow\npanel 0,0,1024,768,1,1,14,14,true\n";
    for (int i = 1; i <= kTexts; ++i)
        layout += "text\nlabel" + std::to_string(i) + " small,100," + std::to_string(30 * i) + ",text" +
                  std::to_string(i) + "\n";
    return layout + "button\ncontinue 392,600,240,56,17,1,14,14,true\nover 0,0,240,56,33,1,14,14\n"
                    "down 0,0,240,56,49,1,14,14\n";
}

/// Before the mend the engine grows without end: the passes stop once it holds this much, far past the share.
constexpr size_t kScreensTooMany = 1500;
constexpr size_t kTextBytesTooMany = size_t(256) << 20;
constexpr int kMaxPasses = 40;

class ScriptHeldMemoryTest : public GameInterfaceTest {
protected:
    void SetUp() override
    {
        GameInterfaceTest::SetUp();
        Write("Data/Interface/results1024.int", ResultsLayout());
        for (int i = 1; i <= kTexts; ++i)
            m_gameData->texts["text" + std::to_string(i)] = std::string(32, 'A');
        GameScripts::SetScriptObjects(&m_objects);
    }
    void TearDown() override
    {
        GameScripts::SetScriptObjects(nullptr);
        m_objects.ReleaseAll(); // the screens use the fonts
        GameInterfaceTest::TearDown();
    }

    /// The tests read what scripts left in their globals once they have ended.
    const KeptEndedScriptStates m_keptStates;

    /// A script made from code and run by the kernel, its global `theirs` the handle `theirs` (if any); the bench
    /// deletes it at teardown.
    CPLuaScript* StartScript(const char* name, const char* code, int32_t priority, void* theirs = nullptr)
    {
        auto* script = new CPLuaScript;
        m_scriptTasks.push_back(script);
        EXPECT_EQ(script->LoadCode(name, code), S_OK);
        lua_pushlightuserdata(script->GetState(), theirs);
        lua_setglobal(script->GetState(), "theirs");
        script->SetPriority(priority);
        EXPECT_TRUE(m_kernel->AddTask(script));
        return script;
    }

    static std::string ScriptGlobal(CPLuaScript* script, const char* name)
    {
        return luatest::Global(script->GetState(), name);
    }
    static void* ScriptHandle(CPLuaScript* script, const char* name)
    {
        lua_getglobal(script->GetState(), name);
        void* handle = lua_touserdata(script->GetState(), -1);
        lua_pop(script->GetState(), 1);
        return handle;
    }

    /// The bytes of the labels' texts on every screen that exists.
    static size_t LabelBytes()
    {
        size_t bytes = 0;
        for (const InterfaceScreen* screen : InterfaceList())
            for (int i = 1; i <= kTexts; ++i)
                if (const InterfaceText* item = screen->FindText("label" + std::to_string(i)))
                    bytes += item->text.size();
        return bytes;
    }

    GameScripts::ScriptObjects m_objects;
};

// A script with a screen of its own, as the sample's HUD: it sets the same short texts on it in every pass, and
// makes one more screen every fourth pass, as the sample's main makes its results screen after a race.
constexpr const char* kSteadyScript = R"(
    screen = CreateInterface('results', 0)
    n = 0
    while true do
        n = n + 1
        SetText(screen, 'label1', string.format('%04d', n % 1000))
        if n % 4 == 0 then CreateInterface('results', 0) end
        Update()
    end
)";

// A script that starts after the hoarder has failed, as main's next menu after a hoarding options script: it makes
// a screen and writes on it and on the steady script's screen.
constexpr const char* kLateScript = R"(
    local mine = CreateInterface('results', 0)
    SetText(mine, 'label1', 'Lap 1/1')
    SetText(theirs, 'label2', 'short')
    made = true
    while true do Update() end
)";

TEST_F(ScriptHeldMemoryTest, AHoarderFailsAtItsOwnShareAndTheOtherScriptsGoOnMaking)
{
    struct Case {
        const char* what;
        const char* code;
    };
    const Case cases[] = {
        // Fifty a pass: a screen load costs a hundredth of the pass's budget, so a hundred would end it by that.
        {"50 screens each pass", "while true do for i = 1, 50 do CreateInterface('results', 0) end Update() end"},
        {"three texts of 4 MB on a new screen each pass",
         "local big = ('x'):rep(4 * 2^20) "
         "while true do local s = CreateInterface('results', 0) "
         "SetText(s, 'label1', big) SetText(s, 'label2', big) SetText(s, 'label3', big) Update() end"},
        // The growth is the hoarder's, not the screen's maker's.
        {"a text of 4 MB on another label of the steady script's screen each pass",
         "local big = ('x'):rep(4 * 2^20) local i = 0 "
         "while true do i = i % 19 + 1 SetText(theirs, 'label' .. (i + 1), big) Update() end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const size_t before = ScriptHeldTotalBytes();
        CPLuaScript* steady = StartScript("steady", kSteadyScript, 1);
        m_kernel->Pass();
        CPLuaScript* hoard = StartScript("hoard", c.code, 2, ScriptHandle(steady, "screen"));
        int passes = 1;
        while (passes < kMaxPasses && !hoard->IsKilled() && InterfaceList().size() < kScreensTooMany &&
               LabelBytes() < kTextBytesTooMany) {
            m_kernel->Pass();
            ++passes;
        }
        EXPECT_TRUE(hoard->IsKilled()) << passes << " passes, " << InterfaceList().size() << " screens, "
                                       << LabelBytes() << " bytes of labels";
        EXPECT_TRUE(log.Contains("Script hoard failed")) << log.Text();
        EXPECT_TRUE(log.Contains("KB for this script")) << log.Text();

        // The game goes on: the steady script keeps its pace and makes its screens, and a script that starts now
        // makes its own.
        CPLuaScript* late = StartScript("late", kLateScript, 3, ScriptHandle(steady, "screen"));
        for (int i = 0; i < 5; ++i)
            m_kernel->Pass();
        EXPECT_FALSE(steady->IsKilled()) << log.Text();
        EXPECT_EQ(ScriptGlobal(steady, "n"), std::to_string(passes + 5));
        EXPECT_FALSE(late->IsKilled()) << log.Text();
        EXPECT_EQ(ScriptGlobal(late, "made"), "true");

        // What the hoarder made outlives its state, and gives its bytes back when it goes.
        for (CPLuaScript* script : {steady, hoard, late})
            script->SetKilled(true);
        m_kernel->Pass();
        EXPECT_EQ(hoard->LoadCode("hoard", ""), S_OK);
        m_objects.DeleteScreens();
        EXPECT_EQ(ScriptHeldTotalBytes(), before);
    }
}

// A call refused at the share changes nothing, and what a script frees is given back: each script sets what it found
// in its global `result`.
TEST_F(ScriptHeldMemoryTest, ARefusedChangeLeavesNothingAndFreeingGivesTheShareBack)
{
    struct Case {
        const char* what;
        const char* code; ///< sets `result`
        const char* result;
    };
    // (The bench's sound system remembers no names: the game program's rows show those.) Each call of the first two
    // adds an eighth of the share, one a pass: they go on until one is refused, and the
    // account must hold after it what it held before it.
    const Case cases[] = {
        {"texts", "local s = CreateInterface('results', 0) "
                  "local i, ok, held = 0, true, 0 while ok do i = i + 1 held = HeldBytes() "
                  "ok = pcall(SetText, s, 'label' .. i, big) Update() end "
                  "result = tostring(i > 4) .. ' ' .. tostring(HeldBytes() == held)",
         "true true"},
        {"cursor names", "local s = CreateInterface('results', 0) "
                         "local i, ok, held = 0, true, 0 while ok do i = i + 1 held = HeldBytes() "
                         "ok = pcall(SetCursor, s, i .. big) collectgarbage() Update() end "
                         "result = tostring(i > 4) .. ' ' .. tostring(HeldBytes() == held)",
         "true true"},
        // Five rounds of four texts of an eighth of the share each, set back to '' after: half the share a round,
        // two and a half shares in all.
        {"texts set and set back to '' round after round",
         "local s = CreateInterface('results', 0) local held = HeldBytes() local ok = true "
         "for round = 0, 4 do "
         "  for i = 1, 4 do ok = ok and pcall(SetText, s, 'label' .. (round * 4 + i), big) end "
         "  for i = 1, 4 do SetText(s, 'label' .. (round * 4 + i), '') end "
         "  Update() "
         "end "
         "result = tostring(ok) .. ' ' .. tostring(HeldBytes() <= held)",
         "true true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const std::string code = std::string("big = ('x'):rep(ShareBytes / 8) ") + c.code;
        CPLuaScript* script = StartScript("probe", code.c_str(), 1);
        lua_State* S = script->GetState();
        lua_pushnumber(S, static_cast<double>(ScriptHeldShareLimit()));
        lua_setglobal(S, "ShareBytes");
        lua_pushcfunction(S, [](lua_State* state) {
            lua_pushnumber(state, static_cast<double>(ScriptHeldBytes()));
            return 1;
        });
        lua_setglobal(S, "HeldBytes");
        for (int pass = 0; pass < kMaxPasses && ScriptGlobal(script, "result") == "nil" && !script->IsKilled(); ++pass)
            m_kernel->Pass();
        EXPECT_EQ(ScriptGlobal(script, "result"), c.result) << log.Text();
        script->SetKilled(true);
        m_kernel->Pass();
        m_objects.DeleteScreens();
    }
}

// Scripts that end with an error one after another, each leaving a screen it made behind, take no part of the
// ceiling once ended: however many have ended, a running script's share stays whole but for what they left.
TEST_F(ScriptHeldMemoryTest, ScriptsThatHaveEndedLeaveTheSharesOfTheRunningWhole)
{
    constexpr int kEnded = 3 * int(kScriptHeldMemoryCeiling / kScriptHeldMemoryLimit);
    LogCapture log;
    const size_t wholeShare = ScriptHeldShareLimit();
    for (int i = 0; i < kEnded; ++i) {
        CPLuaScript* script =
            StartScript(("ended" + std::to_string(i)).c_str(), "CreateInterface('results', 0) error('over')", 1);
        for (int pass = 0; pass < 4 && !script->IsKilled(); ++pass)
            m_kernel->Pass();
        ASSERT_TRUE(script->IsKilled()) << log.Text();
    }
    EXPECT_GT(ScriptHeldTotalBytes(), 0u) << "the ended scripts' screens are still held";
    EXPECT_GE(ScriptHeldShareLimit(), wholeShare - ScriptHeldTotalBytes());
    m_objects.DeleteScreens();
}

// What an ended script left behind still counts toward the ceiling that the running scripts share, and `main`'s
// reserved account keeps its whole share beside it.
TEST(ScriptHeldAccounts, WhatEndedScriptsLeftCountsTowardTheCeilingAndMainKeepsItsShare)
{
    ScriptHeldShare left;
    {
        auto ended = std::make_shared<ScriptHeldAccount>();
        const ScriptHeldAccountScope scope(ended);
        left.Set(kScriptHeldMemoryCeiling - (size_t(8) << 20));
        ended->Retire();
    }
    {
        const ScriptHeldAccountScope running(std::make_shared<ScriptHeldAccount>());
        EXPECT_LE(ScriptHeldShareLimit(), size_t(8) << 20);
    }
    {
        auto main = std::make_shared<ScriptHeldAccount>();
        main->Reserve();
        const ScriptHeldAccountScope scope(main);
        EXPECT_EQ(ScriptHeldShareLimit(), kScriptHeldMemoryLimit);
    }
    left.Set(0);
    const ScriptHeldAccountScope running(std::make_shared<ScriptHeldAccount>());
    EXPECT_EQ(ScriptHeldShareLimit(), kScriptHeldMemoryLimit) << "the share comes back as the left-overs go";
}

// A layout whose items would make a screen past kScreenHeldLimit is read up to the item that would pass it: the
// screen made from it holds no more, and the log says where the items were left out.
TEST_F(ScriptHeldMemoryTest, AScreenFromAHugeLayoutHoldsNoMoreThanTheScreenLimit)
{
    std::string layout = ResultsLayout();
    for (int i = 0; layout.size() < size_t(kLayoutFileLimit.bytes) - 64; ++i)
        layout += "text\npad" + std::to_string(i) + " small,10,10,text1\n";
    Write("Data/Interface/huge1024.int", layout);
    LogCapture log;
    InterfaceScreen screen;
    screen.Load("huge", 0);
    EXPECT_TRUE(screen.LoadWasCut());
    EXPECT_LE(screen.HeldBytes(), kScreenHeldLimit + (size_t(64) << 10));
    EXPECT_GT(screen.HeldBytes(), kScreenHeldLimit / 2);
    EXPECT_TRUE(log.Contains("the items from there on are left out")) << log.Text();
    EXPECT_NE(screen.FindText("label1"), nullptr);
}

} // namespace

// The other makings that grow with every call: copies of an object, shots, bonus entries. Each loop would take the
// engine to several times the share; it ends as a script error near the share (the bonus list at the entries one
// script may add), and what was made stays charged until it goes.
namespace {

/// A shot that flies until the pool is deleted.
class FlyingShot : public CPShot {
public:
    using CPShot::CPShot;
    CPShot* Clone() const override { return new FlyingShot(GetShotName()); }
    bool IsAlive() override { return true; }
};

/// More than one copy, shot or bonus entry of the cases below holds.
constexpr size_t kOneMaking = size_t(64) << 10;

class ScriptHeldMakingsTest : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        SetClonedObjects(&m_clones);
        m_pool = std::make_unique<CPShotPool>();
        m_pool->Register("spark", std::make_unique<FlyingShot>("spark"));
        PushObject(L, &m_box);
        lua_setglobal(L, "box");
    }
    void TearDown() override
    {
        m_pool.reset();
        m_clones.DeleteAll();
        SetClonedObjects(nullptr);
        m_data->bonusList.clear();
        RaceScriptTest::TearDown();
    }

    CPGameObject m_box{"box"};
    ClonedObjects m_clones;
    std::unique_ptr<CPShotPool> m_pool;
};

TEST_F(ScriptHeldMakingsTest, LoopsOfMakingsEndAsAScriptErrorAtTheCap)
{
    struct Case {
        const char* code;
        const char* function;
    };
    const Case cases[] = {
        {"for i = 1, 150000 do Clone(box) end", "Clone"},
        {"for i = 1, 150000 do Explosion('spark', 0, 0, 0) end", "Explosion"},
    };
    const size_t before = ScriptHeldBytes();
    for (const Case& c : cases) {
        const std::string error = Run(c.code);
        EXPECT_NE(error.find(std::string(c.function) + ": the engine holds"), std::string::npos) << c.code << ": "
                                                                                               << error;
        EXPECT_GT(ScriptHeldBytes(), ScriptHeldShareLimit() * 9 / 10) << c.code;
        // The last making may take the account past the share by what it holds beyond the room it asked for.
        EXPECT_LE(ScriptHeldBytes(), ScriptHeldShareLimit() + kOneMaking) << c.code;
        // What was made goes, and its charge with it.
        m_pool.reset();
        m_pool = std::make_unique<CPShotPool>();
        m_pool->Register("spark", std::make_unique<FlyingShot>("spark"));
        m_clones.DeleteAll();
        ASSERT_EQ(Run("ClearBonuses()"), "");
        EXPECT_EQ(ScriptHeldBytes(), before) << c.code;
    }
}

// Every car tests itself against each bonus entry in each race step, and the sample's pickups script reads the whole
// list in each pass: a script that adds on and on ends at the entries one script may add, and another script still
// adds its own.
TEST_F(ScriptHeldMakingsTest, ALoopOfBonusEntriesEndsAtWhatOneScriptMayAdd)
{
    const size_t before = ScriptHeldTotalBytes();
    const std::string error = Run("for i = 1, 6000000 do AddBonus(box, 1) end");
    EXPECT_NE(error.find("AddBonus: the engine holds 256 bonus entries for this script"), std::string::npos) << error;
    EXPECT_EQ(m_data->bonusList.size(), 256u);
    {
        const ScriptHeldAccountScope other(std::make_shared<ScriptHeldAccount>());
        EXPECT_EQ(Run("AddBonus(box, 2)"), "");
        EXPECT_EQ(m_data->bonusList.size(), 257u);
        ASSERT_EQ(Run("ClearBonuses()"), "");
    }
    EXPECT_EQ(ScriptHeldTotalBytes(), before);
}

} // namespace
