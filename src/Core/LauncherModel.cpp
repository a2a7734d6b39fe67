/*
 * Gives the launcher's three buttons and decides what pressing each one does.
 */
#include "Core/LauncherModel.h"

#include "Core/OptionsModel.h"

const std::vector<DialogControl>& LauncherModel::Controls() const
{
    static const std::vector<DialogControl> controls = {
        {kStartGame, DialogControlKind::Button, "Start Game", 8, 7, 50, 14},
        {kOptions, DialogControlKind::Button, "Options", 8, 25, 50, 14},
        {kExit, DialogControlKind::Button, "Exit", 8, 44, 50, 14},
    };
    return controls;
}

ButtonOutcome LauncherModel::PressButton(int id)
{
    switch (id) {
    case kStartGame:
    case kExit:
        // Start Game and Exit close the launcher with their own id as the result.
        return {id, nullptr};
    case kOptions:
        // Options gives no result and hands over the options model, so the launcher stays open.
        return {std::nullopt, &m_options};
    default:
        // An unknown id gives an empty outcome.
        return {};
    }
}
