#pragma once
// The loaded race level as the vehicles see it. The level library implements this and installs it while a level
// exists; the vehicles never link the level. Tests install a fake.

class CPGameObject;
struct RayQuery;

class RaceLevel {
public:
    virtual ~RaceLevel() = default;

    /// The player's racer object, or null while the level has none.
    virtual CPGameObject* GetPlayerRacer() const = 0;
    /// Tests the query's segment against the level, the player's racer first, then the level's objects (the enemies'
    /// blows); true on a hit, with the hit fields filled. A level that does not answer it hits nothing.
    virtual bool CrossInterfaceRay(RayQuery& query)
    {
        (void)query;
        return false;
    }
};

/// The installed level, or null while no level is loaded.
RaceLevel* GetRaceLevel();
/// The level installs itself when it loads and passes null when it goes; the caller keeps ownership.
void SetRaceLevel(RaceLevel* level);
