// What a script can reach: no process control, files only inside the game folder, no precompiled chunks.

#include "ScriptTestSupport.h"

#include "Script/ScriptOutput.h"

#include "TestSupport/StalledPipe.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using ScriptSandboxTest = ScriptTest;

// Each dotted name is walked from _G, stopping at the first nil part; any name that still resolves
// is appended to `present`, while `kept` joins the types of nine functions that must remain.
TEST_F(ScriptSandboxTest, DangerousFunctionsAndLibrariesAreAbsent)
{
    CPLuaScript* script = StartScript("probe", R"(
        present = ''
        local names = { 'os.execute', 'os.exit', 'os.getenv', 'os.remove', 'os.rename', 'os.tmpname',
                        'os.setlocale', 'io.popen', 'io.tmpfile', 'package', 'debug', 'module' }
        for _, name in ipairs(names) do
            local value = _G
            for part in string.gmatch(name, '[^.]+') do value = value and value[part] end
            if value ~= nil then present = present .. name .. ' ' end
        end
        kept = type(os.time) .. type(os.clock) .. type(os.date) .. type(io.write) .. type(coroutine.create)
            .. type(string.format) .. type(table.insert) .. type(math.floor) .. type(require)
    )");
    // The globals are read after a single pass, so the chunk must have run to its end within it.
    RunPasses(1);
    EXPECT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "present"), "");
    // Nine "function" words: os.time, os.clock, os.date, io.write, coroutine.create,
    // string.format, table.insert, math.floor and require.
    EXPECT_EQ(Global(script, "kept"), "functionfunctionfunctionfunctionfunctionfunctionfunctionfunctionfunction");
}

TEST_F(ScriptSandboxTest, FilesOpenOnlyInsideTheGameFolder)
{
    // The case-folded and backslashed names below must reach this file; its single line comes back
    // as `firstline` and is counted as `lines` = 1.
    m_folder.Write("Data/Scripts/main.lua", "-- the main script\n");
    const std::string escape = m_folder.Path().filename().string() + "-escape";
    // `try` gives 'open' on success or the type of io.open's message on failure, so a refusal and
    // a missing file both give "string".
    CPLuaScript* script = StartScript("files", R"(
        local function try(...) local f, message = io.open(...) if f then f:close() return 'open' end
                                return type(message) end
        outside = try('/etc/hostname')
        above = try('../)" + escape + R"(', 'w')
        casefold = try('DATA/scripts/MAIN.lua')
        backslash = try('Data\\Scripts\\main.lua')
        missing = try('Data/none.txt')
        local f = io.open('DATA/scripts/MAIN.lua') firstline = f:read('*l') f:close()
        local out = io.open('Data/written.txt', 'w') out:write('made by a script') out:close()
        io.output('Data/through_output.txt') io.write('x') io.close() io.output(io.stdout)
        badoutput = type(io.output('/tmp/vortaxa-never'))
        badlines = type(io.lines('/etc/hostname'))
        badinput = type(io.input('../x'))
        local count = 0 for line in io.lines('Data/Scripts/main.lua') do count = count + 1 end lines = count
    )");
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "outside"), "string");
    EXPECT_EQ(Global(script, "above"), "string");
    // A refused open for writing must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path().parent_path() / escape));
    // Game-folder names match whatever their case and whether backslashes or slashes separate
    // them.
    EXPECT_EQ(Global(script, "casefold"), "open");
    EXPECT_EQ(Global(script, "backslash"), "open");
    EXPECT_EQ(Global(script, "missing"), "string");
    EXPECT_EQ(Global(script, "firstline"), "-- the main script");
    EXPECT_EQ(m_folder.Read("Data/written.txt"), "made by a script");
    EXPECT_EQ(m_folder.Read("Data/through_output.txt"), "x");
    // A refused io.output, io.lines or io.input gives nil instead of raising; the script goes on
    // to set later globals, which the ASSERT on IsKilled confirms.
    EXPECT_EQ(Global(script, "badoutput"), "nil");
    EXPECT_FALSE(std::filesystem::exists("/tmp/vortaxa-never"));
    EXPECT_EQ(Global(script, "badlines"), "nil");
    EXPECT_EQ(Global(script, "badinput"), "nil");
    EXPECT_EQ(Global(script, "lines"), "1");
}

