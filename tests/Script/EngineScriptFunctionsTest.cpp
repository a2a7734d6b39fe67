// The engine's script functions as scripts call them: handles checked on every use, the command queue, text
// splitting, game objects, and the registration order of the function tables.

#include "ScriptTestSupport.h"

#include "Core/GameObject.h"
#include "Core/ScriptCommandSink.h"
#include "Core/Timer.h"
#include "Script/ScriptFunctions.h"
#include "Script/ScriptManager.h"

#include <cmath>

namespace {

class EngineScriptFunctionsTest : public ScriptTest {
protected:
    // The manager is destroyed before the base fixture's own teardown runs.
    void TearDown() override
    {
        m_manager.reset();
        ScriptTest::TearDown();
    }

    // Own keeps the object with the fixture and returns the same pointer.
    CPGameObject* NewObject(const std::string& name) { return Own(new CPGameObject(name)); }

    std::unique_ptr<ScriptManager> m_manager = std::make_unique<ScriptManager>();
};

TEST_F(EngineScriptFunctionsTest, HandlesRoundTripThroughText)
{
    // PointerToString(nil) gives "0", and StringToPointer('0') is still a userdata (the none
    // handle). Text that names no live object turns back into "0". Leading spaces and trailing
    // characters around a real handle still parse.
    CPLuaScript* script = Run(R"(
        none = PointerToString(nil)
        zero = StringToPointer('0')
        zerotype = type(zero)
        roundtrip = globalObject == StringToPointer(PointerToString(globalObject))
        self = PointerToString(globalObject)
        forged = PointerToString(StringToPointer('12345'))
        padded = StringToPointer('  ' .. PointerToString(globalObject) .. 'xyz') == globalObject
    )");
    EXPECT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "none"), "0");
    EXPECT_EQ(Global(script, "zerotype"), "userdata");
    EXPECT_EQ(Global(script, "roundtrip"), "true");
    EXPECT_EQ(Global(script, "self"), ObjectHandleText(script));
    EXPECT_EQ(Global(script, "forged"), "0");
    EXPECT_EQ(Global(script, "padded"), "true");
}

TEST_F(EngineScriptFunctionsTest, StaleForgedAndWrongClassHandlesReadAsNone)
{
    // The queued command means SetNextCommand would answer true if the stale handle were still
    // honoured after the delete.
    auto* gone = new CPLuaScript;
    gone->PushCommand({"never", {}});
    const std::string goneText = ObjectHandleText(gone);
    delete gone;
    CPGameObject* object = NewObject("thing");

    CPLuaScript* script = NewScript("test", R"(
        local function probe(handle)
            return tostring(SetNextCommand(handle)) .. select('#', GetCurrentCommand(handle))
                .. select('#', GetCurrentParams(handle))
        end
        forged = probe(StringToPointer('12345'))
        stale = probe(StringToPointer(gonetext))
        wrongclass = probe(object)
        notahandle = probe({})
        missing = probe()
        AddRef(StringToPointer(gonetext)) Release(StringToPointer('12345'))
        nochild = type(GetChildObject(globalObject, 'x'))
    )");
    SetGlobalText(script, "gonetext", goneText);
    SetGlobalObject(script, "object", object);
    ASSERT_TRUE(m_kernel->AddTask(script));
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    for (const char* name : {"forged", "stale", "wrongclass", "notahandle", "missing"})
        EXPECT_EQ(Global(script, name), "false00") << name;
    EXPECT_EQ(Global(script, "nochild"), "userdata");
}

TEST_F(EngineScriptFunctionsTest, TheCommandQueueIsWalkedOldestFirst)
{
    // The script yields at Update on the first pass. Both commands are queued before the second
    // pass resumes it.
    CPLuaScript* script = NewScript("test", R"(
        Update()
        results = tostring(SetNextCommand(globalObject)) .. ' ' .. GetCurrentCommand(globalObject) .. ' '
            .. table.concat({ GetCurrentParams(globalObject) }, '|')
        results = results .. ' ' .. tostring(SetNextCommand(globalObject)) .. ' ' .. GetCurrentCommand(globalObject)
        results = results .. ' ' .. tostring(SetNextCommand(globalObject)) .. ' ' .. select('#', GetCurrentCommand(globalObject))
        results = results .. ' ' .. tostring(SetNextCommand(globalObject))
    )");
    ASSERT_TRUE(m_kernel->AddTask(script));
    RunPasses(1);
    m_manager->SendCommandByObject(script, "older", "1,2,3");
    m_manager->SendCommandByObject(script, "newer", "");
    RunPasses(1);
    // Each SetNextCommand moves to the next queued command and answers true. Once the queue is
    // empty it answers false, and GetCurrentCommand returns nothing (0 values). The empty
    // parameter text gives the newer command no parameters shown.
    EXPECT_EQ(Global(script, "results"), "true older 1|2|3 true newer false 0 false");
}

