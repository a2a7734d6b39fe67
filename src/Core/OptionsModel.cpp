/*
 * Backs the options dialog without a window system. Open copies the configuration through the
 * target pointers into working state, the controls read and edit only that state, OK writes it
 * back through StoreSettings, and Cancel leaves the configuration alone. Combos hold an index into
 * fixed tables, where -1 means no matching item and keeps that setting unchanged. Check boxes hold
 * 0 or 1 in a working array indexed like kCheckBoxes, and slider positions are clamped to their
 * ranges.
 */
#include "Core/OptionsModel.h"

#include "Core/ConfigRegistry.h"

#include <algorithm>
#include <cstdio>

namespace {

// One entry of the video mode combo; StoreSettings writes all three values together.
struct VideoMode {
    int32_t width, height, bits;
};

// Combo item i is mode i; Open picks the first exact match of width, height and depth, otherwise
// item 0.
constexpr std::array<VideoMode, 6> kVideoModes = {{
    {640, 480, 16}, {800, 600, 16}, {1024, 768, 16}, {640, 480, 32}, {800, 600, 32}, {1024, 768, 32},
}};
constexpr std::array<int32_t, 3> kFrequencies = {11025, 22050, 44100};
constexpr std::array<int32_t, 2> kBitrates = {8, 16};

struct CheckBox {
    int id;
    // A member pointer into OptionsTargets; m_targets.*target yields the address of the config
    // variable this box edits.
    int32_t* OptionsTargets::*target;
};

// Index = working copy. The boxes are checked at opening in this order.
constexpr std::array<CheckBox, OptionsModel::kCheckBoxCount> kCheckBoxes = {{
    {1018, &OptionsTargets::shadows},
    {1009, &OptionsTargets::bloom},
    {1008, &OptionsTargets::lensflare},
    {1010, &OptionsTargets::dust},
    {1011, &OptionsTargets::wheel},
    {1016, &OptionsTargets::weather},
    {1017, &OptionsTargets::contrast},
    {1007, &OptionsTargets::blur},
}};

// Every call passes three ints so that one helper serves formats with one or three conversions;
// the text is cut at 63 characters.
std::string Format(const char* format, int a, int b = 0, int c = 0)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

template <size_t N>
int IndexOf(const std::array<int32_t, N>& table, int32_t value)
{
    const auto it = std::find(table.begin(), table.end(), value);
    // A value that is not in the table maps to item 0: a stored frequency of 48000 opens as 11025
    // and is written back as 11025 on OK.
    return it == table.end() ? 0 : static_cast<int>(it - table.begin());
}

} // namespace

OptionsTargets ConfigOptionsTargets()
{
    using namespace Config;
    // Positional: each address must sit at the place of the OptionsTargets member it fills.
    return {&screenWidth, &screenHeight, &screenBPP, &frequency, &bitrate, &psystems, &distance, &blur,
            &lensflare, &bloom, &dust, &wheel, &weather, &contrast, &shadows};
}

OptionsModel::OptionsModel(const OptionsTargets& targets) : m_targets(targets) {}

