// Library calls that could keep a script running past its budget: finalisers and xpcall's error handlers (which the
// interpreter can run with hooks off) and the string library's backtracking matcher. Each must end as a script
// error while the other scripts go on, and ordinary matching and error handling must not change.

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
        // A file's __index would be its metatable.
        "local f = io.open('Data/x.txt', 'w') f.__index.__gc = function() while true do end end f = nil "
        "collectgarbage()",
        "io.stdout.__index.__gc = function() while true do end end io.open('Data/x.txt', 'w') collectgarbage()",
        "rawset(io.stdout.__index, '__gc', function() while true do end end)",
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
        // The old name of gmatch, with a runaway short enough that the library would end it: unbounded, the
        // script would live on.
        "for x in s:gfind(('a?'):rep(22) .. ('a'):rep(22) .. 'b') do end",
        "string.gsub(s, p, 'x')",
        "string.gsub(s, '^' .. p, function() end)",
        // A pcall around the search reaches only the next budget check.
        "while true do pcall(string.find, s, p) end",
        // Each of these searches ends, but backtracks a fifth of the budget: the budget ends the loop.
        "while true do pcall(string.find, s, ('a?'):rep(14) .. ('a'):rep(14) .. 'b') end",
        // Plain searches compare each candidate place: a long needle of the same byte is quadratic.
        "string.find(('a'):rep(2^20), ('a'):rep(2^19) .. 'b', 1, true)",
        "string.find(('a'):rep(2^20), ('a'):rep(2^19) .. 'b')",
        // A search's free steps grow with its subject, not with the square of it.
        "string.find(('a'):rep(100000), '.-b')",
    };
    // The watch's time stands still: these meet the budget they test however slow the machine.
    const HeldPassClock clock;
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
    // About a million matching steps a pass, many budgets in total; no pass meets the deadline, however slow.
    const HeldPassClock clock;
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

TEST_F(ScriptHangTest, AnErrorHandlerRunsUnderTheBudget)
{
    // Each loop runs six budgets long: out of the budget's reach it would end, and `handled` be set.
    const std::string loop = "local n = 0 while n < 2e7 do n = n + 1 end ";
    const std::string handler = "function(m) " + loop + "handled = true return m end";
    const std::string calls[] = {
        // The budget's own error, raised inside the count hook.
        "xpcall(function() while true do end end, " + handler + ")",
        // Any other error: the handler's loop runs the budget out, and the handler is called again for that.
        "xpcall(function() error('bad') end, " + handler + ")",
        // A handler installed inside another's.
        "xpcall(error, function() xpcall(function() " + loop + "end, " + handler + ") end)",
        // A caught failure does not start a new budget.
        "while true do xpcall(function() while true do end end, " + handler + ") end",
    };
    const HeldPassClock clock;
    for (const std::string& call : calls) {
        LogCapture log;
        CPLuaScript* steady = StartScript("steady", "n = 0 while true do n = n + 1 Update() end", 1);
        CPLuaScript* script = StartScript("handler", call);
        RunPasses(2);
        EXPECT_TRUE(script->IsKilled()) << call;
        EXPECT_EQ(Global(script, "handled"), "nil") << call;
        EXPECT_EQ(Global(steady, "n"), "2") << call;
        EXPECT_TRUE(log.Contains("instructions without yielding")) << call << "\n" << log.Text();
    }
}

