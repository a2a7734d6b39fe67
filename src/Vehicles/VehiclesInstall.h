#pragma once
// The vehicles' entries in the hook tables of the layers below (the terrain mesh the ground decals read).
// Called once by the application; assigns, so calling it again changes nothing.

void InstallVehicles();
