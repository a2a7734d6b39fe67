// Scripts loading, drawing and fading through the scene's services: descriptions come from the description manager
// with its fallback, and nothing is drawn or faded before a renderer exists.

#include "Scene/SceneServices.h"

#include "Render/Render.h"
#include "Render/RenderBlock.h"
#include "SceneTestSupport.h"
#include "Script/LuaScript.h"
#include "Script/ScriptServices.h"
#include "TestSupport/KeptEndedScriptStates.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace scenetest;
using namespace scenewriters;

namespace {

class SceneScriptServicesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InstallSceneServices();
    }
    void TearDown() override
    {
        GetScriptServices() = ScriptServices{};
        SceneTest::TearDown();
    }

    /// Runs code once in a fresh script and returns the global `result` as text.
    std::string Run(const std::string& code)
    {
        const KeptEndedScriptStates kept;
        CPLuaScript script;
        EXPECT_EQ(script.LoadCode("test", code), S_OK);
        script.Start();
        script.Update();
        EXPECT_FALSE(script.IsKilled());
        lua_State* L = script.GetState();
        lua_getglobal(L, "tostring");
        lua_getglobal(L, "result");
        lua_call(L, 1, 1);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    /// The name of the object a handle text names.
    static std::string NameOf(const std::string& handle)
    {
        auto* object = LookupObject<CPGameObject>(reinterpret_cast<const void*>(std::stoll(handle)));
        return object ? object->GetName() : "(none)";
    }
};

TEST_F(SceneScriptServicesTest, MissingOrRefusedDescriptionsLoadTheFallbackAndNothingGivesNone)
{
    WriteMesh("wrong.p3d", P3d({QuadObject("Wrong")}));
    WriteDescription("wrong.rdf", RdfWriter("wrong.p3d"));
    WriteMesh("crate.p3d", P3d({QuadObject("crate")}));
    WriteDescription("crate.rdf", RdfWriter("crate.p3d"));
    Write("x.rdf", RdfWriter("crate.p3d").Text()); // at the top of the game folder

    EXPECT_EQ(NameOf(Run("result = PointerToString(LoadRenderObject('crate.rdf', 5))")), "crate");
    EXPECT_EQ(NameOf(Run("result = PointerToString(LoadRenderObject('missing.rdf', 5))")), "wrong");
    EXPECT_EQ(NameOf(Run("result = PointerToString(LoadRenderObject('..\\\\..\\\\x.rdf', 5))")), "crate");
    // One level more leaves the game folder: refused like a missing file.
    EXPECT_EQ(NameOf(Run("result = PointerToString(LoadRenderObject('..\\\\..\\\\..\\\\x.rdf', 5))")), "wrong");

    std::filesystem::remove(m_dir.Path() / "Data/Meshes/wrong.rdf");
    LogCapture log;
    EXPECT_EQ(Run("result = PointerToString(LoadRenderObject('missing.rdf', 5))"), "0");
}

TEST_F(SceneScriptServicesTest, TheFadeReachesTheRendererAndNothingIsDrawnBeforeItHasItsBlock)
{
    WriteMesh("crate.p3d", P3d({QuadObject("crate")}));
    WriteDescription("crate.rdf", RdfWriter("crate.p3d"));
    const std::string code = R"(
        local crate = LoadRenderObject('crate.rdf', 0)
        DrawDynamicObject(crate)
        SetFade(0.25)
        result = 'done'
    )";
    EXPECT_EQ(Run(code), "done"); // no renderer at all

    CPRender render; // not started: no device and no render block yet
    ASSERT_FALSE(render.GetRenderBlock());
    EXPECT_EQ(Run(code), "done");
    EXPECT_EQ(render.Fade(), 0.25f * 256); // kept in 256ths
}

} // namespace
