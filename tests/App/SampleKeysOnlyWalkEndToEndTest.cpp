// The sample game played with the keys alone, the pointer never moved, by the game's own start-up on SDL's offscreen
// driver: every screen is used and left with the arrows, Enter, Esc and typed letters, a race among them, and the
// results after it are left with Enter or with Esc. Each key waits for its screen to be the one shown, so the walk
// goes at whatever speed the machine has; it ends when the main menu's Quit, pressed with Enter, ends the game.

#include "Base/Log.h"
#include "InProcessGame.h"
#include "MenuInput.h"
#include "SampleFrames.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A key pressed (or letters typed, when `typed` is given) once `screen` is shown; `lights`, when given, is the
/// button of that screen the key leaves lit, the one Enter then presses.
struct Step {
    const char* screen;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    const char* lights = nullptr;
    const char* typed = nullptr;
};

constexpr SDL_Scancode kUp = SDL_SCANCODE_UP, kDown = SDL_SCANCODE_DOWN, kEnter = SDL_SCANCODE_RETURN,
                       kEsc = SDL_SCANCODE_ESCAPE;

/// The button of the shown screen of that layout name that Enter presses (its current element), or "none".
std::string EnterPresses(const std::string& name)
{
    for (const InterfaceScreen* screen : InterfaceList()) {
        if (screen->GetScreenName() != name || !screen->IsScreenActive())
            continue;
        for (const auto& button : screen->Buttons())
            if (button.Get() == screen->GetCurrentElement())
                return button->GetName();
    }
    return "none";
}

class GlSampleKeysOnlyWalk : public InProcessGame {
protected:
    void MakeGame() override { CopySampleGame(Game()); }

    struct Outcome {
        int status = -1;
        size_t done = 0;        ///< steps carried out
        std::string stalled;    ///< the step the walk could not take, if any
        std::string lit;        ///< "screen:button " for each step that names what it lights, as the game had it
        std::string expectedLit; ///< the same as the steps name it
        std::string log;        ///< what the game logged
    };

    /// One run of the game through the steps in turn.
    Outcome Walk(const std::vector<Step>& steps)
    {
        // Passes a key is held, and passes after its release before the next step: its command reaches the scripts
        // and what they do is shown. A screen follows a key within a few passes (a race's level loads within one);
        // a walk that waits far longer for one is stuck, and the run is ended so that the test says where.
        constexpr int kGap = 4, kStuck = 600;
        Outcome outcome;
        for (const Step& step : steps)
            if (step.lights)
                outcome.expectedLit += std::string(step.screen) + ":" + step.lights + " ";
        FrameProbe probe;
        probe.keepFrames = false;
        int wait = 0, waited = 0;
        SDL_Scancode held = SDL_SCANCODE_UNKNOWN;
        const Step* lighting = nullptr;
        bool ended = false;
        probe.beforeRead = [&](int) {
            if (ended)
                return;
            if (++waited > kStuck) {
                outcome.stalled = outcome.done < steps.size()
                                      ? "waiting for \"" + std::string(steps[outcome.done].screen) + "\" at step " +
                                            std::to_string(outcome.done + 1) + "; shown: " + ShownScreens()
                                      : "the game did not end after the last step; shown: " + ShownScreens();
                ended = true;
                GetTaskKernel()->KillAllTasks();
                return;
            }
            if (wait > 0 && --wait > 0)
                return;
            if (held != SDL_SCANCODE_UNKNOWN) {
                PushKey(held, false);
                held = SDL_SCANCODE_UNKNOWN;
                wait = kGap;
                return;
            }
            if (lighting) {
                outcome.lit += std::string(lighting->screen) + ":" + EnterPresses(lighting->screen) + " ";
                lighting = nullptr;
            }
            if (outcome.done == steps.size())
                return;
            const Step& step = steps[outcome.done];
            if (!ScreenShown(step.screen))
                return;
            if (step.typed) {
                PushText(step.typed);
            } else {
                PushKey(step.key, true);
                held = step.key;
            }
            wait = kGap;
            lighting = step.lights ? &step : nullptr;
            ++outcome.done;
            waited = 0;
        };
        LogCapture log;
        outcome.status = RunGame(probe);
        outcome.log = log.Text();
        return outcome;
    }

