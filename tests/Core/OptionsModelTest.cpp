/*
 * Drives the options and launcher dialog models against a local Settings struct, so each test can
 * check exactly what Open reads and what OK, Cancel and the close box write back. Every test
 * follows the same order: build the model on Targets(), call Open to load the controls from the
 * settings, change controls, then press a button. Combo, slider and check-box state lives only in
 * the model until OK copies it into the targets.
 */
#include "Core/LauncherModel.h"
#include "Core/OptionsModel.h"

#include <gtest/gtest.h>

namespace {

// The settings the dialog edits, with their defaults; the model is pointed at these instead of the globals.
struct Settings {
    int32_t screenWidth = 640, screenHeight = 480, screenBPP = 16, frequency = 22050, bitrate = 8;
    int32_t psystems = 25, distance = 200;
    int32_t blur = 1, lensflare = 1, bloom = 1, dust = 1, wheel = 1, weather = 1, contrast = 1, shadows = 1;

    OptionsTargets Targets()
    {
        // The pointers fill OptionsTargets member by member, so two swapped entries here would
        // make the model edit the wrong setting with no compile error.
        return {&screenWidth, &screenHeight, &screenBPP, &frequency, &bitrate, &psystems, &distance, &blur,
                &lensflare, &bloom, &dust, &wheel, &weather, &contrast, &shadows};
    }
    // The defaulted comparison lets a test check that nothing at all changed, as the close-box
    // case does.
    bool operator==(const Settings&) const = default;
};

std::string SelectedText(const OptionsModel& model, int combo)
{
    const int index = model.ComboSelection(combo);
    // A selection of -1 prints as "(none)". Any other index is read through at(), so a selection
    // past the item list would throw rather than read outside it.
    return index < 0 ? "(none)" : model.ComboItems(combo).at(static_cast<size_t>(index));
}

} // namespace

