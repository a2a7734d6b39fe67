// The engine's script functions that reach past the script host: loading and drawing objects, animation
// requests, the fade, interface buttons and music. Their services are recorders here.

#include "ScriptTestSupport.h"

#include "Core/GameObject.h"
#include "Core/Interface.h"
#include "Core/Music.h"
#include "Core/ScriptCommandSink.h"
#include "Script/ScriptFunctions.h"
#include "Script/ScriptManager.h"
#include "Script/ScriptServices.h"

#include <cstdint>
#include <limits>

namespace {

// Records each enable or disable and each mouse-out position, so the test can read the order of
// calls from LockButton and UnlockButton.
class Element : public CPInterfaceElement {
public:
    void SetEnabled(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
    void MouseOut(int32_t x, int32_t y) override
    {
        calls.push_back("out " + std::to_string(x) + "," + std::to_string(y));
    }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Element"; }
    std::vector<std::string> calls;
};

class Music : public CPMusic {
public:
    bool Play(const std::string& name, bool loop) override
    {
        // The loop flag is recorded next to the name; the script function is expected to always
        // ask for a loop.
        played.push_back(name + (loop ? " loop" : " once"));
        return true;
    }
    void Update() override {}
    int32_t TaskKind() const override { return 3; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::vector<std::string> played;
};

class EngineScriptServicesTest : public ScriptTest {
protected:
    void TearDown() override
    {
        // The installed services are lambdas that capture test locals by reference, so they are
        // reset before those locals go out of scope.
        GetScriptServices() = ScriptServices{};
        m_manager.reset();
        ScriptTest::TearDown();
    }

    // The request fields PlayMusic's sibling SetAnimation fills, plus the restart flag. The
    // listener is kept as a raw pointer so it can be compared with a script.
    struct Request {
        IPObject* part;
        std::string name;
        float speed;
        int32_t loopCount;
        IPRunnable* listener;
        int32_t reportFrame;
        float startOffset;
        bool restart;
    };
    std::vector<Request> requests;

    /// An animated part that records the requests it is given.
    class RecordingPart : public IPObject, public IPGamePart {
    public:
        explicit RecordingPart(std::vector<Request>& requests) : m_requests(requests) {}
        int32_t ObjectSize() const override { return sizeof(*this); }
        std::string TypeName() const override { return "RecordingPart"; }
        void Play(const AnimationRequest& request, bool restart) override
        {
            // listener.Get() gives the raw listener, or null when the script function resolved
            // none.
            m_requests.push_back({this, request.name, request.speed, request.loopCount, request.listener.Get(),
                                  request.reportFrame, request.startOffset, restart});
        }

    private:
        std::vector<Request>& m_requests;
    };
    std::unique_ptr<ScriptManager> m_manager = std::make_unique<ScriptManager>();
};

TEST_F(EngineScriptServicesTest, LoadRenderObjectPushesWhatTheDescriptionManagerBuilds)
{
    CPGameObject* built = Own(new CPGameObject("beacon"));
    std::vector<std::pair<std::string, int32_t>> loads;
    // The service returns null for nothing.rdf, so the none handle can be checked. Each call
    // records the name and layer exactly as the script function converted them.
    GetScriptServices().loadRenderObject = [&](const std::string& name, int32_t layer) -> CPGameObject* {
        loads.emplace_back(name, layer);
        return name == "nothing.rdf" ? nullptr : built;
    };
    CPLuaScript* script = NewScript("test", R"(
        found = LoadRenderObject('beacon.rdf', 195.9) == StringToPointer(beacon)
        none = PointerToString(LoadRenderObject('nothing.rdf', 1))
        LoadRenderObject('big.rdf', 1e300)
        LoadRenderObject('small.rdf', -1e300)
        LoadRenderObject('nan.rdf', 0/0)
        LoadRenderObject(7, '12')
    )");
    SetGlobalText(script, "beacon", ObjectHandleText(built));
    ASSERT_TRUE(m_kernel->AddTask(script));
    RunPasses(1);

    EXPECT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "none"), "0");
    EXPECT_EQ(Global(script, "found"), "true");
    // 195.9 truncates to 195. Out-of-range layers saturate at the int32 limits and NaN becomes 0.
    // The number 7 becomes the name "7" and the text '12' becomes layer 12.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"beacon.rdf", 195}, {"nothing.rdf", 1}, {"big.rdf", std::numeric_limits<int32_t>::max()},
        {"small.rdf", std::numeric_limits<int32_t>::min()}, {"nan.rdf", 0}, {"7", 12}};
    EXPECT_EQ(loads, expected);