    static std::string ShownScreens()
    {
        std::string shown;
        for (const InterfaceScreen* screen : InterfaceList())
            if (screen->IsScreenActive())
                shown += screen->GetScreenName() + " ";
        return shown;
    }
};

TEST_F(GlSampleKeysOnlyWalk, EveryScreenIsUsedAndLeftWithTheKeysAloneResultsIncluded)
{
    // The main menu's buttons in their order: Start Game, Records, Quit, Options, Checkpoint Run. An arrow from
    // nothing lit lights the first button (Down) or the last (Up). The input task names Up "menu_down".
    const std::vector<Step> quit = {
        {"menu", kDown, "start"}, {"menu", kDown, "records"}, {"menu", kDown, "quit"}, {"menu", kEnter}};
    const struct {
        const char* what;
        std::vector<Step> toResults; ///< from the main menu to a race given up with Esc
        std::vector<Step> leave;     ///< from the results to the main menu
        std::vector<Step> more;      ///< other screens, from the main menu back to it
    } walks[] = {
        {"a lap race with a new profile, the results left with Enter",
         {{"menu", kDown, "start"}, {"menu", kEnter},
          {"profile", kDown, "new"}, {"profile", kEnter}, {"profile", {}, nullptr, "ace"},
          {"profile", kDown, "continue"}, {"profile", kDown, "ok"}, {"profile", kEnter},
          // A part bought with Enter, then Back (the last button) and Race before it.
          {"shop", kDown, "weapon"}, {"shop", kEnter}, {"shop", kUp, "back"}, {"shop", kUp, "race"},
          {"shop", kEnter},
          {"hud", kEsc}},
         {{"results", kDown, "continue"}, {"results", kEnter}, {"records", kDown, "back"}, {"records", kEnter}},
         // Records and Esc; Options, a volume step and Back.
         {{"menu", kDown, "start"}, {"menu", kDown, "records"}, {"menu", kEnter}, {"records", kEsc},
          {"menu", kUp, "run"}, {"menu", kUp, "options"}, {"menu", kEnter},
          {"options", kDown, "sound_down"}, {"options", kEnter}, {"options", kUp, "back"}, {"options", kEnter}}},
        {"a checkpoint run, the results left with Esc",
         {{"menu", kUp, "run"}, {"menu", kEnter},
          {"profile", kDown, "new"}, {"profile", kEnter}, {"profile", {}, nullptr, "bee"},
          {"profile", kDown, "continue"}, {"profile", kDown, "ok"}, {"profile", kEnter},
          {"shop", kUp, "back"}, {"shop", kUp, "race"}, {"shop", kEnter},
          {"hud", kEsc}},
         {{"results", kEsc}, {"records", kEsc}},
         // The saved profiles: the first slot continued, then the garage's Back.
         {{"menu", kDown, "start"}, {"menu", kEnter},
          {"profile", kDown, "new"}, {"profile", kDown, "continue"}, {"profile", kEnter},
          {"slots", kDown, "slot1"}, {"slots", kEnter},
          {"shop", kUp, "back"}, {"shop", kEnter}}},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.what);
        std::vector<Step> steps = walk.toResults;
        for (const auto* part : {&walk.leave, &walk.more, &quit})
            steps.insert(steps.end(), part->begin(), part->end());
        const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int failuresBefore = result.total_part_count();
        const Outcome outcome = Walk(steps);
        EXPECT_EQ(outcome.stalled, "");
        EXPECT_EQ(outcome.done, steps.size());
        EXPECT_EQ(outcome.lit, outcome.expectedLit) << "the buttons the arrows lit (screen:button)";
        EXPECT_EQ(outcome.status, 0);
        if (result.total_part_count() > failuresBefore)
            ADD_FAILURE() << "the game's log:\n" << outcome.log;
    }
}

} // namespace
