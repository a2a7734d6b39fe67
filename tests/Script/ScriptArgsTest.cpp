/*
 * Tests the argument helpers against a fresh Lua state. The fixture opens the standard libraries
 * and registers three C functions, runs chunks through Run, and reads results back from globals or
 * from g_results. ReadTypes records each predicate on argument 1 for the case table to check.
 * ThrowInside shows that an exception inside RunGuarded turns into a Lua error. PushMixed covers
 * pushing a table and a run of values.
 */
#include "Script/ScriptArgs.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <new>
#include <string>

namespace {

// What each argument test says of one value, passed as the only argument (none at all for "").
struct ArgCase {
    const char* script; ///< a Lua expression
    bool text, number, flag, missing, truth;
};

// ReadTypes fills this in the order text, number, flag, missing, truth; each case reads it right
// after its own call, so it holds only the latest call's results.
int g_results[5];

int ReadTypes(lua_State* L)
{
    g_results[0] = ArgIsText(L, 1);
    g_results[1] = ArgIsNumber(L, 1);
    g_results[2] = ArgIsFlag(L, 1);
    g_results[3] = ArgIsMissing(L, 1);
    g_results[4] = ArgFlag(L, 1);
    return 0;
}

int ThrowInside(lua_State* L)
{
    RunGuarded(L, "Thrower", [] { throw std::bad_alloc(); });
    return 0;
}

int PushMixed(lua_State* L)
{
    PushValueTable(L, {1.5, std::string("a"), false, static_cast<const IPObject*>(nullptr)});
    // One result for the table, plus the count PushValues reports; the test expects x and y to be
    // 2 and "b", so that count is 2 here.
    return 1 + PushValues(L, {2.0, std::string("b")}, "PushMixed");
}

class ScriptArgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "ReadTypes", ReadTypes);
        lua_register(L, "Thrower", ThrowInside);
        lua_register(L, "PushMixed", PushMixed);
    }
    void TearDown() override { lua_close(L); }

    /// Runs the chunk; returns its error text, "" on success.
    std::string Run(const std::string& code)
    {
        // Both a load failure and a call failure leave the message on top of the stack, and it is
        // popped so the stack stays balanced.
        if (luaL_loadbuffer(L, code.data(), code.size(), "chunk") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        return "";
    }

    std::string Global(const char* name)
    {
        lua_getglobal(L, name);
        const char* text = lua_tostring(L, -1);
        // lua_tostring gives null for nil, tables and other non-string values, so those globals
        // read as "".
        std::string value = text ? text : "";
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
};

} // namespace

TEST_F(ScriptArgs, EachTestReadsTheValuesItNames)
{
    // The number 0 counts as text too, while '7' is not a number; the empty script makes a call
    // with no argument, which reads the same as nil.
    const ArgCase cases[] = {
        {"", false, false, false, true, false},      {"nil", false, false, false, true, false},
        {"false", false, false, true, false, false}, {"true", false, false, true, false, true},
        {"0", true, true, false, false, true},       {"'7'", true, false, false, false, true},
        {"'x'", true, false, false, false, true},    {"{}", false, false, false, false, true},
    };
    for (const ArgCase& c : cases) {
        ASSERT_EQ(Run(std::string("ReadTypes(") + c.script + ")"), "") << c.script;
        EXPECT_EQ(g_results[0], c.text) << c.script;
        EXPECT_EQ(g_results[1], c.number) << c.script;
        EXPECT_EQ(g_results[2], c.flag) << c.script;
        EXPECT_EQ(g_results[3], c.missing) << c.script;
        EXPECT_EQ(g_results[4], c.truth) << c.script;
    }
}

TEST_F(ScriptArgs, AnExceptionBecomesAScriptErrorAtTheCallersLine)
{
    EXPECT_EQ(Run("\nThrower()"), "[string \"chunk\"]:2: Thrower: out of memory");
}

TEST_F(ScriptArgs, TablesAndRunsOfValuesKeepTheirOrderAndKinds)
{
    ASSERT_EQ(Run("t, x, y = PushMixed()\n"
                  "kinds = type(t[1]) .. type(t[2]) .. type(t[3]) .. type(t[4]) .. #t\n"
                  "run = x .. y"),
              "");
    EXPECT_EQ(Global("kinds"), "numberstringbooleanuserdata4");
    EXPECT_EQ(Global("run"), "2b");
}
