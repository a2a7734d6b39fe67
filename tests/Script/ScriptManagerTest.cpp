// The script list, the three sends and the manager's shutdown.

#include "ScriptTestSupport.h"

#include "Core/PackArchive.h"
#include "Core/PackWriter.h"
#include "Core/ScriptCommandSink.h"
#include "Script/ScriptManager.h"

namespace {

// A fresh manager for each test, made after the base fixture is set up; at teardown the manager
// goes before the kernel, and the test takes ownership of any scripts still left unowned.
class ScriptManagerTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Only one manager lives at a time: making it registers it for GetScriptManager, and
        // resetting it clears that again, as the shutdown test checks.
        m_manager = std::make_unique<ScriptManager>();
    }

    void TearDown() override
    {
        // The manager is dropped first so its shutdown, which posts release_all and resumes
        // unfinished scripts, happens before the kernel is released.
        m_manager.reset();
        m_kernel.reset();
        // The manager never deletes its scripts (tasks and game objects may still name them); the test made them.
        for (CPLuaScript* script : MadeByTest<CPLuaScript>())
            if (!IsOwned(script))
                Own(script);
        ScriptTest::TearDown();
    }

    void WriteList(const std::string& text) { m_folder.Write("Data/Scripts/list.dat", text); }
    void WriteScript(const std::string& name, const std::string& code)
    {
        // A list line's name picks its file here: the line "Main" loads main.lua, because names
        // are lowercased.
        m_folder.Write("Data/Scripts/" + name + ".lua", code);
    }

    /// The names of a group's scripts in order.
    std::string GroupNames(const char* group) const
    {
        // Each name is followed by a space, and a group that does not exist gives the empty
        // string, so "main b " compares directly.
        std::string names;
        if (const auto* scripts = m_manager->GetGroup(group))
            for (const auto& script : *scripts)
                names += script->GetName() + " ";
        return names;
    }

    std::unique_ptr<ScriptManager> m_manager;
};