    // Both arguments are required: anything else kills the calling script, and nothing is loaded.
    loads.clear();
    CPLuaScript* noLayer = Run("LoadRenderObject('beacon.rdf')");
    CPLuaScript* noName = Run("LoadRenderObject(nil, 3)");
    RunPasses(1);
    EXPECT_TRUE(noLayer->IsKilled());
    EXPECT_TRUE(noName->IsKilled());
    EXPECT_TRUE(loads.empty());

    // Without a description manager nothing loads.
    GetScriptServices().loadRenderObject = nullptr;
    // With the service unset the call returns the none handle ("0"), and the script is not killed.
    CPLuaScript* alone = Run("none = PointerToString(LoadRenderObject('beacon.rdf', 1))");
    EXPECT_EQ(Global(alone, "none"), "0");
}

TEST_F(EngineScriptServicesTest, DrawDynamicObjectNeedsARenderBlockAndAGameObject)
{
    CPGameObject* object = Own(new CPGameObject("drawn"));
    // Before the renderer has its block the entry is empty: nothing happens.
    CPLuaScript* early = Run("DrawDynamicObject(object)", {{"object", object}});
    EXPECT_FALSE(early->IsKilled());

    std::vector<CPGameObject*> drawn;
    GetScriptServices().drawDynamicObject = [&](CPGameObject& o) {
        drawn.push_back(&o);
        return true;
    };
    // Only a real game object reaches the service. The script's own globalObject, a forged handle
    // and no argument are all skipped without killing the caller.
    Run(R"(
        DrawDynamicObject(object)
        DrawDynamicObject(globalObject)
        DrawDynamicObject(StringToPointer('12345'))
        DrawDynamicObject()
    )", {{"object", object}});
    EXPECT_EQ(drawn, std::vector<CPGameObject*>{object});
}

