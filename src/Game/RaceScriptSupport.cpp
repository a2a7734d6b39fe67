#include "Game/RaceScriptSupport.h"

#include "Level/Level.h"

namespace GameScripts {

CPLevel* RaceLevelOrNull() { return GetLevel(); }

RacerObject* FocusRacerOrNull()
{
    CPLevel* level = GetLevel();
    return level ? level->focusRacer : nullptr;
}

CPCamera* ChaseCameraOrNull()
{
    CPLevel* level = GetLevel();
    return level ? level->chaseCamera.get() : nullptr;
}

void ReleaseRaceScriptObjects()
{
    DeleteScriptBolts();
    DeleteScriptLevel();
    DeleteDefaultCamera();
    DeleteScriptScreens();
}

} // namespace GameScripts
