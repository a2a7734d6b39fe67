#include "RaceScriptFixture.h"

#include "Interface/Screen.h"

#include <algorithm>

TEST_F(RaceScriptTest, ScriptsCreateActivateDrawAndRebuildScreens)
{
    ASSERT_EQ(Run("screen = CreateInterface('hud', 5); ActivateInterface(screen); UpdateInterface(screen);"
                  "UpdateInterfaceBuffers(screen); other = CreateInterface('menu', 1); SilentActivateInterface(other)"),
              "");
    lua_getglobal(L, "screen");
    auto* screen = LookupObject<InterfaceScreen>(lua_touserdata(L, -1));
    lua_getglobal(L, "other");
    auto* other = LookupObject<InterfaceScreen>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(screen->GetScreenName(), "hud");
    EXPECT_TRUE(screen->IsScreenActive());
    EXPECT_TRUE(other->IsScreenActive());
    const auto& list = InterfaceList();
    EXPECT_NE(std::find(list.begin(), list.end(), screen), list.end());

    // Anything but a screen is no screen.
    ASSERT_EQ(Run("ActivateInterface(nil); UpdateInterface(12); UpdateInterfaceBuffers({}); SilentActivateInterface()"),
              "");
    m_scriptObjects.DeleteScreens();
    EXPECT_EQ(std::find(list.begin(), list.end(), screen), list.end());
    m_kernel->Pass(); // an active screen that goes leaves no task behind
}

// Outside the time an owner is installed (before the interface exists, after it has gone) nothing is made, so
// nothing is left without an owner.
TEST_F(RaceScriptTest, WithoutAnOwnerScriptsMakeNoScreenLevelCameraOrBolt)
{
    leveltest::lw::SampleOptions options;
    options.enemies = 0;
    WriteLevel("level1", leveltest::lw::SampleLevel(options)); // a level that would load
    GameScripts::SetScriptObjects(nullptr);
    ASSERT_EQ(Run("screen = CreateInterface('hud', 5); loaded = InitLevel('level1', false, false); "
                  "SetDefaultCamera(); bolt = StartLighting('bolt', 0, 0, 0, 1, 0, 0); DeleteLevel()"),
              "");
    GameScripts::SetScriptObjects(&m_scriptObjects);
    for (const char* name : {"screen", "bolt"}) {
        lua_getglobal(L, name);
        EXPECT_EQ(LookupObject<IPObject>(lua_touserdata(L, -1)), nullptr) << name;
        lua_pop(L, 1);
    }
    EXPECT_EQ(Global("loaded"), "false");
    EXPECT_TRUE(m_scriptObjects.screens.empty() && m_scriptObjects.bolts.empty());
    EXPECT_FALSE(m_scriptObjects.level || m_scriptObjects.defaultCamera);
}
