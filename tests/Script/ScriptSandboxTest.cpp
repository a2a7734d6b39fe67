// What a script can reach: no process control, files only inside the game folder, no precompiled chunks.

#include "ScriptTestSupport.h"

#include <filesystem>

namespace {

using ScriptSandboxTest = ScriptTest;

TEST_F(ScriptSandboxTest, DangerousFunctionsAndLibrariesAreAbsent)
{
    CPLuaScript* script = StartScript("probe", R"(
        present = ''
        local names = { 'os.execute', 'os.exit', 'os.getenv', 'os.remove', 'os.rename', 'os.tmpname',
                        'os.setlocale', 'io.popen', 'io.tmpfile', 'require', 'package', 'debug', 'module' }
        for _, name in ipairs(names) do
            local value = _G
            for part in string.gmatch(name, '[^.]+') do value = value and value[part] end
            if value ~= nil then present = present .. name .. ' ' end
        end
        kept = type(os.time) .. type(os.clock) .. type(os.date) .. type(io.write) .. type(coroutine.create)
            .. type(string.format) .. type(table.insert) .. type(math.floor)
    )");
    RunPasses(1);
    EXPECT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(script, "present"), "");
    EXPECT_EQ(Global(script, "kept"), "functionfunctionfunctionfunctionfunctionfunctionfunctionfunction");
}

TEST_F(ScriptSandboxTest, FilesOpenOnlyInsideTheGameFolder)
{
    m_folder.Write("Data/Scripts/main.lua", "-- the main script\n");
    const std::string escape = m_folder.Path().filename().string() + "-escape";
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
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path().parent_path() / escape));
    EXPECT_EQ(Global(script, "casefold"), "open");
    EXPECT_EQ(Global(script, "backslash"), "open");
    EXPECT_EQ(Global(script, "missing"), "string");
    EXPECT_EQ(Global(script, "firstline"), "-- the main script");
    EXPECT_EQ(m_folder.Read("Data/written.txt"), "made by a script");
    EXPECT_EQ(m_folder.Read("Data/through_output.txt"), "x");
    EXPECT_EQ(Global(script, "badoutput"), "nil");
    EXPECT_FALSE(std::filesystem::exists("/tmp/vortaxa-never"));
    EXPECT_EQ(Global(script, "badlines"), "nil");
    EXPECT_EQ(Global(script, "badinput"), "nil");
    EXPECT_EQ(Global(script, "lines"), "1");
}

TEST_F(ScriptSandboxTest, LoadersTakeGameFilesAndRefusePrecompiledChunks)
{
    m_folder.Write("Data/Scripts/lib.lua", "libvalue = 42 return 'from lib'");
    m_folder.Write("Data/Scripts/compiled.lua", std::string("\x1bLuaQ\0\1\4\x08\4\x08\0", 12) + "rest");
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
    EXPECT_EQ(Global(script, "loadfileoutside"), "nil string");
    EXPECT_EQ(Global(script, "loadfilebinary"), "nil Data/Scripts/compiled.lua: precompiled chunks are refused");
    EXPECT_EQ(Global(script, "loadstringbinary"), "nil loadstring: precompiled chunks are refused");
    EXPECT_EQ(Global(script, "loadbinary"), "nil load: precompiled chunks are refused");
    EXPECT_EQ(Global(script, "loadtext"), "5");
    EXPECT_EQ(Global(script, "loadstringtext"), "6");
    EXPECT_EQ(Global(script, "dofileoutside"), "/etc/hostname: no such file inside the game folder");
    EXPECT_EQ(Global(script, "dofilebinary"), "Data/Scripts/compiled.lua: precompiled chunks are refused");
}

TEST_F(ScriptSandboxTest, ARefusedDofileIsAScriptError)
{
    LogCapture log;
    CPLuaScript* script = StartScript("escape", "dofile('../../outside.lua')");
    RunPasses(1);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(log.Contains("no such file inside the game folder")) << log.Text();
}

} // namespace
