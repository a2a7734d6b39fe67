// The game program stopped by a signal while its main thread is stuck in scripts that run to the pass's deadline,
// some of them changing the settings: the watchdog writes the settings and ends the process.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// No call a script makes can block, but a loop of instructions that each compare a megabyte (a concatenation whose
// result exists already allocates nothing, and nothing charges it) runs until the pass's deadline however fast the
// machine is. Two such resumptions in the shutdown's last pass hold the main thread for twice the deadline, past the
// watchdog's grace (as long as the deadline) counted from the last progress before them.
const std::string kRunToTheDeadline = R"(local s = ("x"):rep(1048576)
            while true do local c = s .. "a" end)";

/// Adds a script of its own screen to the game in the folder's "game", started by
/// ActivateInterface(CreateInterface(name, 0)).
void AddScreenScript(const TempDir& folder, const std::string& name, const std::string& script)
{
    std::ofstream(folder.Path() / "game" / "Data" / "Scripts" / "list.dat", std::ios::app)
        << name << " t_interface interface\n";
    folder.Write("game/Data/Interface/" + name + "1024.int", name + "\nbeacon.tga,64,64\nlight,off,0,0,0,0,0,0\n");
    folder.Write("game/Data/Scripts/" + name + ".lua", script);
}

/// A script that runs to the deadline in its last resumption, after "main" (scripts are released in name order).
void AddScriptThatRunsToTheDeadlineAtTheEnd(const TempDir& folder)
{
    AddScreenScript(folder, "stall", R"(
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "release_all" then
            )" + kRunToTheDeadline + R"(
        end
    end
    Update()
end
)");
}

/// A run ended by the watchdog after a SIGTERM, which wrote the settings before the end.
void ExpectTheForcedEnd(const GameOutcome& outcome, const std::string& errors)
{
    EXPECT_EQ(outcome.status, 1) << errors;
    EXPECT_NE(errors.find("Stop signal 15: the program has not come back for 5000 ms"), std::string::npos) << errors;
    EXPECT_NE(errors.find("are written before the forced end"), std::string::npos) << errors;
}

TEST(StuckScriptEndToEnd, AStopSignalEndsARunStuckInItsScriptsWithTheSettingsWritten)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    CopyBeaconGame(game);
    AddScriptThatRunsToTheDeadlineAtTheEnd(folder);
    std::ofstream(game / "Data" / "Scripts" / "main.lua", std::ios::trunc) << R"(
ActivateInterface(CreateInterface("stall", 0))
local passes = 0
while true do
    passes = passes + 1
    if passes == 5 then
        print("stuck")
        io.stdout:flush()
    end
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "release_all" then
            )" + kRunToTheDeadline + R"(
        end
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
    // loading bindings and setting volumes until the budget or the deadline ends it; then "main" and "stall" run to
    // the deadline, so that the watchdog always acts.
    constexpr int kBusyScripts = 8;
    for (int i = 1; i <= kBusyScripts; ++i) {
        AddScreenScript(folder, "busy" + std::to_string(i), R"(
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
    AddScriptThatRunsToTheDeadlineAtTheEnd(folder);
    folder.Write("game/Data/Scripts/main.lua", R"(
for i = 1, )" + std::to_string(kBusyScripts) + R"( do
    ActivateInterface(CreateInterface("busy" .. i, 0))
end
ActivateInterface(CreateInterface("stall", 0))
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
            )" + kRunToTheDeadline + R"(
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
