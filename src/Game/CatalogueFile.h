#pragma once
// The car-part catalogue, the setup presets and the enemy kinds, read from Data\catalogue.txt. A line of one
// field opens a section (weapons, mines, superweapons, bumpers, equipment, armour, engines, presets, enemytypes);
// every other line is one comma-separated record of that section, in the record's field order. File order is
// shop order. A line with the wrong field count or outside a section is skipped, logged with its entry number (its
// place among the lines that are neither blank nor comments).

#include "Core/GameData.h"

#include <string>

/// Adds the file's records to the catalogues; a missing file adds nothing.
void LoadCatalogue(CPGameData& data, const std::string& path = "Data\\catalogue.txt");