TEST_F(ScriptSandboxTest, LoadersTakeGameFilesAndRefusePrecompiledChunks)
{
    // The module both sets a global and returns a value, so dofile's result and its side effect
    // can be checked apart.
    m_folder.Write("Data/Scripts/lib.lua", "libvalue = 42 return 'from lib'");
    // The explicit length of 12 keeps the embedded zero bytes that a C string would cut off; the
    // expectations below treat this file as a precompiled chunk.
    m_folder.Write("Data/Scripts/compiled.lua", std::string("\x1bLuaQ\0\1\4\x08\4\x08\0", 12) + "rest");
    // Each loader is tried with text and with a chunk from string.dump; pcall around dofile turns
    // its raised error into a second result that select(2, ...) keeps.
    CPLuaScript* script = StartScript("loaders", R"(
        fromdofile = dofile('data/scripts/LIB.lua')
        local chunk = loadfile('Data/Scripts/lib.lua') fromloadfile = chunk()
        local f, message = loadfile('../lib.lua') loadfileoutside = type(f) .. ' ' .. type(message)
        f, message = loadfile('Data/Scripts/compiled.lua') loadfilebinary = type(f) .. ' ' .. message
        local dumped = string.dump(function() return 1 end)
        f, message = loadstring(dumped) loadstringbinary = type(f) .. ' ' .. message
        local given = false
        f, message = load(function() if given then return nil end given = true return dumped end)
        loadbinary = type(f) .. ' ' .. message
        local fragments = { 'return ', '5' }
        f = load(function() return table.remove(fragments, 1) end) loadtext = f()
        loadstringtext = loadstring('return 6')()
        dofileoutside = select(2, pcall(dofile, '/etc/hostname'))
        dofilebinary = select(2, pcall(dofile, 'Data/Scripts/compiled.lua'))
    )");
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "fromdofile"), "from lib");
    EXPECT_EQ(Global(script, "libvalue"), "42");
    EXPECT_EQ(Global(script, "fromloadfile"), "from lib");
    // loadfile refuses a path outside the folder by returning nil and a message, not by raising.
    EXPECT_EQ(Global(script, "loadfileoutside"), "nil string");
    // The message names the source: the path for loadfile, the function's name for loadstring and
    // load.
    EXPECT_EQ(Global(script, "loadfilebinary"), "nil Data/Scripts/compiled.lua: precompiled chunks are refused");
    EXPECT_EQ(Global(script, "loadstringbinary"), "nil loadstring: precompiled chunks are refused");
    EXPECT_EQ(Global(script, "loadbinary"), "nil load: precompiled chunks are refused");
    // The reader hands over 'return ' and then '5'; table.remove on the emptied table then gives
    // nil, which ends the input.
    EXPECT_EQ(Global(script, "loadtext"), "5");
    EXPECT_EQ(Global(script, "loadstringtext"), "6");
    // dofile raises where loadfile returns nil, so only the pcall keeps the script alive.
    EXPECT_EQ(Global(script, "dofileoutside"), "/etc/hostname: no such file inside the game folder");
    EXPECT_EQ(Global(script, "dofilebinary"), "Data/Scripts/compiled.lua: precompiled chunks are refused");
}

TEST_F(ScriptSandboxTest, ARefusedDofileIsAScriptError)
{
    LogCapture log;
    // The unprotected dofile's error unwinds the script, which ends killed and logs the message.
    CPLuaScript* script = StartScript("escape", "dofile('../../outside.lua')");
    RunPasses(1);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(log.Contains("no such file inside the game folder")) << log.Text();
}

TEST_F(ScriptSandboxTest, RequireLoadsAGameFolderModuleOnce)
{
    // The module receives its name as `...` (seen as a.name), and `loads` counts how often its
    // body runs.
    m_folder.Write("lib/json.lua",
                   "loads = (loads or 0) + 1 return { name = ..., encode = function() return '{}' end }");
    m_folder.Write("lib/Plain", "plainloads = (plainloads or 0) + 1"); // no result: kept as true
    m_folder.Write("tools.lua", "return 'tools'");
    // Dots in a module name become folder separators; the second require gives the cached table,
    // so rawequal is true and `loads` stays 1.
    CPLuaScript* script = StartScript("require", R"(
        local a = require('lib.json')
        local b = require('lib.json')
        same = tostring(rawequal(a, b)) .. ' ' .. a.name .. ' ' .. a.encode()
        plain = tostring(require('LIB.plain')) .. ' ' .. tostring(require('LIB.plain'))
        tools = require('tools')
    )");
    RunPasses(1);
    ASSERT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "loads"), "1");
    EXPECT_EQ(Global(script, "same"), "true lib.json {}");
    EXPECT_EQ(Global(script, "plainloads"), "1");
    // A module that returns nothing is stored as true, and its body runs once for both calls even
    // with the name's case changed.
    EXPECT_EQ(Global(script, "plain"), "true true");
    EXPECT_EQ(Global(script, "tools"), "tools");
}

