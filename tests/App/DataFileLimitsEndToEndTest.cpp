// The game program on a copy of the sample game folder, with an empty file and a file far past its kind's limit in
// place of each kind of data file: at start-up, and through the script functions that read them. An empty file is
// taken as what it holds; a file past its limit is refused unread, with a log line naming it and its size, as a
// missing file of its kind is: the start-up fails only where a missing file fails it, and the game never holds
// much memory for it. The large files are sparse, so they take no room on the disk.

#include "GameProgram.h"
#include "Core/PackArchive.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

/// Far past every kind's limit, and what a game that read it whole would hold twice over the bound below.
constexpr uintmax_t kHugeBytes = uintmax_t(2000) << 20;
/// What the game may hold at most, whatever its folder holds (a sanitizer build holds more than a plain one).
constexpr double kPeakMegabytesBound = 1536;

/// A pack's header whose directory fills the rest of a huge file.
std::string HugePackHead()
{
    std::string head;
    for (const uint32_t value : {kPackMagic, uint32_t(kHugeBytes - 8)})
        for (int i = 0; i < 4; ++i)
            head += char(value >> (8 * i));
    return head;
}

class DataFileLimitsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(VX_GAME_PROGRAM)); }

    fs::path Game() const { return m_folder.Path() / "game"; }

    void Write(const std::string& name, const std::string& text)
    {
        fs::create_directories((Game() / name).parent_path());
        std::ofstream(Game() / name, std::ios::binary | std::ios::trunc) << text;
    }
    /// A sparse file of kHugeBytes in place of `name`, starting with `head`.
    void WriteHuge(const std::string& name, const std::string& head = "")
    {
        Write(name, head);
        fs::resize_file(Game() / name, kHugeBytes);
    }

    GameOutcome Run()
    {
        fs::remove(m_folder.Path() / "stderr.txt");
        GameOutcome outcome =
            RunGameProgram(VX_GAME_PROGRAM, Game(), m_folder.Path() / "stderr.txt", {},
                           {"LSAN_OPTIONS=suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0"});
        m_errors = m_folder.Read("stderr.txt");
        EXPECT_EQ(outcome.signal, 0) << m_errors;
        for (const char* sign : {"Sanitizer", "runtime error"})
            EXPECT_EQ(m_errors.find(sign), std::string::npos) << sign << " in:\n" << m_errors;
        EXPECT_LT(outcome.peakMegabytes, kPeakMegabytesBound) << m_errors;
        return outcome;
    }

    bool Logged(const std::string& text) const { return m_errors.find(text) != std::string::npos; }

    TempDir m_folder;
    std::string m_errors;
};

} // namespace

TEST_F(DataFileLimitsEndToEnd, AStartUpTakesAnEmptyFileAndRefusesAHugeOneAsAMissingOne)
{
    struct Case {
        const char* kind;
        const char* file;       ///< in the game folder
        int emptyStatus;        ///< the exit status with the file empty
        int hugeStatus;         ///< with the file past its limit: that of a missing file
        const char* refusal;    ///< what the log says of the huge file
        std::string head = "";  ///< the huge file's first bytes
    };
    const Case cases[] = {
        // An empty bindings file binds nothing and is not taken; a missing one ends the start-up.
        {"key bindings", "Actions.cfg", 0, 1, "actions.cfg is 2097152000 bytes, over the "},
        {"settings", "config.cfg", 0, 0, "config.cfg is 2097152000 bytes, over the "},
        {"script list", "Data/Scripts/list.dat", 1, 1, "data\\scripts\\list.dat is 2097152000 bytes, over the "},
        {"main script", "Data/Scripts/main.lua", 1, 1, "data\\scripts\\main.lua is 2097152000 bytes, over the "},
        {"texts", "Data/strings.txt", 0, 0, "data\\strings.txt is 2097152000 bytes, over the "},
        {"part catalogue", "Data/catalogue.txt", 0, 0, "data\\catalogue.txt is 2097152000 bytes, over the "},
        {"best times", "Data/scores.dat", 0, 0, "data\\scores.dat is 2097152000 bytes, over the "},
        {"sound list", "Data/Sounds/Sounds.dat", 0, 0, "data\\sounds\\sounds.dat is 2097152000 bytes, over the "},
        {"font list", "Data/Fonts/fonts.dat", 0, 0, "data\\fonts\\fonts.dat is 2097152000 bytes, over the "},
        {"particle table", "Data/particles.dat", 0, 0, "data\\particles.dat is 2097152000 bytes, over the "},
        {"shot list", "Data/shots.txt", 0, 0, "data\\shots.txt is 2097152000 bytes, over the "},
        {"pack archive", "Data/game1.dat", 1, 1,
         "Pack Data\\game1.dat rejected: its directory is 2097151992 bytes, over the ", HugePackHead()},
    };
    for (const Case& c : cases) {
        for (const bool huge : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (huge ? ", huge" : ", empty"));
            fs::remove_all(Game());
            CopyBeaconGame(Game());
            const std::string bindings = m_folder.Read("game/Actions.cfg");
            if (huge)
                WriteHuge(c.file, c.head);
            else
                Write(c.file, "");

            const GameOutcome outcome = Run();
            EXPECT_EQ(outcome.status, huge ? c.hugeStatus : c.emptyStatus) << m_errors;
            if (huge) {
                EXPECT_TRUE(Logged(c.refusal)) << m_errors;
            }
            if (std::string(c.file) != "Actions.cfg") {
                EXPECT_EQ(m_folder.Read("game/Actions.cfg"), bindings);
            } else {
                EXPECT_EQ(fs::file_size(Game() / c.file), huge ? kHugeBytes : 0u) << "the bindings are kept";
            }
        }
    }
}

