#include "RaceScriptFixture.h"

#include "Core/Timer.h"
#include "Input/Input.h"
#include "Script/LuaScript.h"

#include <algorithm>
#include <memory>

// A script that stops itself runs to the end of this resumption; the kernel drops it on its next pass.
TEST_F(RaceScriptTest, StopScriptOfGlobalObjectEndsAfterThisResumption)
{
    auto script = std::make_unique<CPLuaScript>();
    ASSERT_EQ(script->LoadCode("stopper", "StopScript(globalObject); first = 1; Update(); second = 2"), S_OK);
    ASSERT_TRUE(m_kernel->AddTask(script.get()));
    m_kernel->Pass();
    EXPECT_TRUE(script->IsKilled());
    m_kernel->Pass();
    m_kernel->Pass();
    lua_State* state = script->GetState();
    lua_getglobal(state, "first");
    lua_getglobal(state, "second");
    EXPECT_EQ(lua_tonumber(state, -2), 1);
    EXPECT_TRUE(lua_isnil(state, -1));
    lua_pop(state, 2);
    const auto tasks = m_kernel->RunningTasks();
    EXPECT_EQ(std::count(tasks.begin(), tasks.end(), script.get()), 0);
    m_kernel->RemoveTask(script.get());
}

TEST_F(RaceScriptTest, ClockAndActionsDropThisFramesTimeStep)
{
    CNInput input;
    for (const char* call : {"ClearTimer()", "ClearGlobalTimer()", "SetActions(false)"}) {
        g_frameTime = 0.5f;
        ASSERT_EQ(Run(call), "") << call;
        EXPECT_EQ(g_frameTime, 0) << call;
    }
    EXPECT_FALSE(input.AreActionsEnabled());
    ASSERT_EQ(Run("SetActions(0)"), ""); // any value but nil and false switches them on
    EXPECT_TRUE(input.AreActionsEnabled());
    ASSERT_EQ(Run("StopScript(nil); StopScript(12)"), "");
}