TEST_F(EngineScriptFunctionsTest, ToIntTruncatesTowardZeroAsANumber)
{
    // -2.7 gives -2, so ToInt truncates toward zero. 1e300 comes back unclipped as a number.
    // Non-numeric text and a missing argument give 0, and the numeric text '4.5' gives 4.
    CPLuaScript* script = Run(R"(
        values = table.concat({ ToInt(-2.7), ToInt(2.7), ToInt(1e300) == 1e300 and 'huge' or 'lost', ToInt('abc'),
                                ToInt(), ToInt('4.5') }, ' ')
    )");
    EXPECT_EQ(Global(script, "values"), "-2 2 huge 0 0 4");
}

TEST_F(EngineScriptFunctionsTest, ManyResultsComeBackAndTooManyAreAScriptError)
{
    // 500 parameters and a 500-field string both fit on the script stack. The second half uses
    // 100000 of each to pass that limit.
    ScriptCommand wide{"wide", {}};
    for (int i = 1; i <= 500; ++i)
        wide.params.push_back(std::to_string(i));
    std::string fields500 = "1";
    for (int i = 2; i <= 500; ++i) {
        fields500 += ';';
        fields500 += std::to_string(i);
    }

    CPLuaScript* script = NewScript("test", R"(
        SetNextCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        paramcount = #params .. ' ' .. params[1] .. ' ' .. params[500]
        local fields = { SplitString(fields500, ';') }
        fieldcount = #fields .. ' ' .. fields[1] .. ' ' .. fields[500]
    )");
    script->PushCommand(wide);
    SetGlobalText(script, "fields500", fields500);
    ASSERT_TRUE(m_kernel->AddTask(script));
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "paramcount"), "500 1 500");
    EXPECT_EQ(Global(script, "fieldcount"), "500 1 500");

    LogCapture log;
    ScriptCommand huge{"huge", std::vector<std::string>(100000, "x")};
    // Each oversized call is in its own script, because the first error stops the script that made
    // it.
    CPLuaScript* params = NewScript("params", "SetNextCommand(globalObject) n = select('#', GetCurrentParams(globalObject))");
    params->PushCommand(huge);
    CPLuaScript* split = NewScript("split", "n = select('#', SplitString(string.rep('x,', 100000), ','))");
    ASSERT_TRUE(m_kernel->AddTask(params));
    ASSERT_TRUE(m_kernel->AddTask(split));
    RunPasses(1);
    // Each script is killed inside the call, before n is assigned, and the log names the stack
    // limit.
    for (CPLuaScript* killed : {params, split}) {
        EXPECT_TRUE(killed->IsKilled()) << killed->GetName();
        EXPECT_EQ(Global(killed, "n"), "nil");
    }
    EXPECT_TRUE(log.Contains("do not fit on the stack")) << log.Text();
}

TEST_F(EngineScriptFunctionsTest, SplitStringTrimsFieldsAndKeepsQuotedDelimiters)
{
    // Fields are trimmed and an empty field between delimiters is kept. Quotes are dropped while a
    // delimiter inside them stays. A trailing delimiter adds no empty field ('a--b-c--' gives 2),
    // and empty input gives 0 fields. Numbers are turned into text, so 123 split on 2 gives 1 and
    // 3.
    CPLuaScript* script = Run(R"(
        local function joined(...) return select('#', ...) .. ':' .. table.concat({ ... }, '|') end
        simple = joined(SplitString(' a , b ,, c ', ','))
        quoted = joined(SplitString('"x,y",z', ','))
        long = joined(SplitString('a--b-c--', '--'))
        empty = joined(SplitString('', ','))
        number = joined(SplitString(123, 2))
    )");
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "simple"), "4:a|b||c");
    EXPECT_EQ(Global(script, "quoted"), "2:x,y|z");
    EXPECT_EQ(Global(script, "long"), "2:a|b-c");
    EXPECT_EQ(Global(script, "empty"), "0:");
    EXPECT_EQ(Global(script, "number"), "2:1|3");
}

TEST_F(EngineScriptFunctionsTest, CheckStringReturnsTheLastArgument)
{
    // The last argument comes back as a string, so 5 returns "5".
    CPLuaScript* script = Run(R"(
        one = CheckString('a')
        last = CheckString('a', 'b', 'c')
        number = type(CheckString(5))
    )");
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "one"), "a");
    EXPECT_EQ(Global(script, "last"), "c");
    EXPECT_EQ(Global(script, "number"), "string");
}

