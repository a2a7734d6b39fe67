#pragma once
// The loaded race level as the vehicles see it. The level library implements this and installs it while a level
// exists; the vehicles never link the level. Tests install a fake.

class CPGameObject;

class RaceLevel {
public:
    virtual ~RaceLevel() = default;

    /// The player's racer object, or null while the level has none.
    virtual CPGameObject* GetPlayerRacer() const = 0;
};

/// The installed level, or null while no level is loaded.
RaceLevel* GetRaceLevel();
/// The level installs itself when it loads and passes null when it goes; the caller keeps ownership.
void SetRaceLevel(RaceLevel* level);
