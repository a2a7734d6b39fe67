// The game program stopped by a signal while its main thread is stuck, in a library call that never returns or in
// scripts that keep changing the settings: the watchdog writes the settings and ends the process.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Scripts cannot block on a file of their own, but their output goes to the program's standard output: a write
// larger than a pipe holds, to a reader that has stopped reading, blocks until the reader reads again, and is
// resumed after the signal's handler returns. The test stops reading when it sees "stuck" (AwaitTheForcedEnd).
const std::string kBlockInAWrite = R"(print("stuck")
        io.stdout:flush()
        io.write(string.rep("x", 1048576)))";

/// Blocks the reader of the game's output until the watchdog has acted, however long a loaded machine takes to get
/// there (bounded only as the run is, should the watchdog never act).
void AwaitTheForcedEnd(const TempDir& folder)
{
    for (int i = 0; i < 6000; ++i) {
        if (folder.Read("stderr.txt").find("before the forced end") != std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

/// A run ended by the watchdog after a SIGTERM, which wrote the settings before the end.
void ExpectTheForcedEnd(const GameOutcome& outcome, const std::string& errors)
{
    EXPECT_EQ(outcome.status, 1) << errors;
    EXPECT_NE(errors.find("Stop signal 15: the program has not come back for 5000 ms"), std::string::npos) << errors;
    EXPECT_NE(errors.find("are written before the forced end"), std::string::npos) << errors;
}

TEST(StuckScriptEndToEnd, AStopSignalEndsARunStuckInALibraryCallWithTheSettingsWritten)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    std::ofstream(game / "Data" / "Scripts" / "main.lua", std::ios::trunc) << R"(
local passes = 0
while true do
    passes = passes + 1
    if passes == 5 then
        )" + kBlockInAWrite + R"(
    end
    Update()
end
)";
    fs::remove(game / "config.cfg");
    const std::string bindings = folder.Read("game/Actions.cfg");

    bool signalled = false;
    const GameOutcome outcome =
        RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt", [&](const std::string& line, pid_t child) {
            if (line == "stuck" && !signalled) {
                signalled = true;
                kill(child, SIGTERM);
                AwaitTheForcedEnd(folder);
            }
        });
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_TRUE(signalled);
    ExpectTheForcedEnd(outcome, errors);
    EXPECT_EQ(folder.Read("game/Actions.cfg"), bindings);
    EXPECT_NE(folder.Read("game/config.cfg").find("screenWidth"), std::string::npos);
}

TEST(StuckScriptEndToEnd, AStopWhileScriptsKeepChangingTheSettingsWritesThemAsTheyStoodAtTheLastPass)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    const std::string kept = "up;Accelerate;W;false\r\nfire;Fire;F;false\r\n";
    folder.Write("game/kept.cfg", kept);
    folder.Write("game/other1.cfg", "up;Accelerate;Up;false\r\nfire;Fire;Space;false\r\nnitro;Nitro;N;false\r\n");
    folder.Write("game/other2.cfg", "down;Brake;S;false\r\n");
    const std::string defaults =
        "screenWidth = 640\r\nscreenHeight = 480\r\nscreenBPP = 16\r\nfullScreen = 0\r\nweight_div = 0\r\n"
        "static = 0\r\nrolling = 0\r\ntexlod = -1\r\nquadlevels = 0\r\nbboxes = 0\r\nchannels = 2\r\n"
        "frequency = 22050\r\nbitrate = 8\r\nsoundVolume = 0.5\r\nmusicVolume = 0.5\r\nmouse = 0\r\nplane = 0.5\r\n"
        "cam_speed = 0\r\ndistance = 200\r\nstartmenu = 1\r\nfriction = 0.2\r\nrestitution = 0\r\nshadows = 1\r\n"
        "bloom = 1\r\nlensflare = 1\r\ndust = 1\r\nwheel = 1\r\npsystems = 25\r\nweather = 1\r\nblur = 1\r\n"
        "contrast = 1\r\naniso = 0\r\n";
    folder.Write("game/config.cfg", defaults);
    std::string expectedSettings = defaults;
    expectedSettings.replace(expectedSettings.find("soundVolume = 0.5"), 17, "soundVolume = 0.25");
    expectedSettings.replace(expectedSettings.find("musicVolume = 0.5"), 17, "musicVolume = 0.125");

    // Screens of their own start scripts that do nothing until the shutdown's last resumption, in which each keeps
    // loading bindings and setting volumes. However long a script may run in one resumption, eight of them in a
    // row keep the main thread past the watchdog's grace; the script "main" comes after them and blocks in a write
    // to the output, which this test stops reading, so that the watchdog always acts.
    constexpr int kBusyScripts = 8;
    std::ofstream list(game / "Data" / "Scripts" / "list.dat", std::ios::app);
    for (int i = 1; i <= kBusyScripts; ++i) {
        const std::string name = "busy" + std::to_string(i);
        list << name << " t_interface interface\n";
        folder.Write("game/Data/Interface/" + name + "1024.int", name + "\nbeacon.tga,64,64\nlight,off,0,0,0,0,0,0\n");
        folder.Write("game/Data/Scripts/" + name + ".lua", R"(
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "release_all" then
            print("changing")
            io.stdout:flush()
            while true do
                LoadActions("other1.cfg")
                SetSoundVolume(0.75)
                LoadActions("other2.cfg")
                SetMusicVolume(1)
            end
        end
    end
    Update()
end
)");
    }
    list.close();
    folder.Write("game/Data/Scripts/main.lua", R"(
for i = 1, )" + std::to_string(kBusyScripts) + R"( do
    ActivateInterface(CreateInterface("busy" .. i, 0))
end
LoadActions("kept.cfg")
SetSoundVolume(0.25)
SetMusicVolume(0.125)
local passes = 0
while true do
    passes = passes + 1
    if passes == 5 then
        print("ready")
        io.stdout:flush()
    end
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "release_all" then
            )" + kBlockInAWrite + R"(
        end
    end
    Update()
end
)");

    int changing = 0;
    bool signalled = false;
    const GameOutcome outcome =
        RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt", [&](const std::string& line, pid_t child) {
            if (line == "ready" && !signalled) {
                signalled = true;
                kill(child, SIGTERM);
            } else if (line == "changing") {
                ++changing;
            } else if (line == "stuck") {
                AwaitTheForcedEnd(folder);
            }
        });
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_TRUE(signalled);
    EXPECT_GE(changing, 1) << "no script was changing the settings at the shutdown";
    ExpectTheForcedEnd(outcome, errors);
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    // Whole and as the scripts left them at the last pass, not as they were changing them when the watchdog acted.
    EXPECT_EQ(folder.Read("game/Actions.cfg"), kept);
    EXPECT_EQ(folder.Read("game/config.cfg"), expectedSettings);
}

} // namespace