TEST_F(EngineScriptServicesTest, SetAnimationBuildsTheRequestFromCheckedArguments)
{
    // The part is deleted after the object that holds it.
    RecordingPart* part = Own(new RecordingPart(requests));
    CPGameObject* object = Own(new CPGameObject("beacon"));
    object->SetKind(GameObjectKind::Animated);
    object->SetRenderPart(part);

    // Only the first five calls reach the part. A nil or table name, an object that is not
    // animated, and a nil object are each skipped without killing the script.
    CPLuaScript* script = Run(R"(
        SetAnimation(object, 'pulse', 2.5, 2.9, 3.7, globalObject)
        SetAnimation(object, 'idle')
        SetAnimation(object, 'run', 1, 1e300, -1e300, StringToPointer('12345'))
        SetAnimation(object, 'walk', 1, 0/0, 1, object)
        SetAnimation(object, 7, 1e300)
        SetAnimation(object, nil, 1)
        SetAnimation(object, {}, 1)
        SetAnimation(globalObject, 'pulse', 1)
        SetAnimation(nil, 'pulse', 1)
    )", {{"object", object}});
    ASSERT_FALSE(script->IsKilled());
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].part, part);
    EXPECT_EQ(requests[0].name, "pulse");
    // 2.9 and 3.7 truncate to 2 and 3. The listener is the calling script, and SetAnimation leaves
    // the start offset at 0 and restart false.
    EXPECT_EQ(requests[0].speed, 2.5f);
    EXPECT_EQ(requests[0].loopCount, 2);
    EXPECT_EQ(requests[0].reportFrame, 3);
    EXPECT_EQ(requests[0].listener, script);
    EXPECT_EQ(requests[0].startOffset, 0.0f);
    EXPECT_FALSE(requests[0].restart);
    // Without a speed the speed is 0; without numbers the loop count and report frame are 0.
    EXPECT_EQ(requests[1].speed, 0.0f);
    EXPECT_EQ(requests[1].loopCount, 0);
    EXPECT_EQ(requests[1].reportFrame, 0);
    EXPECT_EQ(requests[1].listener, nullptr);
    // Out-of-range numbers saturate; a forged listener, or one that is not a script, is none.
    EXPECT_EQ(requests[2].loopCount, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(requests[2].reportFrame, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(requests[2].listener, nullptr);
    EXPECT_EQ(requests[3].loopCount, 0);
    EXPECT_EQ(requests[3].listener, nullptr);
    EXPECT_EQ(requests[4].name, "7");
    // 1e300 overflows a float to infinity, while the number 7 becomes the name "7".
    EXPECT_EQ(requests[4].speed, std::numeric_limits<float>::infinity());
}

TEST_F(EngineScriptServicesTest, SetFadeReachesTheRenderersFade)
{
    std::vector<float> fades;
    // Before the service is installed SetFade is dropped. After it, a missing or non-numeric value
    // arrives as 0.
    Run("SetFade(0.5)");
    GetScriptServices().setFade = [&](float fade) { fades.push_back(fade); };
    Run("SetFade(0.25) SetFade() SetFade('x')");
    EXPECT_EQ(fades, (std::vector<float>{0.25f, 0.0f, 0.0f}));
}

TEST_F(EngineScriptServicesTest, LockButtonDisablesAndDropsTheCurrentElementUnlockReenables)
{
    auto* start = Own(new Element); // deleted after the interface that files them
    auto* quit = Own(new Element);
    auto* ui = Own(new CPInterface("menu"));
    ui->AddElement("start", start);
    ui->AddElement("quit", quit);
    ui->SetCurrentElement(start);
    CPGameObject* plain = Own(new CPGameObject("start"));

    // Locking disables the named element. The current element also gets a mouse-out at 0,0 and
    // stops being current. A missing name, a missing argument or a plain game object does nothing,
    // and unlocking re-enables.
    CPLuaScript* script = Run(R"(
        LockButton(ui, 'start')
        LockButton(ui, 'quit')
        LockButton(ui, 'missing')
        LockButton(ui)
        LockButton(plain, 'start')
        UnlockButton(plain, 'quit')
        UnlockButton(ui, 'quit')
        UnlockButton(ui, nil)
    )", {{"ui", ui}, {"plain", plain}});
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(start->calls, (std::vector<std::string>{"disable", "out 0,0"}));
    EXPECT_EQ(quit->calls, (std::vector<std::string>{"disable", "enable"}));
    EXPECT_EQ(ui->GetCurrentElement(), nullptr);
}

TEST_F(EngineScriptServicesTest, PlayMusicLoopsTheNamedFile)
{
    // PlayMusic reaches a music object only once one exists. A missing argument or a table plays
    // nothing, and 3 is played as "3".
    Run("PlayMusic('menu.ogg')"); // no music task yet: nothing
    auto* music = Own(new Music);
    Run("PlayMusic('menu.ogg') PlayMusic() PlayMusic({}) PlayMusic(3)");
    EXPECT_EQ(music->played, (std::vector<std::string>{"menu.ogg loop", "3 loop"}));
}

TEST_F(EngineScriptServicesTest, EachFunctionStandsAtItsPlaceInTheTable)
{
    const std::vector<std::string> expected = {
        "GetDeltaTime", "AddRef", "DumpObjects", "Release", "SendCommandByName", "SendCommandByObject",
        "SendCommandByCategory", "SetNextCommand", "GetCurrentCommand", "GetCurrentParams", "PointerToString",
        "StringToPointer", "SetPTransformation", "CheckString", "GetChildObject", "SetVisible", "SetCollision",
        "SplitString", "LoadRenderObject", "DrawDynamicObject", "SetAnimation", "GetParentObject", "ActivateObject",
        "DeactivateObject", "SetFade", "LockButton", "UnlockButton", "KillAllTasks", "ToInt", "PlayMusic"};
    std::vector<std::string> names;
    // The engine table ends at the first entry with a null name.
    for (const ScriptFunction* f = g_engineScriptFunctions; f->name; ++f)
        names.push_back(f->name);
    EXPECT_EQ(names, expected);

    // A game table that binds one of these names again wins over the engine's.
    static const PlacedScriptFunction game[] = {{"PlayMusic",
                                                 [](lua_State* L) {
                                                     lua_pushstring(L, "game");
                                                     return 1;
                                                 },
                                                 {1, 0}}};
    const ScriptFunctionTable tables[] = {game};
    SetGameScriptFunctions(tables);
    CPLuaScript* script = Run("result = PlayMusic('x')");
    SetGameScriptFunctions({});
    EXPECT_EQ(Global(script, "result"), "game");
}

} // namespace
