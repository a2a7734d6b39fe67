// The players panel of the sample game's lap race through the countdown, as the game's own start-up runs it on SDL's
// offscreen driver: the cars stand on the grid, so the panel reads the grid from front to back, with the player,
// whose car starts behind every opponent, last.

#include "InProcessGame.h"
#include "MenuInput.h"
#include "SampleFrames.h"
#include "Core/TaskKernel.h"
#include "Interface/Screen.h"
#include "Level/Level.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

/// The text of an item of the screen of that layout name, or "" when there is none.
std::string ScreenText(const std::string& screenName, const std::string& item)
{
    for (const InterfaceScreen* screen : InterfaceList())
        if (screen->GetScreenName() == screenName)
            if (const InterfaceText* text = screen->FindText(item))
                return text->text;
    return {};
}

class GlSamplePlaces : public InProcessGame {
protected:
    void MakeGame() override
    {
        CopySampleGame(Game());
        // The menus' buttons as a player presses them: Start Game, the name "d", OK, Race. The run ends itself after
        // a minute of game time should the race never start.
        std::ofstream(Game() / "Data" / "Scripts" / "autoplay.lua", std::ios::trunc) << R"(
local passes = 0
local steps = {
    [30] = function() SendCommandByName("gamemenu", "button", "start") end,
    [40] = function() SendCommandByCategory("interface", "key", "100") end,
    [50] = function() SendCommandByName("gamemenu", "button", "ok") end,
    [60] = function() SendCommandByName("gamemenu", "button", "race") end,
}
function Autoplay()
    passes = passes + 1
    if steps[passes] then
        steps[passes]()
    end
    if Game.elapsed > 60 then
        io.open("stalled.txt", "w"):close()
        KillAllTasks()
    end
end
)";
    }
};

TEST_F(GlSamplePlaces, ThroughTheCountdownThePanelReadsTheGridWithThePlayerLast)
{
    std::set<std::string> firsts, lasts; // what the panel's first and last rows read while the cars were held
    bool playerAtTheBack = false, started = false;
    int sinceGo = 0;
    FrameProbe probe;
    probe.keepFrames = false;
    probe.beforeRead = [&](int) {
        const CPLevel* level = GetLevel();
        if (!level || !level->IsLoaded())
            return;
        if (level->raceStarted) {
            // A pass after "Go!" for the scripts to show what they read, then the run ends.
            started = true;
            if (++sinceGo > 2)
                GetTaskKernel()->KillAllTasks();
            return;
        }
        const std::string first = ScreenText("racemap", "panel1"), last = ScreenText("racemap", "panel6");
        if (first.empty())
            return; // the panel not yet filled
        firsts.insert(first);
        lasts.insert(last);
        playerAtTheBack = level->racerGrid.size() >= 5;
        for (size_t s = 0; s < 5 && playerAtTheBack; ++s)
            playerAtTheBack = level->racerGrid[s].ahead > level->playerGrid.ahead;
    };
    ASSERT_EQ(RunGame(probe), 0);
    EXPECT_FALSE(std::filesystem::exists(Game() / "stalled.txt"));
    EXPECT_TRUE(started) << "the cars were let go";
    ASSERT_FALSE(firsts.empty()) << "the panel was shown during the countdown";
    EXPECT_TRUE(playerAtTheBack) << "the sample's grid puts the player behind every opponent";
    EXPECT_EQ(firsts, (std::set<std::string>{"1. Rival 1"}));
    EXPECT_EQ(lasts, (std::set<std::string>{"6. You"}));
}

} // namespace
