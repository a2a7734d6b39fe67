#pragma once
// The music task as the engine reaches it: one instance, stored in its global while it lives, that plays a file
// of the music folder. The audio subsystem provides the player behind this interface.

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"

#include <string>

class CPMusic : public IPRunnable {
public:
    /// Stores itself as the music task.
    CPMusic();
    ~CPMusic() override;
    CPMusic(const CPMusic&) = delete;
    CPMusic& operator=(const CPMusic&) = delete;

    /// Loads "Data\Music\" + `name` at the music volume, from the start, looping when `loop` is set; a looping
    /// track starts on the next pass, another one with Start. False when the track cannot be played.
    virtual bool Play(const std::string& name, bool loop) = 0;
    /// The music volume from 0 to 1 on the sounds' volume curve; kept for the next track when none is loaded.
    /// False when nothing took it.
    virtual bool SetVolume(float /*volume*/) { return false; }
    /// The file name given to the last Play.
    virtual std::string TrackName() const { return {}; }

    std::string TypeName() const override { return "CPMusic"; }

private:
    ScopedRegistration<CPMusic> m_registration; ///< last: set after the other members, cleared before
};

/// The music task, or null while none exists.
CPMusic* GetMusic();
