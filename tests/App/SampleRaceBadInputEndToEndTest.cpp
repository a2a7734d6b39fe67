// The sample game's scripts against broken race data, on the real program: a checkpoint run whose mission file is
// missing or damaged is refused from the menu while the lap race still starts, and a level object that names the
// pickups' script without a part that tells its kind is reported once and left out of the bonus list.

#include "GameProgram.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Played from inside "main": the intro film skipped, the menu's Checkpoint Run up to the garage's Race button, then (refused) the lap race,
// whose bonus list it prints before it gives the race up, leaves the results and the records and quits. Each step
// waits some passes besides the time, so that a loaded machine's long frames do not outrun the screens.
constexpr const char* kScript = R"(
local phase, wait, passes = "intro", 0.5, 0
local function Button(name) SendCommandByName("gamemenu", "button", name) end
function Autoplay()
    wait, passes = wait - GetDeltaTime(), passes + 1
    if wait > 0 or passes < 6 then return end
    wait, passes = 0.3, 0
    if phase == "intro" then SendCommandByName("main", "any_key", ""); phase, wait = "run", 1
    elseif phase == "run" then Button("run"); phase = "new"
    elseif phase == "new" then Button("new"); phase = "name"
    elseif phase == "name" then
        for _, code in ipairs({ 100, 101, 109, 111 }) do SendCommandByCategory("interface", "key", tostring(code)) end
        phase = "ok"
    elseif phase == "ok" then Button("ok"); phase = "race"
    elseif phase == "race" then Button("race"); phase, wait = "refused", 1
    elseif phase == "refused" then
        print("refused " .. tostring(not Game.racing))
        Button("start"); phase = "continue"
    elseif phase == "continue" then Button("continue"); phase = "slot"
    elseif phase == "slot" then Button("slot1"); phase = "lap"
    elseif phase == "lap" then Button("race"); phase, wait = "racing", 2
    elseif phase == "racing" then
        print("racing " .. tostring(Game.racing) .. " " .. Game.kind .. " bonuses " .. GetBonusesCount())
        SendCommandByName("main", "abort", "")
        phase = "results"
    elseif phase == "results" then SendCommandByName("results", "button", "continue"); phase = "records"
    elseif phase == "records" then Button("back"); phase = "quit"
    elseif phase == "quit" then Button("quit"); phase = "done"
    end
end
)";

struct BadInput {
    const char* name;
    const char* mission; ///< the mission file's text; null for none
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class SampleRaceBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(SampleRaceBadInput, TheRunIsRefusedTheLapRaceRunsAndAKindlessPickupStaysInert)
{
    TempDir folder;
    const fs::path game = folder.Path() / "game";
    fs::copy(VX_GAME_FOLDER, game, fs::copy_options::recursive);
    fs::remove_all(game / "Data" / "Saves");
    fs::remove(game / "Data" / "Levels" / "level1_run.txt");
    if (GetParam().mission)
        folder.Write("game/Data/Levels/level1_run.txt", GetParam().mission);
    // The crate of level1 now names the pickups' script, but carries no kind.
    std::string crate = folder.Read("game/Data/Meshes/crate.rdf");
    crate += "script = race_bonus\n";
    folder.Write("game/Data/Meshes/crate.rdf", crate);
    folder.Write("game/Data/Scripts/autoplay.lua", kScript);
    std::string config = folder.Read("game/config.cfg");
    config += "startmenu = 0\r\n";
    folder.Write("game/config.cfg", config);

    const GameOutcome outcome =
        RunGameProgram(VX_GAME_PROGRAM, game, folder.Path() / "stderr.txt", {}, {"ALSOFT_DRIVERS=null"});
    const std::string errors = folder.Read("stderr.txt");
    EXPECT_EQ(outcome.status, 0) << errors;
    for (const char* sign : {"Script Error", "Sanitizer", "runtime error"})
        EXPECT_EQ(errors.find(sign), std::string::npos) << sign << " in:\n" << errors;
    EXPECT_NE(errors.find("the checkpoint run is refused"), std::string::npos) << errors;
    EXPECT_NE(outcome.output.find("refused true\n"), std::string::npos) << outcome.output;
    // The six pickups of the road, without the crate.
    EXPECT_NE(outcome.output.find("racing true lap bonuses 6\n"), std::string::npos) << outcome.output;
    const std::string warning = "race_bonus: a pickup carries no part that tells its kind";
    const size_t first = errors.find(warning);
    ASSERT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(warning, first + 1), std::string::npos) << "reported more than once:\n" << errors;
}

INSTANTIATE_TEST_SUITE_P(Missions, SampleRaceBadInput,
                         ::testing::Values(BadInput{"Missing", nullptr},
                                           BadInput{"Empty", "// nothing but a comment\n"},
                                           BadInput{"Damaged", "ten -118 -150 15 walker,100 25 sparks4,100\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
