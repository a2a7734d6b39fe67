#pragma once
// The level's entries in the hook tables of the layers below (the enemies on foot that game objects forward their
// animation reports and hits to). Called once by the application; assigns, so calling it again changes nothing.

void InstallLevel();
