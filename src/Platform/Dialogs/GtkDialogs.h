#pragma once
// Modal dialogs drawn with GTK 3 from a DialogModel: the launcher and the Options dialog. Every user action is
// handed to the model; the model decides what it means.

#include "Platform/Dialogs/DialogModel.h"

#include <functional>
#include <optional>
#include <string>

/// Acts on the widgets of a shown dialog as a user would, and reads back what they show.
class DialogDriver {
public:
    virtual ~DialogDriver() = default;

    virtual std::string Title() const = 0;
    virtual void Click(int id) = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual void SelectItem(int id, int index) = 0;
    virtual void TypeText(int id, const std::string& text) = 0;
    virtual void MoveSlider(int id, int position) = 0;
    virtual void CloseBox() = 0;

    virtual bool ShownChecked(int id) const = 0;
    virtual std::string ShownText(int id) const = 0; ///< a combo's entry text, or a button's or label's text
    virtual int ShownSliderPosition(int id) const = 0;
};

/// Whether GTK can open a display; tried once, logged when it cannot.
bool DialogsAvailable();

/// Shows the dialog modally, centred on the screen, until it ends. Its end code, or nothing when no display
/// can be opened.
std::optional<int> RunModalDialog(DialogModel& model);

/// Tests: called with each dialog once it is shown; the hook drives it to its end. Only tests assign it.
void SetDialogShownHook(std::function<void(DialogDriver&)> hook);
