#include "Level/Level.h"

#include "Script/ScriptManager.h"

void CPLevel::ShowNextCheckpoint()
{
    if (nextCheckObject == checkObjectEntries.end()) {
        shownCheckObject = nullptr;
        return;
    }
    shownCheckObject = nextCheckObject->object;
    if (shownCheckObject)
        shownCheckObject->SetVisible(true);
    SendToScriptGroup("main", "say_show");
    // No checkpoint indicator exists in the game, so nothing points at the shown object.
}
