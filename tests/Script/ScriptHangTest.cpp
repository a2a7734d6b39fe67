// Library calls that could keep a script running past its budget: finalisers (run with hooks off) and the string
// library's backtracking matcher. Each must end as a script error, and ordinary matching must not change.

#include "ScriptTestSupport.h"

namespace {

using ScriptHangTest = ScriptTest;

TEST_F(ScriptHangTest, ScriptsCannotInstallAFinaliser)
{
    m_folder.Write("Data/x.txt", "");
    const char* attempts[] = {
        "p = newproxy(true) getmetatable(p).__gc = function() while true do end end p = nil collectgarbage()",
        "getmetatable(io.stdout).__gc = function() while true do end end io.open('Data/x.txt', 'w') "
        "collectgarbage()",
        "rawset(getmetatable(io.stdout), '__gc', function() while true do end end)",
    };
    for (const char* code : attempts) {
        LogCapture log;
        CPLuaScript* script = StartScript("finaliser", code);
        RunPasses(1);
        EXPECT_TRUE(script->IsKilled()) << code;
        EXPECT_TRUE(log.Contains("Script finaliser failed")) << log.Text();
    }
}

TEST_F(ScriptHangTest, FilesStillWorkWithTheirMetatableLocked)
{
    m_folder.Write("Data/kept.txt", "");
    CPLuaScript* script = StartScript("files", R"(
        local out = io.open('Data/kept.txt', 'w') out:write('kept') out:close()
        local f = io.open('Data/kept.txt') text = f:read('*a') closed = io.type(f) f:close() closed = io.type(f)
        locked = tostring(getmetatable(io.stdout))
        for i = 1, 300 do io.open('Data/kept.txt') end -- dropped unclosed: collection closes them
        collectgarbage()
    )");
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "text"), "kept");
    EXPECT_EQ(Global(script, "closed"), "closed file");
    EXPECT_EQ(Global(script, "locked"), "false");
}

TEST_F(ScriptHangTest, BacktrackingPatternsEndAsAScriptError)
{
    // Each would run for longer than the age of the universe in the library's matcher.
    const std::string subject = "local s = ('a'):rep(40) local p = ('a?'):rep(40) .. ('a'):rep(40) .. 'b' ";
    const std::string calls[] = {
        "string.find(s, p)",
        "s:match(p)",
        "string.match(s, '()' .. p, 3)",
        "for x in s:gmatch(p) do end",
        "string.gsub(s, p, 'x')",
        "string.gsub(s, '^' .. p, function() end)",
        // A pcall around the search reaches only the next budget check.
        "while true do pcall(string.find, s, p) end",
        // Plain searches compare each candidate place: a long needle of the same byte is quadratic.
        "string.find(('a'):rep(2^20), ('a'):rep(2^19) .. 'b', 1, true)",
        "string.find(('a'):rep(2^20), ('a'):rep(2^19) .. 'b')",
    };
    for (const std::string& call : calls) {
        LogCapture log;
        CPLuaScript* steady = StartScript("steady", "n = 0 while true do n = n + 1 Update() end", 1);
        CPLuaScript* script = StartScript("pattern", subject + call);
        RunPasses(2);
        EXPECT_TRUE(script->IsKilled()) << call;
        EXPECT_EQ(Global(steady, "n"), "2") << call;
        EXPECT_TRUE(log.Contains("budget of matching steps") || log.Contains("instructions without yielding"))
            << call << "\n" << log.Text();
    }
}

TEST_F(ScriptHangTest, APatternNestedTooDeeplyForTheStackIsAnError)
{
    LogCapture log;
    CPLuaScript* script = StartScript("deep", "string.find(('a'):rep(100000), ('a?'):rep(100000))");
    RunPasses(1);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(log.Contains("find: the pattern nests more than 1000 items")) << log.Text();
}

TEST_F(ScriptHangTest, MatchingStepsAreChargedPerResumption)
{
    // About a million matching steps a pass, many budgets in total.
    CPLuaScript* script = StartScript("busy", R"(
        local text = ('word '):rep(20000)
        n = 0
        while true do local _, words = text:gsub('%a+', '') count = words n = n + 1 Update() end
    )");
    RunPasses(30);
    EXPECT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "n"), "30");
    EXPECT_EQ(Global(script, "count"), "20000");
}