// Kind words are case sensitive: t_level gives 1, t_interface 2 and t_system 3, while T_SYSTEM, a
// missing word or an unknown one such as "other" gives 0; words after the kind are groups, and a
// quoted name may hold a space.
TEST_F(ScriptManagerTest, AListLineGivesNameKindGroupsAndFile)
{
    WriteList("Main t_system Interface menu\n"
              "// a comment line\n"
              "a t_level\n"
              "b   t_interface   Menu\n"
              "c T_SYSTEM\n"
              "d\n"
              "\"e f\" other\n");
    WriteScript("main", "loaded = 'main.lua'");
    for (const char* name : {"a", "b", "c", "d", "e f"})
        WriteScript(name, "");
    ASSERT_TRUE(m_manager->LoadList());
    EXPECT_EQ(GetScriptManager(), m_manager.get());

    CountedPtr<CPLuaScript> main = m_manager->GetScript("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->TaskKind(), 3);
    EXPECT_EQ(main->TypeName(), "CPLuaScript-main");
    // The name was stored lowercased, and lookup does not fold case, so the spelling from the list
    // finds nothing.
    EXPECT_FALSE(m_manager->GetScript("Main"));
    EXPECT_EQ(GroupNames("interface"), "main ");
    // Group members keep list order: main comes from line one and b from line four, and "Menu" was
    // folded to "menu".
    EXPECT_EQ(GroupNames("menu"), "main b ");
    // Loading the list does not start a script; it runs only once it is a kernel task.
    ASSERT_TRUE(m_kernel->AddTask(main.Get()));
    RunPasses(1);
    EXPECT_EQ(Global(main.Get(), "loaded"), "main.lua");

    const std::pair<const char*, int32_t> kinds[] = {{"a", 1}, {"b", 2}, {"c", 0}, {"d", 0}, {"e f", 0}};
    for (const auto& [name, kind] : kinds) {
        ASSERT_TRUE(m_manager->GetScript(name)) << name;
        EXPECT_EQ(m_manager->GetScript(name)->TaskKind(), kind) << name;
    }
}

TEST_F(ScriptManagerTest, CommandsArriveInSendingOrderOnlyWhileRunning)
{
    WriteList("main t_system\n");
    WriteScript("main", kCommandLogScript);
    ASSERT_TRUE(m_manager->LoadList());
    CPLuaScript* main = m_manager->GetScript("main").Get();

    // A send to a script that is not yet a task is dropped, not queued for later.
    m_manager->SendCommandByName("main", "early", "");
    EXPECT_EQ(main->QueuedCommands(), 0u);

    ASSERT_TRUE(m_kernel->AddTask(main));
    m_manager->SendCommandByName("main", "one", "a,b");
    m_manager->SendCommandByName("main", "two", "");
    // An unknown name is dropped without failing the other sends.
    m_manager->SendCommandByName("nobody", "lost", "");
    RunPasses(1);
    EXPECT_EQ(Global(main, "log"), "one(a|b) two() ");

    // Once stopped, sends by name and by object both leave the queue as it was.
    main->Stop();
    const size_t queued = main->QueuedCommands();
    m_manager->SendCommandByName("main", "late", "");
    m_manager->SendCommandByObject(main, "late", "");
    EXPECT_EQ(main->QueuedCommands(), queued);
}

TEST_F(ScriptManagerTest, AGroupCommandReachesItsRunningScriptsInListOrder)
{
    WriteList("y t_level g\nx t_level g\nz t_level other\nidle t_level g\n");
    for (const char* name : {"x", "y", "z", "idle"})
        WriteScript(name, kCommandLogScript);
    ASSERT_TRUE(m_manager->LoadList());
    // Group order is list order, not name order: y is listed before x.
    EXPECT_EQ(GroupNames("g"), "y x idle ");
    for (const char* name : {"x", "y", "z"})
        ASSERT_TRUE(m_kernel->AddTask(m_manager->GetScript(name).Get()));

    // The parameters split as 1 and "2,3": spaces around a value are trimmed, the quoted comma is
    // kept and the trailing comma adds nothing.
    m_manager->SendCommandByCategory("g", "hello", "1, \"2,3\" ,");
    m_manager->SendCommandByCategory("nogroup", "lost", "");
    RunPasses(1);
    EXPECT_EQ(Global(m_manager->GetScript("x").Get(), "log"), "hello(1|2,3) ");
    EXPECT_EQ(Global(m_manager->GetScript("y").Get(), "log"), "hello(1|2,3) ");
    EXPECT_EQ(Global(m_manager->GetScript("z").Get(), "log"), "");
    // idle belongs to g but is not a task, so the group send skips it rather than queueing.
    EXPECT_EQ(m_manager->GetScript("idle")->QueuedCommands(), 0u);
}

TEST(SplitParametersTest, SplitsAtCommasKeepingQuotedCommas)
{
    // A trailing comma adds no empty last parameter, but an empty one between commas is kept; an
    // unclosed quote runs to the end of the text.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a,b", {"a", "b"}},
        {"", {}},
        {" a , b ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"unclosed,quote", {"unclosed,quote"}},
        {"1,2,3", {"1", "2", "3"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SplitParameters(text), expected) << text;
}

// At shutdown live has one unread command, finished has run to its end and never was never a task;
// each gets release_all, but only live is resumed.
TEST_F(ScriptManagerTest, ShutdownPostsReleaseAllAndResumesOnlyUnfinishedScripts)
{
    WriteList("live t_level\nfinished t_level\nnever t_level\n");
    WriteScript("live", kCommandLogScript);
    WriteScript("finished", "n = (n or 0) + 1");
    WriteScript("never", "n = 1");
    ASSERT_TRUE(m_manager->LoadList());
    CPLuaScript* live = m_manager->GetScript("live").Get();
    CPLuaScript* finished = m_manager->GetScript("finished").Get();
    CPLuaScript* never = m_manager->GetScript("never").Get();
    ASSERT_TRUE(m_kernel->AddTask(live));
    ASSERT_TRUE(m_kernel->AddTask(finished));
    m_manager->SendCommandByName("live", "pending", "");
    RunPasses(1);
    m_manager->SendCommandByName("live", "unread", "");
    EXPECT_TRUE(finished->IsFinished());

    m_manager.reset();
    EXPECT_EQ(GetScriptManager(), nullptr);
    // No script is deleted, and each got the command.
    for (CPLuaScript* script : {live, finished, never})
        EXPECT_TRUE(IsLiveObject(script)) << script->GetName();
    EXPECT_EQ(Global(live, "log"), "pending() unread() release_all() ");
    // n stays 1: finished got release_all in its queue but was not run again.
    EXPECT_EQ(Global(finished, "n"), "1");
    ASSERT_EQ(finished->QueuedCommands(), 1u);
    ASSERT_TRUE(finished->NextCommand());
    EXPECT_EQ(finished->GetCurrentCommand()->name, "release_all");
    EXPECT_EQ(Global(never, "n"), "nil");
    EXPECT_EQ(never->QueuedCommands(), 1u);
}

// A line whose script cannot be loaded stops the list there: the earlier script is kept and the
// later one is never made. This holds for a missing file and for a name that climbs out of the
// scripts folder.
TEST_F(ScriptManagerTest, AScriptThatCannotBeLoadedEndsTheList)
{
    const std::pair<const char*, const char*> lists[] = {
        {"a t_level\nmissing t_level\nb t_level\n", "missing t_level"},
        {"a t_level\n..\\..\\outside t_level\nb t_level\n", "outside"},
    };
    for (const auto& [list, logged] : lists) {
        // A fresh manager each round, so both rounds start from an empty list.
        m_manager = std::make_unique<ScriptManager>();
        WriteList(list);
        WriteScript("a", "");
        WriteScript("b", "");
        LogCapture log;
        EXPECT_FALSE(m_manager->LoadList()) << list;
        EXPECT_TRUE(m_manager->GetScript("a")) << list;
        EXPECT_FALSE(m_manager->GetScript("b")) << list;
        EXPECT_TRUE(log.Contains(logged)) << log.Text();
    }
    // The script of the failing line was dropped, not leaked: only the two "a" scripts were made.
    EXPECT_EQ(MadeByTest<CPLuaScript>().size(), 2u);
}

TEST_F(ScriptManagerTest, AMissingOrEmptyListGivesNoScripts)
{
    {
        LogCapture log;
        EXPECT_FALSE(m_manager->LoadList());
        EXPECT_TRUE(log.Contains("list.dat cannot be loaded")) << log.Text();
    }
    WriteList("// nothing but a comment\n\n");
    LogCapture log;
    EXPECT_TRUE(m_manager->LoadList());
    EXPECT_TRUE(log.Contains("lists no scripts")) << log.Text();
    EXPECT_TRUE(MadeByTest<CPLuaScript>().empty());
}

// With a bound of N, the lines s0 to s(N-1) are started and the five after them are not, so both
// the manager and the group hold exactly N.
TEST_F(ScriptManagerTest, AListStartsNoMoreThanItsBoundOfScripts)
{
    // Every listed script is a state of its own that may run in every frame: the lines past the bound are not
    // started, with one line that says so, and the scripts before them are.
    const size_t listed = ScriptManager::kMaxListedScripts + 5;
    std::string list;
    for (size_t i = 0; i < listed; ++i) {
        list += "s" + std::to_string(i) + " t_level level\n";
        WriteScript("s" + std::to_string(i), "");
    }
    WriteList(list);
    LogCapture log;
    EXPECT_TRUE(m_manager->LoadList());
    EXPECT_EQ(MadeByTest<CPLuaScript>().size(), ScriptManager::kMaxListedScripts);
    EXPECT_TRUE(m_manager->GetScript("s" + std::to_string(ScriptManager::kMaxListedScripts - 1)));
    EXPECT_FALSE(m_manager->GetScript("s" + std::to_string(ScriptManager::kMaxListedScripts)));
    ASSERT_NE(m_manager->GetGroup("level"), nullptr);
    EXPECT_EQ(m_manager->GetGroup("level")->size(), ScriptManager::kMaxListedScripts);
    const std::string line = "list.dat names " + std::to_string(listed) + " scripts and may name at most " +
                             std::to_string(ScriptManager::kMaxListedScripts);
    EXPECT_TRUE(log.Contains(line)) << log.Text();
}

// Each big script is 3 MiB of comment plus a few bytes. big1 and big2 fit under kMaxListedSource
// together, big3 and big4 would pass it, and small still fits after them, so scripts past the
// bound are skipped rather than ending the list.
TEST_F(ScriptManagerTest, AListStartsNoMoreSourceThanItsBound)
{
    // Scripts of 3 MB each (a comment: quick to compile): two fit in the listed scripts' source bound together, the
    // two after them are not started, with one line that says so, and a small one after those still is.
    const std::string big = "--" + std::string(size_t(3) << 20, 'x') + "\nn = 1\n";
    for (int i = 1; i <= 4; ++i)
        WriteScript("big" + std::to_string(i), big);
    WriteScript("small", "n = 1\n");
    WriteList("big1 t_level level\nbig2 t_level level\nbig3 t_level level\nbig4 t_level level\nsmall t_level level\n");
    LogCapture log;
    EXPECT_TRUE(m_manager->LoadList());
    for (const char* name : {"big1", "big2", "small"})
        EXPECT_TRUE(m_manager->GetScript(name)) << name;
    for (const char* name : {"big3", "big4"})
        EXPECT_FALSE(m_manager->GetScript(name)) << name;
    ASSERT_NE(m_manager->GetGroup("level"), nullptr);
    EXPECT_EQ(m_manager->GetGroup("level")->size(), 3u);
    const std::string line = "may come to " + std::to_string(ScriptManager::kMaxListedSource) +
                             " bytes together: 2 scripts past that are not started (the first is \"big3\")";
    EXPECT_TRUE(log.Contains(line)) << log.Text();
}

// Builds a pack image holding Data/Scripts/list.dat and packed.lua and writes it as
// Data/game1.dat, so the list and the source can only come from the pack.
TEST_F(ScriptManagerTest, TheListAndItsScriptsMayComeFromAPack)
{
    const auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    PackNode scripts{"Scripts", true, {}, {}};
    scripts.children.push_back({"list.dat", false, bytes("packed t_system\n"), {}});
    scripts.children.push_back({"packed.lua", false, bytes("source = 'pack'"), {}});
    PackNode data{"Data", true, {}, {scripts}};
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildPackImage(data, image, error)) << error;
    m_folder.Write("Data/game1.dat", std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    ASSERT_EQ(LoadPackArchives(), S_OK);

    const bool loaded = m_manager->LoadList();
    // The archives are cleared before the result is checked, so a failed load does not leave them
    // mounted; the script still runs afterwards, so its source was read during LoadList.
    ClearPackArchives();
    ASSERT_TRUE(loaded);
    CPLuaScript* packed = m_manager->GetScript("packed").Get();
    ASSERT_TRUE(packed);
    ASSERT_TRUE(m_kernel->AddTask(packed));
    RunPasses(1);
    EXPECT_EQ(Global(packed, "source"), "pack");
}

// The later line wins the lookup by name (kind 2), while the group "first" keeps the earlier
// script (kind 1).
TEST_F(ScriptManagerTest, ASecondScriptOfTheSameNameReplacesTheFirstByNameOnly)
{
    WriteList("twin t_level first\ntwin t_interface second\n");
    WriteScript("twin", "");
    ASSERT_TRUE(m_manager->LoadList());
    EXPECT_EQ(m_manager->GetScript("twin")->TaskKind(), 2);
    ASSERT_TRUE(m_manager->GetGroup("first"));
    EXPECT_EQ(m_manager->GetGroup("first")->front()->TaskKind(), 1);
}

// The game-object send reaches the script while a manager exists; after the reset the same send
// queues nothing.
TEST_F(ScriptManagerTest, GameObjectCommandsReachScriptsOnlyWhileAManagerExists)
{
    CPLuaScript* script = StartScript("owner", kCommandLogScript);
    SendScriptCommand(script, "add_object", "1234");
    RunPasses(1);
    EXPECT_EQ(Global(script, "log"), "add_object(1234) ");

    m_manager.reset();
    SendScriptCommand(script, "delete_object", "1234");
    EXPECT_EQ(script->QueuedCommands(), 0u);
}

} // namespace

namespace {

// A probe sent 64 of these a frame to a menu that reads its commands only now and then.
struct FloodCase {
    const char* sending;
    const char* error;
};

class CommandFloodTest : public ScriptManagerTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(CommandFloodTest, IsRefusedWithAnErrorWhileTheQueueStaysBounded)
{
    WriteList("gamemenu t_interface interface\nflooder t_system\n");
    WriteScript("gamemenu", "while true do Update() end");
    // commas gives 2^20 + 1 parameters and huge one parameter of 1 MiB, both past the parameter
    // limits. bytes is 60000 bytes: 64 of them make 3,840,000 a frame, under the 4194304-byte
    // queue, so the queue fills during the second frame because the menu reads nothing.
    WriteScript("flooder", std::string("local commas, huge, bytes = string.rep(',', 2^20), string.rep('x', 2^20), "
                                           "string.rep('x', 60000) frames = 0 refusals = 0 "
                                           "while true do for i = 1, 64 do ") + GetParam().sending +
                               " end frames = frames + 1 Update() end");
    ASSERT_TRUE(m_manager->LoadList());
    CPLuaScript* menu = m_manager->GetScript("gamemenu").Get();
    CPLuaScript* flooder = m_manager->GetScript("flooder").Get();
    ASSERT_TRUE(m_kernel->AddTask(menu));
    ASSERT_TRUE(m_kernel->AddTask(flooder));
    LogCapture log;
    RunPasses(3);
    // Whatever was refused, the menu's queue never passes its byte bound and the menu keeps
    // running.
    EXPECT_LE(menu->QueuedBytes(), CPLuaScript::kMaxQueuedBytes);
    EXPECT_FALSE(menu->IsKilled());
    EXPECT_TRUE(log.Contains(GetParam().error)) << log.Text();
    // An uncaught refusal is a script error that kills the sender; a caught one lets it finish all
    // three frames, counting refusals, and the refusal appears in the log only once.
    if (std::string(GetParam().sending).find("pcall") == std::string::npos) {
        EXPECT_TRUE(flooder->IsKilled());
    } else {
        EXPECT_EQ(Global(flooder, "frames"), "3");
        EXPECT_NE(Global(flooder, "refusals"), "0");
        EXPECT_EQ(log.Text().find(GetParam().error), log.Text().rfind(GetParam().error)) << "logged once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sends, CommandFloodTest,
    ::testing::Values(
        FloodCase{"SendCommandByName('gamemenu', 'flood', commas)",
                  "SendCommandByName: the command's parameters are too large (at most 65536 bytes and 1024 "
                  "parameters)"},
        FloodCase{"SendCommandByName('gamemenu', 'flood', huge)", "SendCommandByName: the command's parameters"},
        FloodCase{"SendCommandByName('gamemenu', 'flood', string.rep(',', 5000))",
                  "SendCommandByName: the command's parameters"},
        FloodCase{"SendCommandByName('gamemenu', 'flood', bytes)",
                  "SendCommandByName: the receiving script's queue is full (4194304 bytes of unread commands)"},
        FloodCase{"SendCommandByCategory('interface', 'flood', bytes)",
                  "SendCommandByCategory: the receiving script's queue is full"},
        // Caught refusals: the sender goes on, the queue holds no more, and the refusal is logged once.
        FloodCase{"if not pcall(SendCommandByName, 'gamemenu', 'flood', bytes) then "
                  "refusals = refusals + 1 end",
                  "Script gamemenu: command \"flood\" refused: the queue holds"},
        FloodCase{"if not pcall(SendCommandByName, 'gamemenu', 'flood', commas) then "
                  "refusals = refusals + 1 end",
                  "Script command \"flood\" refused: its parameters are too large (1048576 bytes"}));

TEST_F(ScriptManagerTest, AFullQueueTakesCommandsAgainOnceRead)
{
    CPLuaScript* script = NewScript("queue", "");
    // 3 MiB plus 2 MiB passes the 4194304-byte queue, so the second push is refused while the
    // first stays queued.
    const ScriptCommand big{"big", {std::string(3 << 20, 'x')}};
    const ScriptCommand second{"second", {std::string(2 << 20, 'x')}};
    EXPECT_TRUE(script->PushCommand(big));
    LogCapture log;
    EXPECT_FALSE(script->PushCommand(second));
    EXPECT_FALSE(script->PushCommand(second));
    // The same refusal twice in a row is logged once.
    EXPECT_EQ(log.Text().find("refused"), log.Text().rfind("refused")) << "logged once";
    EXPECT_EQ(script->QueuedCommands(), 1u);
    EXPECT_EQ(script->QueuedBytes(), big.Bytes());
    // Reading the big command empties the queue, so the same second command then fits.
    ASSERT_TRUE(script->NextCommand());
    EXPECT_FALSE(script->NextCommand());
    EXPECT_EQ(script->QueuedBytes(), 0u);
    EXPECT_TRUE(script->PushCommand(second));

    // The count bound still drops the oldest unread, and the bytes follow.
    for (size_t i = 0; i < CPLuaScript::kMaxQueuedCommands + 5; ++i)
        EXPECT_TRUE(script->PushCommand(ScriptCommand{"small", {"1", "2"}}));
    const ScriptCommand small{"small", {"1", "2"}};
    EXPECT_EQ(script->QueuedBytes(), CPLuaScript::kMaxQueuedCommands * small.Bytes());
}

TEST(SplitParametersTest, StopsAtTheBoundWithoutSplittingTheRest)
{
    // With a bound, text that splits into more parameters than the bound gives nullopt instead of
    // a partial list.
    EXPECT_EQ(SplitParameters("a,b,c", 3), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitParameters("a,b,c,d", 3), std::nullopt);
    // The default bound is kMaxCommandParams: kMaxCommandParams - 1 commas followed by x give
    // exactly that many parameters, and one more comma passes the bound. The final x keeps the
    // last parameter from being a dropped trailing empty.
    EXPECT_EQ(SplitParameters(std::string(kMaxCommandParams - 1, ',') + "x")->size(), kMaxCommandParams);
    EXPECT_EQ(SplitParameters(std::string(kMaxCommandParams, ',') + "x"), std::nullopt);
}

} // namespace
