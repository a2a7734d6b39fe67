#pragma once
// The Options dialog's logic: video mode, sound format, eight effect switches and two sliders, edited on working
// copies and stored into the settings only by "OK". Works without a display; a front end draws it.

#include "Platform/Dialogs/DialogModel.h"

#include <array>
#include <cstdint>

/// The variables that the Options dialog edits: the settings' globals, or a test's own.
struct OptionsTargets {
    int32_t* screenWidth;
    int32_t* screenHeight;
    int32_t* screenBPP;
    int32_t* frequency;
    int32_t* bitrate;
    int32_t* psystems;
    int32_t* distance;
    int32_t* blur;
    int32_t* lensflare;
    int32_t* bloom;
    int32_t* dust;
    int32_t* wheel;
    int32_t* weather;
    int32_t* contrast;
    int32_t* shadows;
};

/// The settings' globals.
OptionsTargets ConfigOptionsTargets();

class OptionsModel : public DialogModel {
public:
    enum : int {
        kOk = 1,
        kCancel = 2,
        kClosed = 1002,
        kModeCombo = 1004,
        kFrequencyCombo = 1005,
        kBitrateCombo = 1006,
        kParticlesSlider = 1014,
        kDistanceSlider = 1015,
    };
    static constexpr int kCheckBoxCount = 8;

    explicit OptionsModel(const OptionsTargets& targets = ConfigOptionsTargets());

    std::string Title() const override { return "Options"; }
    int Width() const override { return 186; }
    int Height() const override { return 255; }
    const std::vector<DialogControl>& Controls() const override;

    void Open() override;

    std::vector<std::string> ComboItems(int id) const override;
    int ComboSelection(int id) const override;
    void SelectComboItem(int id, int index) override;
    void TypeComboText(int id, const std::string& text) override;

    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;

    SliderSetup Slider(int id) const override;
    int SliderPosition(int id) const override;
    void SetSliderPosition(int id, int position) override;

    ButtonOutcome PressButton(int id) override;
    int CloseBox() override { return kClosed; }

private:
    int* Selection(int comboId);
    int* WorkingCopy(int boxId);
    const int* WorkingCopy(int boxId) const { return const_cast<OptionsModel*>(this)->WorkingCopy(boxId); }
    void StoreSettings();

    OptionsTargets m_targets;
    std::array<int, kCheckBoxCount> m_working{}; ///< raw setting values, so an untouched box keeps e.g. 7
    int m_mode = 0;
    int m_frequency = 0;
    int m_bitrate = 0;
    int m_particles = 0;
    int m_distance = 0;
};
