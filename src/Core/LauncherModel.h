#pragma once
// The launcher's logic: "Start Game", "Options" (opens the Options dialog and stays) and "Exit".
// Works without a display; a front end draws it.

#include "Platform/Dialogs/DialogModel.h"

class OptionsModel;

class LauncherModel : public DialogModel {
public:
    enum : int { kStartGame = 1000, kOptions = 1001, kExit = 1002 };

    explicit LauncherModel(OptionsModel& options) : m_options(options) {}

    std::string Title() const override { return "Demo"; }
    int Width() const override { return 65; }
    int Height() const override { return 65; }
    const std::vector<DialogControl>& Controls() const override;

    ButtonOutcome PressButton(int id) override;
    int CloseBox() override { return kExit; }

private:
    OptionsModel& m_options;
};