TEST_F(ScriptHangTest, LongTextWorkInOnePassIsNotRefused)
{
    // What a markup-to-HTML converter does: a few hundred gsubs of simple patterns over a ~100 KB text, in one
    // pass. Then a runaway pattern in the same pass still ends the script. The watch's time stands still: the
    // honest work never meets the deadline, and the runaway pattern meets its budget, however slow the machine.
    const HeldPassClock clock;
    LogCapture log;
    CPLuaScript* script = StartScript("converter", R"(
        local entry = '## Version 1.%d\n\n* Fixed a **crash** when `loading` a [saved game](saves.html#%d) with ' ..
                      'an empty slot.\n* The *menu* music keeps its volume & the <options> screen its order.\n\n' ..
                      '    indented code line\t%d  \n\nA paragraph that goes on, with words, numbers 12 345 and ' ..
                      'punctuation: done.\r\n   \n'
        local parts = {}
        for i = 1, 360 do parts[i] = entry:format(i, i, i) end
        local text = table.concat(parts)
        size = #text

        local specials = '\\`*_{}[]()#+-.!'
        local function Escape(s)
            for c in specials:gmatch('.') do s = s:gsub('\\%' .. c, '\1' .. c:byte() .. '\1') end
            return s
        end
        local function Unescape(s)
            for c in specials:gmatch('.') do s = s:gsub('\1' .. c:byte() .. '\1', '%' .. c) end
            return (s:gsub('\1(%d+)\1', string.char))
        end
        local blocks = {
            { '\r\n', '\n' }, { '\t', '    ' }, { '\n[ \t]+\n', '\n\n' }, { '[ \t]+\n', '\n' },
            { '&', '&amp;' }, { '<', '&lt;' }, { '>', '&gt;' },
            { '\n(#+) ([^\n]*)', function(level, title) return ('\n<h%d>%s</h%d>'):format(#level, title, #level) end },
            { '\n%* ([^\n]*)', '\n<li>%1</li>' }, { '\n    ([^\n]*)', '\n<pre>%1</pre>' }, { '\n\n+', '\n<p>\n' },
        }
        local spans = {
            { '%*%*(.-)%*%*', '<strong>%1</strong>' }, { '%*([^%*\n]+)%*', '<em>%1</em>' },
            { '`([^`\n]+)`', '<code>%1</code>' }, { '%[([^%]\n]+)%]%(([^%)\n]+)%)', '<a href="%2">%1</a>' },
            { '([%w_%.%-]+)@([%w_%.%-]+)', '%1 at %2' },
        }
        local function Convert(s)
            s = Escape('\n' .. s)
            for _, rule in ipairs(blocks) do s = s:gsub(rule[1], rule[2]) end
            for _, rule in ipairs(spans) do s = s:gsub(rule[1], rule[2]) end
            return Unescape(s)
        end
        local html
        for round = 1, 6 do html = Convert(text) end -- six rounds of 49 gsubs
        local _, headings = html:gsub('<h2>', '')
        local _, items = html:gsub('<li>', '')
        local _, links = html:gsub('<a href="saves%.html#%d+">saved game</a>', '')
        local lines = 0
        for line in html:gmatch('[^\n]*') do lines = lines + 1 end
        converted = ('%d %d %d %d %s'):format(headings, items, links, lines, tostring(html:find('\1') == nil))

        string.find(('a'):rep(40), ('a?'):rep(40) .. ('a'):rep(40) .. 'b')
        after = 'runaway search went on'
    )");
    RunPasses(1);
    EXPECT_EQ(Global(script, "converted"), "360 720 360 6482 true") << log.Text();
    EXPECT_GE(std::stoi(Global(script, "size")), 100000);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_EQ(Global(script, "after"), "nil");
    EXPECT_TRUE(log.Contains("find: the pattern needs more than the script's budget of matching steps"))
        << log.Text();
}

/// Every call of the table, its results (or error) as text, one line per call.
constexpr const char* kMatchingCases = R"(
    local function iterated(iterator)
        return function(...) local all = {} for a, b in iterator(...) do
                                 all[#all + 1] = tostring(a) .. '/' .. tostring(b) end
                             return table.concat(all, ' ') end
    end
    local fn = { find = string.find, match = string.match, gsub = string.gsub,
                 gmatch = iterated(string.gmatch), gfind = iterated(string.gfind) }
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
        { 'gmatch', 'abab', 'a*' }, { 'gfind', 'k=v, x=y', '(%w+)=(%w+)' },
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
    ExpectTheLibrarysResults(kMatchingCases);
}

TEST_F(ScriptHangTest, OrdinaryErrorHandlingGivesTheLibrarysResults)
{
    ExpectTheLibrarysResults(R"(
        local function bad() error('bad', 0) end
        return table.concat({
            show(xpcall(function() return 1, nil, 3 end, print)),
            show(xpcall(bad, function(m) return 'handled: ' .. m end)),
            show(xpcall(function() error({}) end, type)),
            show(xpcall(error, function(m) return 'no message: ' .. tostring(m) end)),
            show(xpcall(function() local t = nil return t.x end, function(m) return m end)),
            show(xpcall(bad, function(m) error('again', 0) end)),
            show(xpcall(bad, function(m) return 1, 2 end)),
            show(xpcall(bad, nil)), show(xpcall(bad, {})), show(pcall(xpcall, bad)),
            show(xpcall(function() return xpcall(bad, function(m) return 'inner ' .. m end) end, print)),
            show(pcall(function() return xpcall(bad, function(m) return 'once ' .. m end) end)),
        }, '\n')
    )");
}

} // namespace