const std::vector<DialogControl>& OptionsModel::Controls() const
{
    using K = DialogControlKind;
    // Built once on the first call and shared by every model; ids of -1 are static controls that
    // hold no value.
    static const std::vector<DialogControl> controls = {
        {kOk, K::DefaultButton, "OK", 35, 234, 50, 14},
        {kCancel, K::Button, "Cancel", 97, 234, 50, 14},
        {-1, K::GroupBox, "Video", 7, 7, 172, 167},
        {-1, K::Label, "Video Mode", 28, 22, 39, 8},
        {kModeCombo, K::ComboBox, "", 75, 20, 94, 76},
        {1007, K::CheckBox, "Motion Blur", 13, 40, 96, 10},
        {1009, K::CheckBox, "Bloom", 123, 40, 35, 10},
        {1008, K::CheckBox, "Lens Flare", 13, 54, 49, 10},
        {1010, K::CheckBox, "Dust", 123, 54, 31, 10},
        {1011, K::CheckBox, "Wheel Trails", 13, 68, 76, 10},
        {1016, K::CheckBox, "Weather", 123, 68, 43, 10},
        {1017, K::CheckBox, "Contrast Picture", 13, 83, 66, 10},
        // This box edits the shadows; it once carried the blur box's label by mistake.
        {1018, K::CheckBox, "Shadows", 123, 83, 49, 10},
        {-1, K::Label, "(recommended for LCD)", 25, 93, 101, 20},
        {-1, K::Label, "Particles", 76, 117, 28, 8},
        {kParticlesSlider, K::Slider, "Slider2", 44, 126, 100, 15},
        {-1, K::Label, "few", 28, 133, 24, 8},
        {-1, K::Label, "many", 145, 133, 18, 8},
        {-1, K::Label, "Clip Distance", 71, 145, 42, 8},
        {kDistanceSlider, K::Slider, "Slider1", 43, 153, 100, 15},
        {-1, K::Label, "near", 26, 159, 15, 8},
        {-1, K::Label, "far", 147, 160, 9, 8},
        {-1, K::GroupBox, "Audio", 7, 177, 172, 52},
        {-1, K::Label, "Frequency", 40, 191, 34, 8},
        {kFrequencyCombo, K::ComboBox, "", 79, 188, 94, 66},
        {-1, K::Label, "Bitrate", 40, 211, 21, 8},
        {kBitrateCombo, K::ComboBox, "", 79, 209, 94, 55},
    };
    return controls;
}

void OptionsModel::Open()
{
    for (size_t i = 0; i < kCheckBoxes.size(); ++i)
        m_working[i] = *(m_targets.*kCheckBoxes[i].target);

    m_mode = 0;
    for (size_t i = 0; i < kVideoModes.size(); ++i) {
        const VideoMode& mode = kVideoModes[i];
        if (mode.width == *m_targets.screenWidth && mode.height == *m_targets.screenHeight &&
            mode.bits == *m_targets.screenBPP) {
            m_mode = static_cast<int>(i);
            break;
        }
    }
    m_frequency = IndexOf(kFrequencies, *m_targets.frequency);
    m_bitrate = IndexOf(kBitrates, *m_targets.bitrate);

    m_particles = 0;
    // Clamps the stored counts into the sliders' ranges, so a psystems of 40 opens at 25.
    SetSliderPosition(kParticlesSlider, *m_targets.psystems);
    SetSliderPosition(kDistanceSlider, *m_targets.distance);
}

std::vector<std::string> OptionsModel::ComboItems(int id) const
{
    std::vector<std::string> items;
    switch (id) {
    case kModeCombo:
        for (const VideoMode& mode : kVideoModes)
            items.push_back(Format("%dx%dx%d", mode.width, mode.height, mode.bits));
        break;
    case kFrequencyCombo:
        for (int32_t frequency : kFrequencies)
            items.push_back(Format("%d", frequency));
        break;
    case kBitrateCombo:
        for (int32_t bitrate : kBitrates)
            items.push_back(Format("%d", bitrate));
        break;
    default:
        break;
    }
    return items;
}

// Maps a combo id to the model's index field; any other id gives null, which the callers treat as
// no combo.
int* OptionsModel::Selection(int comboId)
{
    switch (comboId) {
    case kModeCombo:
        return &m_mode;
    case kFrequencyCombo:
        return &m_frequency;
    case kBitrateCombo:
        return &m_bitrate;
    default:
        return nullptr;
    }
}

int OptionsModel::ComboSelection(int id) const
{
    // Selection only returns an address, so the const_cast just shares the lookup, and the value
    // is only read.
    const int* selection = const_cast<OptionsModel*>(this)->Selection(id);
    return selection ? *selection : -1;
}