/// Every call of the table, its results (or error) as text, one line per call.
constexpr const char* kMatchingCases = R"(
    local fn = { find = string.find, match = string.match, gsub = string.gsub,
                 gmatch = function(...) local all = {} for a, b in string.gmatch(...) do
                                            all[#all + 1] = tostring(a) .. '/' .. tostring(b) end
                                        return table.concat(all, ' ') end }
    local cases = {
        { 'find', 'hello world', 'o w' }, { 'find', 'hello', 'l', 1, true }, { 'find', 'hello', 'l', -2 },
        { 'find', 'hello', '', 10 }, { 'find', 'hello', '', 3 }, { 'find', 'a.b', '.', 1, true },
        { 'find', 'a+b', '+' }, { 'find', 'x', '^x' }, { 'find', 'ab', '^b' }, { 'find', 'hello', '(l)(l)' },
        { 'find', 'hello', '()ll()' }, { 'find', 'a\0b', 'b' }, { 'find', 'a\0b', '%z' },
        { 'find', 'ab', 'a\0c' }, { 'find', 12345, 3 }, { 'find', 'abc', 'b', -1 }, { 'find', 'abc', 'b', -10 },
        { 'find', 'abc', 'b', 100 }, { 'find', 'abc', 'c', 2.7 }, { 'find', 'abc', 'bcd', 1, true },
        { 'match', 'slot3', '^slot(%d)$' }, { 'match', 'slot12', '^slot(%d)$' },
        { 'match', '  trim me  ', '^%s*(.-)%s*$' }, { 'match', 'key = value', '(%w+)%s*=%s*(%w+)' },
        { 'match', 'THE (quick) fox', '%((%a+)%)' }, { 'match', 'f(a(b)c)d', '%b()' },
        { 'match', 'THE quick', '%f[%a]%a+', 4 }, { 'match', 'hello', '(h)(e)%2?' },
        { 'match', 'abcabc', '(abc)%1' }, { 'match', 'a()a', '()a%1' }, { 'match', '[x]', '[]]' },
        { 'match', 'a-b', '[a-]+' }, { 'match', 'x^y', '[%^y]+' }, { 'match', '2024-01-05', '(%d+)-(%d+)-(%d+)' },
        { 'match', 'abc', '.-b' }, { 'match', 'aaa', 'a-$' }, { 'match', '', 'a*' }, { 'match', 'abc', '$' },
        { 'match', 'a$b', '$b' }, { 'match', 'ABC def', '%u+%s%l+' }, { 'match', 'x1_y', '[%w_]+' },
        { 'match', '\1\2 tab\t', '%c+' }, { 'match', 'café', '[\128-\255]+' }, { 'match', '0x1F', '%x+$' },
        { 'match', 'a.b', '%.' }, { 'match', 'THE END', '%f[%w]%w+$' }, { 'match', '""', '%b""' },
        { 'match', 'aXb', '[^%l]' }, { 'match', 'hello', 'l*' }, { 'match', 'hello', 'l+o?$' },
        { 'gmatch', 'a.b.c', '[^.]+' }, { 'gmatch', 'one two  three', '%a+' }, { 'gmatch', 'abc', '' },
        { 'gmatch', 'k=v, x=y', '(%w+)=(%w+)' }, { 'gmatch', '^a^a', '^a' }, { 'gmatch', 'abc', '()' },
        { 'gmatch', 'abab', 'a*' },
        { 'gsub', 'hello world', 'o', '0' }, { 'gsub', 'hello', '', '-' }, { 'gsub', 'abc', '%w', '%0%0' },
        { 'gsub', 'hello world', '(%w+)', '<%1>' }, { 'gsub', 'abc', '^a', 'x' }, { 'gsub', 'aaa', 'a', 'b', 2 },
        { 'gsub', 'abc', 'b', { b = 'B' } }, { 'gsub', 'abc', '%w', string.upper }, { 'gsub', 'abc', 'x*', '-' },
        { 'gsub', 'hello', 'l+', '%%' }, { 'gsub', 'abc', 'b', 5 }, { 'gsub', 'abc', '', '', -1 },
        { 'gsub', 'abc', '^', '>' },
        -- what the library refuses, with its own words
        { 'find', 'a', '%' }, { 'find', 'a', '[a' }, { 'match', 'a', '(a' }, { 'match', 'a', 'a)' },
        { 'find', 'a', '%f' }, { 'find', 'a', '%bx' }, { 'match', 'a', '%1' }, { 'match', 'a', '(a)%2' },
        { 'gsub', 'a', 'a', true }, { 'gsub', 'abc', '(b)', '%2' }, { 'find', {}, 'a' }, { 'match', 'a' },
        { 'gmatch', 'a', '[' }, { 'find', 'a', 'a', 'x' }, { 'match', ('a'):rep(40), ('(a)'):rep(33) },
    }
    local lines = {}
    for i, case in ipairs(cases) do
        local results = { pcall(fn[case[1]], unpack(case, 2, table.maxn(case))) }
        for j = 1, table.maxn(results) do results[j] = tostring(results[j]) end
        lines[#lines + 1] = i .. ' ' .. case[1] .. ': ' .. table.concat(results, ' ')
    end
    return table.concat(lines, '\n')
)";

TEST_F(ScriptHangTest, OrdinaryMatchingGivesTheLibrarysResults)
{
    // The same chunk name and lines in both, so that errors that name a place read the same.
    const std::string code = std::string("results = (function() ") + kMatchingCases + " end)()";
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    ASSERT_EQ(luaL_loadbuffer(plain, code.data(), code.size(), "cases") || lua_pcall(plain, 0, 0, 0), 0)
        << lua_tostring(plain, -1);
    lua_getglobal(plain, "results");
    const std::string expected = lua_tostring(plain, -1);
    lua_close(plain);

    CPLuaScript* script = StartScript("cases", code);
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "results"), expected);
}

} // namespace
