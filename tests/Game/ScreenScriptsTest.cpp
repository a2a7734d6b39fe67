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
    GameScripts::DeleteScriptScreens();
    EXPECT_EQ(std::find(list.begin(), list.end(), screen), list.end());
    m_kernel->Pass(); // an active screen that goes leaves no task behind
}
