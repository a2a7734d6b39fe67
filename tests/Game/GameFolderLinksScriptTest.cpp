// A game folder with links that lead out of it (to a folder and to a file of the player's) and links that stay
// inside: a sandboxed script reaches only the inside ones through every reader and writer it has, and so do the
// engine's own data reads and saves.

#include "RaceScriptFixture.h"

#include "Core/DataFile.h"
#include "Render/ImageFixtures.h"
#include "Script/LuaScript.h"
#include "TestSupport/KeptEndedScriptStates.h"

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// m_outside stands in for the player's own files outside the game folder. The links made in Data
// lead either out to it or to Data/Inside.
class GameFolderLinksScriptTest : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        using namespace fixtures;
        // The same 7×2 image sits outside and inside, so GetTextureSize tells which side was
        // reached: "7 2" for a read, "0 0" for a refusal.
        const std::string image = Str(Tga(7, 2, Solid(7, 2, 0xFF445566), 32, false, true));
        m_outside.Write("secret.txt", "the player's own file");
        m_outside.Write("folder/secret.txt", "another of the player's files");
        // If this script ever ran, it would set the global pwned, which the test requires to stay
        // nil.
        m_outside.Write("folder/evil.lua", "pwned = true return 'evil'");
        m_outside.Write("folder/image.tga", image);
        m_outside.Write("image.tga", image);
        m_dir.Write("Data/Inside/inside.txt", "inside");
        m_dir.Write("Data/Inside/good.lua", "return 'good'");
        m_dir.Write("Data/Inside/image.tga", image);
        Link(m_outside.Path() / "folder", "Data/outdir");
        Link(m_outside.Path() / "secret.txt", "Data/outfile.txt");
        Link(m_outside.Path() / "image.tga", "Data/outimage.tga");
        // The link's target does not exist, so a write through it would create a new file outside
        // the game folder.
        Link(m_outside.Path() / "new.txt", "Data/dangling.txt");
        // A relative target resolves from the link's own folder, Data, so these two links stay in
        // Data/Inside.
        Link("Inside", "Data/indir");
        Link("Inside/inside.txt", "Data/infile.txt");
        // Drops whatever the resolver cached before these links existed, so each path is judged
        // with the links in place.
        GetPathResolver().ClearCache();
    }

    void Link(const fs::path& target, const char* name) { fs::create_symlink(target, m_dir.Path() / name); }

    TempDir m_outside;
};