TEST_F(EngineScriptFunctionsTest, AWrongRequiredArgumentKillsTheCallingScript)
{
    // Each call lacks a required argument or passes the wrong type.
    const char* calls[] = {
        "CheckString({})",
        "CheckString()",
        "SendCommandByName(nil, 'cmd', '')",
        "SendCommandByName('main', 'cmd')",
        "SendCommandByCategory('group', {}, '')",
        "SendCommandByObject(nil, 'cmd', false)",
        "StringToPointer(nil)",
        "SplitString('a,b')",
        "GetChildObject(nil, nil)",
    };
    std::vector<CPLuaScript*> scripts;
    // Each call gets its own script with "after = true" behind it, so a nil after shows the script
    // died at the call itself.
    for (const char* call : calls)
        scripts.push_back(NewScript("bad", std::string(call) + " after = true"));
    for (CPLuaScript* script : scripts)
        ASSERT_TRUE(m_kernel->AddTask(script));
    RunPasses(1);
    for (size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_TRUE(scripts[i]->IsKilled()) << calls[i];
        EXPECT_EQ(Global(scripts[i], "after"), "nil") << calls[i];
    }
}

TEST_F(EngineScriptFunctionsTest, FlagsFollowTheScriptLanguagesTruth)
{
    CPGameObject* zero = NewObject("zero");
    CPGameObject* off = NewObject("off");
    CPGameObject* nothing = NewObject("nothing");
    // In Lua 0 is true, so 0 leaves the flags on, while false or a missing flag turns them off. A
    // first argument that is not an object is ignored without killing the script.
    CPLuaScript* script = Run(R"(
        SetVisible(zero, 0) SetCollision(zero, 0)
        SetVisible(off, false) SetCollision(off, false)
        SetVisible(nothing) SetCollision(nothing)
        SetVisible('not an object', false)
    )", {{"zero", zero}, {"off", off}, {"nothing", nothing}});
    ASSERT_FALSE(script->IsKilled());
    EXPECT_TRUE(zero->IsVisible());
    EXPECT_TRUE(zero->IsCollision());
    EXPECT_FALSE(off->IsVisible());
    EXPECT_FALSE(off->IsCollision());
    EXPECT_FALSE(nothing->IsVisible());
    EXPECT_FALSE(nothing->IsCollision());
}

TEST_F(EngineScriptFunctionsTest, TreeQueriesFindObjectsByExactName)
{
    CPGameObject* root = NewObject("Root");
    CPGameObject* child = NewObject("child");
    CPGameObject* grandchild = NewObject("grand");
    root->AddChild(child);
    child->AddChild(grandchild);
    // GetChildObject matches the root itself and any depth, and names match case-sensitively. A
    // miss, and a parent that does not exist, come back as a userdata reading "0". The script's
    // own globalObject has no parent object.
    CPLuaScript* script = Run(R"(
        itself = GetChildObject(root, 'Root') == root
        deep = GetChildObject(root, 'grand') == grand
        casefold = GetChildObject(root, 'root')
        missingtype = type(casefold) .. ' ' .. PointerToString(casefold)
        parent = GetParentObject(grand) == child
        noparent = PointerToString(GetParentObject(root)) .. ' ' .. type(GetParentObject(root))
        nothing = PointerToString(GetParentObject(globalObject))
    )", {{"root", root}, {"grand", grandchild}, {"child", child}});
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "itself"), "true");
    EXPECT_EQ(Global(script, "deep"), "true");
    EXPECT_EQ(Global(script, "missingtype"), "userdata 0");
    EXPECT_EQ(Global(script, "parent"), "true");
    EXPECT_EQ(Global(script, "noparent"), "0 userdata");
    EXPECT_EQ(Global(script, "nothing"), "0");
}

