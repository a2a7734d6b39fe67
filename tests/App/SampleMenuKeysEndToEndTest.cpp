// The sample game's menus walked with the keys alone, the pointer left in the window's corner, by the game's own
// start-up on SDL's offscreen driver: whichever screens were visited before, the main menu shows lit only the button
// that Enter presses. Each key waits for its screen to be the one shown, so the run goes at whatever speed the
// machine has.

#include "InProcessGame.h"
#include "MenuInput.h"
#include "SampleFrames.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A key pressed (or letters typed, when `typed` is given) once the screen is shown.
struct Step {
    const char* screen;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    const char* typed = nullptr;
};

// The main menu's buttons by their layout positions (menu1024.int); each is 240 x 56.
const struct {
    const char* name;
    int x, y;
} kMenuButtons[] = {{"start", 392, 300}, {"records", 392, 390}, {"quit", 392, 480}, {"options", 392, 560},
                    {"run", 672, 300}};

// A button's look where its label is not: the sample menu texture's normal look (tools/samplebuilder).
constexpr uint32_t kNormal = 0x3060C0;

/// The main menu's buttons a 1024 x 768 frame shows in another look than the normal one: lit or pressed.
std::string LitButtons(const std::vector<D3DCOLOR>& frame)
{
    if (frame.size() != 1024u * 768u)
        return "(no frame)";
    std::string lit;
    for (const auto& button : kMenuButtons)
        if (!NearColour(kNormal, frame[static_cast<size_t>(button.y + 48) * 1024 + button.x + 220]))
            lit += std::string(button.name) + " ";
    return lit;
}

/// The button of the main menu that Enter presses: its current element when that is one of its buttons.
std::string EnterPresses()
{
    for (const InterfaceScreen* screen : InterfaceList()) {
        if (screen->GetScreenName() != "menu")
            continue;
        for (const auto& button : screen->Buttons())
            if (button.Get() == screen->GetCurrentElement())
                return button->GetName() + " ";
    }
    return "";
}

/// The layout names of the screens shown.
std::string ShownScreens()
{
    std::string shown;
    for (const InterfaceScreen* screen : InterfaceList())
        if (screen->IsScreenActive())
            shown += screen->GetScreenName() + " ";
    return shown;
}

class GlSampleMenuKeys : public InProcessGame {
protected:
    void MakeGame() override
    {
        CopySampleGame(Game());
        EndStalledRuns(Game());
    }

    /// What the main menu showed once the steps had led back to it, and what its keys then did.
    struct Outcome {
        size_t done = 0;             ///< steps carried out
        std::string lit = "?";       ///< the buttons drawn lit when it was back
        std::string enterPresses = "?";
        std::string afterEnter;      ///< the screens shown some passes after Enter was pressed there
        std::string litAfterDown;    ///< the buttons drawn lit after Down was pressed then
        bool profileFollowed = false; ///< Enter then opened the profile screen
    };

    /// One run of the game: the steps in turn, then, back on the main menu, Enter, and Down and Enter after it.
    Outcome Play(const std::vector<Step>& steps)
    {
        // Passes between a key's press and release and after its release: each key's command reaches the scripts
        // and what they show is drawn and read back before the next key; Enter is given longer to show a screen.
        constexpr int kGap = 4, kSettle = 20;
        Outcome outcome;
        FrameProbe probe;
        int wait = 0, afterRelease = kGap, phase = 0;
        SDL_Scancode held = SDL_SCANCODE_UNKNOWN;
        const auto press = [&](SDL_Scancode key, int passesAfter) {
            PushKey(key, true);
            held = key;
            wait = kGap;
            afterRelease = passesAfter;
        };
        probe.beforeRead = [&](int) {
            if (wait > 0 && --wait > 0)
                return;
            if (held != SDL_SCANCODE_UNKNOWN) {
                PushKey(held, false);
                held = SDL_SCANCODE_UNKNOWN;
                wait = afterRelease;
                return;
            }
            if (outcome.done < steps.size()) {
                const Step& step = steps[outcome.done];
                if (!ScreenShown(step.screen))
                    return;
                if (step.typed) {
                    PushText(step.typed);
                    wait = kGap;
                } else {
                    press(step.key, kGap);
                }
                ++outcome.done;
                return;
            }
            switch (phase) {
            case 0: // back on the main menu: once it has been drawn, what it shows lit and what Enter presses
                if (ScreenShown("menu")) {
                    wait = kGap;
                    phase = 1;
                }
                break;
            case 1:
                outcome.lit = LitButtons(probe.frame);
                outcome.enterPresses = EnterPresses();
                press(SDL_SCANCODE_RETURN, kSettle);
                phase = 2;
                break;
            case 2:
                outcome.afterEnter = ShownScreens();
                if (outcome.afterEnter != "menu ") {
                    GetTaskKernel()->KillAllTasks();
                    break;
                }
                press(SDL_SCANCODE_DOWN, kGap);
                phase = 3;
                break;
            case 3:
                outcome.litAfterDown = LitButtons(probe.frame);
                press(SDL_SCANCODE_RETURN, kGap);
                phase = 4;
                break;
            default:
                if (ScreenShown("profile")) {
                    outcome.profileFollowed = true;
                    GetTaskKernel()->KillAllTasks();
                }
            }
        };
        EXPECT_EQ(RunGame(probe), 0);
        EXPECT_FALSE(fs::exists(Game() / "stalled.txt")) << "the keys stalled after step " << outcome.done;
        return outcome;
    }
};

TEST_F(GlSampleMenuKeys, TheMainMenuShownAgainLightsOnlyTheButtonEnterPresses)
{
    const struct {
        const char* what;
        std::vector<Step> steps;
    } runs[] = {
        // Down twice lights Records; Esc leaves the records.
        {"records, then Esc",
         {{"menu", SDL_SCANCODE_DOWN}, {"menu", SDL_SCANCODE_DOWN}, {"menu", SDL_SCANCODE_RETURN},
          {"records", SDL_SCANCODE_ESCAPE}}},
        // Up from nothing lit lights Checkpoint Run, the layout's last button; on the profile screen New, a name,
        // then OK two buttons further; in the garage Up lights Back, its last button.
        {"checkpoint run, new profile, garage, then Back",
         {{"menu", SDL_SCANCODE_UP},
          {"menu", SDL_SCANCODE_RETURN},
          {"profile", SDL_SCANCODE_DOWN},
          {"profile", SDL_SCANCODE_RETURN},
          {"profile", SDL_SCANCODE_UNKNOWN, "ace"},
          {"profile", SDL_SCANCODE_DOWN},
          {"profile", SDL_SCANCODE_DOWN},
          {"profile", SDL_SCANCODE_RETURN},
          {"shop", SDL_SCANCODE_UP},
          {"shop", SDL_SCANCODE_RETURN}}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        const Outcome outcome = Play(run.steps);
        ASSERT_EQ(outcome.done, run.steps.size());
        EXPECT_EQ(outcome.lit, outcome.enterPresses) << "the menu shows lit a button that Enter does not press";
        // As at its first showing: nothing lit, and Enter presses nothing until an arrow lights a button.
        EXPECT_EQ(outcome.lit, "");
        EXPECT_EQ(outcome.afterEnter, "menu ");
        EXPECT_EQ(outcome.litAfterDown, "start ");
        EXPECT_TRUE(outcome.profileFollowed) << "Enter on the lit Start Game did not open the profile screen";
    }
}

} // namespace
