#include "Game/RaceScriptSupport.h"

namespace GameScripts {

void ReleaseRaceScriptObjects()
{
    DeleteScriptBolts();
    DeleteScriptLevel();
    DeleteDefaultCamera();
    DeleteScriptScreens();
}

} // namespace GameScripts
