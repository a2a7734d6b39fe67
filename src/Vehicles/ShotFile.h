#pragma once
// The game's shot list, Data\shots.txt: one prototype a line, "name, kind, frame, parameters...", fields split at
// commas (a sound entry "name,mode" is written in double quotes). Kinds: "lightning" (a bolt) and "burst"
// (particles at a point); frame "world", or "owner" for a launch given in the launching object's frame. Lines that
// cannot be read are skipped and logged; a name listed again takes the later line.

#include <string>

class CPShotPool;

/// Registers every prototype of the file in the pool; the number registered (0, logged, without a file).
int LoadShotFile(CPShotPool& pool, const std::string& path = "Data\\shots.txt");