TEST_F(GameFolderLinksScriptTest, ScriptsReachOnlyTheLinksThatStayInside)
{
    struct Case {
        const char* expression; // a Lua expression; its value as text, or "error" when it raised one
        const char* expected;
    } cases[] = {
        // Out of the game folder: like a missing file.
        {"io.open('Data/outdir/secret.txt')", "nil"},
        {"io.open('Data/OUTDIR/secret.txt')", "nil"},
        {"io.open('Data/outfile.txt')", "nil"},
        {"io.open('Data/outfile.txt', 'w')", "nil"},
        {"io.open('Data/outfile.txt', 'a+')", "nil"},
        {"io.open('Data/outdir/new.txt', 'w')", "nil"},
        {"io.open('Data/dangling.txt', 'w')", "nil"},
        {"io.lines('Data/outfile.txt')", "nil"},
        {"io.input('Data/outfile.txt')", "nil"},
        {"io.output('Data/outfile.txt')", "nil"},
        {"io.output('Data/outdir/new.txt')", "nil"},
        {"dofile('Data/outdir/evil.lua')", "error"},
        {"loadfile('Data/outdir/evil.lua')", "nil"},
        {"require('Data.outdir.evil')", "error"},
        {"IsFileExists('Data/outfile.txt')", "false"},
        {"IsFileExists('Data\\\\outdir\\\\secret.txt')", "false"},
        {"table.concat({GetTextureSize('Data/outdir/image.tga')}, ' ')", "0 0"},
        {"table.concat({GetTextureSize('Data/outimage.tga')}, ' ')", "0 0"},
        // Inside it: links work as the files they lead to.
        {"io.open('Data/infile.txt'):read('*a')", "inside"},
        {"io.open('Data/indir/inside.txt'):read('*a')", "inside"},
        {"io.open('Data/indir/made.txt', 'w'):write('made') and 'written'", "written"},
        {"dofile('Data/indir/good.lua')", "good"},
        {"loadfile('Data/indir/good.lua')()", "good"},
        {"require('Data.indir.good')", "good"},
        {"IsFileExists('Data/infile.txt')", "true"},
        {"table.concat({GetTextureSize('Data/indir/image.tga')}, ' ')", "7 2"},
    };
    // Each expression runs inside pcall. One that raises records "error" and the later cases still
    // run. Results are appended in case order.
    std::string code = "results = {}\n";
    for (const Case& c : cases)
        code += std::string("do local ok, value = pcall(function() return ") + c.expression +
                " end) results[#results + 1] = ok and tostring(value) or 'error' end\n";
    code += "collectgarbage('collect')\n"; // closes the file written through the inside link

    const KeptEndedScriptStates kept;
    auto script = std::make_unique<CPLuaScript>();
    ASSERT_EQ(script->LoadCode("links", code), S_OK);
    ASSERT_TRUE(m_kernel->AddTask(script.get()));
    LogCapture log;
    // One kernel pass runs the whole chunk.
    m_kernel->Pass();
    m_kernel->RemoveTask(script.get());

    // The state is read after the task is removed. Results are indexed from 1, and a missing entry
    // shows as "(none)".
    lua_State* state = script->GetState();
    lua_getglobal(state, "results");
    for (size_t i = 0; i < std::size(cases); ++i) {
        lua_rawgeti(state, -1, int(i + 1));
        const char* value = lua_tostring(state, -1);
        EXPECT_EQ(std::string(value ? value : "(none)"), cases[i].expected) << cases[i].expression;
        lua_pop(state, 1);
    }
    lua_getglobal(state, "pwned");
    EXPECT_TRUE(lua_isnil(state, -1)) << "a script outside the game folder ran";
    // Pops the pwned value and the results table.
    lua_pop(state, 2);

    // The refusal is logged with the path as the script wrote it.
    EXPECT_TRUE(log.Contains("PathResolver: refused path \"Data/outfile.txt\": it leads out of the game folder "
                             "through a link"))
        << log.Text();
    // The outside files keep their text and no new file appears there. The write through the
    // inside link landed in the file it points to.
    EXPECT_EQ(m_outside.Read("secret.txt"), "the player's own file");
    EXPECT_EQ(m_outside.Read("folder/secret.txt"), "another of the player's files");
    EXPECT_FALSE(fs::exists(m_outside.Path() / "new.txt"));
    EXPECT_FALSE(fs::exists(m_outside.Path() / "folder/new.txt"));
    EXPECT_EQ(m_dir.Read("Data/Inside/made.txt"), "made");
}

TEST_F(GameFolderLinksScriptTest, TheEnginesDataReadsAndSavesStayInsideToo)
{
    LogCapture log;
    // The engine's own backslash paths. A refused load fails and leaves the length at 0, just like
    // a missing file.
    for (const char* path : {"Data\\outfile.txt", "Data\\outdir\\secret.txt"}) {
        DataFile file(path, kGameTableFileLimit);
        EXPECT_TRUE(Failed(file.Load())) << path;
        EXPECT_EQ(file.GetLength(), 0) << path;
    }
    DataFile inside("Data\\infile.txt", kGameTableFileLimit);
    ASSERT_EQ(inside.Load(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inside.GetData()), size_t(inside.GetLength())), "inside");

    // The dangling link is included: saving through it must fail instead of creating its target.
    for (const char* path : {"Data\\outfile.txt", "Data\\outdir\\new.txt", "Data\\dangling.txt"}) {
        DataFileWriter writer(path);
        writer.WriteString("overwritten");
        EXPECT_TRUE(Failed(writer.Save())) << path;
    }
    EXPECT_EQ(m_outside.Read("secret.txt"), "the player's own file");
    EXPECT_FALSE(fs::exists(m_outside.Path() / "new.txt"));
    EXPECT_FALSE(fs::exists(m_outside.Path() / "folder/new.txt"));

    std::vector<std::string> names;
    // Listing Data must hide every link that leads out. It must show the inside folder, its link
    // and the file link exactly once each.
    FileFinder finder("Data\\*.*");
    for (bool more = finder.FindFirst() == S_OK; more; more = finder.FindNext())
        names.push_back(finder.GetName());
    for (const char* out : {"outdir", "outfile.txt", "outimage.tga", "dangling.txt"})
        EXPECT_EQ(std::count(names.begin(), names.end(), out), 0) << out;
    for (const char* in : {"Inside", "indir", "infile.txt"})
        EXPECT_EQ(std::count(names.begin(), names.end(), in), 1) << in;
    // A search through the outward folder link finds nothing.
    EXPECT_NE(FileFinder("Data\\outdir\\*.*").FindFirst(), S_OK);
    EXPECT_TRUE(log.Contains("it leads out of the game folder through a link")) << log.Text();
}

} // namespace
