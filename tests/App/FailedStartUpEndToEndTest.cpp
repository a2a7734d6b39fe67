// The game program on a copy of the sample game folder with the real renderer on SDL's offscreen driver: start-ups
// that cannot lead to a game end with status 1, logged, with the settings written and the bindings left as they
// were, and a normal run presents no faster than the display refreshes.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

class FailedStartUp : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(VX_GAME_PROGRAM));
        CopyBeaconGame(Game());
    }

    fs::path Game() const { return m_folder.Path() / "game"; }
    std::string Errors() const { return m_folder.Read("stderr.txt"); }

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(Game() / name, std::ios::binary | std::ios::trunc) << text;
    }

    GameOutcome Run()
    {
        fs::remove(m_folder.Path() / "stderr.txt");
        // Leak reports name the GL driver's own allocations by the project's suppressions.
        return RunGameProgram(VX_GAME_PROGRAM, Game(), m_folder.Path() / "stderr.txt", {},
                              {"LSAN_OPTIONS=suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0"});
    }

    /// No abort, no sanitizer report: the run ended by itself, through its own shutdown.
    void ExpectCleanEnd(const GameOutcome& outcome)
    {
        const std::string errors = Errors();
        EXPECT_EQ(outcome.signal, 0) << errors;
        for (const char* sign : {"Sanitizer", "runtime error", "Assertion", "Couldn't find current"})
            EXPECT_EQ(errors.find(sign), std::string::npos) << sign << " in:\n" << errors;
    }

    TempDir m_folder;
};

std::string RandomBytes(size_t size)
{
    std::mt19937 random(12);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

} // namespace

TEST_F(FailedStartUp, EndsWithStatusOneWritingTheSettingsAndKeepingTheBindings)
{
    struct Case {
        const char* name;
        std::function<void(FailedStartUp&)> breakGame;
        const char* reported; ///< a text the log must hold
    };
    const Case cases[] = {
        {"a script list without \"main\"",
         [](FailedStartUp& t) { t.Write("Data/Scripts/list.dat", "packed t_system\r\n"); }, "no script \"main\""},
        {"no Actions.cfg", [](FailedStartUp& t) { fs::remove(t.Game() / "Actions.cfg"); }, "Actions.cfg"},
        {"a truncated pack",
         [](FailedStartUp& t) {
             const fs::path pack = t.Game() / "Data" / "game1.dat";
             fs::resize_file(pack, fs::file_size(pack) / 2);
         },
         "no script \"main\""},
        {"a pack of random bytes", [](FailedStartUp& t) { t.Write("Data/game1.dat", RandomBytes(4096)); },
         "no script \"main\""},
        {"an empty pack", [](FailedStartUp& t) { t.Write("Data/game1.dat", ""); }, "no script \"main\""},
        {"a script list naming a path outside the game folder",
         [](FailedStartUp& t) {
             // A script that exists, beside the game folder: were it loaded, the list would go on to "main".
             std::ofstream(t.Game().parent_path() / "outside.lua") << "while true do Update() end\n";
             t.Write("Data/Scripts/list.dat", "../../../outside t_system\r\nmain t_system interface\r\n");
         },
         "no script \"main\""},
        {"a \"main\" that does not compile", [](FailedStartUp& t) { t.Write("Data/Scripts/main.lua", "this is not Lua\n"); },
         "\"main\" has stopped"},
        {"a \"main\" that fails while it runs",
         [](FailedStartUp& t) {
             t.Write("Data/Scripts/main.lua", "for i = 1, 3 do Update() end\nerror(\"out of road\")\n");
         },
         "out of road"},
        {"a \"main\" that a script stops",
         [](FailedStartUp& t) {
             t.Write("Data/Scripts/main.lua", "Update()\nStopScript(globalObject)\nwhile true do Update() end\n");
         },
         "\"main\" was stopped"},
        {"a \"main\" that runs past its instruction budget",
         [](FailedStartUp& t) { t.Write("Data/Scripts/main.lua", "Update()\nwhile true do end\n"); },
         "\"main\" has stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Game());
        CopyBeaconGame(Game());
        c.breakGame(*this);
        const bool hadBindings = fs::exists(Game() / "Actions.cfg");
        const std::string bindings = hadBindings ? m_folder.Read("game/Actions.cfg") : "";

        const GameOutcome outcome = Run();
        EXPECT_EQ(outcome.status, 1);
        ExpectCleanEnd(outcome);
        EXPECT_NE(Errors().find(c.reported), std::string::npos) << Errors();
        // The beacon's "main", kept where the bindings are missing, prints this first: a start-up that never
        // reached the main loop runs no script, not even in its teardown.
        EXPECT_EQ(outcome.output.find("handle round trip"), std::string::npos) << outcome.output;
        EXPECT_NE(m_folder.Read("game/config.cfg").find("screenBPP = 16\r\n"), std::string::npos);
        EXPECT_EQ(fs::exists(Game() / "Actions.cfg"), hadBindings);
        if (hadBindings) {
            EXPECT_EQ(m_folder.Read("game/Actions.cfg"), bindings);
        }
    }
}

TEST_F(FailedStartUp, ARunPresentsNoFasterThanTheDisplayRefreshes)
{
    // The sample ends after two seconds of game time (and no fewer than 20 passes, however slow the machine) and
    // reports its passes: one present each, at most 60 a second where the offscreen driver has no vertical sync of
    // its own.
    const GameOutcome outcome = Run();
    EXPECT_EQ(outcome.status, 0) << Errors();
    ExpectCleanEnd(outcome);
    const size_t at = outcome.output.find("passes ");
    ASSERT_NE(at, std::string::npos) << outcome.output;
    const int passes = std::stoi(outcome.output.substr(at + 7));
    EXPECT_GT(passes, 10);
    EXPECT_LE(passes, 2 * 60 + 10);
    // Waiting between presents leaves the cores idle: not every core busy, as an unpaced loop keeps them.
    EXPECT_LT(outcome.cpuSeconds, 2.0 * outcome.wallSeconds) << outcome.cpuSeconds << " s of CPU in "
                                                              << outcome.wallSeconds << " s";
}
