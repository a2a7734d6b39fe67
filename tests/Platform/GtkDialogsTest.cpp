// The GTK front end, driven through real widgets. It needs a display, so it runs only from its own CTest entry
// under xvfb-run (which sets VX_XVFB); everywhere else it is skipped.

#include "Core/LauncherModel.h"
#include "Core/OptionsModel.h"
#include "Platform/Dialogs/GtkDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

namespace {

// Fields start at the values the Options dialog is expected to show first. The model reaches these
// settings only through the pointers Targets hands out, so each Settings must outlive the
// OptionsModel built on it.
struct Settings {
    int32_t screenWidth = 1024, screenHeight = 768, screenBPP = 32, frequency = 22050, bitrate = 8;
    int32_t psystems = 25, distance = 200;
    int32_t blur = 1, lensflare = 1, bloom = 1, dust = 1, wheel = 1, weather = 1, contrast = 1, shadows = 1;

    // The pointers are passed by position, so their order must follow the one OptionsTargets
    // expects; swapping two would send an edit to the wrong field.
    OptionsTargets Targets()
    {
        return {&screenWidth, &screenHeight, &screenBPP, &frequency, &bitrate, &psystems, &distance, &blur,
                &lensflare, &bloom, &dust, &wheel, &weather, &contrast, &shadows};
    }
    // Compares every field, so one EXPECT_EQ shows that the edits reached the fields meant and no
    // others.
    bool operator==(const Settings&) const = default;
};

// Each shown dialog takes the next step; the steps record which dialogs appeared.
class DialogScript {
public:
    using Step = std::function<void(DialogDriver&)>;
    explicit DialogScript(std::deque<Step> steps) : m_steps(std::move(steps))
    {
        // Each shown dialog is logged by title before its step is chosen, so Shown also lists a
        // dialog that found no step left.
        SetDialogShownHook([this](DialogDriver& dialog) {
            m_shown.push_back(dialog.Title());
            // Running out of steps fails the test but still closes the dialog through its close
            // box, so the modal run has a way to end.
            if (m_steps.empty()) {
                ADD_FAILURE() << "no step for " << dialog.Title();
                dialog.CloseBox();
                return;
            }
            // The step leaves the queue before it runs because a step may open another dialog, as
            // Options from the launcher, which re-enters this hook and must get the following
            // step, not the same one.
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step(dialog);
        });
    }
    // The hook captures this, so it is cleared before the script's members go away.
    ~DialogScript() { SetDialogShownHook(nullptr); }

    const std::vector<std::string>& Shown() const { return m_shown; }
    // True once every step has been used; a step left over means a dialog the test expected never
    // appeared.
    bool Finished() const { return m_steps.empty(); }

private:
    std::deque<Step> m_steps;
    std::vector<std::string> m_shown;
};

} // namespace

TEST(GtkDialogs, DrivenThroughTheWidgets)
{
    if (!std::getenv("VX_XVFB"))
        GTEST_SKIP() << "needs the display of its own xvfb-run entry";
    ASSERT_TRUE(DialogsAvailable());

    {
        // Launcher -> Options: the widgets open on the settings; edits go through "OK"; the launcher stays
        // until "Start Game".
        Settings s;
        OptionsModel options(s.Targets());
        LauncherModel launcher(options);
        // The first step belongs to the launcher ("Demo"): its click on Options brings up the
        // Options dialog, which takes the second step, and then it clicks Start Game.
        DialogScript script({
            [](DialogDriver& d) { d.Click(LauncherModel::kOptions); d.Click(LauncherModel::kStartGame); },
            [](DialogDriver& d) {
                EXPECT_EQ(d.ShownText(OptionsModel::kModeCombo), "1024x768x32");
                EXPECT_EQ(d.ShownText(OptionsModel::kFrequencyCombo), "22050");
                EXPECT_TRUE(d.ShownChecked(1009));
                EXPECT_EQ(d.ShownSliderPosition(OptionsModel::kParticlesSlider), 25);
                EXPECT_EQ(d.ShownSliderPosition(OptionsModel::kDistanceSlider), 200);
                // Each edit uses a different widget kind: check box, combo list, typed combo text
                // and slider.
                d.SetChecked(1009, false);
                d.SelectItem(OptionsModel::kModeCombo, 1);
                d.TypeText(OptionsModel::kFrequencyCombo, "44100");
                d.MoveSlider(OptionsModel::kDistanceSlider, 450);
                d.Click(OptionsModel::kOk);
            },
        });
        EXPECT_EQ(RunModalDialog(launcher), 1000);
        EXPECT_EQ(script.Shown(), (std::vector<std::string>{"Demo", "Options"}));
        // Item 1 of the mode combo is expected to give 800x600x16; only the fields edited above
        // differ from the defaults.
        Settings expected;
        expected.bloom = 0;
        expected.screenWidth = 800;
        expected.screenHeight = 600;
        expected.screenBPP = 16;
        expected.frequency = 44100;
        expected.distance = 450;
        EXPECT_EQ(s, expected);
    }
    {
        // "Cancel", the close box, and typed text that matches no mode: nothing changes.
        Settings s;
        // Copied before any run, so all three runs are checked against it at the end.
        const Settings before = s;
        OptionsModel options(s.Targets());
        DialogScript script({
            [](DialogDriver& d) { d.SetChecked(1009, false); d.Click(OptionsModel::kCancel); },
            [](DialogDriver& d) { d.MoveSlider(OptionsModel::kParticlesSlider, 3); d.CloseBox(); },
            [](DialogDriver& d) { d.TypeText(OptionsModel::kModeCombo, "999x1x1"); d.Click(OptionsModel::kOk); },
        });
        // The same model runs three times, each showing the dialog again and taking the next step;
        // only the last ends through OK, yet the unmatched mode text leaves the settings
        // unchanged.
        EXPECT_EQ(RunModalDialog(options), OptionsModel::kCancel);
        EXPECT_EQ(RunModalDialog(options), 1002);
        EXPECT_EQ(RunModalDialog(options), OptionsModel::kOk);
        EXPECT_EQ(s, before);
        EXPECT_TRUE(script.Finished());
    }
    {
        Settings s;
        OptionsModel options(s.Targets());
        LauncherModel launcher(options);
        DialogScript script({
            [](DialogDriver& d) { d.CloseBox(); },
            [](DialogDriver& d) { d.Click(LauncherModel::kExit); },
        });
        // Closing the launcher by its close box and leaving by Exit give the same result, 1002.
        EXPECT_EQ(RunModalDialog(launcher), 1002);
        EXPECT_EQ(RunModalDialog(launcher), 1002);
    }
}