TEST_F(DataFileLimitsEndToEnd, ScriptFunctionsTakeAnEmptyFileAndRefuseAHugeOneWhileTheGameGoesOn)
{
    struct Case {
        const char* kind;
        const char* file;  ///< in the game folder; "%s" stands for the file's name
        const char* call;  ///< the script's call, with "%s" likewise
        const char* setup; ///< files the call reads on the way, with "%s" likewise; "" for none
        const char* setupText;
        const char* refusal; ///< what the log says of the huge file, "%s" standing for "huge"
    };
    const Case cases[] = {
        {"key bindings", "Data/%s.cfg", "LoadActions(\"Data\\\\%s.cfg\")", "", "", "data\\%s.cfg"},
        {"level", "Data/Levels/%s.lvl", "InitLevel(\"%s\", false, false)", "", "", "data\\levels\\%s.lvl"},
        {"layout", "Data/Interface/%s1024.int", "CreateInterface(\"%s\", 0)", "", "",
         "data\\interface\\%s1024.int"},
        {"description", "Data/Meshes/%s.rdf", "LoadRenderObject(\"%s.rdf\", 0)", "", "", "data\\meshes\\%s.rdf"},
        {"mesh", "Data/Meshes/%s.p3d", "LoadRenderObject(\"%s_mesh.rdf\", 0)", "Data/Meshes/%s_mesh.rdf",
         "mesh = %s.p3d\n", "data\\meshes\\%s.p3d"},
        {"XML description", "Data/Descriptions/%s.xml", "LoadRenderObject(\"%s_xml.rdf\", 0)",
         "Data/Meshes/%s_xml.rdf", "mesh = rock.p3d\ndescription = %s.xml\n", "data\\descriptions\\%s.xml"},
        {"effect", "Data/Effects/%s.fx", "LoadRenderObject(\"%s_fx.rdf\", 0)", "Data/Meshes/%s_fx.rdf",
         "mesh = rock.p3d\n[rock]\neffectfile = %s.fx\ntexturefile1 = stone.tga\n", "data\\effects\\%s.fx"},
        {"texture", "Data/Textures/%s.tga", "GetTextureSize(\"Data\\\\Textures\\\\%s.tga\")", "", "",
         "data\\textures\\%s.tga"},
        {"script", "Data/Scripts/%s.lua", "dofile(\"Data/Scripts/%s.lua\")", "", "", "Data/Scripts/%s.lua: "},
    };
    const auto named = [](const std::string& text, const char* name) {
        std::string out = text;
        for (size_t at; (at = out.find("%s")) != std::string::npos;)
            out.replace(at, 2, name);
        return out;
    };

    fs::copy(VX_GAME_FOLDER, Game(), fs::copy_options::recursive);
    Write("config.cfg", "screenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\nstartmenu = 0\r\n");
    Write("Data/Scripts/list.dat", "main t_system main\n");
    // Each call in a pass of its own, as a long load costs a good share of a pass's budget.
    std::string script = "local function try(label, f)\n"
                         "    local ok, result = pcall(f)\n"
                         "    print(label .. \" \" .. tostring(ok) .. \" \" .. tostring(result))\n"
                         "    Update()\n"
                         "end\n";
    for (const Case& c : cases) {
        for (const char* name : {"empty", "huge"}) {
            if (*c.setup)
                Write(named(c.setup, name), named(c.setupText, name));
            if (std::string(name) == "huge")
                WriteHuge(named(c.file, name));
            else
                Write(named(c.file, name), "");
            script += "try(\"" + std::string(c.kind) + " " + name + "\", function() return " + named(c.call, name) +
                      " end)\n";
        }
    }
    script += "print(\"went on\")\nKillAllTasks()\nwhile true do Update() end\n";
    Write("Data/Scripts/main.lua", script);

    const GameOutcome outcome = Run();
    EXPECT_EQ(outcome.status, 0) << m_errors;
    EXPECT_NE(outcome.output.find("went on\n"), std::string::npos) << outcome.output << m_errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string refusal = named(c.refusal, "huge");
        EXPECT_NE((outcome.output + m_errors).find(refusal + (std::string(c.kind) == "script" ? "" : " is ") +
                                                   std::to_string(kHugeBytes) + " bytes, over the "),
                  std::string::npos)
            << outcome.output << m_errors;
        EXPECT_NE(outcome.output.find(std::string(c.kind) + " empty "), std::string::npos) << outcome.output;
    }
}