TEST_F(ScriptSandboxTest, RequireRefusesWhatItCannotOrMayNotLoad)
{
    // A module just outside the game folder, which no name may reach.
    const std::filesystem::path outside =
        m_folder.Path().parent_path() / (m_folder.Path().filename().string() + "-config.lua");
    // This file is written outside the fixture's folder, so the test removes it itself after the
    // pass.
    std::ofstream(outside) << "reachedoutside = true";
    // `self` requires itself directly and ping/pong require each other, covering a direct and an
    // indirect cycle.
    m_folder.Write("self.lua", "return require('self')");
    m_folder.Write("ping.lua", "return require('pong')");
    m_folder.Write("pong.lua", "return require('ping')");
    // `flaky` raises only on its first run, showing that a failed require is not remembered.
    m_folder.Write("flaky.lua",
                   "attempts = (attempts or 0) + 1 if attempts == 1 then error('first time') end return 'ok'");
    m_folder.Write("compiled.lua", std::string("\x1bLuaQ\0\1\4\x08\4\x08\0", 12) + "rest");
    m_folder.Write("broken.lua", "return (");
    m_folder.Write("folder/inner.lua", "return 1");
    struct Case {
        const char* call;
        const char* message; ///< a part of the error
    };
    // The loader tries the bare name and then the name plus .lua, so this name would reach the
    // outside file if it were not refused.
    const std::string escape = "../" + outside.stem().string();
    // The 'missing' and 'a.b' rows show the lookup order and that a dot maps to a slash.
    const Case cases[] = {
        {"require('../config')", "module '../config' refused"},
        {"require('/etc/passwd')", "module '/etc/passwd' refused"},
        {"require('\\\\etc\\\\passwd')", "refused"},
        {"require('C:autoexec')", "refused"},
        {"require('..')", "refused"},
        {"require('missing')", "module 'missing' not found inside the game folder (tried missing, missing.lua)"},
        {"require('a.b')", "(tried a/b, a/b.lua)"},
        {"require('folder')", "module 'folder' not found"},
        {"require('')", "refused"},
        {"require(5)", "string expected, got number"},
        {"require(nil)", "string expected, got nil"},
        {"require('self')", "module 'self' is required again while it loads"},
        {"require('ping')", "module 'ping' is required again while it loads"},
        {"require('compiled')", "precompiled chunks are refused"},
        {"require('broken')", "broken.lua"},
    };
    // Each call runs in its own pcall'd closure, so an error lands in `results` as a message and
    // the script survives every case.
    std::string code = "results = {}\n";
    for (const Case& c : cases)
        code += "results[#results + 1] = select(2, pcall(function() return " + std::string(c.call) + " end))\n";
    code += "escaped = select(2, pcall(require, '" + escape + "'))\n";
    // `flaky1` catches the first failure, `flaky2` succeeds on the second run, and `flaky3` takes
    // the cached value, so `attempts` ends at 2.
    code += "flaky1 = select(2, pcall(require, 'flaky')) flaky2 = require('flaky') flaky3 = require('flaky')\n";
    // Run after the 'self' case failed, this shows that the failure cleared the loading mark.
    code += "selfagain = select(2, pcall(require, 'self'))\n";
    CPLuaScript* script = StartScript("refusals", code);
    RunPasses(1);
    // The removal comes before the ASSERT, so an early return cannot leave the file behind.
    std::filesystem::remove(outside);
    ASSERT_FALSE(script->IsKilled());
    lua_State* L = script->GetState();
    lua_getglobal(L, "results");
    for (size_t i = 0; i < std::size(cases); ++i) {
        lua_rawgeti(L, -1, int(i + 1));
        // lua_tostring gives nullptr for a non-string result, such as the value of a call that
        // unexpectedly succeeded.
        const char* message = lua_tostring(L, -1);
        EXPECT_NE(message, nullptr) << cases[i].call;
        if (message) {
            EXPECT_NE(std::string(message).find(cases[i].message), std::string::npos)
                << cases[i].call << ": " << message;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_NE(Global(script, "escaped").find("refused"), std::string::npos) << Global(script, "escaped");
    // "nil" proves the outside module's body never ran.
    EXPECT_EQ(Global(script, "reachedoutside"), "nil");
    // A module that failed is tried again, and once it succeeds it runs no more.
    EXPECT_NE(Global(script, "flaky1").find("first time"), std::string::npos);
    EXPECT_EQ(Global(script, "flaky2"), "ok");
    EXPECT_EQ(Global(script, "attempts"), "2");
    // The module that required itself left no entry behind: the same error again, not a stale mark.
    EXPECT_NE(Global(script, "selfagain").find("is required again while it loads"), std::string::npos);
}

TEST_F(ScriptSandboxTest, ScriptsNeverBlockOnStandardInputOrSpecialFiles)
{
    // Standard input becomes a pipe that nobody writes, and the game folder holds a named pipe: a read of the one
    // or an open of the other (either way) would wait for ever.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Standard input is saved so it can be put back once the pass is over.
    const int savedInput = ::dup(0);
    // The write end stays open until after the pass, so a blocking read of fd 0 would never see
    // end of file.
    ASSERT_EQ(::dup2(pipeEnds[0], 0), 0);
    m_folder.Write("Data/kept.txt", "line one\nline two\n");
    // Opening a named pipe for reading waits until some writer opens it, which no one here does.
    ASSERT_EQ(::mkfifo((m_folder.Path() / "Data" / "pipe").c_str(), 0600), 0);
    CPLuaScript* script = nullptr;
    {
        // The watchdog is scoped to the pass: if the pass hangs it ends the program after two
        // minutes, and it stops as soon as the block closes.
        const Watchdog watchdog("scripts reading standard input and a named pipe");
        script = StartScript("blocking", R"(
            local function try(...) local f, message = io.open(...) if f then f:close() return 'opened' end
                                    return message end
            local lines = 0 for line in io.lines() do lines = lines + 1 end
            standard = table.concat({ tostring(io.read()), tostring(io.read('*a')), lines,
                                      tostring(io.stdin:read('*l')), tostring(io.input():read('*n')) }, '|')
            special = table.concat({ try('Data/pipe'), try('Data/pipe', 'w'), try('Data/pipe', 'a+'),
                                     try('Data'), tostring(io.lines('Data/pipe')), tostring(io.input('Data/pipe')),
                                     tostring(io.output('Data/pipe')), tostring(loadfile('Data/pipe')) }, '|')
            local out = io.open('Data/new.txt', 'w') out:write('written') out:close()
            local f = io.open('Data/new.txt', 'r+') written = f:read('*a') f:close()
            lines = 0 for line in io.lines('Data/kept.txt') do lines = lines + 1 end
            io.input('Data/kept.txt') kept = io.read() .. '|' .. lines
        )");
        RunPasses(1);
    }
    ::dup2(savedInput, 0);
    ::close(savedInput);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ASSERT_FALSE(script->IsKilled());
    // io.read gives nil, read('*a') an empty string, the io.lines loop counts 0, and the remaining
    // two reads give nil.
    EXPECT_EQ(Global(script, "standard"), "nil||0|nil|nil");
    const std::string refused = "Data/pipe: not a regular file (scripts open files only)";
    // All three open modes on the pipe and an open of a folder are refused with a message, while
    // io.lines, io.input, io.output and loadfile on the pipe give nil.
    EXPECT_EQ(Global(script, "special"), refused + "|" + refused + "|" + refused +
                                             "|Data: not a regular file (scripts open files only)|nil|nil|nil|nil");
    // 'r+' on a regular file still opens, so the refusal concerns the kind of file, not the mode.
    EXPECT_EQ(Global(script, "written"), "written");
    EXPECT_EQ(Global(script, "kept"), "line one|2");
}

TEST_F(ScriptSandboxTest, WhatAScriptWritesToStandardErrorIsMarkedAsItsOwn)
{
    // Standard error is the log's stream too: no line a script writes there may pass for a report, nor a report
    // follow on a script's line.
    struct Script {
        std::string name;
        std::string code;
    };
    // Each row lists the scripts run in turn, an optional engine report logged after them, and the
    // exact tail expected on standard error.
    const struct {
        std::vector<Script> scripts; ///< each started and run for a pass, in turn
        const char* report;          ///< made after them, if any
        std::string shown;
    } rows[] = {
        {{{"forger", "io.stderr:write('Application: the script \"main\" has stopped; nothing is left to end the run, "
                     "so it ends here\\n')"}},
         nullptr,
         "<forger> Application: the script \"main\" has stopped; nothing is left to end the run, so it ends here\n"},
        {{{"forger", "io.stderr:write(\"half a line, then the engine's: \")"}},
         "Description nosuch cannot be read; wrong.rdf is loaded in its place",
         "<forger> half a line, then the engine's: \nDescription nosuch cannot be read; wrong.rdf is loaded in its "
         "place\n"},
        {{{"menu", "io.stderr:write('one\\ntw') io.stderr:write('o\\n', 'three') io.stderr:write('\\n')"}},
         nullptr,
         "<menu> one\n<menu> two\n<menu> three\n"},
        {{{"a", "io.stderr:write('left open')"}, {"b", "io.stderr:write('its own\\n')"}},
         nullptr,
         "<a> left open\n<b> its own\n"},
        {{{"b>c\n", "io.stderr:write('rlo\\226\\128\\174fdr.exe.rdf \\226\\128\\168caf\\195\\169 \\226\\134\\146\\n')"}},
         nullptr,
         "<b\\x3ec\\x0a> rlo\\xe2\\x80\\xaefdr.exe.rdf \\xe2\\x80\\xa8" "caf\xC3\xA9 \xE2\x86\x92\n"},
    };
    // The stream's rate bound runs on a clock the test holds, with its whole allowance at each row whatever earlier
    // tests wrote.
    static double errorClock = 0;
    // The lambda captures nothing; errorClock is static so it can still read and move the held
    // time.
    SetScriptErrorClock([] { return errorClock; });
    for (const auto& row : rows) {
        errorClock += 3600;
        testing::internal::CaptureStderr();
        {
            // Reports of the scripts' own making (the stream's drops of earlier tests) go here, not to the stream.
            LogCapture log;
            for (const Script& script : row.scripts) {
                StartScript(script.name, script.code);
                RunPasses(1);
            }
        }
        // Logged after the scripts, the report must start on a line of its own even when a script
        // left its line unfinished.
        if (row.report)
            LogError("%s", row.report);
        const std::string shown = testing::internal::GetCapturedStderr();
        // What an earlier test's flood left out is said first, on lines of its own.
        const size_t at = shown.size() >= row.shown.size() ? shown.size() - row.shown.size() : 0;
        EXPECT_EQ(shown.substr(at), row.shown);
        // Anything before the tail must be whole report lines starting with '('.
        EXPECT_TRUE(at == 0 || (shown[0] == '(' && shown[at - 1] == '\n')) << shown;
    }
    // The scripts' error clock is reset so later tests see a normal clock again.
    SetScriptErrorClock(nullptr);
}

TEST_F(ScriptSandboxTest, WritesIntoAStalledStandardStreamNeverStandThePassStill)
{
    // Standard output and error become a pipe whose reader has stopped: a plain write of a megabyte would wait for
    // ever. Each write takes what the stream takes at once (here nothing), the script goes on, and the log says what
    // was dropped.
    const char* writes[] = {
        "io.write(s)",
        "print(s, 1, s)",
        "io.stdout:write(s) io.stdout:flush()",
        "io.output():write(s) io.flush()",
        "io.stderr:write(s)",
        "for i = 1, 50 do io.write(s) io.stderr:write(s) end",
    };
    StalledPipe pipe;
    ASSERT_TRUE(pipe.IsOpen());
    LogCapture log;
    std::vector<std::string> finished;
    // EndsWithin reports whether the lambda finished in time, which it could not if any write
    // waited on the stalled reader.
    const bool prompt = pipe.EndsWithin([&] {
        // The test's own output waits until the standard streams are back.
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedOutput = ::dup(1);
        const int savedError = ::dup(2);
        ::dup2(pipe.WriteEnd(), 1);
        ::dup2(pipe.WriteEnd(), 2);
        for (const char* write : writes) {
            // ('x'):rep(2^20) makes a string of 1048576 bytes, the count the log reports below.
            CPLuaScript* script =
                NewScript("writer", std::string("local s = ('x'):rep(2^20) ") + write + " done = true");
            m_kernel->AddTask(script);
            RunPasses(1);
            // `done` reads "true" only if the script went on past its writes.
            finished.push_back(Global(script, "done"));
        }
        ::dup2(savedOutput, 1);
        ::dup2(savedError, 2);
        ::close(savedOutput);
        ::close(savedError);
    });
    EXPECT_TRUE(prompt) << "a write waited for the pipe's reader";
    ASSERT_EQ(finished.size(), std::size(writes));
    for (size_t i = 0; i < finished.size(); ++i)
        EXPECT_EQ(finished[i], "true") << writes[i];
    EXPECT_TRUE(log.Contains("The scripts' output: 1048576 bytes to standard output were dropped")) << log.Text();
    EXPECT_TRUE(log.Contains("The scripts' output: 1048576 bytes to standard error were dropped")) << log.Text();
    // At most two log lines in all, with one report expected for each of the two streams.
    EXPECT_LE(std::count(log.Text().begin(), log.Text().end(), '\n'), 2) << "one report a stream, not one a write";
}

} // namespace
