// The sample game's menus clicked through with the pointer, as SDL's offscreen driver delivers it, by the game's own
// start-up: each click waits for its screen to be the one shown, so the run goes at whatever speed the machine has.
// A menu button does what it says whichever screens were visited before: the Records' Back lies partly where the
// garage's Race is, and a screen the menus have left takes no press meant for the next.

#include "InProcessGame.h"
#include "MenuInput.h"
#include "SampleFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// What a player does on a screen: a click at (x, y), or letters typed when `typed` is given.
struct Action {
    const char* screen;
    int x = 0, y = 0;
    const char* typed = nullptr;
};

// The middles of the buttons (the layouts' positions; every button is 56 high): the main menu's Start Game, Records
// and Checkpoint Run; the Records' Back (y 620 to 676); the profile screen's New, Continue and OK; the first saved
// profile; the garage's Race (y 600 to 656).
constexpr Action kRecords{"menu", 512, 418}, kRecordsBack{"records", 512, 648}, kStart{"menu", 512, 328},
    kRun{"menu", 792, 328}, kNew{"profile", 512, 288}, kContinue{"profile", 512, 368}, kOk{"profile", 447, 568},
    kSlot1{"slots", 512, 228}, kRace{"shop", 512, 628};

class SampleMenuClicks : public InProcessGame {
protected:
    void MakeGame() override
    {
        CopySampleGame(Game());
        EndStalledRuns(Game());
    }

    /// How a run of clicks ended: the race's HUD shown, or the main menu back after the last click.
    struct Outcome {
        bool raced = false;
        bool menuAgain = false;
        size_t done = 0; ///< actions carried out
    };

    /// One run of the game that carries out `actions` in turn, each once its screen is shown, one pointer event a
    /// pass; it ends when the race's HUD shows or, after the last action, the main menu does.
    Outcome Play(const std::vector<Action>& actions)
    {
        Outcome outcome;
        FrameProbe probe;
        probe.keepFrames = false;
        int event = 0; // the next event of the current action
        probe.beforeRead = [&](int) {
            if (ScreenShown("hud") || (outcome.done == actions.size() && ScreenShown("menu"))) {
                outcome.raced = ScreenShown("hud");
                outcome.menuAgain = !outcome.raced;
                GetTaskKernel()->KillAllTasks();
                return;
            }
            if (outcome.done == actions.size() || !ScreenShown(actions[outcome.done].screen))
                return;
            const Action& action = actions[outcome.done];
            if (action.typed) {
                PushText(action.typed);
                event = 3;
            } else if (event == 0) {
                PushMotion(action.x, action.y);
            } else {
                PushButton(action.x, action.y, event == 1);
            }
            if (++event >= 3) {
                event = 0;
                ++outcome.done;
            }
        };
        EXPECT_EQ(RunGame(probe), 0);
        EXPECT_FALSE(fs::exists(Game() / "stalled.txt")) << "the clicks stalled after " << outcome.done;
        return outcome;
    }
};

TEST_F(SampleMenuClicks, RaceStartsTheRaceAfterAVisitToTheRecords)
{
    // A new profile's lap race, then a continued profile's checkpoint run (the profile the first race saved).
    const struct {
        const char* what;
        std::vector<Action> actions;
    } runs[] = {
        {"lap race, new profile", {kRecords, kRecordsBack, kStart, kNew, {"profile", 0, 0, "ace"}, kOk, kRace}},
        {"checkpoint run, continued profile", {kRecords, kRecordsBack, kRun, kContinue, kSlot1, kRace}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        const Outcome outcome = Play(run.actions);
        EXPECT_EQ(outcome.done, run.actions.size());
        EXPECT_FALSE(outcome.menuAgain) << "the garage's Race led back to the main menu";
        ASSERT_TRUE(outcome.raced);
        EXPECT_TRUE(fs::exists(Game() / "Data" / "Saves" / "save0.sav")) << "Race saved the profile";
    }
}

} // namespace
