#pragma once
// What a dialog front end needs from the logic behind a dialog: its layout, the state of its controls and what a
// user's action does. The launcher and Options models implement it; the GTK front end and tests both drive it.

#include <optional>
#include <string>
#include <vector>

enum class DialogControlKind { Button, DefaultButton, GroupBox, Label, ComboBox, CheckBox, Slider };

/// One control; position and size in dialog units (a quarter of the font's average character width, an eighth of
/// its height), so the layout follows the font the system picks.
struct DialogControl {
    int id; ///< -1 for controls that never change (labels, group boxes)
    DialogControlKind kind;
    std::string text;
    int x, y, width, height;
};

struct SliderSetup {
    int minimum = 0;
    int maximum = 0;
    int lineSize = 1;
    int pageSize = 1;
    std::vector<int> ticks; ///< marks shown above the slider
};

/// What pressing a button did: ended the dialog with a code, opened another dialog modally, or neither.
struct ButtonOutcome {
    std::optional<int> endCode;
    class DialogModel* openDialog = nullptr; ///< shown modally at once; its own result is ignored
};

class DialogModel {
public:
    virtual ~DialogModel() = default;

    virtual std::string Title() const = 0;
    virtual int Width() const = 0;  ///< dialog units
    virtual int Height() const = 0; ///< dialog units
    /// Every control in the order it is created (and drawn: group boxes come before what they hold).
    virtual const std::vector<DialogControl>& Controls() const = 0;

    /// Puts every control in its opening state; the front end calls it each time the dialog is shown.
    virtual void Open() {}

    virtual std::vector<std::string> ComboItems(int id) const { return {}; }
    /// The selected item, or -1 when the typed text matches none.
    virtual int ComboSelection(int id) const { return -1; }
    virtual void SelectComboItem(int id, int index) {}
    /// Text typed into an editable combo: selects the item it equals, else leaves none selected.
    virtual void TypeComboText(int id, const std::string& text) {}

    virtual bool IsChecked(int id) const { return false; }
    virtual void SetChecked(int id, bool checked) {}

    virtual SliderSetup Slider(int id) const { return {}; }
    virtual int SliderPosition(int id) const { return 0; }
    /// Clamped into the slider's range.
    virtual void SetSliderPosition(int id, int position) {}

    virtual ButtonOutcome PressButton(int id) = 0;
    /// The window's close box; returns the dialog's end code.
    virtual int CloseBox() = 0;
};