void OptionsModel::SelectComboItem(int id, int index)
{
    int* selection = Selection(id);
    if (!selection)
        return;
    // An index outside the item list, such as 6 for the mode combo, stores -1 rather than a
    // clamped value.
    const int count = static_cast<int>(ComboItems(id).size());
    *selection = index >= 0 && index < count ? index : -1;
}

void OptionsModel::TypeComboText(int id, const std::string& text)
{
    const std::vector<std::string> items = ComboItems(id);
    // Only an exact, case-sensitive match of a formatted item selects it; "800x600" matches
    // nothing and gives -1.
    const auto it = std::find(items.begin(), items.end(), text);
    SelectComboItem(id, it == items.end() ? -1 : static_cast<int>(it - items.begin()));
}

// A linear search of kCheckBoxes; a box id that is not listed gives null, so IsChecked reports
// false and SetChecked does nothing.
int* OptionsModel::WorkingCopy(int boxId)
{
    for (size_t i = 0; i < kCheckBoxes.size(); ++i)
        if (kCheckBoxes[i].id == boxId)
            return &m_working[i];
    return nullptr;
}

bool OptionsModel::IsChecked(int id) const
{
    const int* working = WorkingCopy(id);
    return working && *working != 0;
}

void OptionsModel::SetChecked(int id, bool checked)
{
    if (int* working = WorkingCopy(id))
        *working = checked ? 1 : 0;
}

SliderSetup OptionsModel::Slider(int id) const
{
    if (id == kParticlesSlider) {
        SliderSetup setup{0, 25, 2, 2, {}};
        for (int tick = 0; tick <= 25; ++tick) // automatic ticks: one per unit
            setup.ticks.push_back(tick);
        return setup;
    }
    // Clip distance runs from 100 to 600, with marks every 50 between the ends.
    if (id == kDistanceSlider)
        return {100, 600, 50, 50, {150, 200, 250, 300, 350, 400, 450, 500, 550}};
    return {};
}

int OptionsModel::SliderPosition(int id) const
{
    if (id == kParticlesSlider)
        return m_particles;
    if (id == kDistanceSlider)
        return m_distance;
    return 0;
}

void OptionsModel::SetSliderPosition(int id, int position)
{
    // Takes the range from Slider so that positions stay within what the slider shows; a position
    // for any other id is discarded.
    const SliderSetup setup = Slider(id);
    const int clamped = std::clamp(position, setup.minimum, setup.maximum);
    if (id == kParticlesSlider)
        m_particles = clamped;
    else if (id == kDistanceSlider)
        m_distance = clamped;
}

void OptionsModel::StoreSettings()
{
    // A combo whose typed text matches no item keeps that setting as it was: the mode keeps all three values.
    if (m_mode >= 0) {
        // m_mode is 0 to 5 here, because Open and SelectComboItem store only table indices or -1.
        const VideoMode& mode = kVideoModes[static_cast<size_t>(m_mode)];
        *m_targets.screenWidth = mode.width;
        *m_targets.screenHeight = mode.height;
        *m_targets.screenBPP = mode.bits;
    }
    if (m_frequency >= 0)
        *m_targets.frequency = kFrequencies[static_cast<size_t>(m_frequency)];
    if (m_bitrate >= 0)
        *m_targets.bitrate = kBitrates[static_cast<size_t>(m_bitrate)];
    // Check boxes are written back in the same index order Open read them in, unchanged ones
    // included.
    for (size_t i = 0; i < kCheckBoxes.size(); ++i)
        *(m_targets.*kCheckBoxes[i].target) = m_working[i];
    *m_targets.psystems = m_particles;
    *m_targets.distance = m_distance;
}

// OK stores the settings before returning; Cancel returns its id without touching the
// configuration; any other id yields a default outcome.
ButtonOutcome OptionsModel::PressButton(int id)
{
    if (id == kOk) {
        StoreSettings();
        return {kOk, nullptr};
    }
    if (id == kCancel)
        return {kCancel, nullptr};
    return {};
}