TEST(OptionsModel, ModeListOpensOnTheCurrentModeOrTheFirst)
{
    struct Case {
        int32_t width, height, bits;
        const char* shown;
    };
    // The default 640x480x16 is the first list entry, so an unlisted mode falls back to it.
    // 1024x768x24 shows that all three values must match, not width and height alone.
    const Case cases[] = {
        {1024, 768, 32, "1024x768x32"},
        {800, 600, 16, "800x600x16"},
        {1280, 1024, 32, "640x480x16"},
        {1024, 768, 24, "640x480x16"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.screenWidth = c.width;
        s.screenHeight = c.height;
        s.screenBPP = c.bits;
        OptionsModel model(s.Targets());
        model.Open();
        EXPECT_EQ(SelectedText(model, OptionsModel::kModeCombo), c.shown) << c.width << "x" << c.height;
    }
}

TEST(OptionsModel, OkStoresTheShownModeEvenWhenTheSettingWasNotInTheList)
{
    Settings s;
    s.screenWidth = 1280;
    s.screenHeight = 1024;
    s.screenBPP = 32;
    OptionsModel model(s.Targets());
    model.Open();
    EXPECT_EQ(model.PressButton(OptionsModel::kOk).endCode, OptionsModel::kOk);
    // OK writes what the combo shows, so the unlisted 1280x1024x32 is replaced by the 640x480x16
    // fallback.
    EXPECT_EQ(s.screenWidth, 640);
    EXPECT_EQ(s.screenHeight, 480);
    EXPECT_EQ(s.screenBPP, 16);
}

TEST(OptionsModel, SoundListsOpenOnTheCurrentValueOrTheFirst)
{
    Settings s;
    s.frequency = 32000;
    s.bitrate = 16;
    OptionsModel model(s.Targets());
    model.Open();
    // 32000 is not among 11025, 22050 and 44100, so the frequency combo opens on the first item,
    // while bitrate 16 is listed and keeps its place.
    EXPECT_EQ(SelectedText(model, OptionsModel::kFrequencyCombo), "11025");
    EXPECT_EQ(SelectedText(model, OptionsModel::kBitrateCombo), "16");
    EXPECT_EQ(model.ComboItems(OptionsModel::kFrequencyCombo), (std::vector<std::string>{"11025", "22050", "44100"}));

    model.SelectComboItem(OptionsModel::kFrequencyCombo, 2);
    model.PressButton(OptionsModel::kOk);
    EXPECT_EQ(s.frequency, 44100);
    EXPECT_EQ(s.bitrate, 16);
}

TEST(OptionsModel, CheckBoxesChangeSettingsOnlyThroughOk)
{
    {
        Settings s;
        OptionsModel model(s.Targets());
        model.Open();
        // Box 1009 edits bloom, as the table in the next test shows; the default 1 shows as
        // checked.
        EXPECT_TRUE(model.IsChecked(1009));
        model.SetChecked(1009, false);
        EXPECT_EQ(model.PressButton(OptionsModel::kCancel).endCode, OptionsModel::kCancel);
        EXPECT_EQ(s.bloom, 1);
    }
    {
        Settings s;
        OptionsModel model(s.Targets());
        model.Open();
        model.SetChecked(1009, false);
        model.PressButton(OptionsModel::kOk);
        EXPECT_EQ(s.bloom, 0);
    }
    {
        // The close box ends the dialog with 1002 and changes nothing either.
        Settings s;
        const Settings before = s;
        OptionsModel model(s.Targets());
        model.Open();
        model.SetChecked(1009, false);
        model.SetSliderPosition(OptionsModel::kDistanceSlider, 600);
        // CloseBox returns 1002 and discards both the check-box edit and the slider edit.
        EXPECT_EQ(model.CloseBox(), 1002);
        EXPECT_EQ(s, before);
    }
}

TEST(OptionsModel, EachBoxEditsItsOwnSetting)
{
    struct Case {
        int box;
        int32_t Settings::*setting;
    };
    const Case cases[] = {
        {1007, &Settings::blur},    {1008, &Settings::lensflare}, {1009, &Settings::bloom},
        {1010, &Settings::dust},    {1011, &Settings::wheel},     {1016, &Settings::weather},
        {1017, &Settings::contrast}, {1018, &Settings::shadows},
    };
    for (const Case& c : cases) {
        Settings s;
        Settings expected = s;
        // Clearing a box writes 0 into its own setting and leaves every other field at its
        // default, which the whole-struct comparison confirms.
        expected.*c.setting = 0;
        OptionsModel model(s.Targets());
        model.Open();
        model.SetChecked(c.box, false);
        model.PressButton(OptionsModel::kOk);
        EXPECT_EQ(s, expected) << "box " << c.box;
    }

    // Box 1018 is labelled for what it edits.
    OptionsModel model(Settings{}.Targets());
    for (const DialogControl& control : model.Controls()) {
        if (control.id == 1018) {
            EXPECT_EQ(control.text, "Shadows");
        }
    }
}

TEST(OptionsModel, UntouchedBoxesKeepTheirRawValues)
{
    Settings s;
    s.bloom = 7;
    s.dust = 0;
    OptionsModel model(s.Targets());
    model.Open();
    // Any nonzero value shows as checked, 7 here, yet OK writes 7 back unchanged because the box
    // was never toggled.
    EXPECT_TRUE(model.IsChecked(1009));
    EXPECT_FALSE(model.IsChecked(1010));
    model.PressButton(OptionsModel::kOk);
    EXPECT_EQ(s.bloom, 7);
    EXPECT_EQ(s.dust, 0);
}

TEST(OptionsModel, SlidersHoldWholeNumbersWithinTheirRanges)
{
    struct Case {
        int32_t psystems, distance;
        int shownParticles, shownDistance;
    };
    // Particles run from 0 to 25 and distance from 100 to 600. So 40 clamps to 25, -3 to 0, 50
    // rises to 100 and 900 falls to 600, while 12 and 350 lie inside and stay; OK then stores the
    // clamped positions.
    const Case cases[] = {
        {40, 50, 25, 100},
        {-3, 900, 0, 600},
        {12, 350, 12, 350},
    };
    for (const Case& c : cases) {
        Settings s;
        s.psystems = c.psystems;
        s.distance = c.distance;
        OptionsModel model(s.Targets());
        model.Open();
        EXPECT_EQ(model.SliderPosition(OptionsModel::kParticlesSlider), c.shownParticles);
        EXPECT_EQ(model.SliderPosition(OptionsModel::kDistanceSlider), c.shownDistance);
        model.PressButton(OptionsModel::kOk);
        EXPECT_EQ(s.psystems, c.shownParticles);
        EXPECT_EQ(s.distance, c.shownDistance);
    }

    const SliderSetup distance = OptionsModel(Settings{}.Targets()).Slider(OptionsModel::kDistanceSlider);
    EXPECT_EQ(distance.minimum, 100);
    EXPECT_EQ(distance.maximum, 600);
    EXPECT_EQ(distance.lineSize, 50);
    // Ticks fall every 50 between the ends, from 150 to 550, leaving out 100 and 600 themselves.
    EXPECT_EQ(distance.ticks, (std::vector<int>{150, 200, 250, 300, 350, 400, 450, 500, 550}));
}

TEST(OptionsModel, TypedComboText)
{
    Settings s;
    s.screenWidth = 800;
    s.screenHeight = 600;
    s.screenBPP = 32;
    s.frequency = 44100;
    OptionsModel model(s.Targets());
    model.Open();

    // Text equal to an item selects it.
    model.TypeComboText(OptionsModel::kFrequencyCombo, "11025");
    EXPECT_EQ(SelectedText(model, OptionsModel::kFrequencyCombo), "11025");
    // Anything else leaves no selection, and "OK" keeps that setting: the mode keeps all three values.
    model.TypeComboText(OptionsModel::kModeCombo, "999x1x1");
    // Text that matches no item leaves the selection at -1, and OK then keeps the stored mode, so
    // 800x600x32 survives.
    EXPECT_EQ(model.ComboSelection(OptionsModel::kModeCombo), -1);
    model.TypeComboText(OptionsModel::kBitrateCombo, "");
    model.SelectComboItem(OptionsModel::kBitrateCombo, 7); // out of the list: no selection, never read outside it
    EXPECT_EQ(model.ComboSelection(OptionsModel::kBitrateCombo), -1);

    model.PressButton(OptionsModel::kOk);
    EXPECT_EQ(s.screenWidth, 800);
    EXPECT_EQ(s.screenHeight, 600);
    EXPECT_EQ(s.screenBPP, 32);
    EXPECT_EQ(s.frequency, 11025);
    // Bitrate also ends with no selection, so OK keeps its stored 8.
    EXPECT_EQ(s.bitrate, 8);
}

TEST(OptionsModel, ReopeningStartsFromTheSettingsAgain)
{
    Settings s;
    OptionsModel model(s.Targets());
    model.Open();
    model.SetChecked(1007, false);
    model.PressButton(OptionsModel::kCancel);
    // Open reloads the controls from the settings, so the cancelled uncheck of 1007 is gone.
    model.Open();
    EXPECT_TRUE(model.IsChecked(1007));
}

TEST(LauncherModel, Buttons)
{
    Settings s;
    OptionsModel options(s.Targets());
    // The launcher is handed the options model so that its Options button can return it for
    // opening.
    LauncherModel launcher(options);

    // Start Game ends with 1000, while Exit and the close box both end with 1002.
    EXPECT_EQ(launcher.PressButton(LauncherModel::kStartGame).endCode, 1000);
    EXPECT_EQ(launcher.PressButton(LauncherModel::kExit).endCode, 1002);
    EXPECT_EQ(launcher.CloseBox(), 1002);

    // "Options" opens the Options dialog and the launcher stays open.
    const ButtonOutcome outcome = launcher.PressButton(LauncherModel::kOptions);
    // An endCode that tests false means the launcher keeps running; openDialog names the dialog to
    // show next.
    EXPECT_FALSE(outcome.endCode);
    EXPECT_EQ(outcome.openDialog, &options);

    std::vector<std::string> labels;
    for (const DialogControl& control : launcher.Controls())
        labels.push_back(control.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"Start Game", "Options", "Exit"}));
    EXPECT_EQ(launcher.Title(), "Demo");
}