TEST_F(EngineScriptFunctionsTest, SetPTransformationRotatesThenMovesTheWholeTree)
{
    CPGameObject* root = NewObject("root");
    CPGameObject* child = NewObject("child");
    root->AddChild(child);
    child->SetPosition({1, 0, 0});
    root->UpdateTransform();
    CPLuaScript* script = Run("SetPTransformation(root, 1, 2, 3, math.pi / 2, 0, 0)", {{"root", root}});
    ASSERT_FALSE(script->IsKilled());
    // The child at +x 1 becomes (0, 0, -1) after the yaw, then (1, 2, 2) after the move.
    const Matrix& world = child->GetWorldMatrix();
    // A quarter yaw carries +x to -z; then the tree moves by (1, 2, 3).
    EXPECT_NEAR(world.m[3][0], 1.0f, 1e-5f);
    EXPECT_NEAR(world.m[3][1], 2.0f, 1e-5f);
    EXPECT_NEAR(world.m[3][2], 2.0f, 1e-5f);
    // The whole-tree transform is marked as changed, yet the object is not left dirty.
    EXPECT_TRUE(root->IsTransformChanged());
    EXPECT_FALSE(root->IsDirty());
}

TEST_F(EngineScriptFunctionsTest, ObjectsTalkToTheirScripts)
{
    CPLuaScript* owner = NewScript("owner", kCommandLogScript);
    CPGameObject* scripted = NewObject("scripted");
    CPGameObject* plain = NewObject("plain");
    scripted->SetScript(owner);
    const std::string handle = ObjectHandleText(scripted);

    // A command to an object with no script is dropped without an error. DeactivateObject(nil) is
    // ignored. The log shows one add_object for the two activations.
    CPLuaScript* caller = Run(R"(
        SendCommandByObject(plain, 'hello', 'nobody')
        ActivateObject(scripted, 30.9)
        ActivateObject(scripted, 30)
        SendCommandByObject(scripted, 'hello', 'a,b')
        DeactivateObject(scripted)
        DeactivateObject(nil)
    )", {{"scripted", scripted}, {"plain", plain}});
    ASSERT_FALSE(caller->IsKilled());
    // Activation puts the owner script into the kernel at the requested priority. Its commands run
    // only on the next pass.
    EXPECT_TRUE(InKernel(owner));
    EXPECT_EQ(owner->Priority(), 30);
    EXPECT_FALSE(scripted->IsActive());
    RunPasses(1);
    EXPECT_EQ(Global(owner, "log"), "add_object(" + handle + ") hello(a|b) delete_object(" + handle + ") ");
}

TEST_F(EngineScriptFunctionsTest, KernelTimeAndCountFunctions)
{
    g_frameTime = 0.25f;
    CPGameObject* object = NewObject("counted");
    CPLuaScript* other = StartScript("other", "while true do Update() end");
    // GetDeltaTime reports g_frameTime. KillAllTasks kills every running script, the caller
    // included, so the Update after it never resumes.
    CPLuaScript* script = Run(R"(
        delta = GetDeltaTime()
        AddRef(object) AddRef(object) Release(object) AddRef(object)
        DumpObjects()
        KillAllTasks()
        Update()
    )", {{"object", object}});
    g_frameTime = 0.0f;
    EXPECT_EQ(Global(script, "delta"), "0.25");
    // Three AddRef calls and one Release from the script leave the use count at 1.
    EXPECT_EQ(object->UseCount(), 1);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(other->IsKilled());
    RunPasses(1);
    // The next pass clears the killed tasks from the kernel.
    EXPECT_TRUE(m_kernel->RunningTasks().empty());
}

// Fixed results let the test tell which table's binding a name resolved to.
int ReturnFirst(lua_State* L)
{
    lua_pushliteral(L, "first");
    return 1;
}

int ReturnSecond(lua_State* L)
{
    lua_pushliteral(L, "second");
    return 1;
}

TEST_F(EngineScriptFunctionsTest, ALaterTableWinsANameRegisteredTwice)
{
    static const PlacedScriptFunction first[] = {
        {"ToInt", ReturnFirst, {1, 0}}, {"Shared", ReturnFirst, {1, 1}}, {"OnlyFirst", ReturnFirst, {1, 2}}};
    static const PlacedScriptFunction second[] = {{"Shared", ReturnSecond, {2, 0}}};
    // The tables apply in order: first replaces the engine's ToInt, second replaces Shared,
    // OnlyFirst survives, and Update stays the engine's.
    const ScriptFunctionTable tables[] = {first, second};
    SetGameScriptFunctions(tables);
    CPLuaScript* script = Run("results = ToInt(2.5) .. ' ' .. Shared() .. ' ' .. OnlyFirst() .. ' ' .. type(Update)");
    SetGameScriptFunctions({});
    EXPECT_EQ(Global(script, "results"), "first second first function");

    // A script created after the game tables are cleared sees the engine's ToInt again (2.5 gives
    // 2) and no Shared at all.
    CPLuaScript* later = Run("results = ToInt(2.5) .. ' ' .. type(Shared)");
    EXPECT_EQ(Global(later, "results"), "2 nil");
}

} // namespace
